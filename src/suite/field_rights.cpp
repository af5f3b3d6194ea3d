#include "suite/field_rights.h"

#include <memory>

#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/variant.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane {
namespace {

// False when the record holds `key` without the view right. Raises when the
// value is no number.
bool ViewAllowed(const RecordDict& rights, const char* key) {
  if (!rights.Exists(key)) return true;
  return ViewRightIn(rights.Value(key).ToLong());
}

}  // namespace

bool IsRightsFreeItemClass(int32_t lTypeID) {
  if (lTypeID <= 0) return true;
  switch (lTypeID) {
    case 105:
    case 120:
    case 130:
    case 140:
    case 143:
    case 144:
    case 145:
      return true;
    default:
      return false;
  }
}

FieldRights ReadFieldRights(int32_t lTypeID) {
  FieldRights result;
  if (IsRightsFreeItemClass(lTypeID)) return result;

  // Which rights have been read so far: a failure masks the others, so that
  // an unreadable right never shows a field it may forbid.
  bool number_read = false;
  bool name_read = false;
  try {
    std::shared_ptr<IItemClass> item_class;
    {
      auto gl_data = CreateObject<IGLData>(kProgIdGLData);
      int32_t type_id = lTypeID;
      item_class = gl_data->GetItemClass(type_id);
    }
    if (!item_class) {
      result.item_class_found = false;
      return result;
    }
    item_class->Refresh();
    std::shared_ptr<IItemClassProperties> properties = item_class->Properties();
    if (!properties) RaiseObjectVariableNotSet();
    std::shared_ptr<IPropertyDictionary> dictionary = properties->Dictionary();
    if (!dictionary) RaiseObjectVariableNotSet();
    std::shared_ptr<RecordDict> rights =
        dictionary->GetValue("FieldRight", Variant::Nothing()).As<RecordDict>();

    if (rights && !ViewAllowed(*rights, "FNumberAccess")) result.number_visible = false;
    number_read = true;
    if (rights && !ViewAllowed(*rights, "FNameAccess")) result.name_visible = false;
    name_read = true;
  } catch (const Error& error) {
    if (!number_read) result.number_visible = false;
    if (!name_read) result.name_visible = false;
    result.error = error;
  }
  return result;
}

}  // namespace tolvane
