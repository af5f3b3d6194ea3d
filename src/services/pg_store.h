// pg_store.h
//
// PgBarcodeStore is the BarcodeStore on a PostgreSQL server, for many
// workstations sharing one store. The location is a postgresql:// URL
// (internal/pg_location.h: no password in it; TOLVANE_PASSWORD, libpq's
// password file or its service file give one); the schema, its versions
// and the roles that `tolvane init` grants are in internal/pg_schema.h.
//
// Calls and connections: one instance owns one connection and is used on
// one thread (store_access.h keeps one per location and thread). Before
// each call a connection that the server closed since the last one (a
// restart, an idle timeout, a terminated backend) is opened again, once;
// never in the middle of a call. A read that loses the connection is run
// once more on a new one; a write that loses it is not: it stores nothing
// (the server rolls the transaction back) and says so, and when the loss
// came as the commit was sent the store asks the server, on a new
// connection, whether that commit happened.
//
// Writes run in few round trips: a change set or an import is one round
// trip of reads (the transaction, its locks and every lookup the change
// rules need) and one of writes with the commit, whatever its size, the
// rows travelling as arrays. Serialisation failures and deadlocks are run
// again, up to kMaxWriteAttempts times; what remains is reported without
// a raw SQLSTATE.
//
// Uniqueness against other workstations: every write of barcodes takes a
// transaction-level advisory lock per item class it touches (in item class
// order, before it reads), so two writers of one item class follow one
// another and the second sees what the first committed; readers never
// wait. Writers of different item classes do not wait for each other.
//
// Field rights follow the login: AuthenticatedUser() answers the login the
// server authenticated, and the services read that user's rights.
//
// Sources: pg_store.cpp (opening, calls), pg_store_read.cpp,
// pg_store_query_guard.cpp (ReadOnlyQuery), pg_store_write.cpp
// (ApplyChanges, DeleteItemBarcodes, ImportBarcodes), pg_store_bulk.cpp
// (BeginBulkWrite) and pg_store_admin.cpp; the connection, location,
// schema and statements are in internal/pg_*.h. A bulk write takes the
// locks of every item class at its start, in the order every writer takes
// them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/barcode_store.h"

namespace tolvane::services {

namespace internal {
class PgConnection;
}

class PgBarcodeStore : public BarcodeStore {
 public:
  static constexpr int32_t kSchemaVersion = 4;
  static constexpr int kMaxWriteAttempts = 5;
  // The item-information query: the most rows it may answer (more is
  // refused, as a runaway query); its statement timeout is kQueryTimeoutMs.
  static constexpr int kMaxQueryRows = 100000;

  enum class OpenMode {
    kExisting,  // the store must exist at its current schema version
    kCreate,    // create it, or upgrade an older schema (tolvane init)
  };

  // Connects to `location` and checks (kExisting) or brings (kCreate) its
  // schema to kSchemaVersion. Raises kErrSessionInvalid for a location
  // that is no usable postgresql:// URL or holds a password;
  // kErrStoreUnavailable when the server cannot be reached, the database
  // holds no store (kExisting), an older schema (kExisting: run init) or a
  // newer one (left unchanged), or something that is not a store.
  static std::unique_ptr<PgBarcodeStore> Open(std::string_view location, OpenMode mode);

  ~PgBarcodeStore() override;

  // The connection, for tests and benchmarks that look beneath the store.
  internal::PgConnection& Connection() { return *conn_; }

  std::shared_ptr<Recordset> ItemBarcodes(int32_t type_id, int32_t item_id,
                                          const Order& order) override;
  std::shared_ptr<Recordset> FilteredBarcodes(const Filter& filter, const Order& order) override;
  std::shared_ptr<Recordset> SearchBarcodes(const Filter& filter) override;
  // The options and the exact search in one round trip.
  std::shared_ptr<Recordset> SearchBarcodeForms(const Filter& exact,
                                                const FilterWidening& widen) override;
  std::optional<BarcodeOwner> FindBarcodeOwner(int32_t type_id, std::string_view barcode) override;
  bool RepeatsAllowed() override;
  StoreOptions Options() override;
  std::shared_ptr<Recordset> ReadOnlyQuery(std::string_view sql) override;
  std::optional<ItemClassRecord> FindItemClass(int32_t item_class_id) override;
  std::optional<FieldRights> UserFieldRights(std::string_view user_name,
                                             int32_t item_class_id) override;
  // One round trip each call: the server cannot tell cheaply that nothing changed.
  std::map<int32_t, FieldRights> AllUserFieldRights(std::string_view user_name) override;
  std::optional<std::string> AuthenticatedUser() override;

  // What UserFieldRights reads, over `conn` and inside whatever transaction
  // it holds (the change rules ask it in the write transaction). Raises
  // PgError.
  static std::optional<FieldRights> ReadFieldRights(internal::PgConnection& conn,
                                                    std::string_view user_name,
                                                    int32_t item_class_id);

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
  explicit PgBarcodeStore(std::unique_ptr<internal::PgConnection> conn);

  // Runs a read: reopens a closed connection first, and runs `body` once
  // more on a new connection when the first run lost it.
  template <class Body>
  auto Read(Body&& body) -> decltype(body());
  // Runs a write that manages its own transaction: reopens a closed
  // connection first, rolls back what a failure leaves open, and runs
  // `body` again after a serialisation failure or deadlock (up to
  // kMaxWriteAttempts runs).
  template <class Body>
  auto Write(Body&& body) -> decltype(body());

  void RefuseEquivalentImportRows(const std::vector<int64_t>& types,
                                  const std::vector<std::string>& barcodes);

  std::unique_ptr<internal::PgConnection> conn_;
};

}  // namespace tolvane::services
