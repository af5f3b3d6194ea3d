/*
 * Answers read requests on barcodes, each run inside ServiceCall with the ProgID and the property
 * string, which also picks the store. Caller texts are parsed or normalised first, then the store
 * is asked. Only the search works out the session's user and puts its rows behind a wrapper that
 * masks item codes and names as they are read; the single-item lookup answers them as stored.
 */
#include "services/barcode_info_service.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/record_dict.h"
#include "platform/text.h"
#include "services/change_rules.h"
#include "services/filter.h"
#include "services/internal/service_call.h"
#include "services/item_field_masks.h"
#include "services/messages.h"
#include "services/order.h"
#include "services/session.h"
#include "services/store_access.h"
#include "services/store_errors.h"
#include "suite/barcode_text.h"
#include "suite/field_rights.h"
#include "suite/gtin.h"
#include "suite/prog_ids.h"

namespace tolvane::services {

using internal::ServiceCall;

namespace {

// The rows of a search with the item fields that the user may not see
// answering kMaskedFieldText, decided by each row's item class.
class MaskedSearchRows : public Recordset {
 public:
  // `hidden`: the classes whose rights hide a field; with `unreadable`
  // (the rights could not be read) every class that is not free of rights
  // hides both.
  MaskedSearchRows(std::shared_ptr<Recordset> rows, std::map<int32_t, ShownItemFields> hidden,
                   bool unreadable)
      : rows_(std::move(rows)), hidden_(std::move(hidden)), unreadable_(unreadable) {}

  bool Eof() const override { return rows_->Eof(); }
  void MoveNext() override { rows_->MoveNext(); }
  void Close() override { rows_->Close(); }
  int32_t State() const override { return rows_->State(); }
  std::optional<int64_t> CountUpTo(int64_t limit) override { return rows_->CountUpTo(limit); }

  // Field names match without regard to ASCII case, and fields other than the item's code and
  // names pass straight through. With class 4 held in hidden_ as number false and name true,
  // FNumber answers kMaskedFieldText while FName and FFullName come from the wrapped row.
  Variant Field(std::string_view name) const override {
    const bool number = EqualsIgnoreCaseAscii(name, "FNumber");
    if (!number && !EqualsIgnoreCaseAscii(name, "FName") &&
        !EqualsIgnoreCaseAscii(name, "FFullName")) {
      return rows_->Field(name);
    }
    // The class is read from the current row, as one search can return items of several classes.
    const ShownItemFields shown = Shown(rows_->Field("FTypeID").ToLong());
    if (number ? shown.number : shown.name) return rows_->Field(name);
    return Variant(std::string(kMaskedFieldText));
  }

 private:
  // The order of the tests matters: a class free of rights stays shown even when the rights could
  // not be read. A class missing from hidden_ is fully shown, because MaskForUser enters only
  // classes that hide something.
  ShownItemFields Shown(int32_t type_id) const {
    if (IsRightsFreeItemClass(type_id)) return {};
    if (unreadable_) return {false, false};
    auto found = hidden_.find(type_id);
    return found == hidden_.end() ? ShownItemFields{} : found->second;
  }

  std::shared_ptr<Recordset> rows_;
  std::map<int32_t, ShownItemFields> hidden_;
  bool unreadable_;
};

// `rows` as `user` may see them: the rights are read once, and only when
// there is a row to mask.
std::shared_ptr<Recordset> MaskForUser(std::shared_ptr<Recordset> rows, BarcodeStore& store,
                                       const std::string& user) {
  if (user.empty() || rows->Eof()) return rows;
  std::map<int32_t, ShownItemFields> hidden;
  try {
    for (const auto& [type_id, rights] : store.AllUserFieldRights(user)) {
      const ShownItemFields shown = ShownFields(rights);
      // Keeping fully shown classes out lets an empty map mean that no wrapper is needed.
      if (!shown.All() && !IsRightsFreeItemClass(type_id)) hidden.emplace(type_id, shown);
    }
  } catch (const Error&) {
    // A failed rights read does not fail the search: the rows are still answered, with codes and
    // names masked. Entries gathered before the error no longer count, since Shown tests
    // unreadable_ before it looks in the map.
    return std::make_shared<MaskedSearchRows>(std::move(rows), std::move(hidden), true);
  }
  if (hidden.empty()) return rows;
  return std::make_shared<MaskedSearchRows>(std::move(rows), std::move(hidden), false);
}

}  // namespace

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
    auto [store, session_user] = StoreAndUserForProps(props);
    // Runs before the search, so a session it refuses raises before any row is read.
    const std::string user = FieldRightsUser(session_user, *store);
    // With GTIN equivalence a filter that names a GTIN exactly finds its
    // other forms too.
    std::shared_ptr<Recordset> rows = store->SearchBarcodeForms(compiled, [&] {
      // In the default SearchBarcodeForms this runs first, and the store's option is read only
      // when it answers a filter; otherwise compiled is searched as it stands.
      return compiled.WithBarcodeForms(
          [](const std::string& barcode) { return EquivalentBarcodes(barcode, true); });
    });
    return MaskForUser(std::move(rows), *store, user);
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
      // The conditions above stop at the first false, so the option is read only for a valid GTIN
      // without an exact owner. Suppose the forms are normal, A and B, and an item holds B: normal
      // is skipped as already tried, A finds nothing, and B sets owner and ends the loop. When no
      // form is held, owner stays empty.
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

// Asks the store anew, as GetCheckDigitsRequired does, so an option change between the two calls
// can show in one answer and not the other.
Variant BarcodeInfoService::GetGtinEquivalence(const std::string& props) {
  return ServiceCall(kProgIdBarCodeInfo, props,
                     [&] { return Variant(StoreForProps(props)->GtinEquivalence()); });
}

}  // namespace tolvane::services
