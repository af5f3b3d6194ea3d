/*
 * Checks the message box rules that do not need a screen: which answers a flags value offers,
 * which one is the default, which one Escape gives, the icon and the button names. Flags combine a
 * button set, an icon and a default button in one integer, and the decoders split them apart. The
 * first test goes through MsgBox and CurrentUiHost instead, on a thread of its own, because the
 * host belongs to the thread.
 */
#include "platform/ui_host.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/headless_host.h"

namespace tolvane {
namespace {

// A thread that installed no host gets a headless one that answers with
// the defaults and keeps nothing of what it saw, however long it runs.
TEST(CurrentUiHost, TheDefaultHostAnswersAndKeepsNothing) {
  std::thread([] {
    for (int i = 0; i < 3; ++i) {
      // The second button of a Yes/No box is No, so that is the answer the headless host gives
      // without asking anyone.
      EXPECT_EQ(MsgBox("text", kMbYesNo | kMbDefaultButton2, "title"), kAnswerNo);
      CurrentUiHost().SetMousePointer(11);
    }
    auto* host = dynamic_cast<HeadlessHost*>(&CurrentUiHost());
    // A failed ASSERT returns from the lambda only; the thread still ends and is joined.
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->Events().empty());
  }).join();
}

TEST(DecodeMessageBoxButtons, EveryStandardSetWithItsDefaultAndEscape) {
  // An escape_answer of 0 means that Escape has no answer to give: the Abort/Retry/Ignore and
  // Yes/No rows have no Cancel. A box with OK alone gives OK.
  struct Case {
    int32_t flags;
    std::vector<int32_t> answers;
    int32_t default_answer;
    int32_t escape_answer;
  };
  const Case cases[] = {
      {kMbOkOnly | kMbInformation, {kAnswerOk}, kAnswerOk, kAnswerOk},
      {kMbOkCancel | kMbDefaultButton2, {kAnswerOk, kAnswerCancel}, kAnswerCancel, kAnswerCancel},
      {kMbAbortRetryIgnore | kMbDefaultButton3 | kMbCritical,
       {kAnswerAbort, kAnswerRetry, kAnswerIgnore}, kAnswerIgnore, 0},
      {kMbYesNoCancel | kMbDefaultButton3, {kAnswerYes, kAnswerNo, kAnswerCancel}, kAnswerCancel,
       kAnswerCancel},
      {kMbYesNo | kMbQuestion | kMbDefaultButton1, {kAnswerYes, kAnswerNo}, kAnswerYes, 0},
      {kMbYesNo | kMbDefaultButton2, {kAnswerYes, kAnswerNo}, kAnswerNo, 0},
      {kMbRetryCancel | kMbDefaultButton2, {kAnswerRetry, kAnswerCancel}, kAnswerCancel,
       kAnswerCancel},
      // A default the box does not have falls back to its first button.
      {kMbYesNo | kMbDefaultButton3, {kAnswerYes, kAnswerNo}, kAnswerYes, 0},
      {kMbOkOnly | 0x300, {kAnswerOk}, kAnswerOk, kAnswerOk},
      // A set outside the standard ones shows OK alone.
      {9 | kMbExclamation, {kAnswerOk}, kAnswerOk, kAnswerOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const MessageBoxButtons buttons = DecodeMessageBoxButtons(c.flags);
    EXPECT_EQ(buttons.answers, c.answers);
    EXPECT_EQ(buttons.default_answer, c.default_answer);
    EXPECT_EQ(buttons.escape_answer, c.escape_answer);
    // Whatever the flags, the default has to be one of the buttons shown, also after the fallback
    // to the first button.
    EXPECT_TRUE(buttons.Has(c.default_answer));
  }
  // Has must also be able to say no, which the loop above does not show.
  EXPECT_FALSE(DecodeMessageBoxButtons(kMbRetryCancel).Has(kAnswerOk));
}

TEST(DecodeMessageBoxIcon, ReadsTheIconBitsAlone) {
  struct Case {
    int32_t flags;
    MessageBoxIcon icon;
  };
  // No icon bits give kNone, while bits that match no known icon give kOther, so the two can be
  // told apart. The button set and default button bits must not affect the result.
  const Case cases[] = {
      {kMbOkOnly, MessageBoxIcon::kNone},
      {kMbYesNo | kMbDefaultButton2, MessageBoxIcon::kNone},
      {kMbAbortRetryIgnore | kMbCritical, MessageBoxIcon::kCritical},
      {kMbYesNo | kMbQuestion | kMbDefaultButton2, MessageBoxIcon::kQuestion},
      {kMbOkOnly | kMbExclamation, MessageBoxIcon::kExclamation},
      {kMbOkCancel | kMbInformation | kMbDefaultButton3, MessageBoxIcon::kInformation},
      {0x50, MessageBoxIcon::kOther},
      {kMbYesNoCancel | 0xF0, MessageBoxIcon::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(DecodeMessageBoxIcon(c.flags), c.icon);
  }
}

TEST(AnswerName, NamesEveryButton) {
  std::vector<std::string> names;
  // Runs one step past both ends of the known answers 1 to 7; 0 and 8 have no button and give an
  // empty name. The position in the expected list is the answer's number.
  for (int32_t answer = 0; answer <= 8; ++answer) names.emplace_back(AnswerName(answer));
  EXPECT_EQ(names, (std::vector<std::string>{"", "OK", "Cancel", "Abort", "Retry", "Ignore",
                                             "Yes", "No", ""}));
}

}  // namespace
}  // namespace tolvane
