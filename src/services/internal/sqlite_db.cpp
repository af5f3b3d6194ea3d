/*
 * Runs SQL on a SQLite connection and turns failures into the store's own errors. A connection
 * opens its file, notes the file's device and inode, and keeps a cache of prepared statements;
 * callers take a statement, bind, step and read columns, and dropping the handle gives a cached
 * statement back or finalizes a private one. The cache and its handles share an in-use flag, which
 * keeps a statement from being lent twice or evicted while held. A transaction compares the noted
 * identity with the path just before it commits. Failed calls on an open connection mostly pass
 * through RaiseSqlite, which picks the error from SQLite's result code.
 */
#include "services/internal/sqlite_db.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "platform/error.h"
#include "services/store_errors.h"
#include "services/messages.h"

namespace tolvane::services::internal {
namespace {

bool IsSpaceOrSemicolon(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
}

// True when a failed write of the store at `path` most likely failed for
// want of room: SQLite reports a write cut short by a full disk or by a
// file-size limit (SIGXFSZ ignored, EFBIG) as a full disk only when part of
// it was written, else as an I/O error, and the system's error number is
// often gone by the time it reports.
bool WriteFailedForWantOfSpace(int code, const std::string& path) {
  // These are extended result codes, which arrive here only because the connections are opened
  // with SQLITE_OPEN_EXRESCODE. A failed read, for one, falls to the default and stays an I/O
  // error.
  switch (code) {
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_SHMSIZE:
      break;
    default:
      return false;
  }
  struct rlimit limit {};
  // Any finite limit is taken as the cause; the size of the file is not compared with it.
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  struct statvfs disk {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0) return false;
  constexpr unsigned long long kLittleRoom = 1ull << 20;
  // With blocks of 4096 bytes, 200 free blocks are 819200 bytes and count as a full disk; 256
  // blocks are exactly 1048576 and do not.
  return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kLittleRoom;
}

}  // namespace

void RaiseSqlite(sqlite3* db, int code, std::string_view what) {
  // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
  // 0xFF is 10, SQLITE_IOERR.
  int primary = code & 0xFF;
  // The message belongs to the connection and changes with later calls on it, so it is copied
  // before anything else is asked of SQLite.
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    Raise(kErrStoreBusy, "",
          ServiceText("{what}: the store is busy (another program is writing to it); try again",
                      {{"what", std::string(what)}}));
  }
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  const std::string path = file && *file ? file : "(in memory)";
  // The want-of-space test has to come before the general I/O branch below, which would otherwise
  // take these codes too.
  if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && WriteFailedForWantOfSpace(code, path))) {
    RaiseStoreFull(path);
  }
  if (primary == SQLITE_IOERR) RaiseStoreIoError(path, message);
  if (primary == SQLITE_READONLY) RaiseStoreReadOnly(path);
  if (primary == SQLITE_CORRUPT) RaiseStoreDamaged(path, message);
  Raise(kErrStoreFailed, "",
        ServiceText("{what}: {reason}.", {{"what", std::string(what)}, {"reason", message}}));
}

void RaiseStoreReadOnly(const std::string& path) {
  Raise(kErrStoreReadOnly, "",
        ServiceText("The store file {path} is read-only (this user may not write to it or to "
                    "its folder, or it is on a read-only disk): it can be read, but nothing was "
                    "stored.",
                    {{"path", path}}));
}

void RaiseStoreFull(const std::string& path) {
  Raise(kErrStoreFull, "",
        ServiceText("The disk is full (or the store file {path} has reached the file-size "
                    "limit of this program); nothing was stored.",
                    {{"path", path}}));
}

void RaiseStoreIoError(const std::string& path, const std::string& message) {
  Raise(kErrStoreIoError, "",
        ServiceText("The store file {path} could not be read or written ({reason}); nothing "
                    "was stored.",
                    {{"path", path}, {"reason", message}}));
}

void RaiseStoreDamaged(const std::string& path, const std::string& message) {
  Raise(kErrStoreDamaged, "",
        ServiceText("The store file {path} is damaged ({reason}); nothing was stored. Keep "
                    "the file as it is: restore the store from a backup, or copy what it still "
                    "holds into a new store with \"tolvane --store '{path}' recover NEW-FILE\".",
                    {{"path", path}, {"reason", message}}));
}

void RaiseStoreReplaced(const std::string& path) {
  Raise(kErrStoreUnavailable, "",
        ServiceText("The store file {path} was replaced or removed while it was being "
                    "written; nothing was stored.",
                    {{"path", path}}));
}

void RaiseStoreReplacedDuringImport(const std::string& path) {
  Raise(kErrStoreUnavailable, "",
        ServiceText("The store file {path} was replaced or removed while the barcodes were "
                    "being imported; nothing was imported.",
                    {{"path", path}}));
}

// --- SqliteStatement -------------------------------------------------------

