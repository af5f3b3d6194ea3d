#include "app/event_printer.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/redactor.h"
#include "platform/ui_host.h"

namespace tolvane::app {
namespace {

using Json = nlohmann::ordered_json;

TEST(EventPrinter, MessageBoxNamesIconButtonsAnswerAndWhoAnswered) {
  struct Case {
    int32_t flags;
    int32_t answer;
    bool by_script;
    const char* icon;
    Json buttons;
    const char* answer_name;
  } cases[] = {
      {kMbOkOnly | kMbInformation, kAnswerOk, true, "information", {"OK"}, "OK"},
      {kMbOkOnly | kMbExclamation, kAnswerOk, false, "exclamation", {"OK"}, "OK"},
      {kMbYesNo | kMbQuestion, kAnswerNo, true, "question", {"Yes", "No"}, "No"},
      {kMbYesNoCancel | kMbCritical, kAnswerCancel, false, "critical", {"Yes", "No", "Cancel"},
       "Cancel"},
      {kMbOkCancel, kAnswerOk, false, "none", {"OK", "Cancel"}, "OK"},
      {kMbAbortRetryIgnore | kMbExclamation, kAnswerRetry, true, "exclamation",
       {"Abort", "Retry", "Ignore"}, "Retry"},
      {kMbRetryCancel | kMbCritical, kAnswerCancel, false, "critical", {"Retry", "Cancel"},
       "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Json event = EventPrinter::MessageBoxEvent({"text", c.flags, "title", c.answer, c.by_script});
    EXPECT_EQ(event["event"], "msgbox");
    EXPECT_EQ(event["icon"], c.icon);
    EXPECT_EQ(event["buttons"], c.buttons);
    EXPECT_EQ(event["answer"], c.answer_name);
    EXPECT_EQ(event["answeredBy"], c.by_script ? "script" : "default");
    EXPECT_EQ(event["text"], "text");
    EXPECT_EQ(event["title"], "title");
  }
}

TEST(EventPrinter, PrintsOneRedactedLinePerEvent) {
  Redactor redactor;
  redactor.AddSecret("s3\"cret");
  std::ostringstream out;
  EventPrinter printer(out, redactor);
  printer.PrintError(Error(-2147220502, "Sarnix.clsServerBarCodeInfo", "bad \"s3\"cret\" here"));
  printer.OnHostEvent(HelpRecord{"", 370094}, nullptr);
  printer.OnHostEvent(PointerRecord{11}, nullptr);  // the wait cursor is not printed
  EXPECT_EQ(out.str(),
            "{\"event\":\"error\",\"number\":-2147220502,\"source\":\"Sarnix.clsServerBarCodeInfo\","
            "\"description\":\"bad \\\"*****\\\" here\"}\n"
            "{\"event\":\"help\",\"topic\":370094}\n");
}

TEST(Redactor, ReplacesEveryOccurrenceAndIgnoresAnEmptySecret) {
  Redactor redactor;
  redactor.AddSecret("");
  EXPECT_EQ(redactor.Apply("nothing to hide"), "nothing to hide");
  redactor.AddSecret("pw");
  EXPECT_EQ(redactor.Apply("pwpw and pw"), "********** and *****");
}

}  // namespace
}  // namespace tolvane::app
