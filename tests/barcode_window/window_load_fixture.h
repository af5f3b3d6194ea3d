// window_load_fixture.h
//
// WindowLoadTest: a frmBarCode over the fake suite for the tests of start-up,
// loading, rows and layout. A test fills `suite`, starts the window with the
// call context it needs (as the public class does: context, Load, public
// fields, one loader), queues actions on `user` and shows the window. The
// thread's call context is reset before and after every test.
//
// Grid rows are compared as text, one string a row:
//   "mark|no|barcode|remark|state|fid", prefixed "hidden:" for a hidden row.
//
// One fixture per test, on the test's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "barcode_window/frm_bar_code.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/variant.h"
#include "suite/call_context.h"
#include "support/fake_suite.h"
#include "support/host_vector.h"
#include "support/scripted_user.h"
#include "window_test_base.h"

namespace tolvane::testing {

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

class WindowLoadTest : public WindowTestBase {
 protected:
  static constexpr int32_t kType = 7;
  static constexpr int32_t kItem = 42;

  // Start-up and the single-item loader.
  frmBarCode& LoadItem(int32_t mode, std::shared_ptr<RecordVector> vec = nullptr,
                       int32_t item_id = kItem) {
    frmBarCode& window = Start(kType, item_id, mode);
    window.m_bSelAll = false;
    window.m_vecBarCode = std::move(vec);
    window.DisplayIDs("");
    return window;
  }
  frmBarCode& LoadDirect(int32_t item_id = kItem) { return LoadItem(kModeDirect, nullptr, item_id); }

  // Start-up and the browse-all loader, with the context of a direct call.
  frmBarCode& LoadBrowse(const std::string& filter, int32_t item_id = 0) {
    frmBarCode& window = Start(kType, item_id, kModeDirect);
    window.m_bSelAll = true;
    window.m_sFilter = filter;
    window.DisplayAllID("");
    return window;
  }

  // Runs the queued script; returns once the window has closed.
  void Show() { Window().ShowModal(); }

  Grid& Tav() { return Window().Tav; }
  std::vector<std::string> Body() { return BodyRows(Window().Tav); }

  // The orders sent to GetIDSet (or GetAllIDSet), in order.
  std::vector<std::string> OrdersOf(const std::string& method) const {
    std::vector<std::string> orders;
    for (const FakeCall& call : suite.CallsTo(method)) orders.push_back(call.args.back());
    return orders;
  }

};

}  // namespace tolvane::testing
