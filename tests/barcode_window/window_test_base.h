// window_test_base.h
//
// WindowTestBase: what every maintenance-window fixture shares. A frmBarCode
// over the fake suite, driven by a scripted user; the thread's call context
// is reset before and after every test. Start() sets the context, creates
// the window and runs its start-up, as the public class does before it sets
// the public fields and calls a loader.
//
// One fixture per test, on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "barcode_window/frm_bar_code.h"
#include "suite/call_context.h"
#include "support/fake_suite.h"
#include "support/scripted_user.h"

namespace tolvane::testing {

class WindowTestBase : public ::testing::Test {
 protected:
  void SetUp() override { ResetContext(); }
  void TearDown() override {
    window_.reset();
    ResetContext();
  }

  static void ResetContext() {
    g_lTypeID = 0;
    g_lItemID = 0;
    g_lMode = 0;
    g_vecResult.reset();
  }

  // Sets the call context, creates the window and runs its start-up.
  frmBarCode& Start(int32_t type_id, int32_t item_id, int32_t mode) {
    g_lTypeID = type_id;
    g_lItemID = item_id;
    g_lMode = mode;
    window_ = std::make_unique<frmBarCode>();
    window_->Load();
    return *window_;
  }

  frmBarCode& Window() { return *window_; }

  // Queues a check of the window's state in the middle of the script.
  ScriptedUser& Check(std::function<void(frmBarCode&)> fn) {
    return user.On<frmBarCode>(std::move(fn));
  }

  FakeSuite suite;
  ScriptedUser user;

 private:
  std::unique_ptr<frmBarCode> window_;
};

}  // namespace tolvane::testing
