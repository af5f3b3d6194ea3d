// barcode_store.h
//
// BarcodeStore is the storage behind the barcode services: item classes,
// items, barcodes, users and their field rights, and the system options.
// The services speak only to this interface; SqliteBarcodeStore
// (sqlite_store.h) implements it on one SQLite file, PgBarcodeStore
// (pg_store.h) on a PostgreSQL server.
//
// One instance per store and thread (store_access.h hands them out); an
// instance is not thread-safe. Recordsets it answers are filled in memory
// and belong to the caller.
//
// Errors: every method raises an Error (numbers in store_errors.h) with an
// empty source; the service that called it puts its own ProgID there.
// Nothing is stored by a method that raises.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordset.h"
#include "services/change_set.h"
#include "services/filter.h"
#include "services/order.h"
#include "services/store_options.h"

namespace tolvane::services {

struct ItemClassRecord {
  int32_t item_class_id = 0;
  std::string number;
  std::string name;
};

struct ItemRecord {
  int32_t item_class_id = 0;
  int32_t item_id = 0;
  std::string number;     // FNumber, the item's code
  std::string name;       // FName
  std::string full_name;  // FFullName
  bool deleted = false;   // FDeleted
  int32_t checker_id = 0; // FChkUserID; 0: not checked
};

// A user's rights on the fields of one item class: bit masks, of which the
// view right 0x40000 decides whether the field is shown. A mask that is
// nullopt is not set (the field's rights are not restricted).
struct FieldRights {
  std::optional<int32_t> number_access;  // FNumberAccess
  std::optional<int32_t> name_access;    // FNameAccess

  friend bool operator==(const FieldRights&, const FieldRights&) = default;
};

// One barcode for ImportBarcodes.
struct BarcodeRow {
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::string barcode;
  std::optional<std::string> remark;
};

// The item that owns a barcode (GetItemID).
struct BarcodeOwner {
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::string number;
  std::string name;
  std::string full_name;
};

// One stored change of a barcode as the audit trail holds it. The trail is
// written by the store in the transaction that stores the change, and no
// method changes or deletes it.
struct BarcodeAuditEntry {
  int64_t id = 0;        // ascending in the order of recording
  std::string time;      // UTC, "YYYY-MM-DD HH:MM:SS.mmm"
  std::string user;      // who stored it (kAudit... below)
  std::string action;    // kAuditNew, kAuditChanged, ...
  int32_t type_id = 0;
  int32_t item_id = 0;
  int64_t barcode_id = 0;  // the FID of the barcode row
  std::optional<std::string> old_barcode;  // nullopt for a new row
  std::optional<std::string> old_remark;
  std::optional<std::string> new_barcode;  // nullopt for a deleted row
  std::optional<std::string> new_remark;
  std::string item_number;  // the item's code and name now ("" when it is gone)
  std::string item_name;
};

// The actions of the audit trail.
inline constexpr const char* kAuditNew = "new";
inline constexpr const char* kAuditChanged = "changed";
inline constexpr const char* kAuditDeleted = "deleted";
inline constexpr const char* kAuditItemCleared = "item cleared";  // DeleteItemBarcodes
inline constexpr const char* kAuditImported = "imported";         // ImportBarcodes
// A barcode that a recovered copy of a damaged store file lost
// (SqliteBarcodeStore::Recover), recorded in the copy's trail.
inline constexpr const char* kAuditLostInRecovery = "lost in recovery";

// Which entries of the audit trail to read: those of one item, or those
// whose barcode before or after is `barcode` (in any item class).
struct AuditQuery {
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::optional<std::string> barcode;
};

// What a recovery of a damaged store copied (SqliteBarcodeStore::Recover).
struct StoreRecovery {
  struct Table {
    std::string name;      // t_BarCode, t_Item, ...
    int64_t copied = 0;    // rows in the copy
    int64_t refused = 0;   // rows read that the copy refused (a barcode of a lost item)
    bool damaged = false;  // some of its rows could not be read: they are lost
  };
  std::vector<Table> tables;
  // Barcodes that the audit trail held stored and the copy lacks, each now
  // recorded in the copy's trail as lost in recovery.
  int64_t lost_barcodes = 0;
};

// The fields of the recordsets that ItemBarcodes and FilteredBarcodes
// answer, and those of SearchBarcodes, in the order every store gives them.
inline const std::vector<std::string> kBarcodeFieldNames = {"FBarCode", "FRemark", "FID",
                                                            "FTypeID", "FItemID"};
inline const std::vector<std::string> kSearchFieldNames = {
    "FNumber", "FName", "FFullName", "FBarCode", "FItemID", "FTypeID", "FID"};

// One new barcode of a bulk write (BarcodeStore::BeginBulkWrite), as it
// is to be stored: the caller has checked its texts (NormalBarcode, the
// length limits) and that its item exists in its item class.
struct BulkBarcodeRow {
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::string barcode;
  std::optional<std::string> remark;
};

// A row of a bulk write whose barcode its item class holds already.
struct BulkRepeat {
  std::size_t row = 0;  // the row's index in the chunk that added it
  // The first earlier row of the same bulk write with that barcode (its
  // index among every row the write added, from 0) ...
  std::optional<int64_t> earlier_row;
  std::string barcode;  // the text that holds it (another form under GTIN equivalence)
  // ... or else the stored row with the lowest FID: its item's code and name.
  std::string holder_number;
  std::string holder_name;
};

// Many new barcodes written in one transaction, chunk by chunk, so that
// neither side holds the whole load: the write takes the store's write lock
// (the SQLite file's, or the server's locks of every item class, taken at
// its start) and keeps it until it commits or ends. Nothing is stored unless
// Commit returns; ending it otherwise rolls everything back. The audit
// trail records every row as new, by the user the write was begun for (a
// server store: its login), in the same transaction. One per store at a
// time, on the store's thread, which makes no other call of that store
// until the write ends (a server store's other calls would end its
// transaction; the write then refuses to go on).
class BarcodeBulkWrite {
 public:
  virtual ~BarcodeBulkWrite() = default;
  BarcodeBulkWrite(const BarcodeBulkWrite&) = delete;
  BarcodeBulkWrite& operator=(const BarcodeBulkWrite&) = delete;

