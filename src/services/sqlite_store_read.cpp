// The reads of the SQLite store.
#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_queries.h"
#include "services/internal/sqlite_store_support.h"
#include "services/messages.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::Bind;
using internal::SqliteStatement;
using internal::SqlQuery;

namespace {

// The masks FNumberAccess and FNameAccess in columns `first` and the one
// after it of `statement`'s row, the rights on item class `item_class_id`.
// A mask must be a 32-bit integer: SQLite keeps any value in the column,
// and reading text as 0 or a wider number by its low bits would decide a
// right on a value nobody set.
FieldRights ReadFieldRights(const SqliteStatement& statement, int first, int32_t item_class_id) {
  auto mask = [&](int col, const char* name) -> std::optional<int32_t> {
    if (statement.ColumnIsNull(col)) return std::nullopt;
    const Variant value = statement.ColumnVariant(col);
    if (value.Type() != VarType::kLong) {
      Raise(kErrStoreFailed, "",
            ServiceText("The field right {field} of the user on item class {type} is not a "
                        "32-bit number.",
                        {{"field", name}, {"type", std::to_string(item_class_id)}}));
    }
    return value.ToLong();
  };
  FieldRights rights;
  rights.number_access = mask(first, "FNumberAccess");
  rights.name_access = mask(first + 1, "FNameAccess");
  return rights;
}

}  // namespace

std::shared_ptr<Recordset> SqliteBarcodeStore::ItemBarcodes(int32_t type_id, int32_t item_id,
                                                            const Order& order) {
  SqliteStatement statement = db_->Cached(internal::ItemBarcodesSql(order));
  statement.BindInt(1, type_id);
  statement.BindInt(2, item_id);
  return std::make_shared<internal::RowsRecordset>(statement, kBarcodeFieldNames);
}

std::shared_ptr<Recordset> SqliteBarcodeStore::FilteredBarcodes(const Filter& filter,
                                                                const Order& order) {
  // Read as the caller goes: a browse may be far larger than its reader
  // takes, and the reader can count first.
  SqlQuery query = internal::FilteredBarcodesQuery(filter, order);
  SqliteStatement statement = db_->Prepare(query.sql);
  Bind(statement, query.params);
  SqlQuery count_query = internal::FilteredCountQuery(filter);
  SqliteStatement count = db_->Prepare(count_query.sql);
  Bind(count, count_query.params);
  return std::make_shared<internal::StreamRecordset>(
      std::move(statement), kBarcodeFieldNames, std::move(count),
      static_cast<int>(count_query.params.size() + 1));
}

std::shared_ptr<Recordset> SqliteBarcodeStore::SearchBarcodes(const Filter& filter) {
  SqlQuery query = internal::SearchQuery(filter);
  SqliteStatement statement = db_->Cached(query.sql);
  internal::BindHeld(statement, query.params);
  return std::make_shared<internal::RowsRecordset>(statement, kSearchFieldNames);
}

unsigned SqliteBarcodeStore::DataVersion() const {
  unsigned version = 0;
  sqlite3_file_control(db_->get(), "main", SQLITE_FCNTL_DATA_VERSION, &version);
  return version;
}

std::shared_ptr<Recordset> SqliteBarcodeStore::SearchBarcodeForms(const Filter& exact,
                                                                  const FilterWidening& widen) {
  if (db_->InTransaction()) return BarcodeStore::SearchBarcodeForms(exact, widen);
  // The options kept from an earlier search serve while nothing was
  // stored since: the search's own read tells (the contents' version at
  // its start). When something was, the options are read again and the
  // search runs again. Kept options with equivalence off need no widening.
  std::optional<Filter> widened;
  bool widening_asked = false;
  constexpr int kTries = 4;
  std::shared_ptr<Recordset> rows;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (!search_options_ || search_options_->gtin_equivalence) {
      if (!widening_asked) widened = widen();
      widening_asked = true;
      if (!widened) return SearchBarcodes(exact);
    }
    if (!search_options_) {
      search_options_ = Options();
      search_options_version_ = DataVersion();
    }
    rows = SearchBarcodes(search_options_->gtin_equivalence && widened ? *widened : exact);
    if (DataVersion() == search_options_version_) return rows;
    search_options_.reset();
  }
  return rows;  // stores that busy: the rows of a moment just after the options
}

std::optional<BarcodeOwner> SqliteBarcodeStore::FindBarcodeOwner(int32_t type_id,
                                                                 std::string_view barcode) {
  SqliteStatement statement = db_->Cached(internal::kBarcodeOwnerSql);
  statement.BindInt(1, type_id);
  statement.BindHeldText(2, TrimSpaces(barcode));
  if (!statement.Step()) return std::nullopt;
  BarcodeOwner owner;
  owner.type_id = static_cast<int32_t>(statement.ColumnInt(0));
  owner.item_id = static_cast<int32_t>(statement.ColumnInt(1));
  owner.number = statement.ColumnText(2);
  owner.name = statement.ColumnText(3);
  owner.full_name = statement.ColumnText(4);
  return owner;
}

