#include "services/change_rules.h"

#include <map>
#include <set>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/messages.h"
#include "services/store_errors.h"
#include "suite/barcode_record.h"
#include "suite/barcode_text.h"

namespace tolvane::services {
namespace {

using ClassBarcode = std::pair<int32_t, std::string>;

std::string DescribeItem(ChangeLookup& lookup, int32_t type_id, int32_t item_id) {
  std::optional<ItemLabel> label = lookup.FindItem(type_id, item_id);
  if (!label) return ServiceText("item {item}", {{"item", std::to_string(item_id)}});
  return ServiceText("item {code} \"{name}\"", {{"code", label->number}, {"name", label->name}});
}

// A changed record whose barcode stays as stored: it neither releases its
// barcode nor takes one anew.
bool KeepsBarcode(const ResolvedChange& resolved) {
  return resolved.change->kind == ChangeKind::kChanged &&
         resolved.stored_barcode == resolved.change->barcode;
}

[[noreturn]] void RefuseImport(const std::string& reason) {
  Raise(kErrChangeRefused, "",
        ServiceText("The barcodes were not imported: {reason}.", {{"reason", reason}}));
}

std::string RowField(std::size_t number) { return std::to_string(number); }

}  // namespace

std::vector<ResolvedChange> ResolveChanges(ChangeLookup& lookup,
                                           const std::vector<BarcodeChange>& changes) {
  std::vector<ResolvedChange> out;
  out.reserve(changes.size());
  std::set<std::pair<int32_t, int32_t>> known_items;
  for (const BarcodeChange& change : changes) {
    ResolvedChange resolved;
    resolved.change = &change;
    if (change.kind == ChangeKind::kNew) {
      auto item = std::make_pair(change.type_id, change.item_id);
      if (known_items.count(item) == 0) {
        if (!lookup.FindItem(change.type_id, change.item_id)) {
          RefuseChange(kErrChangeRefused, change,
                       ServiceText("names item {item}, which does not exist in item class {type}",
                                   {{"item", std::to_string(change.item_id)},
                                    {"type", std::to_string(change.type_id)}}));
        }
        known_items.insert(item);
      }
      resolved.type_id = change.type_id;
      resolved.item_id = change.item_id;
    } else {
      std::optional<StoredBarcode> stored = lookup.FindStoredBarcode(change.fid);
      if (!stored) {
        RefuseChange(kErrChangeRefused, change,
                     ServiceText("names the stored barcode {fid}, which no longer exists (it may "
                                 "have been deleted meanwhile)",
                                 {{"fid", std::to_string(change.fid)}}));
      }
      if (change.item_id != 0 &&
          (stored->type_id != change.type_id || stored->item_id != change.item_id)) {
        RefuseChange(kErrChangeRefused, change,
                     ServiceText("names the stored barcode {fid} as one of item {item} of item "
                                 "class {type}, which does not hold it",
                                 {{"fid", std::to_string(change.fid)},
                                  {"item", std::to_string(change.item_id)},
                                  {"type", std::to_string(change.type_id)}}));
      }
      resolved.type_id = stored->type_id;
      resolved.item_id = stored->item_id;
      resolved.stored_barcode = std::move(stored->barcode);
    }
    out.push_back(std::move(resolved));
  }
  return out;
}

void CheckUniqueness(ChangeLookup& lookup, const std::vector<ResolvedChange>& resolved) {
  // Stored rows that stop holding their barcode, and the barcodes that
  // records take anew, by item class.
  std::set<int64_t> released;
  std::map<int32_t, std::set<std::string>> taken;
  for (const ResolvedChange& entry : resolved) {
    const BarcodeChange& change = *entry.change;
    if (KeepsBarcode(entry)) continue;
    if (change.kind != ChangeKind::kNew) released.insert(change.fid);
    if (change.kind != ChangeKind::kDeleted) taken[entry.type_id].insert(change.barcode);
  }

  // The stored row that keeps holding each taken barcode: the lowest FID.
  std::map<ClassBarcode, int64_t> stored_holders;
  for (const auto& [type_id, barcodes] : taken) {
    std::vector<BarcodeHolder> holders =
        lookup.BarcodeHolders(type_id, std::vector<std::string>(barcodes.begin(), barcodes.end()));
    for (BarcodeHolder& holder : holders) {
      if (released.count(holder.fid) != 0) continue;
      auto [it, inserted] =
          stored_holders.try_emplace(ClassBarcode(type_id, std::move(holder.barcode)), holder.fid);
      if (!inserted && holder.fid < it->second) it->second = holder.fid;
    }
  }

  std::map<ClassBarcode, int32_t> placed;  // -> the item that holds it
  for (const ResolvedChange& entry : resolved) {
    const BarcodeChange& change = *entry.change;
    if (change.kind == ChangeKind::kDeleted) continue;
    ClassBarcode key(entry.type_id, change.barcode);
    if (!KeepsBarcode(entry)) {
      std::optional<int32_t> holder;
      if (auto earlier = placed.find(key); earlier != placed.end()) {
        holder = earlier->second;
      } else if (auto stored = stored_holders.find(key); stored != stored_holders.end()) {
        if (std::optional<StoredBarcode> row = lookup.FindStoredBarcode(stored->second)) {
          holder = row->item_id;
        }
      }
      if (holder) {
        RefuseChange(kErrDuplicateBarcode, change,
                     ServiceText("has the barcode \"{barcode}\", which {item} of item class "
                                 "{type} already holds; repeated barcodes are not allowed",
                                 {{"barcode", change.barcode},
                                  {"item", DescribeItem(lookup, entry.type_id, *holder)},
                                  {"type", std::to_string(entry.type_id)}}));
      }
    }
    placed.emplace(std::move(key), entry.item_id);
  }
}

void CheckChangeSet(ChangeLookup& lookup, const std::vector<BarcodeChange>& changes) {
  const bool repeats = lookup.RepeatsAllowed();
  std::vector<ResolvedChange> resolved = ResolveChanges(lookup, changes);
  if (!repeats) CheckUniqueness(lookup, resolved);
}

std::string ImportRowBarcode(std::size_t number, const BarcodeRow& row) {
  std::string barcode = NormalBarcode(row.barcode);
  if (barcode.empty()) {
    RefuseImport(ServiceText("row {row} has an empty barcode", {{"row", RowField(number)}}));
  }
  if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(barcode)) {
    RefuseImport(ServiceText("row {row} has a barcode that {flaw}",
                             {{"row", RowField(number)}, {"flaw", DescribeBarcodeFlaw(*flaw)}}));
  }
  if (Utf8Length(barcode) > static_cast<std::size_t>(kBarcodeMaxChars)) {
    RefuseImport(ServiceText("row {row} has a barcode that is too long", {{"row", RowField(number)}}));
  }
  if (row.remark && Utf8Length(*row.remark) > static_cast<std::size_t>(kRemarkMaxChars)) {
    RefuseImport(ServiceText("row {row} has a remark that is too long", {{"row", RowField(number)}}));
  }
  return barcode;
}

void RefuseImportUnknownItem(std::size_t number, const BarcodeRow& row) {
  RefuseImport(ServiceText("row {row} names item {item}, which does not exist in item class {type}",
                           {{"row", RowField(number)},
                            {"item", std::to_string(row.item_id)},
                            {"type", std::to_string(row.type_id)}}));
}

void RefuseImportRepeat(int64_t type_id, std::string_view barcode) {
  RefuseImport(ServiceText("the barcode \"{barcode}\" would be held twice in item class {type}, "
                           "and repeated barcodes are not allowed",
                           {{"barcode", std::string(barcode)}, {"type", std::to_string(type_id)}}));
}

}  // namespace tolvane::services
