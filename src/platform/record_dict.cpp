/*
 * Finds a field by scanning the entries from the front, so each read or write takes time linear in
 * the number of keys.
 */
#include "platform/record_dict.h"

namespace tolvane {

Variant RecordDict::Value(std::string_view key) const {
  for (const auto& [name, value] : entries_) {
    if (name == key) return value;
  }
  return {};
}

void RecordDict::SetValue(std::string_view key, Variant value) {
  for (auto& [name, stored] : entries_) {
    if (name == key) {
      stored = std::move(value);
      return;
    }
  }
  // Reached only when no entry has the key, which keeps the keys unique.
  entries_.emplace_back(std::string(key), std::move(value));
}

bool RecordDict::Exists(std::string_view key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return true;
  }
  return false;
}

}  // namespace tolvane