bool SqliteBarcodeStore::RepeatsAllowed() { return internal::ReadRepeatsAllowed(*db_); }

StoreOptions SqliteBarcodeStore::Options() { return internal::ReadStoreOptions(*db_); }

std::optional<ItemClassRecord> SqliteBarcodeStore::FindItemClass(int32_t item_class_id) {
  SqliteStatement statement =
      db_->Cached("SELECT FItemClassID, FNumber, FName FROM t_ItemClass WHERE FItemClassID = ?1");
  statement.BindInt(1, item_class_id);
  if (!statement.Step()) return std::nullopt;
  return ItemClassRecord{static_cast<int32_t>(statement.ColumnInt(0)), statement.ColumnText(1),
                         statement.ColumnText(2)};
}

std::optional<FieldRights> SqliteBarcodeStore::UserFieldRights(std::string_view user_name,
                                                               int32_t item_class_id) {
  SqliteStatement statement = db_->Cached(
      "SELECT r.FNumberAccess, r.FNameAccess FROM t_FieldRight r "
      "JOIN t_User u ON u.FUserID = r.FUserID WHERE u.FName = ?1 AND r.FItemClassID = ?2");
  statement.BindText(1, user_name);
  statement.BindInt(2, item_class_id);
  if (!statement.Step()) return std::nullopt;
  return ReadFieldRights(statement, 0, item_class_id);
}

std::map<int32_t, FieldRights> SqliteBarcodeStore::AllUserFieldRights(
    std::string_view user_name) {
  // The version is that of this connection's last read (a search just
  // made): rights kept from a read at the same version are still the
  // store's. Inside a transaction the version says nothing of its writes.
  const bool keep = !db_->InTransaction();
  if (keep && kept_rights_ && kept_rights_->user == user_name &&
      kept_rights_->version == DataVersion()) {
    return kept_rights_->rights;
  }
  kept_rights_.reset();
  SqliteStatement statement = db_->Cached(
      "SELECT r.FItemClassID, r.FNumberAccess, r.FNameAccess FROM t_FieldRight r "
      "JOIN t_User u ON u.FUserID = r.FUserID WHERE u.FName = ?1");
  statement.BindText(1, user_name);
  std::map<int32_t, FieldRights> rights;
  while (statement.Step()) {
    const auto item_class_id = static_cast<int32_t>(statement.ColumnInt(0));
    rights.emplace(item_class_id, ReadFieldRights(statement, 1, item_class_id));
  }
  statement = SqliteStatement();
  if (keep) kept_rights_ = KeptUserRights{std::string(user_name), DataVersion(), rights};
  return rights;
}

std::vector<BarcodeAuditEntry> SqliteBarcodeStore::BarcodeHistory(const AuditQuery& query) {
  constexpr const char* kColumns =
      "SELECT a.FAuditID, a.FTime, a.FUser, a.FAction, a.FTypeID, a.FItemID, a.FBarCodeID, "
      "a.FOldBarCode, a.FOldRemark, a.FNewBarCode, a.FNewRemark, i.FNumber, i.FName "
      "FROM t_BarCodeAudit a LEFT JOIN t_Item i ON i.FItemClassID = a.FTypeID AND "
      "i.FItemID = a.FItemID ";
  SqliteStatement statement;
  if (query.barcode) {
    statement = db_->Cached(std::string(kColumns) +
                            "WHERE a.FOldBarCode = ?1 OR a.FNewBarCode = ?1 ORDER BY a.FAuditID");
    statement.BindText(1, *query.barcode);
  } else {
    statement = db_->Cached(std::string(kColumns) +
                            "WHERE a.FTypeID = ?1 AND a.FItemID = ?2 ORDER BY a.FAuditID");
    statement.BindInt(1, query.type_id);
    statement.BindInt(2, query.item_id);
  }
  auto optional_text = [&](int col) -> std::optional<std::string> {
    if (statement.ColumnIsNull(col)) return std::nullopt;
    return statement.ColumnText(col);
  };
  std::vector<BarcodeAuditEntry> out;
  while (statement.Step()) {
    BarcodeAuditEntry entry;
    entry.id = statement.ColumnInt(0);
    entry.time = statement.ColumnText(1);
    entry.user = statement.ColumnText(2);
    entry.action = statement.ColumnText(3);
    entry.type_id = static_cast<int32_t>(statement.ColumnInt(4));
    entry.item_id = static_cast<int32_t>(statement.ColumnInt(5));
    entry.barcode_id = statement.ColumnInt(6);
    entry.old_barcode = optional_text(7);
    entry.old_remark = optional_text(8);
    entry.new_barcode = optional_text(9);
    entry.new_remark = optional_text(10);
    entry.item_number = optional_text(11).value_or("");
    entry.item_name = optional_text(12).value_or("");
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace tolvane::services
