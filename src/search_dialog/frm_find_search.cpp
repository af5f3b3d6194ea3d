// The search of frmFind (Click of cmdOK): the filter, the service call and
// the result list.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/list_view.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "platform/ui_host.h"
#include "search_dialog/frm_find.h"
#include "suite/barcode_text.h"
#include "suite/box_title.h"
#include "suite/call_context.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/c_wait_mouse.h"
#include "ui_support/mdl_language.h"

namespace tolvane {

std::string CleanSearchText(const std::string& text) {
  std::string clean = ReplaceAll(FoldBarcodeText(text), "\r\n", "");
  clean = ReplaceAll(clean, "\r", "");
  clean = ReplaceAll(clean, "\n", "");
  return ReplaceAll(clean, "'", "''");
}

std::string BuildSearchFilter(int32_t lTypeID, const std::string& sCleanText, bool bPartial) {
  std::string filter = "where FTypeID=" + std::to_string(lTypeID);
  if (bPartial) {
    filter += " and FBarCode like '%" + sCleanText + "%' ";
  } else {
    filter += " and FBarCode='" + sCleanText + "' ";
  }
  return filter;
}

void frmFind::AddResultRow(const Recordset& rs) {
  // Every shown value is read before the row is added, so a value that is
  // no text (a database null) leaves no half-filled row behind.
  std::array<std::string, 4> columns;
  columns[0] = m_bNumberVisible ? rs.Field("FNumber").ToText() : kMaskedFieldText;
  columns[1] = m_bNameVisible ? rs.Field("FName").ToText() : kMaskedFieldText;
  columns[2] = m_bNameVisible ? rs.Field("FFullName").ToText() : kMaskedFieldText;
  columns[3] = rs.Field("FBarCode").ToText();

  // Added inside the fill of cmdOK_Click, where no item moves until the
  // fill ends: the index names the row while its sub-items are set.
  const int32_t index = lvwResult.AddItem(columns[0]);
  for (int32_t sub = 1; sub <= 3; ++sub) {
    lvwResult.SetSubItem(index, sub, columns[static_cast<std::size_t>(sub)]);
  }
}

void frmFind::cmdOK_Click() {
  std::optional<cWaitMouse> wait;
  wait.emplace();
  std::shared_ptr<IBarcodeInfo> info;
  std::shared_ptr<Recordset> rs;
  try {
    const std::string text = txtbarCode.Text();
    if (text.empty()) {
      MsgBox(TranslateText("查询内容不能为空!"), kMbOkOnly | kMbInformation,
             TranslateText(kBoxTitle));
      wait.reset();
      txtbarCode.SetFocus();
      return;
    }

    std::string filter = BuildSearchFilter(g_lTypeID, CleanSearchText(text),
                                           cboMatch.ListIndex() == kMatchPartial);
    info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    rs = info->SeachBarCode(GetPropsString(), filter);
    if (!rs) RaiseObjectVariableNotSet();

    // Only now that the service has answered: a failed call keeps the old rows.
    lvwResult.ClearItems();
    {
      // A list sorted by a column takes its rows in that order once, when the
      // fill ends: placing each row as it comes costs a move of all rows after it.
      ListFill fill(lvwResult);
      while (!rs->Eof()) {
        AddResultRow(*rs);
        rs->MoveNext();
      }
      fill.End();
    }
    info.reset();
    rs.reset();
    wait.reset();
  } catch (const Error& error) {
    info.reset();
    rs.reset();
    wait.reset();
    MsgBox(error.Description(), kMbOkOnly | kMbExclamation, TranslateText(kBoxTitle));
  }
}

}  // namespace tolvane
