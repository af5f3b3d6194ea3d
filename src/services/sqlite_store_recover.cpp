// Recovering a damaged SQLite store: what can still be read of it is
// copied, table by table and row by row, into a new store; rows on pages
// that cannot be read are stepped over. The copy is made under a hidden
// name beside the new file and takes the new file's name only once it is
// whole.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_store_support.h"
#include "services/messages.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::SqliteDb;
using internal::SqliteStatement;
using internal::SqliteTransaction;

namespace {

// Parents before the tables that refer to them; other tables follow.
constexpr const char* kTableOrder[] = {"t_ItemClass", "t_Item",    "t_User",        "t_FieldRight",
                                       "t_SystemOption", "t_BarCode", "t_BarCodeAudit"};

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The tables of `db` that hold rows of their own (no shadow tables of the
// trigram index, none of SQLite's).
std::vector<std::string> TablesOf(SqliteDb& db) {
  std::vector<std::string> names;
  SqliteStatement statement = db.Prepare(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
      "AND name NOT LIKE 't\\_BarCode\\_fts%' ESCAPE '\\' AND sql NOT LIKE 'CREATE VIRTUAL%'");
  while (statement.Step()) names.push_back(statement.ColumnText(0));
  return names;
}

std::vector<std::string> ColumnsOf(SqliteDb& db, const std::string& table) {
  std::vector<std::string> names;
  SqliteStatement statement = db.Prepare("SELECT name FROM pragma_table_info(?1)");
  statement.BindText(1, table);
  while (statement.Step()) names.push_back(statement.ColumnText(0));
  return names;
}

bool Damaged(const Error& error) {
  return error.Number() == kErrStoreDamaged || error.Number() == kErrStoreFailed;
}

// True when the rows of `table` after rowid `after` can be read from
// their first one on (or there are none).
bool ReadableAfter(SqliteDb& db, const std::string& table, int64_t after) {
  try {
    SqliteStatement probe = db.Prepare("SELECT rowid FROM " + Quoted(table) +
                                       " WHERE rowid > ?1 ORDER BY rowid LIMIT 1");
    probe.BindInt(1, after);
    probe.Step();
    return true;
  } catch (const Error& error) {
    if (!Damaged(error)) throw;
    return false;
  }
}

// The first rowid after `after` from which the rows of `table` read again:
// further and further out until a read works, then back to the smallest
// such start. Nothing when no read past the damage works.
std::optional<int64_t> SkipDamage(SqliteDb& db, const std::string& table, int64_t after) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t failed = after;
  std::optional<int64_t> works;
  for (int64_t step = 1; step > 0 && failed <= kMax - step; step *= 2) {
    const int64_t candidate = failed + step;
    if (ReadableAfter(db, table, candidate)) {
      works = candidate;
      break;
    }
    failed = candidate;
  }
  if (!works) return std::nullopt;
  int64_t low = failed;  // unreadable
  int64_t high = *works;  // readable
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    if (ReadableAfter(db, table, middle)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return high;
}

// Copies what can be read of `table` (the `columns` both stores have) from
// `from` into `to`.
StoreRecovery::Table CopyTable(SqliteDb& from, SqliteDb& to, const std::string& table,
                               const std::vector<std::string>& columns) {
  StoreRecovery::Table report;
  report.name = table;
  std::string names;
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + Quoted(columns[i]);
    marks += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  // The store's default options give way to the recovered ones.
  const std::string verb = table == "t_SystemOption" ? "INSERT OR REPLACE" : "INSERT OR IGNORE";
  SqliteStatement insert =
      to.Prepare(verb + " INTO " + Quoted(table) + " (" + names + ") VALUES (" + marks + ")");
  const std::string select = "SELECT rowid, " + names + " FROM " + Quoted(table) +
                             " WHERE rowid > ?1 ORDER BY rowid";
  int64_t after = std::numeric_limits<int64_t>::min();
  while (true) {
    try {
      SqliteStatement rows = from.Prepare(select);
      rows.BindInt(1, after);
      while (rows.Step()) {
        after = rows.ColumnInt(0);
        for (std::size_t i = 0; i < columns.size(); ++i) {
          sqlite3_bind_value(insert.get(), static_cast<int>(i + 1),
                             sqlite3_column_value(rows.get(), static_cast<int>(i + 1)));
        }
        bool stored = false;
        try {
          insert.Step();
          stored = sqlite3_changes(to.get()) > 0;
        } catch (const Error& error) {
          // A row the new store refuses (a barcode of an item that was lost);
          // a full disk or a failing write ends the copy.
          if (error.Number() != kErrStoreFailed) throw;
        }
        insert.Reset();
        ++(stored ? report.copied : report.refused);
      }
      return report;
    } catch (const Error& error) {
      if (!Damaged(error)) throw;
      report.damaged = true;
      std::optional<int64_t> resume = SkipDamage(from, table, std::max<int64_t>(after, 0));
      if (!resume) return report;
      after = *resume;
    }
  }
}

// Records, in the copy's trail, the loss of every barcode that the copied
// trail leaves stored (its last entry is no removal) but that the copy does
// not hold: its row stood on a page that could not be read, or referred to
// what was lost. Answers how many.
int64_t AuditLostBarcodes(SqliteDb& to, const std::string& user) {
  SqliteStatement audit = to.Prepare(
      "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, FOldBarCode, "
      "FOldRemark) SELECT ?1, ?2, a.FTypeID, a.FItemID, a.FBarCodeID, a.FNewBarCode, "
      "a.FNewRemark FROM (SELECT max(FAuditID) AS last FROM t_BarCodeAudit GROUP BY FBarCodeID) "
      "AS l JOIN t_BarCodeAudit AS a ON a.FAuditID = l.last WHERE a.FAction NOT IN (?2, ?3, ?4) "
      "AND NOT EXISTS (SELECT 1 FROM t_BarCode WHERE FID = a.FBarCodeID) ORDER BY a.FBarCodeID");
  audit.BindText(1, user);
  audit.BindText(2, kAuditLostInRecovery);
  audit.BindText(3, kAuditDeleted);
  audit.BindText(4, kAuditItemCleared);
  audit.Run();
  return sqlite3_changes64(to.get());
}

// Carries the id counters of the damaged store over to the copy: an id
// once given out is never given again, also where the rows that held the
// highest ones were deleted or lost (the copied rows alone would set the
// counters lower). The counters are those the damaged file still reads,
// and for barcodes the highest id its trail names.
void CarryIdCounters(SqliteDb& from, SqliteDb& to) {
  for (const char* table : {"t_BarCode", "t_BarCodeAudit"}) {
    int64_t given = 0;
    try {
      SqliteStatement read = from.Prepare("SELECT seq FROM sqlite_sequence WHERE name = ?1");
      read.BindText(1, table);
      if (read.Step()) given = read.ColumnInt(0);
    } catch (const Error& error) {
      if (!Damaged(error)) throw;
    }
    SqliteStatement make = to.Prepare(
        "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, 0 WHERE NOT EXISTS "
        "(SELECT 1 FROM sqlite_sequence WHERE name = ?1)");
    make.BindText(1, table);
    make.Run();
    SqliteStatement carry = to.Prepare(
        std::string("UPDATE sqlite_sequence SET seq = max(seq, ?2") +
        (std::string_view(table) == "t_BarCode"
             ? ", (SELECT coalesce(max(FBarCodeID), 0) FROM t_BarCodeAudit)"
             : "") +
        ") WHERE name = ?1");
    carry.BindText(1, table);
    carry.BindInt(2, given);
    carry.Run();
  }
}

[[noreturn]] void RaiseCopyExists(const std::string& copy) {
  Raise(kErrStoreUnavailable, "",
        ServiceText("The file {path} exists already: a recovered copy goes to a new file.",
                    {{"path", copy}}));
}

// Removes the store file `path` and the files SQLite keeps beside it.
void RemoveStoreFiles(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix, ec);
  }
}

