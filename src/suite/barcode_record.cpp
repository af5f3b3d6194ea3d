/*
 * Packs one barcode's values into a new record and separately tests a remark; the builder never
 * runs that test, so a caller has to.
 */
#include "suite/barcode_record.h"

#include "platform/text.h"

namespace tolvane {

std::shared_ptr<RecordDict> NewBarcodeRecord(const BarcodeRecordFields& fields) {
  auto record = RecordDict::New();
  record->SetValue(kFieldMode, fields.mode);
  record->SetValue(kFieldNO, fields.no);
  record->SetValue(kFieldFTypeID, fields.type_id);
  record->SetValue(kFieldFItemID, fields.item_id);
  record->SetValue(kFieldFBarCode, fields.barcode);
  record->SetValue(kFieldFRemark, fields.remark);
  record->SetValue(kFieldFID, fields.fid);
  return record;
}

bool StorableRemark(std::string_view remark) {
  // NUL needs its own search because U+0000 is itself valid UTF-8.
  return remark.find('\0') == std::string_view::npos && IsValidUtf8(remark);
}

}  // namespace tolvane
