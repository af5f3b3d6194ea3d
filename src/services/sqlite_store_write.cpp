// ApplyChanges and DeleteItemBarcodes of the SQLite store. The change rules
// (change_rules.h) decide whether a change set may be stored; this file
// holds the transaction around them and the statements that write.
#include <sqlite3.h>

#include <optional>
#include <vector>

#include "services/change_rules.h"
#include "services/internal/sqlite_change_lookup.h"
#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_store_support.h"
#include "services/sqlite_store.h"

namespace tolvane::services {

using internal::SqliteDb;
using internal::SqliteStatement;
using internal::SqliteTransaction;

namespace {

constexpr std::size_t kLargeChangeSet = 1000;

// The audit entry of a stored row about to be deleted, of one about to be
// changed, and of a row just inserted. A changed row that holds its new
// barcode and remark already gets none (IS NOT: a Null remark and an empty
// one differ, as they are stored).
constexpr const char* kAuditDeletedSql =
    "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, FOldBarCode, "
    "FOldRemark) SELECT ?2, ?3, FTypeID, FItemID, FID, FBarCode, FRemark FROM t_BarCode "
    "WHERE FID = ?1";
constexpr const char* kAuditChangedSql =
    "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, FOldBarCode, "
    "FOldRemark, FNewBarCode, FNewRemark) SELECT ?2, ?3, FTypeID, FItemID, FID, FBarCode, FRemark, "
    "?4, ?5 FROM t_BarCode WHERE FID = ?1 AND (FBarCode IS NOT ?4 OR FRemark IS NOT ?5)";
constexpr const char* kAuditInsertedSql =
    "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, FNewBarCode, "
    "FNewRemark) VALUES (?1, 'new', ?2, ?3, last_insert_rowid(), ?4, ?5)";

void AuditDeleted(SqliteDb& db, const BarcodeChange& change, std::string_view user) {
  SqliteStatement statement = db.Cached(kAuditDeletedSql);
  statement.BindInt(1, change.fid);
  statement.BindText(2, user);
  statement.BindText(3, kAuditDeleted);
  statement.Run();
}

// False, recording nothing, when the row holds the change's barcode and
// remark already: the change would leave it as it is.
bool AuditChanged(SqliteDb& db, const BarcodeChange& change, std::string_view user) {
  SqliteStatement statement = db.Cached(kAuditChangedSql);
  statement.BindInt(1, change.fid);
  statement.BindText(2, user);
  statement.BindText(3, kAuditChanged);
  statement.BindText(4, change.barcode);
  statement.BindOptionalText(5, change.remark);
  statement.Run();
  return sqlite3_changes64(db.get()) > 0;
}

void WriteChanges(SqliteDb& db, const std::vector<BarcodeChange>& changes,
                  std::string_view user) {
  const int64_t last_fid = internal::LastBarcodeId(db);
  bool inserted = false;
  for (const BarcodeChange& change : changes) {
    switch (change.kind) {
      case ChangeKind::kDeleted: {
        AuditDeleted(db, change, user);
        internal::StaleBarcode(db, change.fid);
        SqliteStatement statement = db.Cached("DELETE FROM t_BarCode WHERE FID = ?1");
        statement.BindInt(1, change.fid);
        statement.Run();
        break;
      }
      case ChangeKind::kChanged: {
        if (!AuditChanged(db, change, user)) break;
        internal::UnindexBarcode(db, change.fid);
        SqliteStatement statement =
            db.Cached("UPDATE t_BarCode SET FBarCode = ?2, FRemark = ?3 WHERE FID = ?1");
        statement.BindInt(1, change.fid);
        statement.BindText(2, change.barcode);
        statement.BindOptionalText(3, change.remark);
        statement.Run();
        statement = SqliteStatement();
        internal::IndexBarcode(db, change.fid);
        break;
      }
      case ChangeKind::kNew: {
        internal::InsertBarcodeRow(db, change.type_id, change.item_id, change.barcode,
                                   change.remark);
        SqliteStatement statement = db.Cached(kAuditInsertedSql);
        statement.BindText(1, user);
        statement.BindInt(2, change.type_id);
        statement.BindInt(3, change.item_id);
        statement.BindText(4, change.barcode);
        statement.BindOptionalText(5, change.remark);
        statement.Run();
        inserted = true;
        break;
      }
    }
  }
  if (inserted) internal::IndexBarcodesAfter(db, last_fid);
  internal::TakeStaleBarcodesOut(db);
}

}  // namespace

void SqliteBarcodeStore::ApplyChanges(const std::vector<BarcodeChange>& changes,
                                      std::string_view user) {
  // BEGIN IMMEDIATE takes the write lock before the rules read anything, so
  // no other connection can store a barcode between their check and the write.
  SqliteTransaction transaction(*db_);
  // A large change set touches more index pages than the connection's usual
  // page cache holds; a larger one while it is written saves re-reading and
  // spilling them.
  std::optional<internal::ScopedCacheSize> cache;
  if (changes.size() >= kLargeChangeSet) cache.emplace(*db_, 16384);
  internal::SqliteChangeLookup lookup(
      *db_, [&](int32_t type_id) { return UserFieldRights(user, type_id); });
  CheckChangeSet(lookup, changes);
  WriteChanges(*db_, changes, user);
  transaction.Commit();
}

int64_t SqliteBarcodeStore::DeleteItemBarcodes(int32_t type_id, int32_t item_id,
                                               std::string_view user) {
  SqliteTransaction transaction(*db_);
  SqliteStatement audit = db_->Cached(
      "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, FOldBarCode, "
      "FOldRemark) SELECT ?3, ?4, FTypeID, FItemID, FID, FBarCode, FRemark FROM t_BarCode "
      "WHERE FTypeID = ?1 AND FItemID = ?2 ORDER BY FID");
  audit.BindInt(1, type_id);
  audit.BindInt(2, item_id);
  audit.BindText(3, user);
  audit.BindText(4, kAuditItemCleared);
  audit.Run();
  audit = SqliteStatement();
  internal::StaleItemBarcodes(*db_, type_id, item_id);
  SqliteStatement statement =
      db_->Cached("DELETE FROM t_BarCode WHERE FTypeID = ?1 AND FItemID = ?2");
  statement.BindInt(1, type_id);
  statement.BindInt(2, item_id);
  statement.Run();
  int64_t deleted = sqlite3_changes64(db_->get());
  statement = SqliteStatement();
  internal::TakeStaleBarcodesOut(*db_);
  transaction.Commit();
  return deleted;
}

}  // namespace tolvane::services