// The files at the hidden name of a copy in the making: what a killed run
// of the same process id left is removed first, and whatever ends the
// making, what is still there at the end (the whole copy when it did not
// get its name).
class HiddenCopyFiles {
 public:
  explicit HiddenCopyFiles(std::string path) : path_(std::move(path)) { RemoveStoreFiles(path_); }
  ~HiddenCopyFiles() { RemoveStoreFiles(path_); }
  HiddenCopyFiles(const HiddenCopyFiles&) = delete;
  HiddenCopyFiles& operator=(const HiddenCopyFiles&) = delete;

 private:
  std::string path_;
};

// Gives the finished copy at `from` the name `to`, which must still be
// free: a file made there meanwhile is not replaced.
void MoveInPlace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system that cannot be asked not to replace.
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) RaiseCopyExists(to);
    std::filesystem::rename(from, to, ec);
    if (!ec) return;
    error = ec.value();
  }
  if (error == EEXIST) RaiseCopyExists(to);
  internal::RaiseStoreIoError(to, std::strerror(error));
}

}  // namespace

StoreRecovery SqliteBarcodeStore::Recover(const std::string& damaged, const std::string& copy,
                                          const std::string& user) {
  std::error_code ec;
  if (!std::filesystem::exists(damaged, ec)) {
    internal::RaiseUnavailable(damaged, ServiceText("does not exist."));
  }
  if (std::filesystem::exists(copy, ec)) RaiseCopyExists(copy);
  SqliteDb from(damaged, false);
  sqlite3_busy_timeout(from.get(), kBusyTimeoutMs);
  sqlite3_extended_result_codes(from.get(), 1);
  std::vector<std::string> tables;
  try {
    tables = TablesOf(from);
  } catch (const Error& error) {
    if (!Damaged(error)) throw;
    // Not the advice of a damaged store, which is to run this very copy.
    Raise(kErrStoreDamaged, "",
          ServiceText("Nothing can be recovered from {path}: {reason}. Restore the store from a "
                      "backup.",
                      {{"path", damaged},
                       {"reason", ServiceText("not even its list of tables can be read")}}));
  }

  // A copy into this program's schema keeps only what this program knows:
  // a store of a newer one, or a file of another program, would lose
  // tables and columns without a word. Where the header cannot be read,
  // the damage decides what comes.
  std::optional<int64_t> application_id;
  std::optional<int64_t> version;
  try {
    application_id = from.QueryInt("PRAGMA application_id");
    version = from.QueryInt("PRAGMA user_version");
  } catch (const Error& error) {
    if (!Damaged(error)) throw;
  }
  if (application_id && *application_id != kApplicationId &&
      std::find(tables.begin(), tables.end(), "t_BarCode") == tables.end()) {
    internal::RaiseUnavailable(damaged, ServiceText("is not a barcode store."));
  }
  if (version && *version > kSchemaVersion) {
    internal::RaiseUnavailable(
        damaged, ServiceText("has schema version {version}, which is newer than this program "
                             "knows ({known}). It was left unchanged; open it with a newer "
                             "version.",
                             {{"version", std::to_string(*version)},
                              {"known", std::to_string(kSchemaVersion)}}));
  }

  std::vector<std::string> order;
  for (const char* name : kTableOrder) {
    if (std::find(tables.begin(), tables.end(), name) != tables.end()) order.emplace_back(name);
  }
  for (const std::string& name : tables) {
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  }

  // The copy is made under a hidden name beside `copy` and takes its name
  // once it is whole, so that a copy that fails (a full disk) or is cut
  // short (a signal) never stands where the recovered store is looked for.
  const std::filesystem::path target(copy);
  const std::string copy_name = target.filename().string();
  const std::string hidden_name = "." + copy_name + ".recovering-" + std::to_string(::getpid());
  const std::string hidden = (target.parent_path() / hidden_name).string();
  StoreRecovery recovery;
  try {
    const HiddenCopyFiles hidden_files(hidden);
    {
      std::unique_ptr<SqliteBarcodeStore> store = Open(hidden, OpenMode::kCreate);
      SqliteDb& to = *store->db_;
      SqliteTransaction transaction(to);
      for (const std::string& table : order) {
        const std::vector<std::string> ours = ColumnsOf(to, table);
        if (ours.empty()) continue;  // a table this program does not know
        std::vector<std::string> columns;
        try {
          for (const std::string& column : ColumnsOf(from, table)) {
            if (std::find(ours.begin(), ours.end(), column) != ours.end()) {
              columns.push_back(column);
            }
          }
        } catch (const Error& error) {
          if (!Damaged(error)) throw;
        }
        if (columns.empty()) continue;
        recovery.tables.push_back(CopyTable(from, to, table, columns));
      }
      CarryIdCounters(from, to);
      recovery.lost_barcodes = AuditLostBarcodes(to, user);
      internal::RebuildBarcodeIndex(to);
      transaction.Commit();
      store->CheckIntegrity();
      // The file is moved without the log beside it: everything goes into
      // the file first.
      SqliteStatement checkpoint = to.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
      if (checkpoint.Step() && checkpoint.ColumnInt(0) != 0) {
        internal::RaiseSqlite(to.get(), SQLITE_BUSY,
                              ServiceText("running a statement of the store"));
      }
    }
    MoveInPlace(hidden, copy);
  } catch (const Error& error) {
    // What went wrong is told of the file that was asked for.
    throw Error(error.Number(), error.Source(),
                ReplaceAll(error.Description(), hidden_name, copy_name), error.HelpFile(),
                error.HelpContext());
  }
  return recovery;
}

}  // namespace tolvane::services
