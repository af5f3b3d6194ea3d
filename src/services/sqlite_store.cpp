// Opening the SQLite store: the file, the connection's settings, and the
// checks that it is a store of a schema this program knows.
#include "services/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_store_support.h"
#include "services/messages.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::RaiseUnavailable;
using internal::SqliteDb;
using internal::SqliteStatement;

SqliteBarcodeStore::SqliteBarcodeStore(std::string path, std::unique_ptr<SqliteDb> db)
    : path_(std::move(path)), db_(std::move(db)) {}

SqliteBarcodeStore::~SqliteBarcodeStore() = default;

sqlite3* SqliteBarcodeStore::Handle() const { return db_->get(); }

namespace {

void Configure(SqliteDb& db) {
  sqlite3_busy_timeout(db.get(), SqliteBarcodeStore::kBusyTimeoutMs);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Plans that do not depend on bound values: a like bound as a parameter
  // would otherwise make SQLite prepare its statement again for every new
  // pattern.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
  sqlite3_extended_result_codes(db.get(), 1);
}

struct Header {
  int64_t application_id = 0;
  int64_t version = 0;
  int64_t objects = 0;
};

// The first reads of a file. A busy, read-only, full, failing or damaged
// file raises as such; anything else SQLite cannot read is no store.
Header ReadHeader(SqliteDb& db, const std::string& path) {
  Header header;
  try {
    header.application_id = db.QueryInt("PRAGMA application_id");
    header.version = db.QueryInt("PRAGMA user_version");
    header.objects = db.QueryInt("SELECT count(*) FROM sqlite_schema");
  } catch (const Error& error) {
    switch (error.Number()) {
      case kErrStoreBusy:
      case kErrStoreReadOnly:
      case kErrStoreFull:
      case kErrStoreIoError:
      case kErrStoreDamaged:
        throw;
      default:
        // A file SQLite cannot open (no descriptor left, say) is no verdict
        // on what it holds.
        if ((sqlite3_extended_errcode(db.get()) & 0xFF) == SQLITE_CANTOPEN) {
          const int system_error = sqlite3_system_errno(db.get());
          Raise(kErrStoreUnavailable, "",
                ServiceText("The store file {path} cannot be opened: {reason}",
                            {{"path", path},
                             {"reason", system_error != 0 ? std::strerror(system_error)
                                                          : error.Description()}}));
        }
        // The reason is a sentence of its own, set inside this one's
        // parentheses without its full stop.
        std::string reason = error.Description();
        for (std::string_view stop : {".", "。"}) {
          if (reason.size() >= stop.size() &&
              reason.compare(reason.size() - stop.size(), stop.size(), stop) == 0) {
            reason.erase(reason.size() - stop.size());
            break;
          }
        }
        RaiseUnavailable(path, ServiceText("is not a barcode store ({reason}).",
                                           {{"reason", reason}}));
    }
  }
  return header;
}

// True when a write-ahead log beside `path` holds anything.
bool HasWriteAheadLog(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path + "-wal", ec);
  return !ec && size > 0;
}

// True when this process may not write the existing file `path` (its
// permissions, or a read-only disk).
bool MayNotWriteFile(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EPERM || errno == EROFS);
}

}  // namespace

