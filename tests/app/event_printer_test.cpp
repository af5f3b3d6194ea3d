/*
 * Checks the JSON lines that EventPrinter writes for message boxes, errors, help requests and the
 * hints of a window's grid. Host events are handed to the printer directly, and the text it
 * collects is compared whole or parsed line by line. The window test also follows the printer's
 * listening from the showing of a window to its closing. A last test takes the Redactor by itself.
 */
#include "app/event_printer.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/redactor.h"
#include "barcode_window/frm_bar_code.h"
#include "platform/form.h"
#include "platform/grid.h"
#include "platform/headless_host.h"
#include "platform/ui_host.h"

namespace tolvane::app {
namespace {

using Json = nlohmann::ordered_json;

TEST(EventPrinter, MessageBoxNamesIconButtonsAnswerAndWhoAnswered) {
  struct Case {
    // Button set and icon are combined in one number; kMbOkCancel on its own carries no icon,
    // hence "none" in that case.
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
  // The quote inside the secret matters: JSON escaping would put a backslash into it, so the
  // secret can be found only if the text is redacted before it is escaped.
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

// A window with a grid shaped like the maintenance window's.
class GridWindow : public Form {
 public:
  GridWindow() : Form("frmBarCode", "", 7000, 4000), grid(*this, "Tav") {
    grid.Columns().SetCount(colFID);
    grid.Rows().SetCount(4);
    // Texts start at row 2, so number and barcode differ by one from each other: row 3 holds
    // number 2 and barcode "B3".
    for (int32_t row = 2; row <= 4; ++row) {
      grid.Cell(row, colNo).SetText(row - 1);
      grid.Cell(row, colBarCode).SetText("B" + std::to_string(row));
    }
  }
  Grid grid;
};

TEST(EventPrinter, PrintsTheHintsOfAShownWindowAsTheyCome) {
  Redactor redactor;
  std::ostringstream out;
  EventPrinter printer(out, redactor);
  GridWindow window;
  int before = 0;  // what was listening before the printer keeps hearing
  window.grid.on_hint_changed = [&](int32_t, int32_t) { ++before; };
  // Set before the printer knows the window, yet expected as the first event: showing the window
  // prints the hints already there. The one on row 2 is cleared again before that and must not
  // appear.
  window.grid.Cell(3, colBarCode).SetHint("loaded");
  window.grid.Cell(2, colBarCode).SetHint("unseen");  // before the window shows
  window.grid.Cell(2, colBarCode).SetHint("");
  EXPECT_EQ(out.str(), "");

  printer.OnHostEvent(WindowRecord{"frmBarCode", true, false}, &window);
  window.grid.Cell(4, colBarCode).SetHint("typed");
  window.grid.Cell(4, colBarCode).SetHint("");  // a hint that goes is not printed
  // Closing makes the printer write the "grid" event, the third and last line, with the hints as
  // they stand at that moment.
  printer.OnHostEvent(WindowRecord{"frmBarCode", false, false}, &window);
  window.grid.Cell(2, colBarCode).SetHint("after");  // closed: not printed
  // Three changes before the window shows, two while it is open and one after it closes. The
  // earlier listener must hear them all, so the printer may neither replace it nor take it away on
  // closing.
  EXPECT_EQ(before, 6);

  std::istringstream lines(out.str());
  std::vector<Json> events;
  for (std::string line; std::getline(lines, line);) events.push_back(Json::parse(line));
  // Stops the test here when the count is wrong, since the checks below index into events.
  ASSERT_EQ(events.size(), 3u) << out.str();
  EXPECT_EQ(events[0], Json::parse(R"({"event":"hint","window":"frmBarCode","row":3,"no":"2",
                                       "barcode":"B3","hint":"loaded"})"));
  EXPECT_EQ(events[1], Json::parse(R"({"event":"hint","window":"frmBarCode","row":4,"no":"3",
                                       "barcode":"B4","hint":"typed"})"));
  ASSERT_EQ(events[2]["event"], "grid");
  // The rows array begins with grid row 2, so index 1 is row 3, the only one whose hint is still
  // set; the hint of row 4 was cleared before closing.
  EXPECT_FALSE(events[2]["rows"][0].contains("hint"));
  EXPECT_EQ(events[2]["rows"][1]["hint"], "loaded");
  EXPECT_FALSE(events[2]["rows"][2].contains("hint"));
}

TEST(Redactor, ReplacesEveryOccurrenceAndIgnoresAnEmptySecret) {
  Redactor redactor;
  redactor.AddSecret("");
  EXPECT_EQ(redactor.Apply("nothing to hide"), "nothing to hide");
  redactor.AddSecret("pw");
  // Each occurrence becomes five asterisks whatever the secret's length, so the two adjoining ones
  // give ten.
  EXPECT_EQ(redactor.Apply("pwpw and pw"), "********** and *****");
}

}  // namespace
}  // namespace tolvane::app
