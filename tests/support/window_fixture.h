// window_fixture.h
//
// WindowTest<Window> is the base of the tests that drive a window: the fake
// suite under the real ProgIDs, a scripted user (with its headless host) and
// the thread's call context (g_lTypeID, g_lItemID, g_lMode, g_vecResult),
// cleared before and after every test. Check() queues a look at the window
// in the middle of the script.
//
// One fixture per test, on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "suite/call_context.h"
#include "support/fake_suite.h"
#include "support/scripted_user.h"

namespace tolvane::testing {

template <class Window>
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() { ResetContext(); }
  ~WindowTest() override { ResetContext(); }

  static void ResetContext() {
    g_lTypeID = 0;
    g_lItemID = 0;
    g_lMode = 0;
    g_vecResult.reset();
  }

  // Queues `check` of the window at this point of the script.
  ScriptedUser& Check(std::function<void(Window&)> check) {
    return user.template On<Window>(std::move(check));
  }

  FakeSuite suite;
  ScriptedUser user;
};

}  // namespace tolvane::testing
