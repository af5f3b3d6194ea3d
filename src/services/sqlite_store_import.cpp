// ImportBarcodes of the SQLite store: a bulk load in one transaction, with
// the row checks of the change rules and the repeat check done in SQL once
// the rows are in; and its bulk writes of new barcodes (BeginBulkWrite).
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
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

// The system login that runs the load, for the audit trail.
std::string SystemLogin() {
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name) {
    return entry->pw_name;
  }
  return "uid " + std::to_string(::geteuid());
}

}  // namespace

void SqliteBarcodeStore::ImportBarcodes(const std::vector<BarcodeRow>& rows) {
  // A large page cache for the load; the connection's usual one afterwards.
  internal::ScopedCacheSize cache(*db_, 262144);

  SqliteTransaction transaction(*db_);
  internal::SqliteChangeLookup lookup(*db_);
  const StoreOptions options = lookup.Options();
  const int64_t existing = db_->QueryInt("SELECT count(*) FROM t_BarCode");
  // Indexing the new rows costs more than one rebuild when the load is at
  // least as large as what is there.
  const bool rebuild = existing == 0 || static_cast<int64_t>(rows.size()) > existing;
  const int64_t last_fid = internal::LastBarcodeId(*db_);

  std::set<std::pair<int32_t, int32_t>> known_items;
  std::vector<std::string> barcodes;  // as written, row by row
  barcodes.reserve(rows.size());
  std::size_t number = 0;
  for (const BarcodeRow& row : rows) {
    ++number;
    const std::string& barcode = barcodes.emplace_back(ImportRowBarcode(number, row));
    if (options.check_digits_required) CheckImportCheckDigit(number, barcode);
    auto item = std::make_pair(row.type_id, row.item_id);
    if (known_items.count(item) == 0) {
      if (!lookup.FindItem(row.type_id, row.item_id)) RefuseImportUnknownItem(number, row);
      known_items.insert(item);
    }
    internal::InsertBarcodeRow(*db_, row.type_id, row.item_id, barcode, row.remark);
  }
  internal::AuditBarcodesAfter(*db_, last_fid, SystemLogin(), kAuditImported);
  if (rebuild) {
    internal::RebuildBarcodeIndex(*db_);
  } else {
    internal::IndexBarcodesAfter(*db_, last_fid);
  }

  if (!options.repeats_allowed) {
    if (existing == 0) {
      SqliteStatement statement = db_->Prepare(
          "SELECT FTypeID, FBarCode FROM t_BarCode GROUP BY FTypeID, FBarCode "
          "HAVING count(*) > 1 LIMIT 1");
      if (statement.Step()) RefuseImportRepeat(statement.ColumnInt(0), statement.ColumnText(1));
      statement = SqliteStatement();
      if (options.gtin_equivalence) {
        // Equivalent forms of one product code among the rows.
        internal::SqliteRepeatLookup repeats(*db_);
        for (const StoredRepeat& repeat : FindStoredRepeats(repeats, true)) {
          std::vector<HeldBarcode> held = repeats.HeldBarcodes(repeat.type_id, repeat.texts);
          RefuseImportEquivalentRepeat(repeat.type_id, held.at(0).barcode, held.at(1).barcode);
        }
      }
    } else {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        int64_t held = 0;
        std::string other;  // an equivalent form that is held
        for (const std::string& form : EquivalentBarcodes(barcodes[i], options.gtin_equivalence)) {
          SqliteStatement statement =
              db_->Cached("SELECT count(*) FROM t_BarCode WHERE FTypeID = ?1 AND FBarCode = ?2");
          statement.BindInt(1, rows[i].type_id);
          statement.BindText(2, form);
          const int64_t count = statement.Step() ? statement.ColumnInt(0) : 0;
          held += count;
          if (count > 0 && form != barcodes[i] && other.empty()) other = form;
        }
        if (held > 1) {
          if (!other.empty()) RefuseImportEquivalentRepeat(rows[i].type_id, barcodes[i], other);
          RefuseImportRepeat(rows[i].type_id, barcodes[i]);
        }
      }
    }
  }
  transaction.Commit(internal::RaiseStoreReplacedDuringImport);
}

}  // namespace tolvane::services

// --- BeginBulkWrite -----------------------------------------------------------

namespace tolvane::services {
namespace {

// The bulk write of the SQLite store: BEGIN IMMEDIATE holds the file's
// write lock from the first read to the commit, so the repeat answers hold
// against every other writer. The rows get consecutive FIDs from the first
// one inserted (AUTOINCREMENT, and nobody else can insert meanwhile), all
// above the highest FID stored before, which tells the write's own rows
// from stored ones; the audit entries and the trigram index are written
// for all of them at the commit, one statement each.
class SqliteBulkWrite : public BarcodeBulkWrite {
 public:
  SqliteBulkWrite(SqliteDb& db, std::string_view user)
      : db_(db), user_(user), cache_(db, 16384), transaction_(db), last_fid_(internal::LastBarcodeId(db)) {
    options_ = internal::ReadStoreOptions(db_);
  }

  StoreOptions Options() override { return options_; }

  bool ItemClassExists(int32_t type_id) override {
    SqliteStatement find = db_.Cached("SELECT 1 FROM t_ItemClass WHERE FItemClassID = ?1");
    find.BindInt(1, type_id);
    return find.Step();
  }

