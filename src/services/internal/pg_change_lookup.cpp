/*
 * Collects the keys a set of barcode changes names, sends one batch of seven statements for them,
 * and fills maps that later lookups read before they turn to the server. A map entry with an empty
 * optional means "asked and not there", so absence is remembered like a row and costs no second
 * query. The constructor therefore enters keys as absent first and then overwrites those that came
 * back. The transaction it begins stays open when it returns, and a fallback query runs inside it.
 * The repeat lookups at the end keep nothing and query at each call.
 */
#include "services/internal/pg_change_lookup.h"

#include <set>

#include "platform/text.h"
#include "services/internal/pg_queries.h"
#include "services/internal/pg_store_support.h"
#include "services/messages.h"
#include "services/pg_store.h"

namespace tolvane::services::internal {

PgChangeLookup::PgChangeLookup(PgConnection& conn, const std::vector<BarcodeChange>& changes)
    : conn_(conn) {
  PgChangeLookup& lookup = *this;
  std::set<int64_t> new_types;
  std::vector<int64_t> item_types;
  std::vector<int64_t> item_ids;
  std::vector<int64_t> fids;
  std::vector<int64_t> placed_types;  // new records
  std::vector<std::string> placed_barcodes;
  std::vector<int64_t> moved_fids;  // changed records, whose stored row has the item class
  std::vector<std::string> moved_barcodes;
  // Sorts the changes into parallel arrays, where equal indexes belong together. Two new records
  // for class 4, item 10 with barcodes "A" and "B" give one entry in item_types and item_ids, but
  // placed_types {4, 4} and placed_barcodes {"A", "B"}.
  for (const BarcodeChange& change : changes) {
    if (change.kind == ChangeKind::kNew) {
      auto item = std::make_pair(change.type_id, change.item_id);
      // The emplace does two jobs: it enters the item as absent until a row proves otherwise, and
      // its result tells whether the pair is new, so that a repeated item is asked for once.
      if (lookup.items_.emplace(item, std::nullopt).second) {
        item_types.push_back(change.type_id);
        item_ids.push_back(change.item_id);
      }
      new_types.insert(change.type_id);
      placed_types.push_back(change.type_id);
      placed_barcodes.push_back(change.barcode);
      // A new record's fid is not looked at, since there is no stored row for it to name.
      continue;
    }
    // Reached by every kind but new; a fid named twice is sent once.
    if (lookup.stored_.emplace(change.fid, std::nullopt).second) fids.push_back(change.fid);
    if (change.kind == ChangeKind::kChanged) {
      moved_fids.push_back(change.fid);
      moved_barcodes.push_back(change.barcode);
    }
  }

  // The position of a statement here is the position of its result below, so a statement added or
  // moved must shift both. BEGIN has to be first for the locks to belong to the transaction, and
  // the locks come before the reads so that the rows are read under them.
  std::vector<PgStatement> statements(7);
  statements[0].sql = "BEGIN";
  statements[1].sql = "SELECT pg_current_xact_id()::text";
  statements[2].sql = kPgLockItemClassesSql;
  statements[2]
      .params.Add(int64_t{kPgBarcodeLockSpace})
      .AddIntArray(std::vector<int64_t>(new_types.begin(), new_types.end()))
      .AddIntArray(fids);
  statements[3].sql = kPgReadOptionsSql;
  statements[4].sql = kPgChangeItemsSql;
  statements[4].params.AddIntArray(item_types).AddIntArray(item_ids);
  statements[5].sql = kPgChangeStoredSql;
  statements[5].params.AddIntArray(fids);
  statements[6].sql = kPgChangeHoldersSql;
  statements[6]
      .params.AddIntArray(placed_types)
      .AddTextArray(placed_barcodes)
      .AddIntArray(moved_fids)
      .AddTextArray(moved_barcodes);
  std::vector<PgResult> results =
      conn.Batch(ServiceTextLater("reading what the change set refers to"), statements);

  lookup.xid_ = std::string(results[1].Text(0, 0));
  const PgResult& option = results[3];
  for (int row = 0; row < option.Rows(); ++row) {
    ReadStoreOption(lookup.options_, option.Text(row, 0), option.Text(row, 1));
  }
  const PgResult& items = results[4];
  for (int row = 0; row < items.Rows(); ++row) {
    // Replaces the absent mark set above. A pair the server did not return keeps the empty
    // optional, which FindItem answers without a query.
    lookup.items_[{static_cast<int32_t>(items.Int(row, 0)),
                   static_cast<int32_t>(items.Int(row, 1))}] =
        ItemLabel{std::string(items.Text(row, 2)), std::string(items.Text(row, 3))};
  }
  const PgResult& stored = results[5];
  for (int row = 0; row < stored.Rows(); ++row) {
    lookup.stored_[stored.Int(row, 0)] =
        StoredBarcode{static_cast<int32_t>(stored.Int(row, 1)),
                      static_cast<int32_t>(stored.Int(row, 2)), std::string(stored.Text(row, 3))};
  }
  const PgResult& holders = results[6];
  for (int row = 0; row < holders.Rows(); ++row) {
    auto type_id = static_cast<int32_t>(holders.Int(row, 0));
    std::pair<int32_t, std::string> key(type_id, std::string(holders.Text(row, 1)));
    // Entered before the null test on purpose: a row with a null fid says that nobody holds the
    // barcode, and BarcodeHolders must know that this was read.
    lookup.placed_.insert(key);
    if (holders.IsNull(row, 2)) continue;
    int64_t fid = holders.Int(row, 2);
    auto item_id = static_cast<int32_t>(holders.Int(row, 3));
    lookup.holders_.emplace(key, fid);
    // A holder is often a record that no change names. Storing its row here lets FindStoredBarcode
    // answer for it from memory too.
    lookup.stored_[fid] = StoredBarcode{type_id, item_id, std::string(holders.Text(row, 4))};
    // With no item columns the entry in items_ is left alone rather than marked absent, so
    // FindItem may still ask the server.
    if (!holders.IsNull(row, 5)) {
      lookup.items_[{type_id, item_id}] =
          ItemLabel{std::string(holders.Text(row, 5)), std::string(holders.Text(row, 6))};
    }
  }
}

// A found entry may itself be empty, which means the item is known not to exist. Only a key
// without an entry leads to a query.
std::optional<ItemLabel> PgChangeLookup::FindItem(int32_t type_id, int32_t item_id) {
  auto key = std::make_pair(type_id, item_id);
  if (auto found = items_.find(key); found != items_.end()) return found->second;
  PgParams params;
  params.Add(int64_t{type_id}).Add(int64_t{item_id});
  PgResult result = conn_.Exec(
      ServiceTextLater("reading an item"),
      "SELECT fnumber, fname FROM t_item WHERE fitemclassid = $1 AND fitemid = $2", params);
  std::optional<ItemLabel> label;
  if (result.Rows() > 0)
    label = ItemLabel{std::string(result.Text(0, 0)), std::string(result.Text(0, 1))};
  // Stored even when no row came back, so the same question is not sent again.
  items_[key] = label;
  return label;
}

// Not kept in a map: each call goes to the server with the login of this connection.
std::optional<FieldRights> PgChangeLookup::SaverFieldRights(int32_t type_id) {
  return PgBarcodeStore::ReadFieldRights(conn_, conn_.Login(), type_id);
}

// Works like FindItem, with the fid as the key; an absent row is remembered as well.
std::optional<StoredBarcode> PgChangeLookup::FindStoredBarcode(int64_t fid) {
  if (auto found = stored_.find(fid); found != stored_.end()) return found->second;
  PgParams params;
  params.Add(fid);
  PgResult result =
      conn_.Exec(ServiceTextLater("reading a stored barcode"),
                 "SELECT ftypeid, fitemid, fbarcode FROM t_barcode WHERE fid = $1", params);
  std::optional<StoredBarcode> row;
  if (result.Rows() > 0) {
    row = StoredBarcode{static_cast<int32_t>(result.Int(0, 0)),
                        static_cast<int32_t>(result.Int(0, 1)), std::string(result.Text(0, 2))};
  }
  stored_[fid] = row;
  return row;
}

// Splits the barcodes by whether their holders were read. Known ones are answered first and the
// rest with one query, so the order of the answer need not follow the order of the question. A
// barcode without a holder adds nothing.
std::vector<BarcodeHolder> PgChangeLookup::BarcodeHolders(
    int32_t type_id, const std::vector<std::string>& barcodes) {
  std::vector<BarcodeHolder> out;
  std::vector<std::string> unread;
  for (const std::string& barcode : barcodes) {
    std::pair<int32_t, std::string> key(type_id, barcode);
    if (placed_.count(key) == 0) {
      unread.push_back(barcode);
      continue;
    }
    auto [first, last] = holders_.equal_range(key);
    for (auto it = first; it != last; ++it) out.push_back({barcode, it->second});
  }
  if (!unread.empty()) {
    PgParams params;
    params.Add(int64_t{type_id}).AddTextArray(unread);
    PgResult result = conn_.Exec(
        ServiceTextLater("reading the holders of barcodes"),
        "SELECT fbarcode, fid FROM t_barcode WHERE ftypeid = $1 AND fbarcode = ANY ($2::text[])",
        params);
    // These holders are not added to placed_ or holders_, so asking again queries again.
    for (int row = 0; row < result.Rows(); ++row) {
      out.push_back({std::string(result.Text(row, 0)), result.Int(row, 1)});
    }
  }
  return out;
}

namespace {

// Expects the item class in column 0 and the text in column 1, as both callers select them.
std::vector<RepeatGroup> Groups(const PgResult& result) {
  std::vector<RepeatGroup> groups;
  for (int row = 0; row < result.Rows(); ++row) {
    groups.push_back({static_cast<int32_t>(result.Int(row, 0)), std::string(result.Text(row, 1))});
  }
  return groups;
}

}  // namespace

std::vector<RepeatGroup> PgRepeatLookup::RepeatedBarcodes() {
  return Groups(conn_.Exec(ServiceTextLater("reading the repeated barcodes"),
                           "SELECT ftypeid, fbarcode FROM t_barcode GROUP BY ftypeid, fbarcode "
                           "HAVING count(*) > 1 ORDER BY ftypeid, fbarcode"));
}

// Codes that differ only in leading zeros count as one: "012345678905" (12 digits) and
// "0012345678905" (13 digits) both become "12345678905" and form a group. The text answered is
// this stripped form, which may differ from the stored barcodes.
std::vector<RepeatGroup> PgRepeatLookup::RepeatedDigitCodes() {
  return Groups(conn_.Exec(
      ServiceTextLater("reading the repeated product codes"),
      "SELECT ftypeid, ltrim(fbarcode, '0') AS d FROM t_barcode "
      "WHERE length(fbarcode) IN (8, 12, 13, 14) AND fbarcode ~ '^[0-9]+$' "
      "GROUP BY ftypeid, d HAVING count(*) > 1 ORDER BY ftypeid, d"));
}

// The left join keeps a barcode whose item is not in t_item; it must not become an inner join, or
// such rows would vanish from the answer.
std::vector<HeldBarcode> PgRepeatLookup::HeldBarcodes(int32_t type_id,
                                                      const std::vector<std::string>& barcodes) {
  PgParams params;
  params.Add(int64_t{type_id}).AddTextArray(barcodes);
  PgResult result = conn_.Exec(
      ServiceTextLater("reading the holders of repeated barcodes"),
      "SELECT b.fid, b.fitemid, b.fbarcode, i.fnumber, i.fname FROM t_barcode b "
      "LEFT JOIN t_item i ON i.fitemclassid = b.ftypeid AND i.fitemid = b.fitemid "
      "WHERE b.ftypeid = $1 AND b.fbarcode = ANY ($2::text[]) ORDER BY b.fid",
      params);
  std::vector<HeldBarcode> rows;
  for (int row = 0; row < result.Rows(); ++row) {
    HeldBarcode held{result.Int(row, 0), static_cast<int32_t>(result.Int(row, 1)),
                     std::string(result.Text(row, 2)), std::nullopt};
    // A null fnumber is how a missing item shows, and held.item then stays empty.
    if (!result.IsNull(row, 3)) {
      held.item = ItemLabel{std::string(result.Text(row, 3)), std::string(result.Text(row, 4))};
    }
    rows.push_back(std::move(held));
  }
  return rows;
}

}  // namespace tolvane::services::internal
