// The reads of the PostgreSQL store: one statement, one round trip each.
#include <map>
#include <string>
#include <vector>

#include "platform/text.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_queries.h"
#include "services/internal/pg_store_support.h"
#include "services/messages.h"
#include "services/pg_store.h"

namespace tolvane::services {

using internal::PgParams;
using internal::PgQuery;
using internal::PgResult;

namespace {

// Runs `query`; a serial one after kPgSerialSql in the same round trip and
// transaction, so the setting ends with the statement.
PgResult Run(internal::PgConnection& conn, std::string_view what, const PgQuery& query) {
  // Only a serial query needs the setting, so any other goes out as a single statement.
  if (!query.serial) return conn.Exec(what, query.sql, internal::ParamsOf(query.params));
  std::vector<internal::PgStatement> statements;
  statements.push_back({internal::kPgSerialSql, {}});
  statements.push_back({query.sql, internal::ParamsOf(query.params)});
  // Batch answers one result per statement in their order, so the query's rows are the last; the
  // result of the setting is dropped. The query must stay the last statement pushed.
  return std::move(conn.Batch(what, statements).back());
}

// The masks in columns `first` (FNumberAccess) and the one after it
// (FNameAccess) of `row`.
FieldRights RightsOfRow(const PgResult& result, int row, int first) {
  FieldRights rights;
  // A NULL mask becomes nullopt and not 0, so a caller can tell a right that was never set from a
  // mask with no bits.
  auto mask = [&](int col) -> std::optional<int32_t> {
    if (result.IsNull(row, col)) return std::nullopt;
    return static_cast<int32_t>(result.Int(row, col));
  };
  rights.number_access = mask(first);
  // The two masks must stand next to each other in the select list: ReadFieldRights passes 0 and
  // reads columns 0 and 1, while AllUserFieldRights passes 1 because its column 0 holds the item
  // class.
  rights.name_access = mask(first + 1);
  return rights;
}

}  // namespace

// Sends the query straight through Exec and does not look at its serial flag, unlike the filter
// and search reads, which go through Run. A query that came to rely on that setting would have to
// go through Run too.
std::shared_ptr<Recordset> PgBarcodeStore::ItemBarcodes(int32_t type_id, int32_t item_id,
                                                        const Order& order) {
  PgQuery query = internal::PgItemBarcodesQuery(type_id, item_id, order);
  return Read([&] {
    PgResult result = conn_->Exec(ServiceTextLater("reading the barcodes of an item"), query.sql,
                                  internal::ParamsOf(query.params));
    return internal::ResultRecordset(std::move(result), kBarcodeFieldNames);
  });
}

// The select list of the query must match kBarcodeFieldNames in order, since the recordset takes
// its field names from there and not from the result.
std::shared_ptr<Recordset> PgBarcodeStore::FilteredBarcodes(const Filter& filter,
                                                            const Order& order) {
  PgQuery query = internal::PgFilteredBarcodesQuery(filter, order);
  return Read([&] {
    PgResult result = Run(*conn_, ServiceTextLater("reading the barcodes of a filter"), query);
    return internal::ResultRecordset(std::move(result), kBarcodeFieldNames);
  });
}

std::shared_ptr<Recordset> PgBarcodeStore::SearchBarcodes(const Filter& filter) {
  PgQuery query = internal::PgSearchQuery(filter);
  return Read([&] {
    PgResult result = Run(*conn_, ServiceTextLater("searching barcodes"), query);
    return internal::ResultRecordset(std::move(result), kSearchFieldNames);
  });
}

// Searches for the exact filter or the widened one, as the stored GTIN option decides. The exact
// search is sent before the option is known, which saves a round trip whenever the option is off.
std::shared_ptr<Recordset> PgBarcodeStore::SearchBarcodeForms(const Filter& exact,
                                                              const FilterWidening& widen) {
  // With no widened filter the option could change nothing, so the exact search runs alone and the
  // options are not read.
  std::optional<Filter> widened = widen();
  if (!widened) return SearchBarcodes(exact);
  // The options go with the exact search, in one round trip; only when
  // they ask for the widened search does it take a second. Its rows are
  // those of a moment just after the options were read.
  PgQuery query = internal::PgSearchQuery(exact);
  std::vector<internal::PgStatement> statements;
  if (query.serial) statements.push_back({internal::kPgSerialSql, {}});
  statements.push_back({internal::kPgReadOptionsSql, {}});
  statements.push_back({query.sql, internal::ParamsOf(query.params)});
  using Rows = std::optional<std::shared_ptr<Recordset>>;
  // The outer optional carries the decision out of the read: nullopt means the widened search must
  // run, while a value is the finished answer, even if it has no rows.
  Rows rows = Read([&]() -> Rows {
    std::vector<PgResult> results =
        conn_->Batch(ServiceTextLater("searching barcodes"), statements);
    StoreOptions options;
    // Counted from the end because the serial setting may or may not come first: of three
    // statements the options are result 1, of two they are result 0. The search itself is the last
    // in both cases.
    const PgResult& stored = results[statements.size() - 2];
    for (int row = 0; row < stored.Rows(); ++row) {
      ReadStoreOption(options, stored.Text(row, 0), stored.Text(row, 1));
    }
    // The exact rows already fetched are dropped here; the widened search replaces them and is not
    // added to them.
    if (options.gtin_equivalence) return std::nullopt;
    return internal::ResultRecordset(std::move(results.back()), kSearchFieldNames);
  });
  // The second search runs after the first Read has returned, so the two are not nested.
  return rows ? *rows : SearchBarcodes(*widened);
}

std::optional<BarcodeOwner> PgBarcodeStore::FindBarcodeOwner(int32_t type_id,
                                                             std::string_view barcode) {
  barcode = TrimSpaces(barcode);
  // A text that cannot be stored is in no row, so the answer is known without asking the server.
  if (!internal::Storable(barcode)) return std::nullopt;
  PgParams params;
  params.Add(int64_t{type_id}).Add(barcode);
  return Read([&]() -> std::optional<BarcodeOwner> {
    // Where a barcode is repeated within the item class, the row with the lowest FID wins: of FIDs
    // 7 and 12 the item of 7 is returned. The inner join passes over rows whose item does not
    // exist. The text is compared as it stands, without its GTIN equivalents.
    PgResult result =
        conn_->Exec(ServiceTextLater("finding the item of a barcode"),
                    "SELECT b.ftypeid, b.fitemid, i.fnumber, i.fname, i.ffullname FROM t_barcode b "
                    "JOIN t_item i ON i.fitemclassid = b.ftypeid AND i.fitemid = b.fitemid "
                    "WHERE b.ftypeid = $1 AND b.fbarcode = $2 ORDER BY b.fid LIMIT 1",
                    params);
    if (result.Rows() == 0) return std::nullopt;
    BarcodeOwner owner;
    owner.type_id = static_cast<int32_t>(result.Int(0, 0));
    owner.item_id = static_cast<int32_t>(result.Int(0, 1));
    owner.number = std::string(result.Text(0, 2));
    owner.name = std::string(result.Text(0, 3));
    owner.full_name = std::string(result.Text(0, 4));
    return owner;
  });
}

bool PgBarcodeStore::RepeatsAllowed() {
  PgParams params;
  params.Add(std::string_view(internal::kPgRepeatOption));
  return Read([&] {
    PgResult result = conn_->Exec(ServiceTextLater("reading the repeat option"),
                                  "SELECT fvalue FROM t_systemoption WHERE fkey = $1", params);
    // A missing option row counts as no, and the row count is tested first so that no text is read
    // from an empty result. Spaces around the value do not matter: " 1 " allows repeats, "01" does
    // not.
    return result.Rows() > 0 && TrimSpaces(result.Text(0, 0)) == "1";
  });
}

StoreOptions PgBarcodeStore::Options() {
  return Read([&] {
    PgResult result =
        conn_->Exec(ServiceTextLater("reading the system options"), internal::kPgReadOptionsSql);
    // An option without a stored row keeps the default that StoreOptions gives it.
    StoreOptions options;
    for (int row = 0; row < result.Rows(); ++row) {
      ReadStoreOption(options, result.Text(row, 0), result.Text(row, 1));
    }
    return options;
  });
}

std::optional<ItemClassRecord> PgBarcodeStore::FindItemClass(int32_t item_class_id) {
  PgParams params;
  params.Add(int64_t{item_class_id});
  return Read([&]() -> std::optional<ItemClassRecord> {
    PgResult result = conn_->Exec(
        ServiceTextLater("reading an item class"),
        "SELECT fitemclassid, fnumber, fname FROM t_itemclass WHERE fitemclassid = $1", params);
    if (result.Rows() == 0) return std::nullopt;
    return ItemClassRecord{static_cast<int32_t>(result.Int(0, 0)), std::string(result.Text(0, 1)),
                           std::string(result.Text(0, 2))};
  });
}

// Takes the connection and does not wrap itself in Read, so it can also run as a step of other
// work on that connection; UserFieldRights is the wrapped form.
std::optional<FieldRights> PgBarcodeStore::ReadFieldRights(internal::PgConnection& conn,
                                                           std::string_view user_name,
                                                           int32_t item_class_id) {
  if (!internal::Storable(user_name)) return std::nullopt;
  PgParams params;
  params.Add(user_name).Add(int64_t{item_class_id});
  PgResult result = conn.Exec(
      ServiceTextLater("reading field rights"),
      "SELECT r.fnumberaccess, r.fnameaccess FROM t_fieldright r "
      "JOIN t_user u ON u.fuserid = r.fuserid WHERE u.fname = $1 AND r.fitemclassid = $2",
      params);
  // No row at all gives nullopt, which differs from a row whose masks are both NULL: that one
  // gives a FieldRights with two empty masks.
  if (result.Rows() == 0) return std::nullopt;
  return RightsOfRow(result, 0, 0);
}

std::optional<FieldRights> PgBarcodeStore::UserFieldRights(std::string_view user_name,
                                                           int32_t item_class_id) {
  return Read([&] { return ReadFieldRights(*conn_, user_name, item_class_id); });
}

// Item classes without a rights row for the user are absent from the map, so a caller must treat a
// missing key as it treats nullopt from UserFieldRights.
std::map<int32_t, FieldRights> PgBarcodeStore::AllUserFieldRights(std::string_view user_name) {
  if (!internal::Storable(user_name)) return {};
  PgParams params;
  params.Add(user_name);
  return Read([&] {
    PgResult result = conn_->Exec(
        ServiceTextLater("reading field rights"),
        "SELECT r.fitemclassid, r.fnumberaccess, r.fnameaccess FROM t_fieldright r "
        "JOIN t_user u ON u.fuserid = r.fuserid WHERE u.fname = $1",
        params);
    std::map<int32_t, FieldRights> rights;
    for (int row = 0; row < result.Rows(); ++row) {
      // Masks start at column 1 here, after the item class. If a class came twice, emplace would
      // keep the first row.
      rights.emplace(static_cast<int32_t>(result.Int(row, 0)), RightsOfRow(result, row, 1));
    }
    return rights;
  });
}

std::vector<BarcodeAuditEntry> PgBarcodeStore::BarcodeHistory(const AuditQuery& query) {
  // The loop below reads these columns by position, so a change to the list must be made in both
  // places. The time is turned to UTC in the statement, which keeps the text independent of the
  // session's time zone. The left join keeps entries whose item no longer exists.
  std::string sql =
      "SELECT a.fauditid, to_char(a.ftime AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), "
      "a.fuser, a.faction, a.ftypeid, a.fitemid, a.fbarcodeid, a.foldbarcode, a.foldremark, "
      "a.fnewbarcode, a.fnewremark, i.fnumber, i.fname FROM t_barcodeaudit a "
      "LEFT JOIN t_item i ON i.fitemclassid = a.ftypeid AND i.fitemid = a.fitemid ";
  PgParams params;
  // A barcode in the query takes precedence, and the item class and item are then ignored.
  if (query.barcode) {
    if (!internal::Storable(*query.barcode)) return {};
    // Both sides of a change are matched: an entry that changed A to B is found under A and under
    // B. The one parameter serves both comparisons.
    sql += "WHERE a.foldbarcode = $1 OR a.fnewbarcode = $1 ORDER BY a.fauditid";
    params.Add(*query.barcode);
  } else {
    sql += "WHERE a.ftypeid = $1 AND a.fitemid = $2 ORDER BY a.fauditid";
    params.Add(int64_t{query.type_id}).Add(int64_t{query.item_id});
  }
  return Read([&] {
    PgResult result = conn_->Exec(ServiceTextLater("reading the audit trail"), sql, params);
    // Keeps NULL apart from an empty text, so an entry with no old barcode or remark does not look
    // like one whose old text was empty.
    auto optional_text = [&](int row, int col) -> std::optional<std::string> {
      if (result.IsNull(row, col)) return std::nullopt;
      return std::string(result.Text(row, col));
    };
    std::vector<BarcodeAuditEntry> out;
    for (int row = 0; row < result.Rows(); ++row) {
      BarcodeAuditEntry entry;
      entry.id = result.Int(row, 0);
      entry.time = std::string(result.Text(row, 1));
      entry.user = std::string(result.Text(row, 2));
      entry.action = std::string(result.Text(row, 3));
      entry.type_id = static_cast<int32_t>(result.Int(row, 4));
      entry.item_id = static_cast<int32_t>(result.Int(row, 5));
      entry.barcode_id = result.Int(row, 6);
      entry.old_barcode = optional_text(row, 7);
      entry.old_remark = optional_text(row, 8);
      entry.new_barcode = optional_text(row, 9);
      entry.new_remark = optional_text(row, 10);
      // Here NULL is flattened to an empty text, so an entry whose item is gone shows a blank
      // number and name.
      entry.item_number = optional_text(row, 11).value_or("");
      entry.item_name = optional_text(row, 12).value_or("");
      out.push_back(std::move(entry));
    }
    return out;
  });
}

}  // namespace tolvane::services
