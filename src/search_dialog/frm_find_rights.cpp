// The field rights of frmFind: which of the item code and the item names
// the clerk may see in the result list.
#include <memory>

#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/ui_host.h"
#include "platform/variant.h"
#include "search_dialog/frm_find.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/mdl_language.h"

namespace tolvane {
namespace {

[[noreturn]] void RaiseNothing() {
  RaiseInternal(kErrObjectVariableNotSet, "Object variable or With block variable not set");
}

// False when the record holds `key` without the view right; a missing key
// restricts nothing. Raises when the value is no number.
bool ViewAllowed(const RecordDict& rights, const char* key) {
  if (!rights.Exists(key)) return true;
  return (rights.Value(key).ToLong() & kFieldViewRight) != 0;
}

}  // namespace

void frmFind::LoadFieldRights() {
  m_bNumberVisible = true;
  m_bNameVisible = true;
  const int32_t lTypeID = g_lTypeID;
  if (IsRightsFreeItemClass(lTypeID)) return;

  // Which rights have been read so far: a failure masks the others, so that
  // an unreadable right never shows a field it may forbid.
  bool number_read = false;
  bool name_read = false;
  std::shared_ptr<IItemClass> item_class;
  try {
    {
      auto gl_data = CreateObject<IGLData>(kProgIdGLData);
      int32_t type_id = lTypeID;
      item_class = gl_data->GetItemClass(type_id);
    }
    if (!item_class) {
      MsgBox(TranslateText("核算项目类别不存在!"), kMbOkOnly | kMbInformation,
             TranslateText("Arvenza提示"));
      return;
    }
    item_class->Refresh();
    std::shared_ptr<IItemClassProperties> properties = item_class->Properties();
    if (!properties) RaiseNothing();
    std::shared_ptr<IPropertyDictionary> dictionary = properties->Dictionary();
    if (!dictionary) RaiseNothing();
    std::shared_ptr<RecordDict> rights =
        dictionary->GetValue("FieldRight", Variant::Nothing()).As<RecordDict>();

    if (rights && !ViewAllowed(*rights, "FNumberAccess")) m_bNumberVisible = false;
    number_read = true;
    if (rights && !ViewAllowed(*rights, "FNameAccess")) m_bNameVisible = false;
    name_read = true;
    item_class.reset();
  } catch (const Error& error) {
    item_class.reset();
    if (!number_read) m_bNumberVisible = false;
    if (!name_read) m_bNameVisible = false;
    MsgBox(error.Description(), kMbOkOnly | kMbInformation, TranslateText("Arvenza提示"));
  }
}

}  // namespace tolvane
