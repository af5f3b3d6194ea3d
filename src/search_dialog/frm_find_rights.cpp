// The field rights of frmFind: which of the item code and the item names
// the clerk may see in the result list.
#include "platform/ui_host.h"
#include "search_dialog/frm_find.h"
#include "suite/box_title.h"
#include "suite/call_context.h"
#include "suite/field_rights.h"
#include "ui_support/mdl_language.h"

namespace tolvane {

void frmFind::LoadFieldRights() {
  const FieldRights rights = ReadFieldRights(g_lTypeID);
  m_bNumberVisible = rights.number_visible;
  m_bNameVisible = rights.name_visible;
  if (!rights.item_class_found) {
    MsgBox(TranslateText("核算项目类别不存在!"), kMbOkOnly | kMbInformation,
           TranslateText(kBoxTitle));
  } else if (rights.error) {
    MsgBox(rights.error->Description(), kMbOkOnly | kMbInformation, TranslateText(kBoxTitle));
  }
}

}  // namespace tolvane
