// Opening the SQLite store: the file, the connection's settings, and the
// checks that it is a store of a schema this program knows.
#include "services/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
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
        const std::string reason(WithoutFinalStop(error.Description()));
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

// The store file or its log as stat found it; `exists` false when stat
// failed.
struct FileStat {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};

FileStat StatOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool SameFile(const FileStat& a, const FileStat& b) {
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode;
}

bool SameContents(const FileStat& a, const FileStat& b) {
  return SameFile(a, b) && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

// What shows that another connection wrote the store: the file, and its
// write-ahead log when that holds anything.
struct FileState {
  FileStat file;
  std::optional<FileStat> log;

  static FileState Of(const std::string& path) {
    FileState state{StatOf(path), StatOf(path + "-wal")};
    if (!state.log->exists || state.log->size == 0) state.log.reset();
    return state;
  }
};

}  // namespace

// SQLite reads a file opened as is as if nobody changed it: it reads no log,
// takes no lock and keeps the pages it read, so a save by another
// workstation would go unseen, and a page written since read as damage. A
// connection through the log sees the writer's saves, but one opened so
// must open again as is once the log is gone, and must never read a log
// that is no longer the file's own.
class SqliteBarcodeStore::ReadOnlyFile final : public SqliteBarcodeStore {
 public:
  ReadOnlyFile(std::string path, std::unique_ptr<SqliteDb> db, const FileState& opened,
               bool as_is)
      : SqliteBarcodeStore(std::move(path), std::move(db)), opened_(opened), as_is_(as_is) {}

  std::shared_ptr<Recordset> ItemBarcodes(int32_t type_id, int32_t item_id,
                                          const Order& order) override {
    return Read([&] { return SqliteBarcodeStore::ItemBarcodes(type_id, item_id, order); });
  }
  std::shared_ptr<Recordset> FilteredBarcodes(const Filter& filter, const Order& order) override {
    return Read([&] { return SqliteBarcodeStore::FilteredBarcodes(filter, order); });
  }
  std::shared_ptr<Recordset> SearchBarcodes(const Filter& filter) override {
    return Read([&] { return SqliteBarcodeStore::SearchBarcodes(filter); });
  }
  std::shared_ptr<Recordset> SearchBarcodeForms(const Filter& exact,
                                                const FilterWidening& widen) override {
    return Read([&] { return SqliteBarcodeStore::SearchBarcodeForms(exact, widen); });
  }
  std::optional<BarcodeOwner> FindBarcodeOwner(int32_t type_id,
                                               std::string_view barcode) override {
    return Read([&] { return SqliteBarcodeStore::FindBarcodeOwner(type_id, barcode); });
  }
  bool RepeatsAllowed() override {
    return Read([&] { return SqliteBarcodeStore::RepeatsAllowed(); });
  }
  StoreOptions Options() override {
    return Read([&] { return SqliteBarcodeStore::Options(); });
  }
  std::shared_ptr<Recordset> ReadOnlyQuery(std::string_view sql) override {
    return Read([&] { return SqliteBarcodeStore::ReadOnlyQuery(sql); });
  }
  std::optional<ItemClassRecord> FindItemClass(int32_t item_class_id) override {
    return Read([&] { return SqliteBarcodeStore::FindItemClass(item_class_id); });
  }
  std::optional<FieldRights> UserFieldRights(std::string_view user_name,
                                             int32_t item_class_id) override {
    return Read([&] { return SqliteBarcodeStore::UserFieldRights(user_name, item_class_id); });
  }
  std::map<int32_t, FieldRights> AllUserFieldRights(std::string_view user_name) override {
    return Read([&] { return SqliteBarcodeStore::AllUserFieldRights(user_name); });
  }
  std::vector<BarcodeAuditEntry> BarcodeHistory(const AuditQuery& query) override {
    return Read([&] { return SqliteBarcodeStore::BarcodeHistory(query); });
  }
  int32_t SchemaVersion() override {
    return Read([&] { return SqliteBarcodeStore::SchemaVersion(); });
  }

 private:
  // Runs `read` on a connection that has seen the file's last save. A read
  // within a read (a search asks for the options) runs on the connection
  // of the outer one.
  template <typename Body>
  auto Read(Body&& read) -> decltype(read()) {
    if (reading_) return read();
    struct Reading {
      explicit Reading(bool& flag) : flag_(flag) { flag_ = true; }
      ~Reading() { flag_ = false; }
      bool& flag_;
    } reading(reading_);
    bool opening = false;
    try {
      if (Changed()) {
        opening = true;
        OpenAgain();
        opening = false;
      }
      return read();
    } catch (const Error& error) {
      if (!ReadWhileWritten(error, opening)) throw;
    }
    OpenAgain();
    return read();
  }

  // True when the file or its log changed since the connection was opened
  // in a way that it does not follow by itself: read as is, any change;
  // through the log, a log come, gone or replaced, or another file.
  bool Changed() const {
    const FileState now = FileState::Of(Path());
    if (as_is_) return now.log.has_value() || !SameContents(now.file, opened_.file);
    if (now.log.has_value() != opened_.log.has_value()) return true;
    return !SameFile(now.file, opened_.file) || (now.log && !SameFile(*now.log, *opened_.log));
  }

  // True when `error` may come of a page read while another workstation
  // wrote it: a file read as is, or being opened again, that read as
  // damaged or as no database (opening says "no barcode store" then).
  bool ReadWhileWritten(const Error& error, bool opening) const {
    if (opening) {
      return error.Number() == kErrStoreDamaged || error.Number() == kErrStoreUnavailable;
    }
    return as_is_ && (error.Number() == kErrStoreDamaged ||
                      (error.Number() == kErrStoreFailed &&
                       (sqlite3_extended_errcode(Handle()) & 0xFF) == SQLITE_NOTADB));
  }

  // Opens the file again as Open decides now, and takes that connection:
  // what was kept from this one's reads goes with it.
  void OpenAgain() {
    std::unique_ptr<SqliteBarcodeStore> fresh = Open(Path(), OpenMode::kExisting);
    if (auto* following = dynamic_cast<ReadOnlyFile*>(fresh.get())) {
      opened_ = following->opened_;
      as_is_ = following->as_is_;
    } else {
      // Now writable here: it is read through SQLite's locks and log.
      opened_ = FileState::Of(Path());
      as_is_ = false;
    }
    db_ = std::move(fresh->db_);
    search_options_.reset();
    kept_rights_.reset();
  }

  FileState opened_;
  bool as_is_;
  bool reading_ = false;
};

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
  const FileState opened = FileState::Of(path);
  bool immutable = MayNotWriteFile(path) && !opened.log;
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

  std::unique_ptr<SqliteBarcodeStore> store(
      read_only ? new ReadOnlyFile(path, std::move(db), opened, immutable)
                : new SqliteBarcodeStore(path, std::move(db)));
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
