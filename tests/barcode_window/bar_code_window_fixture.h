// bar_code_window_fixture.h
//
// BarCodeWindowTest: a frmBarCode over the fake suite, driven by a scripted
// user. A test fills `suite`, opens the window (start-up and one loader
// run, as the public class does it), queues the user's actions on `user`
// and shows the window; the script plays against it until it closes.
// The thread's call context is reset before and after every test.
//
// One fixture per test, on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "platform/keys.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/variant.h"
#include "suite/call_context.h"
#include "support/fake_suite.h"
#include "support/scripted_user.h"
#include "window_test_base.h"

namespace tolvane::testing {

// The message-box title of every box the window shows.
inline const std::string kBoxTitle = "Arvenza提示";

// A record of the host's vector, as the vector-mode loader reads it.
inline std::shared_ptr<RecordDict> HostRecord(const std::string& barcode, const Variant& remark,
                                              const Variant& fid) {
  auto record = RecordDict::New();
  record->SetValue("Mode", "0");
  record->SetValue("FBarCode", barcode);
  record->SetValue("FRemark", remark);
  record->SetValue("FID", fid);
  return record;
}

// Host records with empty remarks and the integer ids 17, 18, 19 ...
inline std::shared_ptr<RecordVector> HostVector(const std::vector<std::string>& barcodes) {
  auto vec = RecordVector::New();
  int32_t fid = 17;
  for (const std::string& barcode : barcodes) {
    vec->Add(Variant(HostRecord(barcode, std::string(), fid++)));
  }
  return vec;
}

class BarCodeWindowTest : public WindowTestBase {
 protected:
  static constexpr int32_t kType = 4;
  static constexpr int32_t kItem = 5;

  // Sets the call context, creates and loads the window and fills it with
  // the direct-mode or vector-mode loader (`vec` is the host's vector).
  frmBarCode& Open(int32_t mode, std::shared_ptr<RecordVector> vec = nullptr) {
    frmBarCode& window = Start(kType, kItem, mode);
    window.m_bSelAll = false;
    window.m_vecBarCode = std::move(vec);
    window.DisplayIDs("");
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

  std::string Cell(int32_t row, int32_t col) { return Window().Tav.Cell(row, col).Text(); }
  int32_t Rows() { return Window().Tav.Rows().Count(); }

  // Queues an edit of one cell: click it, open the editor keeping the text,
  // replace the text and commit by clicking the row's number cell.
  ScriptedUser& Edit(int32_t row, int32_t col, const std::string& text) {
    return user.Click(row, col).Key(kKeyF2).EditorText(text).Click(row, colNo);
  }


  std::vector<MessageBoxRecord> Boxes() const { return user.MessageBoxes(); }

  // The change sets given to saveIDs, in order.
  std::vector<std::shared_ptr<RecordVector>> Saved() const { return suite.saved_sets; }

};

}  // namespace tolvane::testing
