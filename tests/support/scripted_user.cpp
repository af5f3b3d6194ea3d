/*
 * Filters the host's event log down to the form names of windows recorded as opened, keeping
 * repeats and event order.
 */
#include "support/scripted_user.h"

namespace tolvane::testing {

std::vector<std::string> ScriptedUser::WindowsOpened() const {
  std::vector<std::string> names;
  for (const HostEvent& event : host_.Events()) {
    if (auto* window = std::get_if<WindowRecord>(&event); window && window->opened) {
      names.push_back(window->form);
    }
  }
  return names;
}

}  // namespace tolvane::testing
