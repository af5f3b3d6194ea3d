#include "platform/ui_host.h"

#include "platform/headless_host.h"

namespace tolvane {
namespace {

thread_local UiHost* current_host = nullptr;

}  // namespace

UiHost& CurrentUiHost() {
  if (!current_host) {
    // A thread that installed no host gets a headless one: nothing blocks on
    // a missing screen, boxes take their default answers.
    thread_local HeadlessHost fallback;
    return fallback;
  }
  return *current_host;
}

ScopedUiHost::ScopedUiHost(UiHost& host) : previous_(current_host) { current_host = &host; }

ScopedUiHost::~ScopedUiHost() { current_host = previous_; }

int32_t MsgBox(const std::string& text, int32_t flags, const std::string& title) {
  return CurrentUiHost().MessageBox(text, flags, title);
}

int32_t GetScreenPointer() { return CurrentUiHost().MousePointer(); }

void SetScreenPointer(int32_t pointer) { CurrentUiHost().SetMousePointer(pointer); }

}  // namespace tolvane
