// sqlite_db.h
//
// Thin RAII wrappers over the SQLite C library for the SQLite store: a
// connection (SqliteDb), a prepared statement (SqliteStatement), a cache of
// prepared statements keyed by their SQL text, and an immediate transaction
// (SqliteTransaction). Every failure raises an Error whose description says
// what was being done and what SQLite answered; bound values are never
// repeated in it.
//
// One SqliteDb per thread (it is opened without SQLite's own mutex); the
// statements and transactions it hands out belong to that thread too.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/variant.h"

namespace tolvane::services::internal {

// Raises the store error for `code` on `db`. Busy and locked answers become
// kErrStoreBusy; a full disk or a file-size limit kErrStoreFull; other I/O
// errors kErrStoreIoError; a read-only file, folder or disk
// kErrStoreReadOnly; a damaged file kErrStoreDamaged (these four name the
// file and say what to do); others kErrStoreFailed (`what` and SQLite's
// message, joined as the session's language punctuates them).
[[noreturn]] void RaiseSqlite(sqlite3* db, int code, std::string_view what);

// The errors of RaiseSqlite for the store file at `path`.
[[noreturn]] void RaiseStoreReadOnly(const std::string& path);
[[noreturn]] void RaiseStoreFull(const std::string& path);
[[noreturn]] void RaiseStoreIoError(const std::string& path, const std::string& message);
[[noreturn]] void RaiseStoreDamaged(const std::string& path, const std::string& message);
// kErrStoreUnavailable for a write that was rolled back because the store
// file at `path` was replaced (another file moved over it) or removed while
// it ran: committed, it would have gone into a file nobody opens any more.
// The second names an import of barcodes.
[[noreturn]] void RaiseStoreReplaced(const std::string& path);
[[noreturn]] void RaiseStoreReplacedDuringImport(const std::string& path);

class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

  // Binds parameter `index` (1-based).
  void BindInt(int index, int64_t value);
  void BindText(int index, std::string_view value);
  // Binds `value` without copying it: it must stay as it is until the
  // statement is reset (a cached statement's handle resets it when it is
  // dropped).
  void BindHeldText(int index, std::string_view value);
  void BindNull(int index);
  void BindOptionalText(int index, const std::optional<std::string>& value);

  // Steps once: true when a row is ready, false when done. Raises on errors.
  bool Step();
  // Steps to the end, expecting no row.
  void Run();
  void Reset();

  int64_t ColumnInt(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string ColumnText(int col) const;
  bool ColumnIsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  // The column as a Variant: integers as Long when they fit (else Double),
  // reals as Double, text and blobs as String, NULL as Null.
  Variant ColumnVariant(int col) const;

 private:
  friend class StatementCache;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool* in_use_ = nullptr;  // owned by a StatementCache: reset, not finalized
};

// Prepared statements kept for the life of the connection, so that a
// service call pays for parsing and planning only once per statement shape.
// Least recently used statements are finalized beyond `capacity`.
class StatementCache {
 public:
  StatementCache(sqlite3* db, std::size_t capacity) : db_(db), capacity_(capacity) {}
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // A statement for `sql`, reset and unbound when its handle is dropped.
  // A statement still in use is not handed out twice: a second, uncached
  // one is prepared instead.
  SqliteStatement Get(std::string_view sql);
  void Clear();

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
    bool in_use = false;
  };
  void Evict();
  sqlite3* db_;
  std::size_t capacity_;
  std::list<Entry> lru_;  // most recent first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

class SqliteDb {
 public:
  // Opens the file `path` read-write (created when `create` is set), a
  // name that begins with "file:" included; SQLite falls back to reading when the file may not be
  // written. Raises kErrStoreUnavailable when it cannot be opened, and
  // kErrStoreReadOnly when a missing file cannot be created in its folder.
  SqliteDb(const std::string& path, bool create);

  // Opens `path` to be read only, as a file nobody changes meanwhile
  // (SQLite's immutable files: no locks, no shared-memory file, the
  // write-ahead log not read). For a store whose folder this program may
  // not write, and that has no log to read. Raises kErrStoreUnavailable.
  struct Immutable {};
  SqliteDb(const std::string& path, Immutable);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  sqlite3* get() const { return db_; }
  // The file's full path, as SQLite resolved it when it opened the file.
  const std::string& Path() const { return path_; }
  // True while the path still names the file this connection opened (the
  // same device and inode); false once another file was moved over it or
  // it was removed. A stat of the path: for writes about to commit, not
  // for reads.
  bool FileStillAtPath() const;

  // Runs statements without parameters or results.
  void Exec(std::string_view sql);
  // Prepares a new, uncached statement (the whole text must be one
  // statement; a tail other than spaces raises).
  SqliteStatement Prepare(std::string_view sql);
  // A cached statement.
  SqliteStatement Cached(std::string_view sql) { return cache_->Get(sql); }
  // A single integer answered by `sql` (no parameters).
  int64_t QueryInt(std::string_view sql);

  bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
  // True when the connection can only read.
  bool ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

 private:
  void NoteFileOpened();

  sqlite3* db_ = nullptr;
  std::unique_ptr<StatementCache> cache_;
  std::string path_;
  // The file opened, as stat found it at its path then; unset when stat
  // failed there, and the file is then taken to be the one opened.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::optional<FileIdentity> file_;
};

// BEGIN IMMEDIATE on construction (waiting for the busy timeout when
// another connection writes); ROLLBACK on destruction unless Commit ran.
// Commit raises RaiseStoreReplaced (or the wording it is given), committing
// nothing, when the file is no longer at its path (SqliteDb::FileStillAtPath):
// a write may wait for the lock or run long enough for the file to be
// replaced meanwhile.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  // `raise_replaced` words the refusal of a file replaced meanwhile.
  void Commit(void (*raise_replaced)(const std::string& path) = RaiseStoreReplaced);

 private:
  SqliteDb& db_;
  bool done_ = false;
};

}  // namespace tolvane::services::internal