  std::vector<ItemRecord> FindItems(int32_t type_id,
                                    const std::vector<std::string>& numbers) override {
    // t_Item has no index on the item code: the codes of a class are
    // copied once into an indexed table of the connection's own (on disk,
    // so that a class of any size costs no memory) and looked up there.
    // Made inside the transaction, the rollback takes it away too.
    if (!codes_table_) {
      db_.Exec(
          "CREATE TEMP TABLE IF NOT EXISTS bulk_item_codes (FItemClassID INTEGER, FNumber TEXT, "
          "FItemID INTEGER, FDeleted INTEGER, FChkUserID INTEGER)");
      db_.Exec("DELETE FROM temp.bulk_item_codes");
      db_.Exec(
          "CREATE INDEX IF NOT EXISTS temp.ix_bulk_item_codes ON bulk_item_codes (FItemClassID, "
          "FNumber)");
      codes_table_ = true;
    }
    if (copied_classes_.insert(type_id).second) {
      SqliteStatement copy = db_.Prepare(
          "INSERT INTO temp.bulk_item_codes SELECT FItemClassID, FNumber, FItemID, FDeleted, "
          "FChkUserID FROM t_Item WHERE FItemClassID = ?1");
      copy.BindInt(1, type_id);
      copy.Run();
    }
    std::vector<ItemRecord> items;
    SqliteStatement find = db_.Cached(
        "SELECT FItemID, FDeleted, ifnull(FChkUserID, 0) FROM temp.bulk_item_codes "
        "WHERE FItemClassID = ?1 AND FNumber = ?2 ORDER BY FItemID");
    for (const std::string& number : numbers) {
      find.Reset();
      find.BindInt(1, type_id);
      find.BindText(2, number);
      while (find.Step()) {
        ItemRecord item;
        item.item_class_id = type_id;
        item.item_id = static_cast<int32_t>(find.ColumnInt(0));
        item.number = number;
        item.deleted = find.ColumnInt(1) != 0;
        item.checker_id = static_cast<int32_t>(find.ColumnInt(2));
        items.push_back(std::move(item));
      }
    }
    return items;
  }

  std::vector<BulkRepeat> Add(const std::vector<BulkBarcodeRow>& rows) override {
    std::vector<BulkRepeat> repeats;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const BulkBarcodeRow& row = rows[i];
      if (options_.check_digits_required) {
        CheckImportCheckDigit(static_cast<std::size_t>(added_) + 1, row.barcode);
      }
      if (!options_.repeats_allowed) {
        if (std::optional<BulkRepeat> repeat = FindRepeat(row)) {
          repeat->row = i;
          repeats.push_back(std::move(*repeat));
        }
      }
      internal::InsertBarcodeRow(db_, row.type_id, row.item_id, row.barcode, row.remark);
      if (added_++ == 0) first_fid_ = sqlite3_last_insert_rowid(db_.get());
    }
    return repeats;
  }

  void Commit() override {
    if (added_ > 0) {
      internal::AuditBarcodesAfter(db_, last_fid_, user_, kAuditNew);
      internal::IndexBarcodesAfter(db_, last_fid_);
    }
    if (codes_table_) {
      db_.Exec("DROP TABLE temp.bulk_item_codes");
      codes_table_ = false;
    }
    // The lines may have taken long to come: the file they were meant for
    // may have been replaced or removed meanwhile, which the commit words
    // as an import's.
    transaction_.Commit(internal::RaiseStoreReplacedDuringImport);
  }

 private:
  std::optional<BulkRepeat> FindRepeat(const BulkBarcodeRow& row) {
    // The index on (FTypeID, FBarCode) gives the holders of a text in FID
    // order: the first one above last_fid_ is the earliest row of this
    // write, the first one below it the stored row that counts.
    std::optional<int64_t> own;
    std::string own_text;
    std::optional<int64_t> stored;
    BulkRepeat repeat;
    for (const std::string& form : EquivalentBarcodes(row.barcode, options_.gtin_equivalence)) {
      SqliteStatement holders = db_.Cached(
          "SELECT b.FID, i.FNumber, i.FName FROM t_BarCode b LEFT JOIN t_Item i ON "
          "i.FItemClassID = b.FTypeID AND i.FItemID = b.FItemID "
          "WHERE b.FTypeID = ?1 AND b.FBarCode = ?2 ORDER BY b.FID");
      holders.BindInt(1, row.type_id);
      holders.BindText(2, form);
      while (holders.Step()) {
        const int64_t fid = holders.ColumnInt(0);
        if (fid > last_fid_) {
          if (!own || fid < *own) {
            own = fid;
            own_text = form;
          }
          break;
        }
        if (!stored || fid < *stored) {
          stored = fid;
          repeat.barcode = form;
          repeat.holder_number = holders.ColumnText(1);
          repeat.holder_name = holders.ColumnText(2);
        }
      }
    }
    if (own) {
      BulkRepeat earlier;
      earlier.earlier_row = *own - first_fid_;
      earlier.barcode = std::move(own_text);
      return earlier;
    }
    if (stored) return repeat;
    return std::nullopt;
  }

  SqliteDb& db_;
  std::string user_;
  internal::ScopedCacheSize cache_;  // while the write lasts
  SqliteTransaction transaction_;
  int64_t last_fid_ = 0;
  int64_t first_fid_ = 0;
  StoreOptions options_;
  bool codes_table_ = false;
  std::set<int32_t> copied_classes_;
  int64_t added_ = 0;
};

}  // namespace

std::unique_ptr<BarcodeBulkWrite> SqliteBarcodeStore::BeginBulkWrite(std::string_view user) {
  return std::make_unique<SqliteBulkWrite>(*db_, user);
}

}  // namespace tolvane::services
