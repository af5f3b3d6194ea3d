#include "suite/barcode_record.h"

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

}  // namespace tolvane
