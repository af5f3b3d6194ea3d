// sqlite_store.h
//
// SqliteBarcodeStore is the BarcodeStore on one SQLite file: WAL journal,
// a busy timeout of kBusyTimeoutMs, foreign keys on, prepared statements
// kept for the life of the connection. The schema version lives in the
// file (PRAGMA user_version); opening an older file upgrades it in place,
// one migration after another in one transaction, and a file of a newer
// version is refused untouched.
//
// Tables: t_ItemClass, t_Item (FItemClassID, FItemID, FNumber, FName,
// FFullName, FDeleted, FChkUserID), t_BarCode (FID, FTypeID, FItemID,
// FBarCode, FRemark; indexed on (FTypeID, FBarCode) and (FTypeID,
// FItemID, FBarCode), the latter so that an item's barcodes come in
// barcode order without SQLite preferring to walk the whole item class in
// that order; FID never reused), t_User, t_FieldRight, t_SystemOption,
// the trigram index t_BarCode_fts over FBarCode, kept current by the
// writes, and the audit trail t_BarCodeAudit, written by the writes in
// their own transaction and guarded by triggers against updates and
// deletes.
//
// One instance owns one connection and is used on one thread; writers in
// other threads and processes are serialised by the database (BEGIN
// IMMEDIATE), readers never wait for them.
//
// Sources, one concern a file: sqlite_store.cpp (opening),
// sqlite_store_schema.cpp (schema, migrations), sqlite_store_query_guard.cpp
// (ReadOnlyQuery), sqlite_store_recover.cpp, sqlite_store_read.cpp, sqlite_store_write.cpp
// (ApplyChanges, over the store-neutral change_rules.h),
// sqlite_store_admin.cpp and sqlite_store_import.cpp (ImportBarcodes,
// BeginBulkWrite); their shared helpers
// live in internal/sqlite_store_support.h and internal/sqlite_change_lookup.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "services/barcode_store.h"

struct sqlite3;

namespace tolvane::services {

namespace internal {
class SqliteDb;
}

class SqliteBarcodeStore : public BarcodeStore {
 public:
  static constexpr int32_t kSchemaVersion = 5;
  static constexpr int kBusyTimeoutMs = 5000;
  // PRAGMA application_id of a store file ("Tolv").
  static constexpr int32_t kApplicationId = 0x546F6C76;

  enum class OpenMode {
    kExisting,  // the file must exist (what services do)
    kCreate,    // a missing file is created as an empty store
  };

  // Opens the store at `path` and brings its schema up to kSchemaVersion.
  // A store that this program may not write (a read-only file, folder or
  // disk) opens for reading: its writes raise kErrStoreReadOnly. Other
  // workstations may write it meanwhile, so it follows the file: every read
  // first looks at the file and its write-ahead log (stat) and opens the
  // store again when either changed since it was opened (read as is, the
  // file alone, when there is no log; else through the writer's log), and
  // a read of a file read as is that fails as damaged is tried once more
  // on a fresh connection before it raises. kCreate also checks an
  // existing file whole (CheckIntegrity) before it touches it, and refuses
  // a read-only one.
  // Raises kErrStoreUnavailable when the file is missing (kExisting), is no
  // store, or has a newer schema (left unchanged); kErrStoreBusy when
  // another program holds it beyond the busy timeout; kErrStoreReadOnly for
  // a read-only store that kCreate would set up or that needs an upgrade;
  // kErrStoreDamaged, kErrStoreFull, kErrStoreIoError as sqlite_db.h says.
  static std::unique_ptr<SqliteBarcodeStore> Open(const std::string& path, OpenMode mode);

  // Copies what can still be read of the store file `damaged` into a new
  // store at `copy` (a file that must not exist yet): every table this
  // program knows, row by row, stepping over pages that cannot be read;
  // barcodes keep their FIDs. Each barcode that the copied audit trail
  // leaves stored but the copy does not hold gets a kAuditLostInRecovery
  // entry by `user` in the copy's trail (a copy of a whole store holds its
  // rows and nothing more). The damaged file is only read. The copy is made
  // under a hidden name in `copy`'s folder and moved to `copy` once it is
  // whole and closed; on any failure nothing is left at either name (a
  // signal may leave the hidden file). Raises kErrStoreUnavailable when
  // `damaged` is missing or `copy` exists, kErrStoreDamaged when not even
  // the list of tables can be read, and what making the copy raises (of
  // the file `copy`).
  static StoreRecovery Recover(const std::string& damaged, const std::string& copy,
                               const std::string& user);

