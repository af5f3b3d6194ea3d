#include "labels/label_error.h"

namespace tolvane::labels {

namespace {

std::string Filled(const std::string& text, const std::vector<LabelError::Field>& fields) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const std::size_t close = open == std::string::npos ? open : text.find('}', open + 1);
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    const LabelError::Field* field = nullptr;
    for (const LabelError::Field& candidate : fields) {
      if (candidate.name == name) field = &candidate;
    }
    if (field == nullptr) {  // not a field: keep the brace
      out.append(text, at, open + 1 - at);
      at = open + 1;
      continue;
    }
    out.append(text, at, open - at);
    out.append(field->value);  // a value is not filled again
    at = close + 1;
  }
  out.append(text, at, std::string::npos);
  return out;
}

}  // namespace

LabelError::LabelError(std::string key, std::vector<Field> fields)
    : std::runtime_error(Filled(key, fields)), key_(std::move(key)), fields_(std::move(fields)) {}

std::string LabelError::Text(const std::string& translated) const {
  return Filled(translated, fields_);
}

}  // namespace tolvane::labels
