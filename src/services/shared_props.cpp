#include "services/shared_props.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/text.h"

namespace tolvane::services {
namespace {

// Orders (process id, lower-case name) keys; a lookup compares a name as
// written against them with ASCII case ignored, so it needs no copy.
struct KeyLess {
  using is_transparent = void;
  using Lookup = std::pair<int32_t, std::string_view>;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    if (a.first != b.first) return a.first < b.first;
    return LessIgnoreCaseAscii(a.second, b.second);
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
  std::lock_guard lock(table.mutex);
  auto found = table.values.find(KeyLess::Lookup{process_id, name});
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
