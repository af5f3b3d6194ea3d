/*
 * Tests forms, controls and the headless host without a real screen. Many tests put a HeadlessHost
 * in place through ScopedUiHost, queue script steps on it and then call ShowModal, which plays the
 * steps against the window. Handlers set on the form's controls react to those steps, and the
 * checks read the form's counters and the host's records once ShowModal has returned or thrown.
 * Steps therefore have to be queued before ShowModal. Other tests call the form, its controls or
 * the host directly.
 */
#include "platform/headless_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/control.h"
#include "platform/error.h"
#include "platform/form.h"
#include "platform/keys.h"
#include "platform/ui_host.h"
#include "support/error_is.h"

namespace tolvane {
namespace {

// A window with a default and a cancel button, a text box, and a question
// on close that it can be told to refuse.
class TestForm : public Form {
 public:
  // Members are built in declaration order, so the text box comes last; the explicit tab indexes
  // are what put it first in focus order.
  TestForm() : Form("frmTest", "Test", 3000, 2000), ok(*this, "cmdOK"), cancel(*this, "cmdCancel"),
               text(*this, "txtValue") {
    text.SetTabIndex(0);
    ok.SetTabIndex(1);
    cancel.SetTabIndex(2);
    ok.SetDefault(true);
    cancel.SetCancel(true);
    // Tests that assign their own on_click replace this counter, so ok_clicks then stays at 0.
    ok.on_click = [this] { ++ok_clicks; };
    // Unloading from the click is what lets a scripted press of cmdCancel end ShowModal.
    cancel.on_click = [this] { Unload(); };
  }

  Button ok;
  Button cancel;
  TextBox text;
  int ok_clicks = 0;
  int resizes = 0;
  bool refuse_close = false;
  std::vector<int16_t> keys_seen;
  std::function<void()> on_load;

