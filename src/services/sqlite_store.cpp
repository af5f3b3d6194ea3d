// Opening the SQLite store: the file, the connection's settings, and the
// checks that it is a store of a schema this program knows.
#include "services/sqlite_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_store_support.h"
#include "services/store_errors.h"
#include "services/messages.h"

namespace tolvane::services {

using internal::RaiseUnavailable;
using internal::SqliteDb;
using internal::SqliteStatement;

SqliteBarcodeStore::SqliteBarcodeStore(std::string path, std::unique_ptr<SqliteDb> db)
    : path_(std::move(path)), db_(std::move(db)) {}

SqliteBarcodeStore::~SqliteBarcodeStore() = default;

sqlite3* SqliteBarcodeStore::Handle() const { return db_->get(); }

std::unique_ptr<SqliteBarcodeStore> SqliteBarcodeStore::Open(const std::string& path,
                                                             OpenMode mode) {
  if (path.empty()) Raise(kErrStoreUnavailable, "", ServiceText("No store file was named."));
  std::error_code ec;
  if (mode == OpenMode::kExisting && !std::filesystem::exists(path, ec)) {
    RaiseUnavailable(path, ServiceText("does not exist."));
  }
  auto db = std::make_unique<SqliteDb>(path, mode == OpenMode::kCreate);
  sqlite3_busy_timeout(db->get(), kBusyTimeoutMs);
  sqlite3_db_config(db->get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Plans that do not depend on bound values: a like bound as a parameter
  // would otherwise make SQLite prepare its statement again for every new
  // pattern.
  sqlite3_db_config(db->get(), SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
  sqlite3_extended_result_codes(db->get(), 1);

  int64_t application_id = 0;
  int64_t version = 0;
  int64_t objects = 0;
  try {
    application_id = db->QueryInt("PRAGMA application_id");
    version = db->QueryInt("PRAGMA user_version");
    objects = db->QueryInt("SELECT count(*) FROM sqlite_schema");
  } catch (const Error& error) {
    if (error.Number() == kErrStoreBusy) throw;
    RaiseUnavailable(path, ServiceText("is not a barcode store ({reason}).",
                                       {{"reason", error.Description()}}));
  }
  bool fresh = application_id == 0 && version == 0 && objects == 0;
  if (fresh && mode == OpenMode::kExisting) {
    RaiseUnavailable(path, ServiceText("is empty: it holds no store."));
  }
  if (!fresh && application_id != kApplicationId) {
    RaiseUnavailable(path, ServiceText("is not a barcode store."));
  }
  if (version > kSchemaVersion) {
    RaiseUnavailable(path, ServiceText("has schema version {version}, which is newer than this "
                                       "program knows ({known}). It was left unchanged; open it "
                                       "with a newer version.",
                                       {{"version", std::to_string(version)},
                                        {"known", std::to_string(kSchemaVersion)}}));
  }

  SqliteStatement journal = db->Prepare("PRAGMA journal_mode = WAL");
  if (!journal.Step() || !EqualsIgnoreCaseAscii(journal.ColumnText(0), "wal")) {
    RaiseUnavailable(path, ServiceText("cannot be switched to write-ahead logging."));
  }
  journal = SqliteStatement();
  db->Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");

  std::unique_ptr<SqliteBarcodeStore> store(new SqliteBarcodeStore(path, std::move(db)));
  if (version < kSchemaVersion) store->Migrate();
  return store;
}

}  // namespace tolvane::services
