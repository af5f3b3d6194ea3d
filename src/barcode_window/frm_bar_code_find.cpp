// The Find button of frmBarCode: opens the search dialog over the window.
#include <memory>

#include "barcode_window/frm_bar_code.h"
#include "search_dialog/frm_find.h"

namespace tolvane {

void frmBarCode::cmdFind_Click() {
  // The dialog reads the item class from the call context and hands
  // nothing back; it lives only while it is shown.
  auto find = std::make_unique<frmFind>();
  find->Load();
  find->ShowModal();
}

}  // namespace tolvane
