#include "app/field_visibility.h"

#include "suite/field_rights.h"

namespace tolvane::app {

FieldVisibility ReadFieldVisibility(int32_t type_id) {
  const FieldRights rights = ReadFieldRights(type_id);
  // The program prints no code or name it could not confirm: a failed read
  // hides both, even a right read before the failure.
  if (rights.error) return FieldVisibility{false, false, rights.error};
  return FieldVisibility{rights.number_visible, rights.name_visible, std::nullopt};
}

}  // namespace tolvane::app