  // Reads every page of the file and the trigram index against its table;
  // raises kErrStoreDamaged, naming the first problem, when any is wrong.
  // Takes a while on a large store (it reads all of it).
  void CheckIntegrity();

  ~SqliteBarcodeStore() override;

  const std::string& Path() const { return path_; }
  // The connection, for tests and benchmarks that look beneath the store.
  sqlite3* Handle() const;
  // How long ReadOnlyQuery may run (kQueryTimeoutMs unless set; tests set
  // a shorter time).
  void SetQueryTimeLimit(std::chrono::milliseconds limit) { query_time_limit_ = limit; }

  std::shared_ptr<Recordset> ItemBarcodes(int32_t type_id, int32_t item_id,
                                          const Order& order) override;
  std::shared_ptr<Recordset> FilteredBarcodes(const Filter& filter, const Order& order) override;
  std::shared_ptr<Recordset> SearchBarcodes(const Filter& filter) override;
  std::shared_ptr<Recordset> SearchBarcodeForms(const Filter& exact,
                                                const FilterWidening& widen) override;
  std::optional<BarcodeOwner> FindBarcodeOwner(int32_t type_id,
                                               std::string_view barcode) override;
  bool RepeatsAllowed() override;
  StoreOptions Options() override;
  std::shared_ptr<Recordset> ReadOnlyQuery(std::string_view sql) override;
  std::optional<ItemClassRecord> FindItemClass(int32_t item_class_id) override;
  std::optional<FieldRights> UserFieldRights(std::string_view user_name,
                                             int32_t item_class_id) override;
  // Kept from the last read while the contents' version is unchanged.
  std::map<int32_t, FieldRights> AllUserFieldRights(std::string_view user_name) override;
  std::optional<std::string> AuthenticatedUser() override { return std::nullopt; }

  std::vector<BarcodeAuditEntry> BarcodeHistory(const AuditQuery& query) override;

  void ApplyChanges(const std::vector<BarcodeChange>& changes, std::string_view user) override;
  int64_t DeleteItemBarcodes(int32_t type_id, int32_t item_id, std::string_view user) override;
  std::unique_ptr<BarcodeBulkWrite> BeginBulkWrite(std::string_view user) override;

  void PutItemClass(const ItemClassRecord& item_class) override;
  void PutItems(const std::vector<ItemRecord>& items) override;
  void AddUser(std::string_view user_name) override;
  void SetFieldRights(std::string_view user_name, int32_t item_class_id,
                      const FieldRights& rights) override;
  void SetOption(StoreOption option, bool on) override;
  void ImportBarcodes(const std::vector<BarcodeRow>& rows) override;
  int32_t SchemaVersion() override;

 private:
  SqliteBarcodeStore(std::string path, std::unique_ptr<internal::SqliteDb> db);

  // A store this process may not write, following its file (Open).
  class ReadOnlyFile;

  void Migrate();  // sqlite_store_schema.cpp

  // The version of the file's contents (SQLITE_FCNTL_DATA_VERSION) as of
  // this connection's last read.
  unsigned DataVersion() const;

  std::string path_;
  std::unique_ptr<internal::SqliteDb> db_;
  std::chrono::milliseconds query_time_limit_{kQueryTimeoutMs};
  // The options as last read, and the contents' version they were read at.
  std::optional<StoreOptions> search_options_;
  unsigned search_options_version_ = 0;
  // The rights of one user as AllUserFieldRights last read them, and the
  // contents' version they were read at.
  struct KeptUserRights {
    std::string user;
    unsigned version = 0;
    std::map<int32_t, FieldRights> rights;
  };
  std::optional<KeptUserRights> kept_rights_;
};

}  // namespace tolvane::services
