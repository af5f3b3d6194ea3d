// c_wait_mouse.h
//
// cWaitMouse shows the hourglass screen pointer for as long as an instance
// lives and puts back the pointer that was in force before the first live
// instance began once the last one ends. Instances may overlap and end in
// any order. Hold one in a local variable for the length of a long
// operation; it is neither copied nor moved (its address is its identity).
//
// The saved pointers live in g_colMousePointers, one list per thread: "B"
// holds the pointer in force before the first live instance began, and
// "A<address>" the pointer in force while that instance lives. Every step
// of beginning and ending is attempted on its own; a step that fails (a
// missing entry, an empty list, a UI host that raises) is skipped silently.
// Neither construction nor destruction raises.
//
// Per-thread (the UI thread); no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {

// An ordered list of pointer codes keyed by text: entries keep the order in
// which they were added; keys are unique. Values; thread-compatible.
class MousePointerList {
 public:
  using Entry = std::pair<std::string, int32_t>;

  // Appends `pointer` under `key`. False, and nothing added, when the key is
  // already there.
  bool Add(std::string key, int32_t pointer);
  // Removes the entry under `key`. False when there is none.
  bool Remove(std::string_view key);
  // The code of the most recently added entry, or nothing when empty.
  std::optional<int32_t> Last() const;
  std::size_t Count() const { return entries_.size(); }
  bool Contains(std::string_view key) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// The saved pointers of this thread, empty until the first cWaitMouse.
inline thread_local MousePointerList g_colMousePointers;

class cWaitMouse {
 public:
  cWaitMouse();   // Begin
  ~cWaitMouse();  // End
  cWaitMouse(const cWaitMouse&) = delete;
  cWaitMouse& operator=(const cWaitMouse&) = delete;

  // "A" followed by the decimal form of this instance's address.
  std::string Key() const;
};

}  // namespace tolvane
