#include "app/field_visibility.h"

#include <memory>

#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "search_dialog/frm_find.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

bool ViewAllowed(const RecordDict& rights, const char* key) {
  if (!rights.Exists(key)) return true;
  return (rights.Value(key).ToLong() & kFieldViewRight) != 0;
}

}  // namespace

FieldVisibility ReadFieldVisibility(int32_t type_id) {
  FieldVisibility visibility;
  if (IsRightsFreeItemClass(type_id)) return visibility;
  try {
    std::shared_ptr<IItemClass> item_class;
    {
      auto gl_data = CreateObject<IGLData>(kProgIdGLData);
      int32_t id = type_id;
      item_class = gl_data->GetItemClass(id);
    }
    if (!item_class) return visibility;
    item_class->Refresh();
    std::shared_ptr<IItemClassProperties> properties = item_class->Properties();
    std::shared_ptr<IPropertyDictionary> dictionary =
        properties ? properties->Dictionary() : nullptr;
    if (!dictionary) return FieldVisibility{false, false};
    auto rights = dictionary->GetValue("FieldRight", Variant::Nothing()).As<RecordDict>();
    if (rights) {
      visibility.number = ViewAllowed(*rights, "FNumberAccess");
      visibility.name = ViewAllowed(*rights, "FNameAccess");
    }
  } catch (const Error&) {
    return FieldVisibility{false, false};
  }
  return visibility;
}

}  // namespace tolvane::app