SqliteStatement::~SqliteStatement() {
  if (!stmt_) return;
  // A cached statement is reset, which ends its read, and loses its bindings before the flag frees
  // it for the next caller. The flag lives inside the cache's entry, so a cached handle must be
  // dropped before the cache is cleared.
  if (in_use_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_), in_use_(other.in_use_) {
  // The emptied source has nothing to release in its destructor, so the statement is given back or
  // finalized once.
  other.stmt_ = nullptr;
  other.in_use_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  // Without this test a self-assignment would release the statement and then go on using it.
  if (this != &other) {
    this->~SqliteStatement();
    db_ = other.db_;
    stmt_ = other.stmt_;
    in_use_ = other.in_use_;
    other.stmt_ = nullptr;
    other.in_use_ = nullptr;
  }
  return *this;
}

void SqliteStatement::BindInt(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc, ServiceText("binding a value"));
}

void SqliteStatement::BindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away right after
  // the call.
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc, ServiceText("binding a value"));
}

void SqliteStatement::BindHeldText(int index, std::string_view value) {
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc, ServiceText("binding a value"));
}

void SqliteStatement::BindNull(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc, ServiceText("binding a value"));
}

void SqliteStatement::BindOptionalText(int index, const std::optional<std::string>& value) {
  if (value) {
    BindText(index, *value);
  } else {
    BindNull(index);
  }
}

bool SqliteStatement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  RaiseSqlite(db_, rc, ServiceText("running a statement of the store"));
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

void SqliteStatement::Reset() {
  // The result is ignored because a reset repeats the error of the last step, which Step has
  // already raised. A reset alone keeps the bindings; clearing them stops an old value from
  // serving a parameter the next run leaves unbound.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::ColumnText(int col) const {
  // The text is fetched before its length, since fetching may convert the value and the byte count
  // must be that of the converted text. NULL comes back as an empty string; ColumnIsNull tells the
  // two apart.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

Variant SqliteStatement::ColumnVariant(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_NULL:
      return Variant::Null();
    case SQLITE_INTEGER: {
      int64_t value = sqlite3_column_int64(stmt_, col);
      // 2147483647 still becomes a Long, 2147483648 a Double. A Double holds whole numbers exactly
      // up to 2^53; larger ones may be rounded.
      if (value >= std::numeric_limits<int32_t>::min() &&
          value <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(value));
      }
      return Variant(static_cast<double>(value));
    }
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(stmt_, col));
    default:
      return Variant(ColumnText(col));
  }
}

// --- StatementCache --------------------------------------------------------

StatementCache::~StatementCache() { Clear(); }

void StatementCache::Clear() {
  // The index keys are views of the text held in the entries, so the index is emptied before the
  // entries go.
  index_.clear();
  for (Entry& entry : lru_) sqlite3_finalize(entry.stmt);
  lru_.clear();
}

SqliteStatement StatementCache::Get(std::string_view sql) {
  auto found = index_.find(sql);
  if (found != index_.end() && !found->second->in_use) {
    auto it = found->second;
    // Splicing moves the list node without copying it, so the iterator in the index and the
    // address of the in-use flag stay valid.
    lru_.splice(lru_.begin(), lru_, it);
    SqliteStatement statement(db_, it->stmt);
    it->in_use = true;
    statement.in_use_ = &it->in_use;
    return statement;
  }
  sqlite3_stmt* stmt = nullptr;
  if (found != index_.end()) {
    // In use further up the stack: hand out a private statement.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) RaiseSqlite(db_, rc, ServiceText("preparing a statement of the store"));
    // This handle gets no in-use flag, so its destructor finalizes the statement; the cache never
    // learns of it.
    return SqliteStatement(db_, stmt);
  }
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc, ServiceText("preparing a statement of the store"));
  // The entry starts out in use, so that the Evict call below cannot finalize the statement about
  // to be returned.
  lru_.push_front(Entry{std::string(sql), stmt, true});
  // The key must view the entry's own copy of the text, since the caller's may be gone by the next
  // lookup.
  index_.emplace(lru_.front().sql, lru_.begin());
  SqliteStatement statement(db_, stmt);
  statement.in_use_ = &lru_.front().in_use;
  Evict();
  return statement;
}

// Walks from the least recently used entry towards the front and passes over those in use, so the
// cache can stay above its capacity while many handles are held. With 65 entries and a capacity of
// 64, one idle entry at the back is dropped and the walk ends.
void StatementCache::Evict() {
  auto it = lru_.end();
  while (lru_.size() > capacity_ && it != lru_.begin()) {
    --it;
    if (it->in_use) continue;  // a handle still holds it
    // The index entry goes first: its key views the text that erasing the list entry destroys.
    index_.erase(it->sql);
    sqlite3_finalize(it->stmt);
    it = lru_.erase(it);
  }
}

// --- SqliteDb --------------------------------------------------------------

