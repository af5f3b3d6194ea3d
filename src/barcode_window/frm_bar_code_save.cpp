// Change set and saving of frmBarCode: what happens to the clerk's edits
// when the window is confirmed or closed.
#include <memory>
#include <optional>
#include <string>

#include "barcode_window/frm_bar_code.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/text.h"
#include "platform/ui_host.h"
#include "platform/variant.h"
#include "suite/barcode_record.h"
#include "suite/box_title.h"
#include "suite/call_context.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/c_wait_mouse.h"
#include "ui_support/mdl_language.h"
#include "ui_support/show_error_box.h"

namespace tolvane {
namespace {

// The update service's answer counts only when it is True: the Boolean, or
// the number -1 by which automation values spell True.
bool AnswersTrue(const Variant& answer) {
  if (answer.Type() == VarType::kBoolean) return answer.ToBool();
  return answer.IsNumber() && answer.ToDouble() == -1;
}

// Hands `error` to the suite's error framework. When the framework itself
// cannot take it, the clerk still learns of the failure from the standard
// box, and nothing reaches the host.
void HandToErrorFramework(const Error& error) {
  try {
    std::shared_ptr<IErrorFramework> framework =
        CreateObject<IErrorFramework>(kProgIdErrorFramework);
    framework->HandleError(error);
  } catch (const Error&) {
    ShowErrorBox(error);
  }
}

}  // namespace

std::string frmBarCode::RowLabel(const std::string& number) {
  return TranslateText("序号") + number;
}

bool frmBarCode::HostRowsAllDeleted() {
  return g_lMode != kModeDirect && !m_bSelAll && m_vecBarCode && m_vecBarCode->UBound() > 0 &&
         Tav.Rows().Count() - 1 < 2;
}

bool frmBarCode::HasChanges() {
  Tav.Editor().EndEdit(true);
  if (m_bCancel) return false;
  bool changed = false;
  for (int32_t r = 2; r <= Tav.Rows().Count() - 1; ++r) {
    if (!Tav.Cell(r, colState).Text().empty() && !RowStateIs(r, rsStored)) changed = true;
  }
  return changed || HostRowsAllDeleted();
}

bool frmBarCode::BuildChangeSet(std::shared_ptr<RecordVector>& changes) {
  changes = RecordVector::New();
  Tav.Editor().EndEdit(true);
  for (int32_t r = 2; r <= Tav.Rows().Count() - 1; ++r) {
    const std::string mode = Tav.Cell(r, colState).Text();
    // A row without a state is no barcode row (the entry row's state is
    // empty); like a stored row it is not part of the change set.
    if (mode.empty() || RowStateIs(r, rsStored)) continue;
    const std::string number = Tav.Cell(r, colNo).Text();
    const std::string barcode = NormalBarcode(Tav.Cell(r, colBarCode).Text());
    const std::string remark = Tav.Cell(r, colRemark).Text();
    std::shared_ptr<RecordDict> record = NewBarcodeRecord(
        {mode, number, g_lTypeID, g_lItemID, barcode, remark, Tav.Cell(r, colFID).Text()});
    // A row the store would refuse stops the change set here, named, so
    // that a host's vector comes back only with rows it can store (its own
    // rows reach the grid unchecked, past the cells' limits).
    auto refuse = [&](const std::string& message) {
      MsgBox(message, kMbOkOnly | kMbInformation, TranslateText(kBoxTitle));
      Tav.SelectRange(r, colNo, r, colNo);
      if (!m_bLocked) cmdDelete.SetEnabled(true);
      changes.reset();
      return false;
    };
    if (!RowStateIs(r, rsDeleted)) {
      if (barcode.empty()) {
        return refuse(RowLabel(number) +
                      TranslateText("条码内容不可为空,该记录将不会被存储,请修改或删除该记录。"));
      }
      if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(barcode)) {
        return refuse(UnstorableBarCodeMessage(number, *flaw));
      }
      if (Utf8Length(barcode) > static_cast<std::size_t>(kBarcodeMaxChars)) {
        return refuse(RowLabel(number) +
                      ReplaceAll(TranslateText("条码长于{limit}个字符,不能存储,请修改。"),
                                 "{limit}", std::to_string(kBarcodeMaxChars)));
      }
      if (Utf8Length(remark) > static_cast<std::size_t>(kRemarkMaxChars)) {
        return refuse(RowLabel(number) +
                      ReplaceAll(TranslateText("备注长于{limit}个字符,不能存储,请修改。"),
                                 "{limit}", std::to_string(kRemarkMaxChars)));
      }
      if (!StorableRemark(remark)) {
        return refuse(RowLabel(number) +
                      TranslateText("备注含有空字符或无效的文字编码,不能存储,请修改。"));
      }
    }
    changes->Add(Variant(record));
  }
  return true;
}

bool frmBarCode::SaveChanges() {
  cWaitMouse wait;
  std::shared_ptr<RecordVector> changes;
  std::shared_ptr<IBarcodeUpdate> update;
  try {
    if (!BuildChangeSet(changes)) return false;
    if (!NewRowsHaveAnItem()) return false;
    update = CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate);
    const Variant answer = update->saveIDs(GetPropsString(), changes);
    update.reset();
    if (!AnswersTrue(answer)) return false;
    MarkRowsSaved();
    return true;
  } catch (const Error& error) {
    update.reset();
    HandToErrorFramework(error);
    return false;
  }
}

bool frmBarCode::NewRowsHaveAnItem() {
  if (g_lItemID != 0) return true;
  for (int32_t r = 2; r <= Tav.Rows().Count() - 1; ++r) {
    if (!RowStateIs(r, rsNew)) continue;
    MsgBox(RowLabel(Tav.Cell(r, colNo).Text()) +
               TranslateText("是新增的条码:此窗口不属于任何核算项目,不能存储新条码,请在核算项目"
                             "自己的条形码窗口中新增。"),
           kMbOkOnly | kMbInformation, TranslateText(kBoxTitle));
    Tav.SelectRange(r, colNo, r, colNo);
    if (!m_bLocked) cmdDelete.SetEnabled(true);
    return false;
  }
  return true;
}

bool frmBarCode::CollectChanges() {
  cWaitMouse wait;
  try {
    std::shared_ptr<RecordVector> changes;
    if (!BuildChangeSet(changes)) return false;
    g_vecResult = changes->Clone();
    return true;
  } catch (const Error& error) {
    // The window stays open with the clerk's edits, and the host's result
    // stays as it was: closing here would report a failure as success.
    ShowErrorBox(error);
    return false;
  }
}

void frmBarCode::MarkRowsSaved() {
  for (int32_t r = 2; r <= Tav.Rows().Count() - 1; ++r) {
    Tav.Cell(r, colState).SetText(rsStored);
  }
}

void frmBarCode::cmdOK_Click() {
  m_bCancel = false;
  if (!HasChanges()) {
    Unload();
    return;
  }
  if (!m_bAllowOK) {
    m_bAllowOK = true;
    return;
  }
  const bool done = g_lMode == kModeDirect ? SaveChanges() : CollectChanges();
  if (!done) return;
  Unload();
}

void frmBarCode::OnQueryUnload(bool& cancel, int16_t unload_mode) {
  (void)unload_mode;
  if (!HasChanges() || g_lMode != kModeDirect) return;
  const int32_t answer =
      MsgBox(TranslateText("数据已改变,是否存盘?"), kMbYesNo | kMbQuestion | kMbDefaultButton1,
             TranslateText(kBoxTitle));
  if (answer == kAnswerYes && !SaveChanges()) cancel = true;
}

}  // namespace tolvane
