/*
 * Counts the unsaved rows of the barcode window's grid once that window has closed, and keeps the
 * text of the latest message box; both calls still go on to the wrapped host.
 */
#include "app/window_watch.h"

#include "barcode_window/frm_bar_code.h"
#include "platform/form.h"
#include "platform/text.h"

namespace tolvane::app {

RowCounts UnsavedRows(Grid& grid) {
  RowCounts rows;
  for (int32_t r = 2; r <= grid.Rows().Count() - 1; ++r) {
    const std::string state(TrimSpaces(grid.Cell(r, colState).Text()));
    if (state == std::to_string(rsNew)) {
      if (!TrimSpaces(grid.Cell(r, colBarCode).Text()).empty()) ++rows.new_rows;
    } else if (state == std::to_string(rsChanged)) {
      ++rows.changed;
    } else if (state == std::to_string(rsDeleted)) {
      ++rows.deleted;
    }
  }
  return rows;
}

void ClosingWatch::ShowModal(Form& form) {
  // Returns when the window has closed, so the rows are counted in their final state.
  ForwardingUiHost::ShowModal(form);
  if (auto* window = dynamic_cast<frmBarCode*>(&form)) {
    closed_ = true;
    unsaved_ = UnsavedRows(window->Tav);
  }
}

int32_t ClosingWatch::MessageBox(const std::string& text, int32_t flags, const std::string& title) {
  last_box_ = text;
  return ForwardingUiHost::MessageBox(text, flags, title);
}

}  // namespace tolvane::app
