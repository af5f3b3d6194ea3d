/*
 * Keeps the process id in an atomic that the first call fills and a fork handler refills in the
 * child.
 */
#include "platform/process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace tolvane {
namespace {

std::atomic<int32_t> g_process_id{0};

void RenewProcessId() {
  g_process_id.store(static_cast<int32_t>(::getpid()), std::memory_order_relaxed);
}

}  // namespace

int32_t ProcessId() {
  // The initialiser of a function-local static runs once even when threads race here, so the
  // handler is registered a single time.
  static const bool kept = [] {
    RenewProcessId();
    ::pthread_atfork(nullptr, nullptr, RenewProcessId);
    return true;
  }();
  (void)kept;
  return g_process_id.load(std::memory_order_relaxed);
}

}  // namespace tolvane
