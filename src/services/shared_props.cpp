#include "services/shared_props.h"

#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "platform/text.h"

namespace tolvane::services {
namespace {

// Orders (process id, lower-case name) keys, and finds them by a lower-case
// name held elsewhere (a lookup needs no key of its own).
struct KeyLess {
  using is_transparent = void;
  using Lookup = std::pair<int32_t, std::string_view>;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if (a.first != b.first) return a.first < b.first;
    return std::string_view(a.second) < std::string_view(b.second);
  }
};

struct PropertyTable {
  std::mutex mutex;
  std::map<std::pair<int32_t, std::string>, Variant, KeyLess> values;  // lower-case names
};

PropertyTable& Table() {
  static PropertyTable* table = new PropertyTable;  // never destroyed: used until exit
  return *table;
}

}  // namespace

Variant SharedProps::GetProperty(int32_t& process_id, std::string& name) {
  PropertyTable& table = Table();
  // Names are short: their lower-case form is made on the stack.
  std::array<char, 64> buffer;
  std::string longer;
  std::string_view lower;
  if (name.size() <= buffer.size()) {
    for (std::size_t i = 0; i < name.size(); ++i) buffer[i] = LowerAscii(name[i]);
    lower = std::string_view(buffer.data(), name.size());
  } else {
    longer = ToLowerAscii(name);
    lower = longer;
  }
  std::lock_guard lock(table.mutex);
  auto found = table.values.find(KeyLess::Lookup{process_id, lower});
  if (found == table.values.end()) return Variant();
  return found->second;
}

void SharedProps::SetProperty(int32_t process_id, const std::string& name, Variant value) {
  PropertyTable& table = Table();
  std::lock_guard lock(table.mutex);
  std::pair<int32_t, std::string> key{process_id, ToLowerAscii(name)};
  if (value.IsEmpty()) {
    table.values.erase(key);
  } else {
    table.values[std::move(key)] = std::move(value);
  }
}

}  // namespace tolvane::services
