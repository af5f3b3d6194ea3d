// record_dict.h
//
// RecordDict is a record of values keyed by field name (exact, case-sensitive
// names), keeping its keys in the order they were first written. A shared
// per-thread object (std::shared_ptr), as records travel by reference.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/object.h"
#include "platform/variant.h"

namespace tolvane {

class TOLVANE_EXPORT RecordDict : public Object {
 public:
  RecordDict() = default;
  static std::shared_ptr<RecordDict> New() { return std::make_shared<RecordDict>(); }

  // The value stored under `key`, or Empty when there is none.
  Variant Value(std::string_view key) const;
  // Stores `value` under `key`, replacing an earlier value in its place.
  void SetValue(std::string_view key, Variant value);
  bool Exists(std::string_view key) const;
  // Makes room for `count` keys, for a writer that knows how many it sets.
  void Reserve(std::size_t count) { entries_.reserve(count); }
  // Keys and values in the order the keys were first written.
  const std::vector<std::pair<std::string, Variant>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, Variant>> entries_;
};

}  // namespace tolvane
