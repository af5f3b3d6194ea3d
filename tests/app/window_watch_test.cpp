#include "app/window_watch.h"

#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless_host.h"

namespace tolvane::app {
namespace {

// The window meets the host that shows it through the watch: whatever it
// asks must arrive there, and the answers come back.
TEST(ClosingWatch, PassesEveryCallToTheHostThatShowsTheWindows) {
  HeadlessHost shown_by;
  shown_by.print_answer = false;
  shown_by.Add(script::Answer{kAnswerNo});
  ClosingWatch watch(shown_by);

  EXPECT_EQ(watch.MessageBox("Save?", kMbYesNo | kMbQuestion, "T"), kAnswerNo);
  EXPECT_EQ(watch.LastBox(), "Save?");
  watch.ShowHelp("", 370094);
  watch.SetMousePointer(kPointerHourglass);
  EXPECT_EQ(watch.MousePointer(), kPointerHourglass);
  EXPECT_FALSE(watch.PrintDrawings({Drawing{}}, PrintTarget::kPdfFile, "labels"));

  const std::vector<HostEvent>& events = shown_by.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<MessageBoxRecord>(events[0]));
  EXPECT_EQ(std::get<HelpRecord>(events[1]).topic, 370094);
  EXPECT_EQ(std::get<PointerRecord>(events[2]).pointer, kPointerHourglass);
  EXPECT_EQ(std::get<PrintRecord>(events[3]).target, PrintTarget::kPdfFile);
  EXPECT_EQ(std::get<PrintRecord>(events[3]).title, "labels");
  EXPECT_FALSE(watch.Closed());
}

}  // namespace
}  // namespace tolvane::app
