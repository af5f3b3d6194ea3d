/*
 * Carries whatever the body throws out of the new thread as an exception_ptr and rethrows it on
 * the calling thread, where its type picks the failure message.
 */
#include "support/fresh_thread.h"

#include <gtest/gtest.h>

#include <exception>
#include <thread>

#include "platform/error.h"
#include "platform/ui_host.h"

namespace tolvane::testing {

void RunOnFreshThread(const std::function<void()>& body) {
  std::exception_ptr escaped;
  std::thread thread([&] {
    try {
      body();
    } catch (...) {
      escaped = std::current_exception();
    }
  });
  // Joining first makes the write to `escaped` visible here without a lock.
  thread.join();
  if (!escaped) return;
  try {
    std::rethrow_exception(escaped);
  } catch (const Error& error) {
    ADD_FAILURE() << "the test body raised error " << error.Number() << " from " << error.Source()
                  << ": " << error.Description();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "the test body raised: " << error.what();
  } catch (...) {
    ADD_FAILURE() << "the test body raised something that is no exception";
  }
}

void RunOnFreshThread(const std::function<void(HeadlessHost&)>& body) {
  RunOnFreshThread([&] {
    // Built inside the lambda, so on the new thread; declared before `scoped`, so it outlives the
    // registration.
    HeadlessHost host;
    ScopedUiHost scoped(host);
    body(host);
  });
}

}  // namespace tolvane::testing
