// fresh_thread.h
//
// RunOnFreshThread runs a test body on a new thread and waits for it. The
// per-thread state of the component (the language and the loaders, the help
// object, the call context, the UI host) starts empty there, as in a new
// session. An exception that escapes the body fails the test, naming what
// was raised, instead of ending the test program.
#pragma once

#include <functional>

#include "platform/headless_host.h"

namespace tolvane::testing {

void RunOnFreshThread(const std::function<void()>& body);

// The same with a HeadlessHost installed as the thread's UI host for the
// body's life.
void RunOnFreshThread(const std::function<void(HeadlessHost&)>& body);

}  // namespace tolvane::testing
