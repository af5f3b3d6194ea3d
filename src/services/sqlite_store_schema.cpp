// The schema of the SQLite store and its migrations.
#include <array>
#include <string>

#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_store_support.h"
#include "services/sqlite_store.h"
#include "services/messages.h"

namespace tolvane::services {
namespace {

// Migration i brings a store from schema version i to i + 1. A migration
// is never changed once released: a new version appends a new one.
constexpr std::array<const char*, SqliteBarcodeStore::kSchemaVersion> kMigrations = {
    // 1: the tables.
    R"sql(
CREATE TABLE t_ItemClass (
  FItemClassID INTEGER PRIMARY KEY,
  FNumber TEXT NOT NULL DEFAULT '',
  FName TEXT NOT NULL DEFAULT ''
);
CREATE TABLE t_Item (
  FItemClassID INTEGER NOT NULL REFERENCES t_ItemClass (FItemClassID),
  FItemID INTEGER NOT NULL,
  FNumber TEXT NOT NULL DEFAULT '',
  FName TEXT NOT NULL DEFAULT '',
  FFullName TEXT NOT NULL DEFAULT '',
  FDeleted INTEGER NOT NULL DEFAULT 0,
  FChkUserID INTEGER,
  PRIMARY KEY (FItemClassID, FItemID)
);
CREATE TABLE t_BarCode (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FTypeID INTEGER NOT NULL,
  FItemID INTEGER NOT NULL,
  FBarCode TEXT NOT NULL CHECK (length(FBarCode) BETWEEN 1 AND 128),
  FRemark TEXT CHECK (FRemark IS NULL OR length(FRemark) <= 100),
  FOREIGN KEY (FTypeID, FItemID) REFERENCES t_Item (FItemClassID, FItemID)
);
CREATE INDEX ix_BarCode_TypeCode ON t_BarCode (FTypeID, FBarCode);
CREATE INDEX ix_BarCode_TypeItem ON t_BarCode (FTypeID, FItemID, FBarCode);
CREATE TABLE t_User (
  FUserID INTEGER PRIMARY KEY,
  FName TEXT NOT NULL UNIQUE
);
CREATE TABLE t_FieldRight (
  FUserID INTEGER NOT NULL REFERENCES t_User (FUserID),
  FItemClassID INTEGER NOT NULL REFERENCES t_ItemClass (FItemClassID),
  FNumberAccess INTEGER,
  FNameAccess INTEGER,
  PRIMARY KEY (FUserID, FItemClassID)
);
CREATE TABLE t_SystemOption (
  FKey TEXT PRIMARY KEY,
  FValue TEXT NOT NULL
);
INSERT INTO t_SystemOption (FKey, FValue) VALUES ('AllowRepeatedBarCode', '0');
)sql",
    // 2: the trigram index for substring searches of barcodes.
    R"sql(
CREATE VIRTUAL TABLE t_BarCode_fts USING fts5(
  FBarCode, content = 't_BarCode', content_rowid = 'FID', tokenize = 'trigram');
CREATE TRIGGER t_BarCode_fts_ai AFTER INSERT ON t_BarCode BEGIN
  INSERT INTO t_BarCode_fts (rowid, FBarCode) VALUES (new.FID, new.FBarCode);
END;
CREATE TRIGGER t_BarCode_fts_ad AFTER DELETE ON t_BarCode BEGIN
  INSERT INTO t_BarCode_fts (t_BarCode_fts, rowid, FBarCode)
      VALUES ('delete', old.FID, old.FBarCode);
END;
CREATE TRIGGER t_BarCode_fts_au AFTER UPDATE OF FBarCode ON t_BarCode BEGIN
  INSERT INTO t_BarCode_fts (t_BarCode_fts, rowid, FBarCode)
      VALUES ('delete', old.FID, old.FBarCode);
  INSERT INTO t_BarCode_fts (rowid, FBarCode) VALUES (new.FID, new.FBarCode);
END;
INSERT INTO t_BarCode_fts (t_BarCode_fts) VALUES ('rebuild');
)sql",
    // 3: the trigram index kept by the store's writes themselves, a few
    // statements per transaction instead of a trigger per row, and without
    // token positions (a like is checked on the row itself anyway).
    R"sql(
DROP TRIGGER t_BarCode_fts_ai;
DROP TRIGGER t_BarCode_fts_ad;
DROP TRIGGER t_BarCode_fts_au;
DROP TABLE t_BarCode_fts;
CREATE VIRTUAL TABLE t_BarCode_fts USING fts5(
  FBarCode, content = 't_BarCode', content_rowid = 'FID', tokenize = 'trigram',
  detail = none);
INSERT INTO t_BarCode_fts (t_BarCode_fts) VALUES ('rebuild');
)sql",
    // 4: the audit trail, which no statement may change or delete.
    R"sql(
