// bulk_update.h
//
// BulkBarcodeUpdate is how a host stores many new barcodes at once without
// holding them all: a bulk write (BarcodeStore::BeginBulkWrite) on the
// store that the property string names, by the session's user, with the
// errors of the update service ("Sarnix.clsServerBarCodeUpdate" as their
// source) and its texts in the session's language. Nothing is stored until
// Commit returns; destroying it before rolls everything back.
//
// Use it on one thread; the store of that thread serves nothing else while
// it lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "services/barcode_store.h"

namespace tolvane::services {

class BulkBarcodeUpdate {
 public:
  // Opens the store and begins the write (taking the store's write lock).
  // Raises kErrSessionInvalid when the store authenticates a login other
  // than the session's user.
  explicit BulkBarcodeUpdate(std::string props);
  ~BulkBarcodeUpdate();
  BulkBarcodeUpdate(const BulkBarcodeUpdate&) = delete;
  BulkBarcodeUpdate& operator=(const BulkBarcodeUpdate&) = delete;

  // As BarcodeBulkWrite says.
  StoreOptions Options();
  bool ItemClassExists(int32_t type_id);
  std::vector<ItemRecord> FindItems(int32_t type_id, const std::vector<std::string>& numbers);
  std::vector<BulkRepeat> Add(const std::vector<BulkBarcodeRow>& rows);
  // May run on another thread than the rest, while this one waits.
  void Commit();

 private:
  std::string props_;
  std::shared_ptr<BarcodeStore> store_;
  std::unique_ptr<BarcodeBulkWrite> write_;
};

}  // namespace tolvane::services
