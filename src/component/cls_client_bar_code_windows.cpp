// The methods of clsClientBarCode that involve the user: the two that show
// the maintenance window and the save of a change set with its wait cursor
// and error box.
#include <memory>
#include <string>

#include "barcode_window/frm_bar_code.h"
#include "component/cls_client_bar_code.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "suite/call_context.h"
#include "suite/gfunc.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/c_wait_mouse.h"
#include "ui_support/show_error_box.h"

namespace tolvane {
namespace {

[[noreturn]] void RaiseToHost(const Error& error, const char* procedure) {
  throw Error(error.Number(), GetErrSource(error, kProgIdClientBarCode, procedure),
              error.Description());
}

// The browse window's own context: no item (so no lock check, and rows typed
// there can never be stored under an item the caller did not name) and the
// change set slot as it was before the call. Everything comes back when the
// call ends, however it ends.
class BrowseContext {
 public:
  BrowseContext() : item_id_(g_lItemID), result_(g_vecResult) { g_lItemID = 0; }
  ~BrowseContext() {
    g_lItemID = item_id_;
    g_vecResult = std::move(result_);
  }
  BrowseContext(const BrowseContext&) = delete;
  BrowseContext& operator=(const BrowseContext&) = delete;

 private:
  int32_t item_id_;
  std::shared_ptr<RecordVector> result_;
};

// The update service's answer counts as success only when it is True: the
// Boolean, or the number -1 by which automation values spell True (the
// window's own save reads the answer the same way).
bool AnsweredTrue(const Variant& answer) {
  if (answer.Type() == VarType::kBoolean) return answer.ToBool();
  return answer.IsNumber() && answer.ToDouble() == -1;
}

}  // namespace

void clsClientBarCode::DisplayIDs(int32_t lTypeID, int32_t lItemID, int32_t lMode,
                                  std::shared_ptr<RecordVector>& vecBarCode) {
  try {
    g_lTypeID = lTypeID;
    g_lItemID = lItemID;
    g_lMode = lMode;
    // Only the window of this call may hand a change set back.
    g_vecResult.reset();
    auto form = std::make_unique<frmBarCode>();
    form->Load();
    form->m_bSelAll = false;
    form->m_vecBarCode = vecBarCode;
    form->DisplayIDs("");
    form->ShowModal();
    form.reset();
    if (g_vecResult && lMode == kModeVectorReturn) {
      vecBarCode = g_vecResult->Clone();
      g_vecResult.reset();
    }
  } catch (const Error& error) {
    RaiseToHost(error, "clsClientBarCode_DisplayIDs");
  }
}

void clsClientBarCode::DisplayIDs(int32_t lTypeID, int32_t lItemID, int32_t lMode) {
  std::shared_ptr<RecordVector> none;
  DisplayIDs(lTypeID, lItemID, lMode, none);
}

void clsClientBarCode::DisplayAllID(const std::string& strFilter) {
  try {
    BrowseContext context;
    auto form = std::make_unique<frmBarCode>();
    form->Load();
    form->m_bSelAll = true;
    form->m_sFilter = strFilter;
    form->DisplayAllID("");
    form->ShowModal();
  } catch (const Error& error) {
    RaiseToHost(error, "clsClidnetBarCode_DisplayAllID");
  }
}

bool clsClientBarCode::saveIDs(std::shared_ptr<RecordVector> vecBarCode) {
  cWaitMouse wait;
  std::shared_ptr<IBarcodeUpdate> update;
  try {
    update = CreateObject<IBarcodeUpdate>(kProgIdBarcodeUpdate);
    // The service may replace the vector; that stays in this local copy.
    Variant answer = update->saveIDs(GetPropsString(), vecBarCode);
    update.reset();
    // A service that answers False has stored nothing; reporting success
    // would let the host drop changes that were never written.
    return AnsweredTrue(answer);
  } catch (const Error& error) {
    update.reset();
    ShowErrorBox(error);
    return false;
  }
}

}  // namespace tolvane
