#include "services/form_res_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/object_registry.h"
#include "services/lang_info.h"
#include "services/messages.h"
#include "services/res_loader.h"
#include "suite/prog_ids.h"
#include "support/error_is.h"
#include "support/fresh_thread.h"
#include "support/language_fakes.h"
#include "support/temp_dir.h"
#include "ui_support/mdl_language.h"

namespace tolvane::services {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tolvane::testing::BarCodeWindow;
using tolvane::testing::Captions;
using tolvane::testing::ErrorIs;
using tolvane::testing::FindWindow;
using tolvane::testing::RunOnFreshThread;
using tolvane::testing::ScopedShareProps;
using tolvane::testing::TempDir;

// The real language services, for a session in `language`.
class RealLanguageServices {
 public:
  explicit RealLanguageServices(const std::string& language)
      : props_("store=/tmp/none.db;user=ana;lang=" + language),
        lang_(kProgIdLangInfo, [] { return std::make_shared<LangInfo>(); }),
        strings_(kProgIdResLoader, [] { return std::make_shared<ResLoader>(); }),
        forms_(kProgIdFormResLoader, [] { return std::make_shared<FormResLoader>(); }) {}

 private:
  ScopedShareProps props_;
  ScopedRegistration lang_;
  ScopedRegistration strings_;
  ScopedRegistration forms_;
};

TEST(FormResLoader, SetsTheCaptionsAndFontsOfAWindowForTheLanguage) {
  struct Case {
    const char* language;
    std::vector<std::string> bar_code;
    std::vector<std::string> find;
    FontSpec font;
  };
  const Case cases[] = {
      {"en",
       {"frmBarCode=Barcode Maintenance", "cmdOK=&OK", "cmdCancel=&Cancel", "cmdDelete=&Delete",
        "cmdFind=&Find"},
       {"frmFind=Barcode Search", "cmdOK=&OK", "cmdCancel=&Cancel", "fraFind=Search Results",
        "lblContent=Find what", "lblMatch=Match", "txtbarCode="},
       FontSpec{"Noto Sans", 9, false}},
      {"cht",
       {"frmBarCode=條碼管理", "cmdOK=確定(&O)", "cmdCancel=取消(&C)", "cmdDelete=刪除(&D)",
        "cmdFind=尋找(&F)"},
       {"frmFind=條碼搜尋", "cmdOK=確定(&O)", "cmdCancel=取消(&C)", "fraFind=搜尋結果",
        "lblContent=尋找內容", "lblMatch=比對方式", "txtbarCode="},
       FontSpec{"Noto Sans CJK TC", 9, false}},
      {"chs",
       {"frmBarCode=条形码管理", "cmdOK=确定(&O)", "cmdCancel=取消(&C)", "cmdDelete=删除(&D)",
        "cmdFind=查找(&F)"},
       {"frmFind=条形码搜索", "cmdOK=确定(&O)", "cmdCancel=取消(&C)", "fraFind=查找结果",
        "lblContent=查找内容", "lblMatch=匹配方式", "txtbarCode="},
       FontSpec{"宋体", 9, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    RunOnFreshThread([&](HeadlessHost&) {
      RealLanguageServices services(c.language);
      BarCodeWindow bar_code;
      bar_code.cmdOK.SetFont(FontSpec{"宋体", 9, true});  // a bold control stays bold
      FindWindow find;
      find.SetFont(FontSpec{"宋体", 12, false});

      const std::string bar_code_list = LoadFormTexts(bar_code);
      const std::string find_list = LoadFormTexts(find);

      EXPECT_THAT(Captions(bar_code), ElementsAreArray(c.bar_code));
      EXPECT_THAT(Captions(find), ElementsAreArray(c.find));
      // The answer lists what was set, window first; the text box has no caption.
      std::string expected;
      for (const std::string& item : c.bar_code) expected += item + "\r\n";
      EXPECT_EQ(bar_code_list, expected);
      EXPECT_THAT(find_list, ::testing::Not(::testing::HasSubstr("txtbarCode")));

      FontSpec bold = c.font;
      bold.bold = true;
      EXPECT_EQ(bar_code.Font(), c.font);
      EXPECT_EQ(bar_code.cmdOK.Font(), bold);
      EXPECT_EQ(bar_code.cmdFind.Font(), c.font);
      EXPECT_EQ(find.Font(), c.font);
      EXPECT_EQ(find.txtbarCode.Font(), c.font);
      EXPECT_EQ(SetFormFont(find), c.font.name + " 9");
    });
  }
}

TEST(FormResLoader, LeavesCaptionsTheCatalogueLacks) {
  RunOnFreshThread([](HeadlessHost&) {
    RealLanguageServices services("en");
    BarCodeWindow window;
    Button extra(window, "cmdExtra");
    extra.SetCaption("其他(&X)");
    window.cmdDelete.SetCaption("删除");  // a caption that is not the designed one
    EXPECT_EQ(LoadFormTexts(window),
              "frmBarCode=Barcode Maintenance\r\ncmdOK=&OK\r\ncmdCancel=&Cancel\r\ncmdFind=&Find\r\n");
    EXPECT_EQ(extra.Caption(), "其他(&X)");
    EXPECT_EQ(window.cmdDelete.Caption(), "删除");

    // A window of another name finds none of these captions.
    ObjectPtr nothing;
    FindWindow other;
    other.cmdOK.SetCaption("删除(&D)");
    FormResLoader loader;
    auto list = loader.LoadLorrinStrings(other, "en", "", "PlimsyBase", nothing);
    EXPECT_EQ(other.cmdOK.Caption(), "删除(&D)");
    EXPECT_EQ(list->Item(1), "frmFind=Barcode Search");
  });
}

TEST(FormResLoader, ChangesNothingWhenItsResourcesFail) {
  ScopedServiceSession english("lang=en");  // the texts below are the English ones
  FormResLoader loader;
  FindWindow window;
  const std::vector<std::string> designed = Captions(window);
  ObjectPtr nothing;
  TempDir empty;
  EXPECT_THAT(
      [&] { loader.LoadLorrinStrings(window, "en", empty.Path().string(), "PlimsyBase", nothing); },
      ErrorIs(kErrFileNotFound, "Tiplow.Loader", HasSubstr("PlimsyBase.en.mo")));
  EXPECT_THAT([&] { loader.LoadLorrinStrings(window, "fr", "", "PlimsyBase", nothing); },
              ErrorIs(kErrFileNotFound, "Tiplow.Loader", HasSubstr("PlimsyBase.fr.mo")));
  EXPECT_THAT([&] { loader.LoadLorrinStrings(window, "en", "", "../PlimsyBase", nothing); },
              ErrorIs(kErrInvalidProcedureCall, "Tiplow.Loader", HasSubstr("plain names")));
  EXPECT_THAT([&] { loader.SetFrmFont(window, "fr"); },
              ErrorIs(kErrInvalidProcedureCall, "Lorrin.LorrinLoader",
                      HasSubstr("has no font for the language 'fr'")));
  EXPECT_EQ(Captions(window), designed);
  EXPECT_EQ(window.Font(), FontSpec{});

  // chs needs no catalogue: an empty folder still answers the designed captions.
  auto list = loader.LoadLorrinStrings(window, "chs", empty.Path().string(), "PlimsyBase", nothing);
  EXPECT_EQ(list->LBound(), 1);
  EXPECT_EQ(list->UBound(), 6);
  EXPECT_EQ(list->Item(6), "lblMatch=匹配方式");
  for (int32_t outside : {0, 7}) {
    EXPECT_THAT([&] { list->Item(outside); },
                ErrorIs(kErrSubscriptOutOfRange, "Lorrin.LorrinLoader", "Subscript out of range"));
  }
}

TEST(FormFonts, ParsesSectionsAndRefusesBrokenLines) {
  ScopedServiceSession english("lang=en");  // the texts below are the English ones
  const FormFonts fonts = FormFonts::Parse(
      "# comment\n; comment\n\n[chs]\nfamily = 宋体\r\nsize=9\n[en]\n  family=Noto Sans  \nsize = 10.5\n"
      "style = whatever\n[cht]\nfamily = Noto Sans CJK TC\n",
      "test.ini");
  EXPECT_EQ(fonts.For("chs"), (FontSpec{"宋体", 9, false}));
  EXPECT_EQ(fonts.For("en"), (FontSpec{"Noto Sans", 10.5, false}));
  for (const char* language : {"cht" /* no size */, "fr"}) {
    EXPECT_THAT([&] { fonts.For(language); },
                ErrorIs(kErrInvalidProcedureCall, "Lorrin.LorrinLoader",
                        "Invalid procedure call: test.ini has no font for the language '" +
                            std::string(language) + "'"));
  }

  for (const char* bad : {"family = x\n", "[chs\nfamily=x\n", "[]\n", "[chs]\nfamily\n",
                          "[chs]\nsize = nine\n", "[chs]\nsize = 0\n", "[chs]\nsize = 500\n",
                          "[chs]\nfamily =\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT([&] { FormFonts::Parse(bad, "bad.ini"); },
                tolvane::testing::ErrorIs(kErrBadFileFormat, ::testing::_,
                                          ::testing::HasSubstr("bad.ini line ")));
  }
}

}  // namespace
}  // namespace tolvane::services
