/*
 * Tests the message box that reports an error: its text is the source, a colon and the
 * description, and its title goes through the same translation as other texts. The headless host
 * records each box, so the tests read it back from there.
 */
#include "ui_support/show_error_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/ui_host.h"
#include "support/fresh_thread.h"
#include "support/language_fakes.h"

namespace tolvane {
namespace {

using tolvane::testing::RunOnFreshThread;
using tolvane::testing::ScopedLangInfo;
using tolvane::testing::ScopedResLoader;

TEST(ShowErrorBox, ShowsSourceColonDescriptionWithTheTranslatedTitle) {
  struct Case {
    const char* language;
    const char* title;
  };
  // The same title is shown as written for "chs" and looked up in the loader for "en".
  for (const Case& c : {Case{"chs", "Arvenza提示"}, Case{"en", "Arvenza Message"}}) {
    SCOPED_TRACE(c.language);
    RunOnFreshThread([&](HeadlessHost& host) {
      ScopedLangInfo lang(std::string{c.language});
      ScopedResLoader loader;
      loader.State().translations["en"]["Arvenza提示"] = "Arvenza Message";
      const Error error(-2147217900, "Tolvane.frmBarCode.saveIDs", "条码重复", "x.chm", 5);
      const Error copy = error;
      ShowErrorBox(error);
      ASSERT_EQ(host.MessageBoxes().size(), 1u);
      const MessageBoxRecord box = host.MessageBoxes()[0];
      EXPECT_EQ(box.text, "Tolvane.frmBarCode.saveIDs:条码重复");
      // Pins the number itself; the next line ties it to the named flags, so changing either one
      // is noticed.
      EXPECT_EQ(box.flags, 48);
      EXPECT_EQ(box.flags, kMbOkOnly | kMbExclamation);
      EXPECT_EQ(box.title, c.title);
      // Showing the box must leave the caller's error as it was.
      EXPECT_EQ(error, copy);
    });
  }
}

TEST(ShowErrorBox, JoinsEmptyPartsWithoutSpaces) {
  RunOnFreshThread([](HeadlessHost& host) {
    // Neither part is trimmed or left out: two empty parts give just ":", and spaces inside a part
    // are kept beside the colon.
    ShowErrorBox(Error(5, "", ""));
    ShowErrorBox(Error(5, " a ", " b "));
    ASSERT_EQ(host.MessageBoxes().size(), 2u);
    EXPECT_EQ(host.MessageBoxes()[0].text, ":");
    EXPECT_EQ(host.MessageBoxes()[1].text, " a : b ");
  });
}

}  // namespace
}  // namespace tolvane