 protected:
  void OnLoad() override {
    if (on_load) on_load();
  }
  void OnResize() override { ++resizes; }
  void OnKeyDown(int16_t& key_code, int16_t) override {
    // Recorded before the key is cleared below, so a swallowed F2 still shows up as kKeyF2 rather
    // than 0.
    keys_seen.push_back(key_code);
    if (key_code == kKeyF2) key_code = 0;  // swallowed
  }
  void OnQueryUnload(bool& cancel_close, int16_t) override {
    if (refuse_close) cancel_close = true;
  }
};

TEST(Form, LoadRunsOnceAndAFailingLoadLeavesItUnloaded) {
  TestForm form;
  int loads = 0;
  form.on_load = [&] {
    ++loads;
    // Only the first load fails, so the same form can show that a later Load tries again.
    if (loads == 1) RaiseInternal(kErrInvalidProcedureCall, "broken");
  };
  // The load's own error reaches the caller as it was raised.
  EXPECT_THAT([&] { form.Load(); }, testing::ErrorIs(kErrInvalidProcedureCall, "Tolvane", "broken"));
  EXPECT_FALSE(form.IsLoaded());
  form.Load();
  form.Load();
  EXPECT_TRUE(form.IsLoaded());
  // Three calls to Load give two runs: the failed one and the successful one. The third finds the
  // form loaded and does not run the handler.
  EXPECT_EQ(loads, 2);
}

TEST(Form, GeometryAndMinimizedSizing) {
  TestForm form;
  // The outer size is the client size plus the frame: 3000 + 120 wide and 2000 + 405 high.
  EXPECT_DOUBLE_EQ(form.Width(), 3120);
  EXPECT_DOUBLE_EQ(form.Height(), 2405);
  EXPECT_DOUBLE_EQ(form.ClientWidth(), 3000);
  form.UserMinimize();
  EXPECT_DOUBLE_EQ(form.ClientWidth(), 0);
  EXPECT_THAT([&] { form.SetWidth(5000); }, testing::ErrorIs(kErrCannotSizeMinimized));
  form.UserRestore();
  EXPECT_DOUBLE_EQ(form.ClientWidth(), 3000);
  // The count of two leaves no room for a resize from the refused SetWidth between minimizing and
  // restoring.
  EXPECT_EQ(form.resizes, 2);
}

TEST(Form, KeysGoThroughKeyPreviewThenControlThenDefaultAndCancelButtons) {
  HeadlessHost host;
  // Declared after the host and before the form, so destruction runs form, scope, host.
  ScopedUiHost scope(host);
  TestForm form;
  form.SetKeyPreview(true);
  form.Load();
  form.NotifyShown();  // focus on the text box, first in focus order
  EXPECT_TRUE(form.text.HasFocus());
  form.UserPressKey(kKeyF2);
  form.UserPressKey(kKeyReturn);
  // Return clicked the default button although the focus was in the text box.
  EXPECT_EQ(form.ok_clicks, 1);
  // Checked before Tab and Escape are pressed, so the list holds just the first two keys.
  EXPECT_EQ(form.keys_seen, (std::vector<int16_t>{kKeyF2, kKeyReturn}));
  form.UserPressKey(kKeyTab);
  EXPECT_TRUE(form.ok.HasFocus());
  // The focus is on cmdOK, yet Escape clicks the cancel button, whose handler unloads the form.
  form.UserPressKey(kKeyEscape);
  EXPECT_FALSE(form.IsLoaded());
}

TEST(Form, DisabledButtonIgnoresClicksAndTextBoxCutsToItsLimit) {
  TestForm form;
  form.ok.SetEnabled(false);
  form.ok.UserClick();
  EXPECT_EQ(form.ok_clicks, 0);
  form.text.SetMaxLength(3);
  // The limit counts characters, not bytes: these five characters take 15 bytes in UTF-8, and the
  // three that are kept take 9.
  form.text.UserSetText("条形码管理");
  EXPECT_EQ(form.text.Text(), "条形码");
}

TEST(HeadlessHost, RunsTheScriptAgainstTheWindowAndRecordsItsShowing) {
  HeadlessHost host;
  ScopedUiHost scope(host);
  TestForm form;
  host.AddAll({script::SetText{"txtValue", "6901"}, script::Press{"cmdOK"},
               script::Resize{4000, 3000}, script::Press{"cmdCancel"}});
  form.ShowModal();
  EXPECT_FALSE(form.IsLoaded());
  EXPECT_EQ(form.text.Text(), "6901");
  EXPECT_EQ(form.ok_clicks, 1);
  EXPECT_EQ(form.resizes, 2);  // shown, then dragged
  // An assert rather than an expect, because the lines below index both records.
  ASSERT_EQ(host.Events().size(), 2u);
  EXPECT_TRUE(std::get<WindowRecord>(host.Events()[0]).opened);
  EXPECT_FALSE(std::get<WindowRecord>(host.Events()[1]).opened);
}

TEST(Control, ContextMenuIsAskedEachTimeAndRunsOnlyEnabledEntries) {
  TestForm form;
  EXPECT_TRUE(form.text.ContextMenu().empty());
  form.text.UserChooseMenuEntry(0);  // no menu: nothing happens
  std::vector<std::string> chosen;
  bool second_enabled = false;
  // The handler captures by reference and builds a new list per call, so a change to
  // second_enabled shows up the next time the menu is asked for.
  form.text.on_context_menu = [&] {
    return std::vector<MenuEntry>{{"&First", true, [&] { chosen.push_back("first"); }},
                                  {"&Second", second_enabled, [&] { chosen.push_back("second"); }}};
  };
  ASSERT_EQ(form.text.ContextMenu().size(), 2u);
  // The second entry is still disabled here, so nothing is added to chosen.
  form.text.UserChooseMenuEntry(1);
  second_enabled = true;
  form.text.UserChooseMenuEntry(1);
  form.text.UserChooseMenuEntry(0);
  // Index 2 is one past the end of the two entries; it and -1 are ignored without an error.
  form.text.UserChooseMenuEntry(2);
  form.text.UserChooseMenuEntry(-1);
  EXPECT_EQ(chosen, (std::vector<std::string>{"second", "first"}));
}

TEST(HeadlessHost, RecordsPagesSentToPrintAndAnswersAsTold) {
  HeadlessHost host;
  Drawing page;
  page.width = 210;
  page.texts.push_back({10, 20, 3, TextAlign::kLeft, 0, "可乐", "Noto Sans CJK SC"});
  EXPECT_TRUE(host.PrintDrawings({page, page}, PrintTarget::kPdfFile, "labels"));
  // Sets what PrintDrawings returns. The refused request is still recorded, with printed set to
  // false.
  host.print_answer = false;
  EXPECT_FALSE(host.PrintDrawings({page}, PrintTarget::kPrinter, "labels"));
  std::vector<PrintRecord> prints = host.PrintRequests();
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0].pages.size(), 2u);
  EXPECT_EQ(prints[0].pages[1].texts[0].text, "可乐");
  EXPECT_EQ(prints[0].target, PrintTarget::kPdfFile);
  EXPECT_TRUE(prints[0].printed);
  EXPECT_EQ(prints[1].target, PrintTarget::kPrinter);
  EXPECT_FALSE(prints[1].printed);
}