  // The system options, read under the write's lock: without repeats, Add
  // answers repeats (valid GTINs of one normal form counting as one barcode
  // under GTIN equivalence); with check digits required, Add refuses
  // (kErrChangeRefused, naming the write's row) a barcode with a wrong
  // check digit, which the caller should have refused by line already.
  virtual StoreOptions Options() = 0;

  // True when item class `type_id` exists.
  virtual bool ItemClassExists(int32_t type_id) = 0;

  // The items of item class `type_id` whose codes (FNumber, exactly) are
  // among `numbers`, in any order; where a code is held by several items,
  // each of them.
  virtual std::vector<ItemRecord> FindItems(int32_t type_id,
                                            const std::vector<std::string>& numbers) = 0;

  // Adds `rows` in order. While repeats are off, answers every row whose
  // barcode its item class holds already: by an earlier row of this write,
  // which wins, or else by a stored row (for several forms of one product
  // code, the one with the lowest FID). Every row is added all the same, so
  // that the rows after it are checked against it; a caller that was
  // answered a repeat ends the write without committing.
  virtual std::vector<BulkRepeat> Add(const std::vector<BulkBarcodeRow>& rows) = 0;

  // Indexes the rows for the substring search and commits. Raises, having
  // stored nothing, when the store cannot commit.
  virtual void Commit() = 0;

 protected:
  BarcodeBulkWrite() = default;
};

class BarcodeStore {
 public:
  virtual ~BarcodeStore() = default;
  BarcodeStore(const BarcodeStore&) = delete;
  BarcodeStore& operator=(const BarcodeStore&) = delete;

