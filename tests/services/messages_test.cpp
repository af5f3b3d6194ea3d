#include "services/messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"
#include "service_test_env.h"
#include "services/form_res_loader.h"
#include "services/item_info_service.h"
#include "services/res_loader.h"
#include "services/sqlite_store.h"
#include "services/store_access.h"
#include "services/store_errors.h"
#include "support/error_is.h"
#include "support/language_fakes.h"
#include "support/temp_dir.h"

namespace tolvane::services::testing {
namespace {

using ::testing::_;
using tolvane::testing::ErrorIs;
using tolvane::testing::ScopedEnv;

TEST(Fill, ReplacesTheNamedFieldsAndLeavesOtherBraces) {
  struct Case {
    const char* pattern;
    const char* filled;
  };
  const Case cases[] = {
      {"record {index} (row {row})", "record 2 (row 7)"},
      {"{row}{row}", "77"},
      {"{index}", "2"},
      {"no fields", "no fields"},
      {"{unknown} {index}", "{unknown} 2"},    // a name without a value stays
      {"{{index}}", "{2}"},                    // a brace before a field
      {"open { and {index", "open { and {index"},  // never closed
      {"}{index}{", "}2{"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A value that looks like a field is not filled again.
    EXPECT_EQ(Fill(c.pattern, {{"index", "2"}, {"row", "7"}, {"other", "{index}"}}), c.filled);
  }
  EXPECT_EQ(Fill("{a}-{b}", {{"a", "{b}"}, {"b", "x"}}), "{b}-x");
}

TEST(Messages, TranslatesUnderTheContextAndFallsBackToTheText) {
  const Messages chs("chs");
  const Messages cht("cht");
  const Messages en("en");
  EXPECT_EQ(chs.Text(kServicesContext, "No change set was given."), "没有给出变更集。");
  EXPECT_EQ(cht.Text(kServicesContext, "No change set was given."), "沒有給出變更集。");
  EXPECT_EQ(en.Text(kServicesContext, "No change set was given."), "No change set was given.");
  // Only under its own context, and a text no catalogue has stays as written.
  EXPECT_EQ(chs.Text("tolvane.none", "No change set was given."), "No change set was given.");
  EXPECT_EQ(chs.Text(kServicesContext, "Not a text of ours."), "Not a text of ours.");
  // The windows' keys have no context.
  EXPECT_EQ(en.Text("", "备注"), "Remark");
  EXPECT_EQ(Messages("EN").Language(), "chs");  // read as the windows read a language id
  EXPECT_EQ(en.Plural(kServicesContext, "{n} row", "{n} rows", 1), "{n} row");
  EXPECT_EQ(en.Plural(kServicesContext, "{n} row", "{n} rows", 0), "{n} rows");
  // Chinese has one form for every number.
  for (uint64_t n : {0, 1, 2, 40}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(chs.Plural("tolvane", "{count} row", "{count} rows", n), "{count} 行");
  }
}

TEST(Messages, AMissingOrBrokenCatalogueLeavesTheTextsInEnglish) {
  tolvane::testing::TempDir folder;
  ScopedEnv resources("TOLVANE_RESOURCE_DIR", folder.Path().string());
  EXPECT_EQ(Messages("cht").Text(kServicesContext, "No change set was given."),
            "No change set was given.");
  // The loader's refusal of a broken catalogue is a text of the services
  // too: made while that catalogue loads, it stays English.
  std::ofstream(folder.Path() / "PlimsyBase.cht.mo") << "not a catalogue at all, but long enough";
  ScopedServiceSession session("store=a.db;lang=cht");
  EXPECT_EQ(Messages("cht").Text(kServicesContext, "No change set was given."),
            "No change set was given.");
  EXPECT_THAT([&] { LoadCatalogue(folder.Path(), "PlimsyBase", "cht"); },
              ErrorIs(kErrBadFileFormat, kProgIdResLoader,
                      ::testing::EndsWith("is not a compiled catalogue (no catalogue magic)")));
}

// What the resource loaders and the server store's location check refuse
// speaks the session's language too.
TEST(Messages, TheLoadersAndTheServerLocationRefuseInTheSessionsLanguage) {
  tolvane::testing::TempDir empty;
  const FormFonts fonts = FormFonts::Parse("[chs]\nfamily = x\nsize = 9\n", "test.ini");
  Session secret;
  secret.store = "postgresql://ann:Pw-4f7a@127.0.0.1/db";
  std::unique_ptr<SqliteBarcodeStore> store = SqliteBarcodeStore::Open(
      (empty.Path() / "store.db").string(), SqliteBarcodeStore::OpenMode::kCreate);
  struct Case {
    const char* lang;
    std::function<void()> call;
    int32_t number;
    std::string description;
  };
  const Case cases[] = {
      {"chs", [&] { fonts.For("fr"); }, kErrInvalidProcedureCall,
       "无效的过程调用：test.ini 中没有语言“fr”的字体"},
      {"cht", [&] { FormFonts::Parse("[chs]\nsize = nine\n", "test.ini"); }, kErrBadFileFormat,
       "檔案格式錯誤：test.ini 第 2 行：字級是 1 到 200 之間的點數"},
      {"en", [&] { FormFonts::Parse("[chs]\nsize = nine\n", "test.ini"); }, kErrBadFileFormat,
       "Bad file format: test.ini line 2: a font size is a number of points from 1 to 200"},
      {"chs", [&] { LoadCatalogue(empty.Path(), "PlimsyBase", "en"); }, kErrFileNotFound,
       "找不到文件：" + (empty.Path() / "PlimsyBase.en.mo").string()},
      {"cht", [&] { store->SetFieldRights("nobody", 4, FieldRights{1, 1}); }, kErrChangeRefused,
       "權限未儲存：使用者 nobody 不存在。"},
      {"cht", [&] { StoreForSession(secret); }, kErrSessionInvalid,
       "資料庫位置 postgresql://ann@127.0.0.1/db "
       "中含有登入名稱的密碼。伺服器上的資料庫只從環境變數 "
       "TOLVANE_PASSWORD、libpq "
       "的密碼檔（~/.pgpass）或其服務檔讀取登入名稱的密碼，絕不從位置讀取。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.description);
    const std::string props = std::string("store=a.db;lang=") + c.lang;
    ScopedServiceSession session(props);
    EXPECT_THAT(c.call, ErrorIs(c.number, _, c.description));
  }
}

TEST(ServiceLanguage, ComesFromTheInnermostServiceCallElseTheSession) {
  ScopedEnv locale("LC_ALL", "zh_TW.UTF-8");
  ScopedEnv language("LANGUAGE", std::nullopt);  // which would come first
  RegisterServices();
  SetSessionProps("store=a.db");
  EXPECT_EQ(ServiceLanguage(), "cht");  // the session names no language: the locale
  SetSessionProps("store=a.db;lang=en");
  EXPECT_EQ(ServiceLanguage(), "en");  // outside a service call: the session's
  SetSessionProps("store=a.db");
  {
    ScopedServiceSession outer("store=a.db;lang=en");
    EXPECT_EQ(ServiceLanguage(), "en");
    {
      ScopedServiceSession inner("store=a.db");  // names no language: the locale
      EXPECT_EQ(ServiceLanguage(), "cht");
    }
    {
      ScopedServiceSession broken("store=\"a.db");  // does not parse
      EXPECT_EQ(ServiceLanguage(), "cht");
    }
    EXPECT_EQ(ServiceLanguage(), "en");
  }
  EXPECT_EQ(ServiceLanguage(), "cht");
}

// The services' refusals reach the host in the language of the session the
// call names, with the ProgID as their source.
TEST_P(ServicesTest, RefusalsSpeakTheLanguageOfTheCallsSession) {
  struct Case {
    const char* lang;
    const char* empty_barcode;
    const char* order;
    const char* query;  // the same reason on both stores
  };
  const Case cases[] = {
      {"en", "The change set was not stored: record 1 (row 1) has an empty barcode.",
       "The order \"x\" is not understood",
       "The query was refused: it holds more than one statement. Nothing was run."},
      {"chs", "变更集未保存：记录 1（第 1 行）的条码为空。", "无法理解排序“x”",
       "查询被拒绝：含有多条语句。没有执行任何语句。"},
      {"cht", "變更集未儲存：記錄 1（第 1 列）的條碼為空。", "無法理解排序「x」",
       "查詢被拒絕：含有多個陳述式。沒有執行任何陳述式。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    Session session = ParseSession(props_);
    session.lang = c.lang;
    const std::string props = session.ToPropsString();
    auto changes = ChangeSet({BarcodeRecord("0", 4, 1, " ")});
    EXPECT_THAT([&] { Update()->saveIDs(props, changes); },
                ErrorIs(kErrChangeRefused, kProgIdBarCodeUpdate, c.empty_barcode));
    int32_t type_id = 4;
    int32_t item_id = 1;
    std::string order = "x";
    EXPECT_THAT([&] { Info()->GetIDSet(props, type_id, item_id, order); },
                ErrorIs(kErrOrderRefused, kProgIdBarCodeInfo, ::testing::StartsWith(c.order)));
    auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
    EXPECT_THAT([&] { item_info->GetAnyRecordset(props, "select 1 as a; select 2 as b"); },
                ErrorIs(kErrQueryRefused, kProgIdItemInfo, c.query));
  }
  // The same call without a session language speaks the locale's.
  ScopedEnv locale("LC_ALL", "zh_CN.UTF-8");
  ScopedEnv language("LANGUAGE", std::nullopt);  // which would come first
  Session session = ParseSession(props_);
  session.lang.clear();
  auto changes = ChangeSet({BarcodeRecord("0", 4, 1, "")});
  EXPECT_THAT([&] { Update()->saveIDs(session.ToPropsString(), changes); },
              ErrorIs(kErrChangeRefused, _, ::testing::StartsWith("变更集未保存")));
}

}  // namespace
}  // namespace tolvane::services::testing
