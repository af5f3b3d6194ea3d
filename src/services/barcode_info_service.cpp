#include "services/barcode_info_service.h"

#include "platform/record_dict.h"
#include "services/change_rules.h"
#include "services/filter.h"
#include "services/internal/service_call.h"
#include "services/messages.h"
#include "services/order.h"
#include "services/store_access.h"
#include "services/store_errors.h"
#include "suite/barcode_text.h"
#include "suite/gtin.h"
#include "suite/prog_ids.h"

namespace tolvane::services {

using internal::ServiceCall;

std::shared_ptr<Recordset> BarcodeInfoService::GetIDSet(const std::string& props,
                                                        int32_t& type_id, int32_t& item_id,
                                                        std::string& order) {
  return ServiceCall(kProgIdBarCodeInfo, props, [&] {
    Order parsed = ParseOrder(order);
    return StoreForProps(props)->ItemBarcodes(type_id, item_id, parsed);
  });
}

std::shared_ptr<Recordset> BarcodeInfoService::GetAllIDSet(const std::string& props,
                                                           std::string& filter,
                                                           std::string& order) {
  return ServiceCall(kProgIdBarCodeInfo, props, [&] {
    Filter compiled = Filter::Parse(filter);
    Order parsed = ParseOrder(order);
    return StoreForProps(props)->FilteredBarcodes(compiled, parsed);
  });
}

std::shared_ptr<Recordset> BarcodeInfoService::SeachBarCode(const std::string& props,
                                                            std::string& filter) {
  return ServiceCall(kProgIdBarCodeInfo, props, [&] {
    Filter compiled = Filter::Parse(filter);
    std::shared_ptr<BarcodeStore> store = StoreForProps(props);
    // With GTIN equivalence a filter that names a GTIN exactly finds its
    // other forms too.
    return store->SearchBarcodeForms(compiled, [&] {
      return compiled.WithBarcodeForms(
          [](const std::string& barcode) { return EquivalentBarcodes(barcode, true); });
    });
  });
}

Variant BarcodeInfoService::GetItemID(const std::string& props, int32_t& type_id,
                                      std::string& barcode) {
  return ServiceCall(kProgIdBarCodeInfo, props, [&] {
    const std::string normal = NormalBarcode(barcode);
    if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(normal)) {
      Raise(kErrBarcodeRefused, "",
            ServiceText("The barcode {flaw}, which no barcode may hold.",
                        {{"flaw", DescribeBarcodeFlaw(*flaw)}}));
    }
    std::shared_ptr<BarcodeStore> store = StoreForProps(props);
    std::optional<BarcodeOwner> owner = store->FindBarcodeOwner(type_id, normal);
    // An exact match first, else (with GTIN equivalence) another form of
    // the product code, in the order EquivalentBarcodes gives them.
    if (!owner && GtinNormalForm(normal) && store->GtinEquivalence()) {
      for (const std::string& form : EquivalentBarcodes(normal, true)) {
        if (form == normal) continue;
        if ((owner = store->FindBarcodeOwner(type_id, form))) break;
      }
    }
    if (!owner) return Variant::Nothing();
    auto record = RecordDict::New();
    record->Reserve(5);
    record->SetValue("FItemID", owner->item_id);
    record->SetValue("FNumber", std::move(owner->number));
    record->SetValue("FName", std::move(owner->name));
    record->SetValue("FFullName", std::move(owner->full_name));
    record->SetValue("FTypeID", owner->type_id);
    return Variant(record);
  });
}

Variant BarcodeInfoService::getisrepeated(const std::string& props) {
  return ServiceCall(kProgIdBarCodeInfo, props,
                     [&] { return Variant(StoreForProps(props)->RepeatsAllowed()); });
}

Variant BarcodeInfoService::GetCheckDigitsRequired(const std::string& props) {
  return ServiceCall(kProgIdBarCodeInfo, props,
                     [&] { return Variant(StoreForProps(props)->CheckDigitsRequired()); });
}

Variant BarcodeInfoService::GetGtinEquivalence(const std::string& props) {
  return ServiceCall(kProgIdBarCodeInfo, props,
                     [&] { return Variant(StoreForProps(props)->GtinEquivalence()); });
}

}  // namespace tolvane::services
