/*
 * Keeps one factory pointer in a function-local static, so registration also works during other
 * files' static initialization.
 */
#include "app/display_host.h"

namespace tolvane::app {
namespace {

DisplayHostFactory& Slot() {
  static DisplayHostFactory factory = nullptr;
  return factory;
}

}  // namespace

bool RegisterDisplayHostFactory(DisplayHostFactory factory) {
  Slot() = factory;
  return true;
}

DisplayHostFactory RegisteredDisplayHostFactory() { return Slot(); }

}  // namespace tolvane::app
