/*
 * Checks a set of barcode changes, an import row or an option switch against what a store holds,
 * and words the refusal when one breaks a rule. For a change set, CheckChangeSet first resolves
 * each record to its item and stored row, and the later checks work on those resolved entries. The
 * two GTIN helpers, ComparedBarcode and EquivalentBarcodes, must agree: one gives the key that
 * barcodes are compared by, the other the texts to ask the store for. Nothing here writes; a
 * broken rule leaves as a raised error, and a plain return means the caller may go on.
 */
#include "services/change_rules.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/item_field_masks.h"
#include "services/messages.h"
#include "services/store_errors.h"
#include "suite/barcode_record.h"
#include "suite/barcode_text.h"
#include "suite/gtin.h"

namespace tolvane::services {
namespace {

using ClassBarcode = std::pair<int32_t, std::string>;

// Lets the pair serve as a key of the unordered maps, since the standard library has no hash for
// std::pair. Mixing in the item class keeps one barcode in several classes from hashing alike. A
// collision costs only time, because the maps still compare the whole pair.
struct ClassBarcodeHash {
  std::size_t operator()(const ClassBarcode& key) const {
    // Goes through uint32_t so that a negative class is not sign-extended when it is widened to
    // size_t.
    const std::size_t type = static_cast<std::size_t>(static_cast<uint32_t>(key.first));
    return std::hash<std::string>()(key.second) ^ (type * 0x9E3779B97F4A7C15u);
  }
};

// Falls back to the bare item id when there is no label, so a refusal can still name an item that
// the store no longer finds.
std::string DescribeItem(const std::optional<ItemLabel>& label, int32_t item_id) {
  if (!label) return ServiceText("item {item}", {{"item", std::to_string(item_id)}});
  return ServiceText("item {code} \"{name}\"", {{"code", label->number}, {"name", label->name}});
}

// The item that holds a barcode, as far as the user who saves may see it.
std::string DescribeHolder(ChangeLookup& lookup, int32_t type_id, int32_t item_id) {
  std::optional<ItemLabel> label = lookup.FindItem(type_id, item_id);
  if (label) {
    // The rights are handed over as a callable rather than a value, so they are read inside
    // ReadShownFields. Masking touches only the code and name; an item without a label is still
    // named by its id.
    const ShownItemFields shown =
        ReadShownFields(type_id, [&] { return lookup.SaverFieldRights(type_id); });
    label->number = ShownText(shown.number, std::move(label->number));
    label->name = ShownText(shown.name, std::move(label->name));
  }
  return DescribeItem(label, item_id);
}

// The wrong check digit of `barcode`, when it is a GTIN that has one.
std::optional<GtinCheck> WrongCheckDigit(std::string_view barcode) {
  // Answers a value only for a GTIN that fails its check. A text that is no GTIN gives nullopt
  // just as a correct one does, so callers let free-form barcodes pass.
  GtinCheck check = CheckGtin(barcode);
  if (check.kind == GtinKind::kNone || check.valid) return std::nullopt;
  return check;
}

// "... whose check digit is wrong (EAN-13: the last digit should be 7)".
std::string DescribeWrongCheckDigit(const GtinCheck& check) {
  return ServiceText("whose check digit is wrong ({kind}: the last digit should be {digit})",
                     {{"kind", GtinKindName(check.kind)},
                      {"digit", std::string(1, check.expected)}});
}

// Each of `parts`, joined by the language's list separator (", " in
// English, "、" in Chinese), the first `limit` only and then how many more.
std::string JoinCapped(const std::vector<std::string>& parts, std::size_t limit) {
  // The separator goes through ServiceText as well, and also stands before the closing count. With
  // 12 parts and a limit of 10, the first ten are joined and "and 2 more" follows; with exactly
  // 10, no count is added.
  const std::string separator = ServiceText(", ");
  std::string out;
  for (std::size_t i = 0; i < parts.size() && i < limit; ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  if (parts.size() > limit) {
    const std::size_t more = parts.size() - limit;
    out += separator + ServiceTextN("and {count} more", "and {count} more", more,
                               {{"count", std::to_string(more)}});
  }
  return out;
}

// One line of an option refusal: the item class, the barcode (or the
// product code and the forms its rows hold) and the items that hold it.
std::string DescribeRepeat(RepeatLookup& lookup, const StoredRepeat& repeat) {
  // Reads the rows again by the texts of the repeat, then lets the rows decide the wording, not
  // repeat.product_code: a product code whose rows all hold the same text is reported as a plain
  // barcode. Only when the texts differ does each item also show the form it holds.
  std::vector<HeldBarcode> rows = lookup.HeldBarcodes(repeat.type_id, repeat.texts);
  bool one_text = true;
  for (const HeldBarcode& row : rows) one_text = one_text && row.barcode == rows.front().barcode;
  std::vector<std::string> items;
  for (const HeldBarcode& row : rows) {
    std::string item = DescribeItem(row.item, row.item_id);
    if (!one_text) {
      item = ServiceText("{item} as \"{barcode}\"", {{"item", item}, {"barcode", row.barcode}});
    }
    items.push_back(std::move(item));
  }
  const std::string held = JoinCapped(items, kListedRepeats);
  const std::string type = std::to_string(repeat.type_id);
  if (one_text) {
    return ServiceText("item class {type}, barcode \"{barcode}\": {items}",
                       {{"type", type},
                        {"barcode", rows.empty() ? repeat.barcode : rows.front().barcode},
                        {"items", held}});
  }
  return ServiceText("item class {type}, product code {code}: {items}",
                     {{"type", type}, {"code", repeat.barcode}, {"items", held}});
}

// A changed record whose barcode stays as stored: it neither releases its
// barcode nor takes one anew.
bool KeepsBarcode(const ResolvedChange& resolved) {
  // The comparison is of exact text, even with equivalence on. Changing a stored "012345678905" to
  // "0012345678905" is therefore a real change: the row releases its barcode and takes the new
  // one, and does not clash with itself because its own FID is released. A nullopt stored_barcode
  // equals no text.
  return resolved.change->kind == ChangeKind::kChanged &&
         resolved.stored_barcode == resolved.change->barcode;
}

// Wraps the reason in a full sentence that adds the final period, so reasons are passed as clauses
// without one.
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
  // Items already found, so that many new records for one item cost one question to the store.
  // Only found items go in; a missing one ends the run at once.
  std::set<std::pair<int32_t, int32_t>> known_items;
  for (const BarcodeChange& change : changes) {
    ResolvedChange resolved;
    // Points into the caller's vector, so `changes` must outlive the result and must not be
    // resized while the result is in use.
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
      if (!stored && change.kind == ChangeKind::kDeleted) {
        // Another session deleted it first, which is all the record asks:
        // a window that shows the row can still store the rest of its set.
        resolved.type_id = change.type_id;
        // stored_barcode stays nullopt here, which marks a row that is already gone. The checks
        // further on skip deleted records, so this one cannot cause a refusal there.
        resolved.item_id = change.item_id;
        out.push_back(std::move(resolved));
        continue;
      }
      if (!stored) {
        RefuseChange(kErrChangeRefused, change,
                     ServiceText("names the stored barcode {fid}, which no longer exists (it may "
                                 "have been deleted meanwhile); delete it to store the rest, or "
                                 "read the barcodes again",
                                 {{"fid", std::to_string(change.fid)}}));
      }
      // An item_id of 0 means the record names no item, and then its type_id is not compared
      // either. Otherwise both must match the stored row.
      if (change.item_id != 0 &&
          (stored->type_id != change.type_id || stored->item_id != change.item_id)) {
        RefuseChange(kErrChangeRefused, change,
                     ServiceText("names the stored barcode {fid} as one of item {item} of item "
                                 "class {type}, which does not hold it",
                                 {{"fid", std::to_string(change.fid)},
                                  {"item", std::to_string(change.item_id)},
                                  {"type", std::to_string(change.type_id)}}));
      }
      // Class and item come from the stored row, not from the record, so the uniqueness check
      // looks in the class where the row really is even when the record names no item.
      resolved.type_id = stored->type_id;
      resolved.item_id = stored->item_id;
      resolved.stored_barcode = std::move(stored->barcode);
    }
    out.push_back(std::move(resolved));
  }
  return out;
}

// Works in two passes, so the order of records does not matter for barcodes that are given up. If
// row 1 holds A and row 2 holds B, a set that swaps them releases both FIDs first; neither stored
// row then counts as a holder, and both records pass.
void CheckUniqueness(ChangeLookup& lookup, const std::vector<ResolvedChange>& resolved,
                     bool equivalence) {
  // Stored rows that stop holding their barcode, and the texts of the
  // barcodes that records take anew (with equivalence, every form of
  // their product code), by item class: sorted and without repeats, so
  // that the store's index is walked forwards.
  std::set<int64_t> released;
  std::map<int32_t, std::vector<std::string>> taken;
  for (const ResolvedChange& entry : resolved) {
    const BarcodeChange& change = *entry.change;
    if (KeepsBarcode(entry)) continue;
    // A new record has no stored row to release. A deleted record whose row is already gone adds
    // an FID that matches nothing, which does no harm.
    if (change.kind != ChangeKind::kNew) released.insert(change.fid);
    if (change.kind != ChangeKind::kDeleted) {
      std::vector<std::string>& texts = taken[entry.type_id];
      // The store matches texts byte for byte, so an equivalent barcode is found only if its own
      // form is asked for.
      for (std::string& text : EquivalentBarcodes(change.barcode, equivalence)) {
        texts.push_back(std::move(text));
      }
    }
  }
  for (auto& [type_id, barcodes] : taken) {
    std::sort(barcodes.begin(), barcodes.end());
    // BarcodeHolders requires a list without duplicates. The list is never empty either, because a
    // class enters `taken` only together with at least one text.
    barcodes.erase(std::unique(barcodes.begin(), barcodes.end()), barcodes.end());
  }

  // The stored row that keeps holding each taken barcode: the lowest FID.
  std::unordered_map<ClassBarcode, int64_t, ClassBarcodeHash> stored_holders;
  for (const auto& [type_id, barcodes] : taken) {
    std::vector<BarcodeHolder> holders = lookup.BarcodeHolders(type_id, barcodes);
    for (BarcodeHolder& holder : holders) {
      if (released.count(holder.fid) != 0) continue;
      // Holders found under different forms of one product code fall on the same key here, the one
      // the records are looked up by below.
      ClassBarcode key(type_id, ComparedBarcode(holder.barcode, equivalence));
      auto [it, inserted] = stored_holders.try_emplace(std::move(key), holder.fid);
      // The store answers in any order, so the lowest FID is picked here; that keeps the item
      // named in a refusal the same from run to run.
      if (!inserted && holder.fid < it->second) it->second = holder.fid;
    }
  }

  // -> the item that holds it, the text it holds it as, and the earlier
  // record of the set that gives it (null: a stored row holds it)
  struct Holder {
    int32_t item_id = 0;
    std::string barcode;
    const BarcodeChange* record = nullptr;
  };
  std::unordered_map<ClassBarcode, Holder, ClassBarcodeHash> placed;
  placed.reserve(resolved.size());
  for (const ResolvedChange& entry : resolved) {
    const BarcodeChange& change = *entry.change;
    if (change.kind == ChangeKind::kDeleted) continue;
    ClassBarcode key(entry.type_id, ComparedBarcode(change.barcode, equivalence));
    if (!KeepsBarcode(entry)) {
      std::optional<Holder> holder;
      // Earlier records come before stored rows, so when both hold the barcode the refusal names
      // the record of the set.
      if (auto earlier = placed.find(key); earlier != placed.end()) {
        holder = earlier->second;
      } else if (auto stored = stored_holders.find(key); stored != stored_holders.end()) {
        // BarcodeHolders gives no item, so the row is read in full only for the barcode that
        // clashes, not for each holder.
        if (std::optional<StoredBarcode> row = lookup.FindStoredBarcode(stored->second)) {
          holder = Holder{row->item_id, std::move(row->barcode), nullptr};
        }
      }
      if (holder) {
        const std::string item = DescribeHolder(lookup, entry.type_id, holder->item_id);
        const std::string type = std::to_string(entry.type_id);
        // Differs only with equivalence on, since otherwise equal keys mean equal texts. The
        // refusal then also quotes the form held, as the clerk would not find the new text on the
        // other item.
        const bool same_text = holder->barcode == change.barcode;
        std::string reason;
        if (holder->record) {
          // Nothing stored holds it yet: an earlier record of this set
          // gives it to an item.
          const std::string earlier = holder->record->Describe();
          reason = same_text
                       ? ServiceText("has the barcode \"{barcode}\", which {record} of this "
                                     "change set gives {item} of item class {type} too; repeated "
                                     "barcodes are not allowed",
                                     {{"barcode", change.barcode},
                                      {"record", earlier},
                                      {"item", item},
                                      {"type", type}})
                       : ServiceText("has the barcode \"{barcode}\", the same product code as "
                                     "\"{held}\", which {record} of this change set gives {item} "
                                     "of item class {type}; repeated barcodes are not allowed",
                                     {{"barcode", change.barcode},
                                      {"held", holder->barcode},
                                      {"record", earlier},
                                      {"item", item},
                                      {"type", type}});
        } else {
          reason = same_text
                       ? ServiceText("has the barcode \"{barcode}\", which {item} of item class "
                                     "{type} already holds; repeated barcodes are not allowed",
                                     {{"barcode", change.barcode}, {"item", item}, {"type", type}})
                       : ServiceText("has the barcode \"{barcode}\", the same product code as "
                                     "\"{held}\", which {item} of item class {type} already "
                                     "holds; repeated barcodes are not allowed",
                                     {{"barcode", change.barcode},
                                      {"held", holder->barcode},
                                      {"item", item},
                                      {"type", type}});
        }
        RefuseChange(kErrDuplicateBarcode, change, reason);
      }
    }
    // A record that keeps its stored barcode holds it as the stored row does.
    placed.emplace(std::move(key),
                   Holder{entry.item_id, change.barcode, KeepsBarcode(entry) ? nullptr : &change});
  }
}

void CheckCheckDigits(const std::vector<ResolvedChange>& resolved) {
  for (const ResolvedChange& entry : resolved) {
    const BarcodeChange& change = *entry.change;
    // Skipping kept barcodes lets a remark be changed on a row that was stored with a wrong check
    // digit.
    if (change.kind == ChangeKind::kDeleted || KeepsBarcode(entry)) continue;
    if (std::optional<GtinCheck> wrong = WrongCheckDigit(change.barcode)) {
      RefuseChange(kErrChangeRefused, change,
                   ServiceText("has the barcode \"{barcode}\", {wrong}; barcodes with a wrong "
                               "check digit are not accepted",
                               {{"barcode", change.barcode},
                                {"wrong", DescribeWrongCheckDigit(*wrong)}}));
    }
  }
}

// Resolving comes first because both checks need stored_barcode to tell a kept barcode from a
// changed one. Check digits go before uniqueness, so a set that breaks both rules is refused for
// the check digit. The options are read once and serve the whole set.
void CheckChangeSet(ChangeLookup& lookup, const std::vector<BarcodeChange>& changes) {
  const StoreOptions options = lookup.Options();
  std::vector<ResolvedChange> resolved = ResolveChanges(lookup, changes);
  if (options.check_digits_required) CheckCheckDigits(resolved);
  if (!options.repeats_allowed) CheckUniqueness(lookup, resolved, options.gtin_equivalence);
}

std::string ImportRowBarcode(std::size_t number, const BarcodeRow& row) {
  // Normalizing comes first, so the checks below judge the text that will be stored: a barcode
  // that becomes empty through it is refused as empty.
  std::string barcode = NormalBarcode(row.barcode);
  if (barcode.empty()) {
    RefuseImport(ServiceText("row {row} has an empty barcode", {{"row", RowField(number)}}));
  }
  if (std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(barcode)) {
    RefuseImport(ServiceText("row {row} has a barcode that {flaw}",
                             {{"row", RowField(number)}, {"flaw", DescribeBarcodeFlaw(*flaw)}}));
  }
  // Both limits count characters, not bytes, so text outside ASCII is not refused early. The
  // remark is measured as given, without normalizing.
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

void RefuseImportEquivalentRepeat(int64_t type_id, std::string_view barcode,
                                  std::string_view other) {
  RefuseImport(ServiceText("the barcodes \"{barcode}\" and \"{other}\" are one product code, "
                           "which item class {type} would then hold twice, and repeated barcodes "
                           "are not allowed",
                           {{"barcode", std::string(barcode)},
                            {"other", std::string(other)},
                            {"type", std::to_string(type_id)}}));
}

// Does not ask whether the store requires check digits; the caller must decide that. A barcode
// that is no GTIN passes.
void CheckImportCheckDigit(std::size_t number, std::string_view barcode) {
  if (std::optional<GtinCheck> wrong = WrongCheckDigit(barcode)) {
    RefuseImport(ServiceText("row {row} has the barcode \"{barcode}\", {wrong}, and barcodes "
                             "with a wrong check digit are not accepted",
                             {{"row", RowField(number)},
                              {"barcode", std::string(barcode)},
                              {"wrong", DescribeWrongCheckDigit(*wrong)}}));
  }
}

std::string ComparedBarcode(std::string_view barcode, bool equivalence) {
  if (equivalence) {
    // With equivalence on, "012345678905" and "0012345678905" both compare as "00012345678905" and
    // so clash. A GTIN with a wrong check digit has no normal form and is compared as plain text.
    if (std::optional<std::string> normal = GtinNormalForm(barcode)) return *normal;
  }
  return std::string(barcode);
}

std::vector<std::string> EquivalentBarcodes(std::string_view barcode, bool equivalence) {
  std::optional<std::string> normal;
  if (equivalence) normal = GtinNormalForm(barcode);
  if (!normal) return {std::string(barcode)};
  std::vector<std::string> forms;
  // The normal form has 14 digits, so `zeros` is 0, 1, 2 or 6 and cannot underflow. A form is kept
  // when only zeros are cut off: "00012345678905" has its first other digit at index 3, which
  // gives "00012345678905", "0012345678905" and "012345678905" but no 8-digit form. The 14-digit
  // form always fits, so the result is never empty.
  for (std::size_t length : {14, 13, 12, 8}) {
    const std::size_t zeros = normal->size() - length;
    if (normal->find_first_not_of('0') >= zeros) forms.push_back(normal->substr(zeros));
  }
  return forms;
}

std::vector<StoredRepeat> FindStoredRepeats(RepeatLookup& lookup, bool equivalence) {
  // The sorted map gives the result its order by class and barcode, and lets the second loop see
  // which product codes the first has already reported.
  std::map<ClassBarcode, StoredRepeat> found;
  if (equivalence) {
    for (RepeatGroup& group : lookup.RepeatedDigitCodes()) {
      if (group.text.size() > 14) continue;
      // The store drops leading zeros, so they are put back to reach the normal form:
      // "12345678905" becomes "00012345678905". The store does not look at check digits, so that
      // is done here. Codes that fail are left to the second loop, which reports them only if the
      // exact text repeats.
      std::string normal = std::string(14 - group.text.size(), '0') + group.text;
      if (!CheckGtin(normal).valid) continue;
      StoredRepeat repeat{group.type_id, normal, true, EquivalentBarcodes(normal, true)};
      found.emplace(ClassBarcode(group.type_id, std::move(normal)), std::move(repeat));
    }
  }
  for (RepeatGroup& group : lookup.RepeatedBarcodes()) {
    // Exact repeats of a valid GTIN get the key of their product code and are dropped if it is
    // already listed, so one product code is not counted twice.
    ClassBarcode key(group.type_id, ComparedBarcode(group.text, equivalence));
    if (found.count(key) != 0) continue;  // one of a product code's texts
    found.emplace(std::move(key), StoredRepeat{group.type_id, group.text, false, {group.text}});
  }
  std::vector<StoredRepeat> out;
  out.reserve(found.size());
  for (auto& [key, repeat] : found) out.push_back(std::move(repeat));
  return out;
}

void CheckOptionChange(RepeatLookup& lookup, const StoreOptions& now, StoreOption option,
                       bool on) {
  // The change is tried on a copy, and the rules below compare the options before and after it.
  StoreOptions after = now;
  after.Set(option, on);
  if (after.repeats_allowed) return;
  const bool repeats_off = now.repeats_allowed;
  const bool equivalence_on = after.gtin_equivalence && !now.gtin_equivalence;
  // Stored rows can only come into conflict when repeats go from on to off, or equivalence comes
  // on while repeats are off. Any other change, such as requiring check digits, returns without
  // searching the store.
  if (!repeats_off && !equivalence_on) return;
  // Uses the equivalence that will hold afterwards: switching repeats off while equivalence is on
  // also finds product codes held under different forms.
  std::vector<StoredRepeat> repeats = FindStoredRepeats(lookup, after.gtin_equivalence);
  if (repeats.empty()) return;

  const std::size_t count = repeats.size();
  const std::initializer_list<MessageField> counted = {{"count", std::to_string(count)}};
  std::string text =
      repeats_off
          ? ServiceTextN("Repeats were not switched off: {count} barcode is held more than "
                         "once in its item class:",
                         "Repeats were not switched off: {count} barcodes are held more than "
                         "once in their item class:",
                         count, counted)
          : ServiceTextN("GTIN equivalence was not switched on: {count} product code is held "
                         "more than once in its item class, and repeats are off:",
                         "GTIN equivalence was not switched on: {count} product codes are held "
                         "more than once in their item class, and repeats are off:",
                         count, counted);
  // Each listed repeat asks the store for its rows, so the cap bounds the queries as well as the
  // text. With 13 repeats, ten are described and "and 3 more" follows, while the heading still
  // gives 13.
  for (std::size_t i = 0; i < count && i < kListedRepeats; ++i) {
    text += "\n  " + DescribeRepeat(lookup, repeats[i]);
  }
  if (count > kListedRepeats) {
    const std::size_t more = count - kListedRepeats;
    text += "\n  " + ServiceTextN("and {count} more", "and {count} more", more,
                                   {{"count", std::to_string(more)}});
  }
  text += "\n" + ServiceText("Nothing was changed; remove the repeats first.");
  Raise(kErrOptionRefused, "", text);
}

}  // namespace tolvane::services
