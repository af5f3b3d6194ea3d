/*
 * Builds an error's message by filling named places in a text, once at construction for what() and
 * again in Text() for a translation.
 */
#include "labels/label_error.h"

#include "platform/text.h"

namespace tolvane::labels {

namespace {

std::string Filled(const std::string& text, const std::vector<LabelError::Field>& fields) {
  return FillBraces(text, [&](std::string_view name) -> const std::string* {
    const std::string* value = nullptr;
    for (const LabelError::Field& field : fields) {
      if (field.name == name) value = &field.value;
    }
    return value;
  });
}

}  // namespace

// The base is initialised first, so Filled reads key and fields before they are moved from.
LabelError::LabelError(std::string key, std::vector<Field> fields)
    : std::runtime_error(Filled(key, fields)), key_(std::move(key)), fields_(std::move(fields)) {}

std::string LabelError::Text(const std::string& translated) const {
  return Filled(translated, fields_);
}

}  // namespace tolvane::labels
