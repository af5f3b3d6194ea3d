#include "services/messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "services/store_errors.h"
#include "service_test_env.h"
#include "support/error_is.h"
#include "support/language_fakes.h"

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

TEST(Messages, AMissingCatalogueLeavesTheTextsInEnglish) {
  tolvane::testing::TempDir empty;
  ScopedEnv resources("TOLVANE_RESOURCE_DIR", empty.Path().string());
  EXPECT_EQ(Messages("cht").Text(kServicesContext, "No change set was given."),
            "No change set was given.");
}

TEST(ServiceLanguage, ComesFromTheInnermostServiceCallElseTheSession) {
  ScopedEnv locale("LC_ALL", "zh_TW.UTF-8");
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
  };
  const Case cases[] = {
      {"en", "The change set was not stored: record 1 (row 1) has an empty barcode.",
       "The order \"x\" is not understood"},
      {"chs", "变更集未保存：记录 1（第 1 行）的条码为空。", "无法理解排序“x”"},
      {"cht", "變更集未儲存：記錄 1（第 1 行）的條碼為空。", "無法理解排序「x」"},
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
  }
  // The same call without a session language speaks the locale's.
  ScopedEnv locale("LC_ALL", "zh_CN.UTF-8");
  Session session = ParseSession(props_);
  session.lang.clear();
  auto changes = ChangeSet({BarcodeRecord("0", 4, 1, "")});
  EXPECT_THAT([&] { Update()->saveIDs(session.ToPropsString(), changes); },
              ErrorIs(kErrChangeRefused, _, ::testing::StartsWith("变更集未保存")));
}

}  // namespace
}  // namespace tolvane::services::testing
