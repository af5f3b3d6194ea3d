// barcode_update_service.h
//
// BarcodeUpdateService is "Sarnix.clsServerBarCodeUpdate" (also spelt
// "Sarnix.clsServerBarcodeUpdate"): storing change sets and deleting an
// item's barcodes in the store that the property string names. Errors carry
// the ProgID as their source.
//
// Cheap to create; holds nothing between calls. Use it on one thread.
#pragma once

#include "suite/services.h"

namespace tolvane::services {

class BarcodeUpdateService : public IBarcodeUpdate {
 public:
  BarcodeUpdateService() = default;

  // Stores the change set (change_set.h) in one transaction and answers
  // True; raises, naming the record and the reason, and stores nothing of
  // the set when any record is refused (BarcodeStore::ApplyChanges). The
  // vector is left as it came. An empty set stores nothing and answers True.
  Variant saveIDs(const std::string& props, std::shared_ptr<RecordVector>& changes) override;
  // Deletes every barcode of the item; answers True (also when it had none).
  Variant DeleteIDs(const std::string& props, int32_t& type_id, int32_t& item_id) override;
};

}  // namespace tolvane::services
