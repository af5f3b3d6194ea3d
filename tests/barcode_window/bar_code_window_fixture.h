// bar_code_window_fixture.h
//
// BarCodeWindowTest: a frmBarCode over the fake suite, driven by a scripted
// user (WindowTest). A test fills `suite`, starts the window as the public
// class does (call context, Load, public fields, one loader), queues the
// user's actions on `user` and shows the window; the script plays against
// it until it closes.
//
// Grid rows are compared as text, one string a row:
//   "mark|no|barcode|remark|state|fid", prefixed "hidden:" for a hidden row.
//
// One fixture per test, on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "platform/grid.h"
#include "platform/keys.h"
#include "platform/record_vector.h"
#include "suite/call_context.h"
#include "support/fake_suite.h"
#include "support/host_vector.h"
#include "support/scripted_user.h"
#include "support/window_fixture.h"

namespace tolvane::testing {

// The message-box title of every box the window shows.
inline const std::string kBoxTitle = "Arvenza提示";

inline std::string RowText(Grid& grid, int32_t row) {
  std::string text = grid.Rows().Item(row).Visible() ? "" : "hidden:";
  for (int32_t col = colMark; col <= colFID; ++col) {
    if (col > colMark) text += '|';
    text += grid.Cell(row, col).Text();
  }
  return text;
}

// Rows 2 to the last, as text.
inline std::vector<std::string> BodyRows(Grid& grid) {
  std::vector<std::string> rows;
  for (int32_t row = 2; row <= grid.Rows().Count(); ++row) rows.push_back(RowText(grid, row));
  return rows;
}

class BarCodeWindowTest : public WindowTest<frmBarCode> {
 protected:
  static constexpr int32_t kType = 7;
  static constexpr int32_t kItem = 42;

  // Sets the call context, creates the window and runs its start-up.
  frmBarCode& Start(int32_t type_id, int32_t item_id, int32_t mode) {
    g_lTypeID = type_id;
    g_lItemID = item_id;
    g_lMode = mode;
    window_ = std::make_unique<frmBarCode>();
    window_->Load();
    return *window_;
  }

  // Start-up and the single-item loader in `mode` (`vec` is the host's
  // vector); the calls of both stay in the suite's log.
  frmBarCode& LoadItem(int32_t mode, std::shared_ptr<RecordVector> vec = nullptr,
                       int32_t item_id = kItem) {
    frmBarCode& window = Start(kType, item_id, mode);
    window.m_bSelAll = false;
    window.m_vecBarCode = std::move(vec);
    window.DisplayIDs("");
    return window;
  }
  frmBarCode& LoadDirect(int32_t item_id = kItem) {
    return LoadItem(kModeDirect, nullptr, item_id);
  }

  // Start-up and the browse-all loader, with the context of a direct call.
  frmBarCode& LoadBrowse(const std::string& filter, int32_t item_id = 0) {
    frmBarCode& window = Start(kType, item_id, kModeDirect);
    window.m_bSelAll = true;
    window.m_sFilter = filter;
    window.DisplayAllID("");
    return window;
  }

  // As LoadItem, for tests of what follows the opening: the suite's log
  // starts empty afterwards.
  frmBarCode& Open(int32_t mode, std::shared_ptr<RecordVector> vec = nullptr) {
    frmBarCode& window = LoadItem(mode, std::move(vec));
    suite.ClearCalls();
    return window;
  }
  frmBarCode& OpenDirect() { return Open(kModeDirect); }

  // Runs the script queued on `by` (the fixture's user when null); returns
  // once the window has closed. A window that closed before the script
  // ended fails the test: checks queued after that point never ran.
  void Show(ScriptedUser* by = nullptr) {
    Window().ShowModal();
    EXPECT_TRUE((by ? *by : user).ScriptDone()) << "the window closed before the script ended";
  }

  frmBarCode& Window() { return *window_; }
  Grid& Tav() { return window_->Tav; }
  std::vector<std::string> Body() { return BodyRows(window_->Tav); }
  std::string Cell(int32_t row, int32_t col) { return window_->Tav.Cell(row, col).Text(); }
  int32_t Rows() { return window_->Tav.Rows().Count(); }

  // Queues an edit of one cell: click it, open the editor keeping the text,
  // replace the text and commit by clicking the row's number cell.
  ScriptedUser& Edit(int32_t row, int32_t col, const std::string& text) {
    return user.Click(row, col).Key(kKeyF2).EditorText(text).Click(row, colNo);
  }

  std::vector<MessageBoxRecord> Boxes() const { return user.MessageBoxes(); }
  // The change sets given to saveIDs, in order.
  std::vector<std::shared_ptr<RecordVector>> Saved() const { return suite.saved_sets; }
  // The orders sent to GetIDSet (or GetAllIDSet), in order.
  std::vector<std::string> OrdersOf(const std::string& method) const {
    std::vector<std::string> orders;
    for (const FakeCall& call : suite.CallsTo(method)) orders.push_back(call.args.back());
    return orders;
  }

 private:
  std::unique_ptr<frmBarCode> window_;
};

}  // namespace tolvane::testing