  // How long ReadOnlyQuery may run, in every store.
  static constexpr int kQueryTimeoutMs = 10000;

  // --- Reading -----------------------------------------------------------

  // The barcodes of one item in `order`: fields kBarcodeFieldNames
  // ("FBarCode", "FRemark" (Null when none), "FID", "FTypeID", "FItemID").
  virtual std::shared_ptr<Recordset> ItemBarcodes(int32_t type_id, int32_t item_id,
                                                  const Order& order) = 0;

  // Every barcode that `filter` admits (all when it is empty), in `order`;
  // the fields of ItemBarcodes.
  virtual std::shared_ptr<Recordset> FilteredBarcodes(const Filter& filter,
                                                      const Order& order) = 0;

  // The barcodes that `filter` selects with their owning items: fields
  // kSearchFieldNames ("FNumber", "FName", "FFullName", "FBarCode",
  // "FItemID", "FTypeID", "FID"), ordered by barcode and then FID. A like on FBarCode is answered
  // through a trigram index where the pattern allows; the rows are the same
  // as a plain scan gives.
  virtual std::shared_ptr<Recordset> SearchBarcodes(const Filter& filter) = 0;

  // SearchBarcodes of the filter `widen` answers when it answers one and
  // the store's GTIN equivalence is on, else of `exact`; the option and the
  // rows read as of one moment. `widen` answers nothing for a filter that
  // names no GTIN exactly: the options are not asked then.
  using FilterWidening = std::function<std::optional<Filter>()>;
  virtual std::shared_ptr<Recordset> SearchBarcodeForms(const Filter& exact,
                                                        const FilterWidening& widen) {
    std::optional<Filter> widened = widen();
    return SearchBarcodes(widened && GtinEquivalence() ? *widened : exact);
  }

  // The item that holds `barcode` (exactly, after removing spaces around
  // it) in item class `type_id`, or nullopt. When repeats left it with
  // several, the one stored first.
  virtual std::optional<BarcodeOwner> FindBarcodeOwner(int32_t type_id,
                                                       std::string_view barcode) = 0;

  // True when one barcode may be stored more than once in an item class.
  virtual bool RepeatsAllowed() = 0;

  // The system options (store_options.h), read in one question; an option
  // the store does not hold is off.
  virtual StoreOptions Options() = 0;
  // True when a barcode of 8, 12, 13 or 14 digits with a wrong check digit
  // is refused (rather than hinted) when it is stored new or changed.
  bool CheckDigitsRequired() { return Options().check_digits_required; }
  // True when equivalent GTINs count as one product code.
  bool GtinEquivalence() { return Options().gtin_equivalence; }

  // Runs `sql`, which must be one read-only query over the tables t_Item,
  // t_ItemClass and t_BarCode; IsNull(a, b) answers b where a is Null.
  // Raises kErrQueryRefused, having changed nothing, for anything else,
  // and for a query still running after kQueryTimeoutMs.
  virtual std::shared_ptr<Recordset> ReadOnlyQuery(std::string_view sql) = 0;

  // The item class, or nullopt when it does not exist.
  virtual std::optional<ItemClassRecord> FindItemClass(int32_t item_class_id) = 0;

  // The rights of user `user_name` on item class `item_class_id`, or
  // nullopt when the store holds none for them (also for an unknown user).
  // Raises kErrStoreFailed when a mask the store holds is no 32-bit integer.
  virtual std::optional<FieldRights> UserFieldRights(std::string_view user_name,
                                                     int32_t item_class_id) = 0;

  // The rights of `user_name` on every item class the store holds rights
  // on for them (UserFieldRights of each; a class missing from the answer
  // has none), as of the store's last read: for masking the rows of a
  // search just answered. A store that can tell cheaply that nothing was
  // stored since it last read them may answer them again without asking
  // (the SQLite store does, outside a transaction). Raises kErrStoreFailed
  // when a mask the store holds is no 32-bit integer.
  virtual std::map<int32_t, FieldRights> AllUserFieldRights(std::string_view user_name) = 0;

