/*
 * Turns a user's field rights into two flags, number and name, and replaces a text whose flag is
 * off. ReadShownFields checks the class first, so a rights-free one never calls read_rights.
 */
#include "services/item_field_masks.h"

#include <utility>

#include "platform/error.h"
#include "suite/field_rights.h"

namespace tolvane::services {

ShownItemFields ShownFields(const std::optional<FieldRights>& rights) {
  auto shown = [](const std::optional<int32_t>& mask) {
    // The unset case is tested first, as there is then no mask to dereference.
    return !mask || ViewRightIn(*mask);
  };
  if (!rights) return {};
  return {shown(rights->number_access), shown(rights->name_access)};
}

ShownItemFields ReadShownFields(int32_t type_id,
                                const std::function<std::optional<FieldRights>()>& read_rights) {
  if (IsRightsFreeItemClass(type_id)) return {};
  try {
    return ShownFields(read_rights());
  } catch (const Error&) {
    return {false, false};
  }
}

std::string ShownText(bool shown, std::string text) {
  return shown ? std::move(text) : std::string(kMaskedFieldText);
}

}  // namespace tolvane::services
