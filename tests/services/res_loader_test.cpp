/*
 * Checks text lookup by ResLoader against the PlimsyBase catalogues, and the parser beneath it
 * against damaged input. A loader is given a folder, a base name and a language; LoadString goes
 * by the settings as they stand at the call, so the tests change one setting and look up again. A
 * key without an entry comes back as it was given. The Catalogue tests skip the loader and pass
 * bytes or files straight to Catalogue::Parse and LoadCatalogue, so refusals show as error
 * numbers.
 */
#include "services/res_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/resource_folder.h"
#include "support/error_is.h"
#include "support/language_fakes.h"
#include "support/temp_dir.h"

namespace tolvane::services {
namespace {

namespace fs = std::filesystem;
using tolvane::testing::ReadBytes;
using tolvane::testing::ScopedEnv;
using tolvane::testing::TempDir;

using ::testing::_;
using ::testing::HasSubstr;
using tolvane::testing::ErrorIs;

// Makes every setting up front, since LoadString refuses to work without a base name and a
// language. The empty directory stands for the default resource folder.
std::unique_ptr<ResLoader> LoaderFor(const std::string& language,
                                     const std::string& directory = "",
                                     const std::string& base = "PlimsyBase") {
  auto loader = std::make_unique<ResLoader>();
  loader->SetResDirectory(directory);
  loader->SetResFileBaseName(base);
  loader->SetLanguageID(language);
  return loader;
}

TEST(ResLoader, AnswersTheCatalogueTextOrTheKeyItself) {
  std::unique_ptr<ResLoader> en = LoaderFor("en");
  EXPECT_EQ(en->LoadString("序号"), "No. ");
  EXPECT_EQ(en->LoadString("确定(&O)"), "确定(&O)");  // only under a window's context
  EXPECT_EQ(en->LoadString("没有这个键"), "没有这个键");
  EXPECT_EQ(en->LoadString(""), "");  // not the catalogue header
  EXPECT_EQ(en->LoadString(" 序号"), " 序号");  // keys match exactly

  std::unique_ptr<ResLoader> cht = LoaderFor("cht");
  EXPECT_EQ(cht->LoadString("备注"), "備註");

  // The keys are simplified Chinese: that language needs no catalogue.
  std::unique_ptr<ResLoader> chs = LoaderFor("chs");
  EXPECT_EQ(chs->LoadString("备注"), "备注");
}

TEST(ResLoader, FollowsTheLanguageSetBeforeEachLookup) {
  std::unique_ptr<ResLoader> loader = LoaderFor("en");
  EXPECT_EQ(loader->LoadString("代码"), "Code");
  loader->SetLanguageID("cht");
  EXPECT_EQ(loader->LoadString("代码"), "代碼");
  loader->SetLanguageID("chs");
  EXPECT_EQ(loader->LoadString("代码"), "代码");
  loader->SetLanguageID("en");
  EXPECT_EQ(loader->LoadString("代码"), "Code");
}

TEST(ResLoader, ReadsCataloguesFromTheFolderThatASettingNames) {
  TempDir dir;
  // The file name is put together as base, language and .mo: base Other with language en leads to
  // Other.en.mo, hence the name of the copy.
  fs::copy_file(ResourceFolder() / "PlimsyBase.en.mo", dir.Path() / "Other.en.mo");
  std::unique_ptr<ResLoader> loader = LoaderFor("en", dir.Path().string(), "Other");
  EXPECT_EQ(loader->LoadString("名称"), "Name");

  // A language the folder has no catalogue for.
  loader->SetLanguageID("cht");
  // Setting a language without a catalogue succeeds; the missing file shows at the lookup.
  EXPECT_THAT([&] { loader->LoadString("名称"); },
              ErrorIs(kErrFileNotFound, "Tiplow.Loader", HasSubstr("Other.cht.mo")));

  // Back to the default folder.
  loader->SetResDirectory("");
  loader->SetResFileBaseName("PlimsyBase");
  // The language is still cht, so the answer is the traditional form, not Name.
  EXPECT_EQ(loader->LoadString("名称"), "名稱");
}

TEST(ResLoader, RefusesNamesThatWouldLeaveTheResourceFolder) {
  std::unique_ptr<ResLoader> loader = LoaderFor("en");
  for (const char* bad : {"../PlimsyBase", "a/b", "", "Plimsy Base", "x.y", "..", "/etc/passwd"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT([&] { loader->SetResFileBaseName(bad); }, ErrorIs(kErrInvalidPropertyValue));
    EXPECT_THAT([&] { loader->SetLanguageID(bad); }, ErrorIs(kErrInvalidPropertyValue));
  }
  // The earlier settings stand.
  EXPECT_EQ(loader->LoadString("序号"), "No. ");
  // LoadCatalogue checks the names itself, with another error number, as it can be called without
  // a loader.
  EXPECT_THAT([&] { LoadCatalogue(ResourceFolder(), "..", "en"); },
              ErrorIs(kErrInvalidProcedureCall));
}

TEST(ResLoader, NeedsABaseNameAndALanguage) {
  auto loader = std::make_unique<ResLoader>();
  EXPECT_THAT([&] { loader->LoadString("序号"); }, ErrorIs(kErrInvalidProcedureCall));
  loader->SetResFileBaseName("PlimsyBase");
  EXPECT_THAT([&] { loader->LoadString("序号"); }, ErrorIs(kErrInvalidProcedureCall));
  loader->SetLanguageID("en");
  EXPECT_EQ(loader->LoadString("序号"), "No. ");
}

TEST(Catalogue, RefusesEveryTruncationOfARealCatalogueCleanly) {
  const std::string bytes = ReadBytes(ResourceFolder() / "PlimsyBase.en.mo");
  ASSERT_GT(bytes.size(), 28u);
  const Catalogue whole = Catalogue::Parse(bytes, "whole");
  EXPECT_EQ(whole.Find("", "序号"), "No. ");
  EXPECT_EQ(whole.Find("frmBarCode.cmdOK", "确定(&O)"), "&OK");
  // Context and key must both match. Find answers nullopt here; falling back to the key is left to
  // the loader.
  EXPECT_EQ(whole.Find("frmBarCode.cmdOK", "取消(&C)"), std::nullopt);
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    // Either a clean refusal or a catalogue (strings may end before the
    // hash table that msgfmt writes last); never a read out of bounds.
    try {
      Catalogue::Parse(std::string_view(bytes).substr(0, size), "cut");
    } catch (const Error& error) {
      EXPECT_EQ(error.Number(), kErrBadFileFormat) << size;
    }
  }
}

TEST(Catalogue, RefusesFilesThatAreNoCatalogues) {
  TempDir dir;
  dir.Write("Bad.en.mo", "msgid \"序号\"\nmsgstr \"No.\"\n");
  EXPECT_THAT([&] { LoadCatalogue(dir.Path(), "Bad", "en"); },
              ErrorIs(kErrBadFileFormat, _, HasSubstr("Bad.en.mo")));

  // A table that points past the end of the file.
  std::string header(28, '\0');
  // The seven header words claim 1000 strings, with the key table at 28 and the translation table
  // after its 1000 entries of 8 bytes, at 8028. The data ends at 28, so both tables lie outside
  // it.
  const uint32_t words[] = {0x950412de, 0, 1000, 28, 28 + 8000, 0, 0};
  std::memcpy(header.data(), words, sizeof words);
  EXPECT_THAT([&] { Catalogue::Parse(header, "short"); }, ErrorIs(kErrBadFileFormat));
}

TEST(ResolveResourceDirectory, EmptyMeansTheProductsFolder) {
  TempDir dir;
  // With the variable set, the empty name gives its folder; a name that is given wins over it.
  ScopedEnv env("TOLVANE_RESOURCE_DIR", dir.Path().string());
  EXPECT_EQ(ResolveResourceDirectory(""), dir.Path());
  EXPECT_EQ(ResolveResourceDirectory("/srv/res"), fs::path("/srv/res"));
}

}  // namespace
}  // namespace tolvane::services
