/*
 * Saves and restores the screen pointer through a keyed list, so that overlapping instances can
 * end in any order. The constructor stores the pointer in force under the base key if the list is
 * empty, sets the hourglass, then adds its own entry. The destructor removes that entry and sets
 * whichever one is then last.
 */
#include "ui_support/c_wait_mouse.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/ui_host.h"

namespace tolvane {
namespace {

constexpr const char* kBaseKey = "B";

}  // namespace

bool MousePointerList::Add(std::string key, int32_t pointer) {
  if (Contains(key)) return false;
  entries_.emplace_back(std::move(key), pointer);
  return true;
}

bool MousePointerList::Remove(std::string_view key) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [key](const Entry& entry) { return entry.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::optional<int32_t> MousePointerList::Last() const {
  if (entries_.empty()) return std::nullopt;
  return entries_.back().second;
}

bool MousePointerList::Contains(std::string_view key) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [key](const Entry& entry) { return entry.first == key; });
}

std::string cWaitMouse::Key() const {
  std::string key = "A";
  key += std::to_string(reinterpret_cast<std::uintptr_t>(this));
  return key;
}

// Each step stands alone: a host that fails to read or set the pointer must
// not stop the list from being kept, nor an operation from running.
cWaitMouse::cWaitMouse() {
  MousePointerList& list = g_colMousePointers;
  if (list.Count() == 0) {
    try {
      list.Add(kBaseKey, GetScreenPointer());
    } catch (const Error&) {
    }
  }
  try {
    SetScreenPointer(kPointerHourglass);
  } catch (const Error&) {
  }
  try {
    // Read back from the host, so the entry holds the pointer really in force even when setting
    // the hourglass failed.
    list.Add(Key(), GetScreenPointer());
  } catch (const Error&) {
  }
}

cWaitMouse::~cWaitMouse() {
  MousePointerList& list = g_colMousePointers;
  list.Remove(Key());
  if (std::optional<int32_t> last = list.Last()) {
    try {
      SetScreenPointer(*last);
    } catch (const Error&) {
    }
  }
  // The base entry goes only after Last() has supplied it; the emptied list makes the next
  // constructor save a fresh one.
  if (list.Count() == 1) list.Remove(kBaseKey);
}

}  // namespace tolvane