TEST(HeadlessHost, AnswersBoxesFromPendingOrNextAnswerElseTheDefault) {
  HeadlessHost host;
  ScopedUiHost scope(host);
  TestForm form;
  std::vector<int32_t> answers;
  form.ok.on_click = [&] {
    answers.push_back(MsgBox("save?", kMbYesNo | kMbQuestion, "title"));
  };
  host.AddAll({script::Answer{kAnswerNo}, script::Press{"cmdOK"},  // queued before
               script::Press{"cmdOK"}, script::Answer{kAnswerNo},  // right after
               script::Press{"cmdOK"},                             // unanswered
               script::Press{"cmdCancel"}});
  form.ShowModal();
  // The third box finds no pending answer and the next step is a press, so it takes the default of
  // a yes/no box, Yes.
  EXPECT_EQ(answers, (std::vector<int32_t>{kAnswerNo, kAnswerNo, kAnswerYes}));
  auto boxes = host.MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[1].answered_by_script);
  EXPECT_FALSE(boxes[2].answered_by_script);
  EXPECT_EQ(boxes[2].flags, kMbYesNo | kMbQuestion);
  EXPECT_EQ(HeadlessHost::DefaultAnswer(kMbYesNo | kMbDefaultButton2), kAnswerNo);
}

TEST(HeadlessHost, KnowsTheAbortRetryIgnoreAndRetryCancelBoxes) {
  HeadlessHost host;
  ScopedUiHost scope(host);
  TestForm form;
  std::vector<int32_t> answers;
  form.ok.on_click = [&] {
    answers.push_back(MsgBox("again?", kMbRetryCancel, "title"));
    // One press opens both boxes and the single queued answer goes to the first. This one falls
    // back to its default, the second of Abort, Retry and Ignore, which is Retry.
    answers.push_back(MsgBox("failed", kMbAbortRetryIgnore | kMbDefaultButton2, "title"));
  };
  host.AddAll({script::Answer{kAnswerRetry}, script::Press{"cmdOK"}, script::Press{"cmdCancel"}});
  form.ShowModal();
  EXPECT_EQ(answers, (std::vector<int32_t>{kAnswerRetry, kAnswerRetry}));

  TestForm other;
  other.ok.on_click = [] { MsgBox("again?", kMbRetryCancel, "title"); };
  // A retry/cancel box has no OK button, so the answer is refused and the ScriptError comes out
  // through ShowModal.
  host.AddAll({script::Answer{kAnswerOk}, script::Press{"cmdOK"}});
  EXPECT_THROW(other.ShowModal(), ScriptError);
}

TEST(HeadlessHost, RefusesAnAnswerTheBoxDoesNotOfferAndUnknownControls) {
  HeadlessHost host;
  ScopedUiHost scope(host);
  TestForm form;
  form.ok.on_click = [] { MsgBox("done", kMbOkOnly, "title"); };
  host.AddAll({script::Answer{kAnswerYes}, script::Press{"cmdOK"}});
  EXPECT_THROW(form.ShowModal(), ScriptError);
  // The window must not stay open after the error, since the same host goes on to show another
  // form.
  EXPECT_TRUE(host.OpenWindows().empty());

  TestForm other;
  host.Add(script::Press{"cmdNowhere"});
  EXPECT_THROW(other.ShowModal(), ScriptError);
}

TEST(HeadlessHost, ClosesAWindowWhenTheScriptRunsDryAndForcesOneThatRefuses) {
  HeadlessHost host;
  ScopedUiHost scope(host);
  TestForm form;
  form.refuse_close = true;
  // The script is empty, so the host tries to close the window at once; the form refuses and is
  // closed by force.
  form.ShowModal();
  EXPECT_FALSE(form.IsLoaded());
  ASSERT_EQ(host.Events().size(), 2u);
  EXPECT_TRUE(std::get<WindowRecord>(host.Events()[1]).forced);
}

TEST(HeadlessHost, ActsOnTheTopmostWindow) {
  HeadlessHost host;
  ScopedUiHost scope(host);
  TestForm outer;
  TestForm inner;
  outer.ok.on_click = [&] { inner.ShowModal(); };
  host.AddAll({script::Press{"cmdOK"},       // opens the inner window
               script::Press{"cmdOK"},       // clicks inside it
               script::Press{"cmdCancel"},   // closes it
               script::Press{"cmdCancel"}});  // closes the outer one
  outer.ShowModal();
  // Zero because the outer handler was replaced above; the second press counts on the inner form,
  // which keeps the original one.
  EXPECT_EQ(outer.ok_clicks, 0);
  EXPECT_EQ(inner.ok_clicks, 1);
  EXPECT_FALSE(outer.IsLoaded());
}

TEST(HeadlessHost, RecordsPointerChangesAndHelp) {
  HeadlessHost host;
  ScopedUiHost scope(host);
  SetScreenPointer(kPointerHourglass);
  SetScreenPointer(kPointerDefault);
  CurrentUiHost().ShowHelp("", 370094);
  // Going back to the default pointer is recorded as a change of its own, in call order.
  EXPECT_EQ(host.PointerChanges(), (std::vector<int32_t>{kPointerHourglass, kPointerDefault}));
  ASSERT_EQ(host.HelpRequests().size(), 1u);
  EXPECT_EQ(host.HelpRequests()[0].topic, 370094);
}

}  // namespace
}  // namespace tolvane