CREATE TABLE t_BarCodeAudit (
  FAuditID INTEGER PRIMARY KEY AUTOINCREMENT,
  FTime TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')),
  FUser TEXT NOT NULL,
  FAction TEXT NOT NULL,
  FTypeID INTEGER NOT NULL,
  FItemID INTEGER NOT NULL,
  FBarCodeID INTEGER NOT NULL,
  FOldBarCode TEXT,
  FOldRemark TEXT,
  FNewBarCode TEXT,
  FNewRemark TEXT
);
CREATE INDEX ix_BarCodeAudit_Item ON t_BarCodeAudit (FTypeID, FItemID);
CREATE INDEX ix_BarCodeAudit_Old ON t_BarCodeAudit (FOldBarCode);
CREATE INDEX ix_BarCodeAudit_New ON t_BarCodeAudit (FNewBarCode);
CREATE TRIGGER t_BarCodeAudit_keep_update BEFORE UPDATE ON t_BarCodeAudit BEGIN
  SELECT RAISE(ABORT, 'the audit trail cannot be changed');
END;
CREATE TRIGGER t_BarCodeAudit_keep_delete BEFORE DELETE ON t_BarCodeAudit BEGIN
  SELECT RAISE(ABORT, 'the audit trail cannot be changed');
END;
)sql",
    // 5: deleted rows leave the trigram index in batches; until then their
    // FID and text wait in t_BarCode_fts_stale (sqlite_store_support.h),
    // and the index reads its texts from the table and from there.
    R"sql(
CREATE TABLE t_BarCode_fts_stale (
  FID INTEGER PRIMARY KEY,
  FBarCode TEXT NOT NULL
);
CREATE VIEW t_BarCode_fts_source AS
  SELECT FID, FBarCode FROM t_BarCode
  UNION ALL SELECT FID, FBarCode FROM t_BarCode_fts_stale;
DROP TABLE t_BarCode_fts;
CREATE VIRTUAL TABLE t_BarCode_fts USING fts5(
  FBarCode, content = 't_BarCode_fts_source', content_rowid = 'FID', tokenize = 'trigram',
  detail = none);
INSERT INTO t_BarCode_fts (t_BarCode_fts) VALUES ('rebuild');
)sql",
};

}  // namespace

void SqliteBarcodeStore::Migrate() {
  internal::SqliteTransaction transaction(*db_);
  // Read again under the write lock: another program may have upgraded it.
  int64_t version = db_->QueryInt("PRAGMA user_version");
  if (version > kSchemaVersion) {
    internal::RaiseUnavailable(
        path_, ServiceText("was upgraded by a newer version of this program meanwhile."));
  }
  if (version == kSchemaVersion) return;
  for (int64_t step = version; step < kSchemaVersion; ++step) {
    db_->Exec(kMigrations[static_cast<std::size_t>(step)]);
  }
  db_->Exec("PRAGMA application_id = " + std::to_string(kApplicationId) +
            "; PRAGMA user_version = " + std::to_string(kSchemaVersion));
  transaction.Commit();
}

int32_t SqliteBarcodeStore::SchemaVersion() {
  return static_cast<int32_t>(db_->QueryInt("PRAGMA user_version"));
}

}  // namespace tolvane::services