  // The user that the store itself authenticated (the login of a server
  // store), whose field rights are the ones that count; nullopt when the
  // store takes the session's user as given (a file store).
  virtual std::optional<std::string> AuthenticatedUser() = 0;

  // The audit trail entries that `query` selects, oldest first.
  virtual std::vector<BarcodeAuditEntry> BarcodeHistory(const AuditQuery& query) = 0;

  // --- Writing -----------------------------------------------------------

  // Applies a change set (ReadChangeSet) in one transaction: everything or
  // nothing. Refuses, naming the record and the reason, and stores nothing:
  // kErrChangeRefused for a new record whose item does not exist in its
  // item class, or a changed record whose FID no longer exists (a deleted
  // record whose FID no longer exists is done already: it deletes nothing
  // and records nothing);
  // kErrDuplicateBarcode, while repeats are off, for a barcode that its item
  // class would then hold twice (the description names the barcode and the
  // code and name of the item that holds it). The uniqueness check holds
  // against writers in other processes. An implementation runs
  // CheckChangeSet (change_rules.h) inside its write transaction and keeps
  // the guarantee that ChangeLookup describes. Every record lands in the
  // audit trail in the same transaction, as stored by `user` (the
  // session's user; a server store records its login instead), except a
  // changed record that holds the row's stored barcode and remark: it
  // leaves the row as it is and records nothing.
  virtual void ApplyChanges(const std::vector<BarcodeChange>& changes,
                            std::string_view user) = 0;

  // Begins a bulk write of new barcodes by `user` (BarcodeBulkWrite); the
  // store may not be used otherwise until the write ends.
  virtual std::unique_ptr<BarcodeBulkWrite> BeginBulkWrite(std::string_view user) = 0;

  // Deletes every barcode of the item, recording each in the audit trail
  // as DeleteItemBarcodes by `user`; answers how many there were.
  virtual int64_t DeleteItemBarcodes(int32_t type_id, int32_t item_id,
                                     std::string_view user) = 0;

  // --- Administration (hosts that create or seed a store) -----------------

  // Adds or replaces item classes, items, users. Items refer to an existing
  // item class.
  virtual void PutItemClass(const ItemClassRecord& item_class) = 0;
  virtual void PutItems(const std::vector<ItemRecord>& items) = 0;
  virtual void AddUser(std::string_view user_name) = 0;
  // Sets (or, with both masks nullopt, clears) a user's rights on an item
  // class. Raises kErrChangeRefused when the user or class is unknown.
  virtual void SetFieldRights(std::string_view user_name, int32_t item_class_id,
                              const FieldRights& rights) = 0;

  // Sets a system option, in one transaction that every writer of barcodes
  // waits for. Refuses with kErrOptionRefused, changing nothing, to switch
  // repeats off while an item class holds a barcode twice, or GTIN
  // equivalence on while repeats are off and a class holds two equivalent
  // codes (with equivalence on, switching repeats off counts equivalent
  // codes as the same): the description lists the repeated barcodes
  // (change_rules.h, RefuseOptionForRepeats). A server store refuses a
  // login that may not change the options (kErrOptionRefused too).
  virtual void SetOption(StoreOption option, bool on) = 0;
  void SetRepeatsAllowed(bool allowed) { SetOption(StoreOption::kRepeatsAllowed, allowed); }

  // Loads many barcodes in one transaction (a bulk load: faster than
  // ApplyChanges, checking only that items exist, texts fit and, while
  // repeats are off, that no barcode ends up twice in a class). Refuses
  // with the texts of change_rules.h (ImportRowBarcode and the Refuse...).
  // The rows land in the audit trail as imported by the system's login
  // that runs the load (a server store: its login).
  virtual void ImportBarcodes(const std::vector<BarcodeRow>& rows) = 0;

  // The schema version of the open store.
  virtual int32_t SchemaVersion() = 0;

 protected:
  BarcodeStore() = default;
};

}  // namespace tolvane::services
