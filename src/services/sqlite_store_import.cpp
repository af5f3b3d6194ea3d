// ImportBarcodes of the SQLite store: a bulk load in one transaction, with
// the row checks of the change rules and the repeat check done in SQL once
// the rows are in.
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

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
  db_->Exec("PRAGMA cache_size = -262144");
  struct CacheReset {
    SqliteDb& db;
    ~CacheReset() {
      sqlite3_exec(db.get(), "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
    }
  } cache_reset{*db_};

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
    SqliteStatement statement = db_->Cached(
        "INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode, FRemark) VALUES (?1, ?2, ?3, ?4)");
    statement.BindInt(1, row.type_id);
    statement.BindInt(2, row.item_id);
    statement.BindText(3, barcode);
    statement.BindOptionalText(4, row.remark);
    statement.Run();
  }
  {
    SqliteStatement audit = db_->Cached(
        "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, FNewBarCode, "
        "FNewRemark) SELECT ?2, ?3, FTypeID, FItemID, FID, FBarCode, FRemark FROM t_BarCode "
        "WHERE FID > ?1 ORDER BY FID");
    audit.BindInt(1, last_fid);
    audit.BindText(2, SystemLogin());
    audit.BindText(3, kAuditImported);
    audit.Run();
  }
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
  transaction.Commit();
}

}  // namespace tolvane::services