std::unique_ptr<SqliteBarcodeStore> SqliteBarcodeStore::Open(const std::string& path,
                                                             OpenMode mode) {
  if (path.empty()) Raise(kErrStoreUnavailable, "", ServiceText("No store file was named."));
  std::error_code ec;
  if (mode == OpenMode::kExisting && !std::filesystem::exists(path, ec)) {
    RaiseUnavailable(path, ServiceText("does not exist."));
  }
  // Reading a store in write-ahead-log mode makes a log and a shared-memory
  // file beside it, which a folder this program may not write cannot take,
  // and which a reader that may not write the store cannot remove when it
  // is done: left behind, they would keep the owner from writing. With no
  // log to read, the file alone is the whole store: read it as is.
  bool immutable = MayNotWriteFile(path) && !HasWriteAheadLog(path);
  auto db = immutable ? std::make_unique<SqliteDb>(path, SqliteDb::Immutable{})
                      : std::make_unique<SqliteDb>(path, mode == OpenMode::kCreate);
  Configure(*db);

  Header header;
  try {
    header = ReadHeader(*db, path);
  } catch (const Error& error) {
    if (immutable || error.Number() != kErrStoreReadOnly || HasWriteAheadLog(path)) throw;
    immutable = true;
    db = std::make_unique<SqliteDb>(path, SqliteDb::Immutable{});
    Configure(*db);
    header = ReadHeader(*db, path);
  }
  const bool read_only = db->ReadOnly();
  bool fresh = header.application_id == 0 && header.version == 0 && header.objects == 0;
  if (fresh && mode == OpenMode::kExisting) {
    RaiseUnavailable(path, ServiceText("is empty: it holds no store."));
  }
  if (!fresh && header.application_id != kApplicationId) {
    RaiseUnavailable(path, ServiceText("is not a barcode store."));
  }
  if (header.version > kSchemaVersion) {
    RaiseUnavailable(path, ServiceText("has schema version {version}, which is newer than this "
                                       "program knows ({known}). It was left unchanged; open it "
                                       "with a newer version.",
                                       {{"version", std::to_string(header.version)},
                                        {"known", std::to_string(kSchemaVersion)}}));
  }
  if (read_only && mode == OpenMode::kCreate) {
    Raise(kErrStoreReadOnly, "",
          ServiceText("The store file {path} is read-only (this user may not write to it or to "
                      "its folder, or it is on a read-only disk), so it cannot be set up or "
                      "upgraded here.",
                      {{"path", path}}));
  }
  if (read_only && header.version < kSchemaVersion) {
    Raise(kErrStoreReadOnly, "",
          ServiceText("The store file {path} has schema version {version}, older than this "
                      "program's ({known}), and is read-only, so it cannot be upgraded. Open it "
                      "once where it can be written.",
                      {{"path", path},
                       {"version", std::to_string(header.version)},
                       {"known", std::to_string(kSchemaVersion)}}));
  }

  if (!read_only) {
    SqliteStatement journal = db->Prepare("PRAGMA journal_mode = WAL");
    if (!journal.Step() || !EqualsIgnoreCaseAscii(journal.ColumnText(0), "wal")) {
      RaiseUnavailable(path, ServiceText("cannot be switched to write-ahead logging."));
    }
  }
  db->Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");

  std::unique_ptr<SqliteBarcodeStore> store(new SqliteBarcodeStore(path, std::move(db)));
  // A store is set up only when all of it can be read: a damaged file is
  // refused before anything is written to it.
  if (mode == OpenMode::kCreate && !fresh) store->CheckIntegrity();
  if (header.version < kSchemaVersion) store->Migrate();
  return store;
}

void SqliteBarcodeStore::CheckIntegrity() {
  std::string problem;
  try {
    SqliteStatement check = db_->Prepare("PRAGMA integrity_check(1)");
    if (check.Step()) {
      std::string answer = check.ColumnText(0);
      if (answer != "ok") problem = answer;
      // The check names the database first: "*** in database main ***\n".
      if (problem.rfind("***", 0) == 0 && problem.find('\n') != std::string::npos) {
        problem.erase(0, problem.find('\n') + 1);
      }
    }
    if (problem.empty() && SchemaVersion() >= 2) {
      // The trigram index against the table it indexes.
      db_->Exec("INSERT INTO t_BarCode_fts (t_BarCode_fts) VALUES ('integrity-check')");
    }
  } catch (const Error& error) {
    if (error.Number() != kErrStoreDamaged && error.Number() != kErrStoreFailed) throw;
    problem = error.Description();
  }
  if (!problem.empty()) internal::RaiseStoreDamaged(path_, problem);
}

}  // namespace tolvane::services