SqliteDb::SqliteDb(const std::string& path, bool create) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (create) flags |= SQLITE_OPEN_CREATE;
  // A name that begins with "file:" is read as a URI where SQLite is built
  // to read URIs (Debian's is): "./" keeps it the file of that name.
  const std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
  int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. It must be read for the message and
    // then closed here, because the destructor does not run for an object whose constructor
    // throws.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    std::error_code ec;
    if (create && !std::filesystem::exists(path, ec)) {
      std::filesystem::path folder = std::filesystem::path(path).parent_path();
      // Only an errno that speaks of missing rights or a read-only disk gives the read-only error;
      // a missing folder (ENOENT) goes on to the general one below.
      if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0 &&
          (errno == EACCES || errno == EROFS || errno == EPERM)) {
        Raise(kErrStoreReadOnly, "",
              ServiceText("The store file {path} cannot be created: this user may not write "
                          "to its folder (or it is on a read-only disk).",
                          {{"path", path}}));
      }
    }
    Raise(kErrStoreUnavailable, "",
          ServiceText("The store file {path} cannot be opened: {reason}",
                      {{"path", path}, {"reason", message}}));
  }
  cache_ = std::make_unique<StatementCache>(db_, 64);
  NoteFileOpened();
}

namespace {

// `path` as the path of a file: URI, every byte but the unreserved ones and
// '/' percent-encoded.
std::string FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "file:";
  // The bytes are read as unsigned so that c >> 4 stays within kHex for values from 0x80 up. A '?'
  // (0x3F) becomes %3F; left as it is, it would end the path and begin the URI's parameters.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

SqliteDb::SqliteDb(const std::string& path, Immutable) {
  const std::string uri = FileUri(path) + "?immutable=1";
  int rc = sqlite3_open_v2(uri.c_str(), &db_,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
                               SQLITE_OPEN_EXRESCODE,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    Raise(kErrStoreUnavailable, "",
          ServiceText("The store file {path} cannot be opened: {reason}",
                      {{"path", path}, {"reason", message}}));
  }
  cache_ = std::make_unique<StatementCache>(db_, 64);
  NoteFileOpened();
}

SqliteDb::~SqliteDb() {
  // The cached statements are finalized while the connection is still open.
  cache_.reset();
  // A recordset read as the caller goes may still hold a statement (a store
  // opened again under it): the connection then closes once that is done.
  sqlite3_close_v2(db_);
}

void SqliteDb::NoteFileOpened() {
  const char* file = sqlite3_db_filename(db_, "main");
  // A database without a file has an empty name here; file_ then stays unset and FileStillAtPath
  // answers true.
  path_ = file ? file : "";
  struct stat info {};
  if (!path_.empty() && ::stat(path_.c_str(), &info) == 0) {
    file_ = FileIdentity{info.st_dev, info.st_ino};
  }
}

bool SqliteDb::FileStillAtPath() const {
  if (!file_) return true;
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) return false;
  // Both numbers are compared because an inode number is unique only within its own device.
  return info.st_dev == file_->device && info.st_ino == file_->inode;
}

void SqliteDb::Exec(std::string_view sql) {
  // sqlite3_exec reads up to a terminating zero, which a string_view need not have.
  std::string text(sql);
  char* error = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (error) sqlite3_free(error);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc, ServiceText("running a statement of the store"));
}

SqliteStatement SqliteDb::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) RaiseSqlite(db_, rc, ServiceText("preparing a statement of the store"));
  // The handle takes the statement before the tail is checked, so that it is finalized if the
  // check raises.
  SqliteStatement statement(db_, stmt);
  // The tail is what SQLite left unread after the first statement: "SELECT 1; " passes, while
  // "SELECT 1; SELECT 2" stops at the second S. A trailing comment can raise too, as only spaces
  // and semicolons are let through.
  for (const char* p = tail; p && p < sql.data() + sql.size(); ++p) {
    if (!IsSpaceOrSemicolon(*p)) {
      Raise(kErrStoreFailed, "", "preparing a statement of the store: more than one statement");
    }
  }
  return statement;
}

int64_t SqliteDb::QueryInt(std::string_view sql) {
  SqliteStatement statement = Prepare(sql);
  // Text that holds no statement prepares to a null one; that, a result without rows and a NULL
  // value all answer 0.
  if (!statement || !statement.Step()) return 0;
  return statement.ColumnInt(0);
}

// --- SqliteTransaction -----------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) { db_.Exec("BEGIN IMMEDIATE"); }

SqliteTransaction::~SqliteTransaction() {
  // SQLite may have rolled back by itself after some errors, hence the InTransaction test. The C
  // function is called directly because Exec would raise, and an exception leaving a destructor
  // ends the program.
  if (!done_ && db_.InTransaction()) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit(void (*raise_replaced)(const std::string& path)) {
  // The function passed in must raise and not return, or the COMMIT below would still run.
  if (!db_.FileStillAtPath()) raise_replaced(db_.Path());
  db_.Exec("COMMIT");
  // Set only after COMMIT succeeded: if it raises, for instance as busy, the destructor still
  // rolls back.
  done_ = true;
}

}  // namespace tolvane::services::internal
