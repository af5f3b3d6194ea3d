// barcode_info_service.h
//
// BarcodeInfoService is "Sarnix.clsServerBarCodeInfo" (also spelt
// "Sarnix.clsServerBarcodeInfo"): reading barcodes from the store that the
// property string names (store_access.h). Filters and orders are compiled
// (filter.h, order.h) before the store is touched, so a refused text runs
// nothing. Errors carry the ProgID as their source.
//
// Cheap to create; holds nothing between calls. Use it on one thread.
#pragma once

#include "suite/services.h"

namespace tolvane::services {

class BarcodeInfoService : public IBarcodeInfo {
 public:
  BarcodeInfoService() = default;

  // Fields "FBarCode", "FRemark", "FID", "FTypeID", "FItemID" in `order`.
  std::shared_ptr<Recordset> GetIDSet(const std::string& props, int32_t& type_id,
                                      int32_t& item_id, std::string& order) override;
  // The same fields for every barcode `filter` admits (all for a blank one).
  std::shared_ptr<Recordset> GetAllIDSet(const std::string& props, std::string& filter,
                                         std::string& order) override;
  // Fields "FNumber", "FName", "FFullName", "FBarCode", "FItemID",
  // "FTypeID", "FID", ordered by barcode. With the store's GTIN
  // equivalence on, an =, <> or in on FBarCode with a valid GTIN compares
  // every form of its product code (EquivalentBarcodes, change_rules.h).
  // A code, or names, that the session's user (FieldRightsUser,
  // store_access.h) may not see on a row's item class answer
  // kMaskedFieldText (item_field_masks.h); all three do on every class
  // that is not free of rights when the rights cannot be read. Raises
  // kErrSessionInvalid as FieldRightsUser does.
  std::shared_ptr<Recordset> SeachBarCode(const std::string& props, std::string& filter) override;
  // A RecordDict of the owning item ("FItemID", "FNumber", "FName",
  // "FFullName", "FTypeID"), or nothing when no item of the class holds it.
  // The barcode is read as NormalBarcode (suite/barcode_text.h) gives it;
  // one with a character that no barcode may hold raises kErrBarcodeRefused.
  // With the store's GTIN equivalence on, a valid GTIN that no item holds
  // exactly is found under another form of its product code. The item's
  // code and names come as stored, unmasked: the host identifies the item
  // by them and shows them as its user's rights allow (tolvane lookup
  // masks them so).
  Variant GetItemID(const std::string& props, int32_t& type_id, std::string& barcode) override;
  // Boolean: the store's repeat option.
  Variant getisrepeated(const std::string& props) override;
  // Booleans: the store's check-digit and GTIN-equivalence options
  // (store_options.h).
  Variant GetCheckDigitsRequired(const std::string& props) override;
  Variant GetGtinEquivalence(const std::string& props) override;
};

}  // namespace tolvane::services
