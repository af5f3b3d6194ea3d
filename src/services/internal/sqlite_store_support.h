// sqlite_store_support.h
//
// What the source files of the SQLite store (sqlite_store*.cpp) share: the
// option key of the repeat setting, the trigram index's insert trigger, and
// helpers that bind parameters, fill recordsets and raise the store's
// "unavailable" error. Functions over the connection they are given.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordset.h"
#include "services/filter.h"
#include "services/store_options.h"
#include "services/internal/sqlite_db.h"

namespace tolvane::services::internal {

// t_SystemOption key of the repeat setting ("1": repeats allowed).
inline constexpr const char* kRepeatOption = "AllowRepeatedBarCode";

// The trigram index t_BarCode_fts has no triggers: every write of
// t_BarCode keeps it current in its own transaction. Rows are put in after
// they are written, and taken out before their barcode changes (the index
// must be told the text it holds). A deleted row leaves the index later:
// its FID and text go to t_BarCode_fts_stale, and once enough have
// gathered, the write that finds so takes them all out in one statement
// (an index write costs about the same for one row as for thousands). The
// index reads the texts of its rows from the view t_BarCode_fts_source
// (the table and the waiting rows), so it always matches what it reads;
// a search checks every hit against the table, so a waiting row is never
// answered, and FIDs are never used again, so none can come back.

// A larger page cache for the connection while a large write lasts (the
// indexes its rows go into), `kib` kibibytes; the connection's usual one
// (2,000 KiB) again when it ends, whatever the outcome.
class ScopedCacheSize {
 public:
  ScopedCacheSize(SqliteDb& db, int64_t kib);
  ~ScopedCacheSize();
  ScopedCacheSize(const ScopedCacheSize&) = delete;
  ScopedCacheSize& operator=(const ScopedCacheSize&) = delete;

 private:
  SqliteDb& db_;
};

// Inserts one barcode row (the store gives it the next FID); the trigram
// index and the audit trail are the caller's.
void InsertBarcodeRow(SqliteDb& db, int32_t type_id, int32_t item_id, std::string_view barcode,
                      const std::optional<std::string>& remark);

// Writes an audit entry of `action` by `user` for every row with FID >
// `after`: the rows one write added, as they now stand.
void AuditBarcodesAfter(SqliteDb& db, int64_t after, std::string_view user,
                        std::string_view action);

// The highest FID stored (0 when none). New rows get higher ones.
int64_t LastBarcodeId(SqliteDb& db);
// Puts the rows with FID > `after` into the index.
void IndexBarcodesAfter(SqliteDb& db, int64_t after);
// Puts the row `fid` into the index, or takes it out.
void IndexBarcode(SqliteDb& db, int64_t fid);
void UnindexBarcode(SqliteDb& db, int64_t fid);
// Notes the row `fid`, or the rows of one item, as about to be deleted.
void StaleBarcode(SqliteDb& db, int64_t fid);
void StaleItemBarcodes(SqliteDb& db, int32_t type_id, int32_t item_id);
// Takes the noted rows out of the index when they are at least 2,000 and
// at least one in 200 of the FIDs given out so far; every noted row when
// `all` is set.
void TakeStaleBarcodesOut(SqliteDb& db, bool all = false);
// Builds the index anew from the table.
void RebuildBarcodeIndex(SqliteDb& db);

// Binds `params` to ?1, ?2 ... in order.
void Bind(SqliteStatement& statement, const std::vector<FilterValue>& params);
// The same without copying the texts: `params` must outlive the
// statement's handle (for a statement stepped to its end at once).
void BindHeld(SqliteStatement& statement, const std::vector<FilterValue>& params);

// Steps `statement` to its end into a recordset of `field_names`, one
// column a field in order.
std::shared_ptr<MemoryRecordset> Fill(SqliteStatement& statement,
                                      std::vector<std::string> field_names);

// The rows of `statement`, stepped to its end, as a recordset of
// `field_names` (one column a field in order; the names must outlive it):
// what MemoryRecordset answers, held compactly (every cell's value in one
// array, every text in one buffer), a Variant made only for a field that
// is asked for.
class RowsRecordset : public Recordset {
 public:
  RowsRecordset(SqliteStatement& statement, const std::vector<std::string>& field_names);

  bool Eof() const override;
  void MoveNext() override;
  void Close() override;
  int32_t State() const override { return state_; }
  Variant Field(std::string_view name) const override;
  std::optional<int64_t> CountUpTo(int64_t limit) override;

 private:
  struct Cell {
    int32_t type;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT or SQLITE_TEXT
    uint32_t size = 0;  // of a text (SQLite keeps no value of 4 GB or more)
    union {
      int64_t integer;
      double real;
      std::size_t offset;  // into texts_
    };
  };
  void RequireOpen() const;

  const std::vector<std::string>& field_names_;
  std::vector<Cell> cells_;
  std::string texts_;
  std::size_t rows_ = 0;
  std::size_t position_ = 0;
  int32_t state_ = kStateOpen;
};

// A recordset that reads its rows from its statement as the caller moves,
// holding one row at a time. The statement is first stepped when a row is
// first asked for, so CountUpTo (a bounded count with the same condition)
// answers before the query sorts anything. The statement is finalized at
// the end, on Close and when the recordset goes; the connection must
// outlive it (the store's connections are kept by their thread).
class StreamRecordset : public Recordset {
 public:
  StreamRecordset(SqliteStatement rows, std::vector<std::string> field_names,
                  SqliteStatement count, int count_limit_index);

  bool Eof() const override;
  void MoveNext() override;
  void Close() override;
  int32_t State() const override { return state_; }
  Variant Field(std::string_view name) const override;
  std::optional<int64_t> CountUpTo(int64_t limit) override;

 private:
  void RequireOpen() const;
  void Start() const;
  void Advance() const;
  // The column of field `name`. A reader asks for the same fields in the
  // same order on every row, so the field asked for at this point of the
  // row before is tried first.
  std::size_t ColumnOf(std::string_view name) const;

  mutable SqliteStatement rows_;
  std::vector<std::string> field_names_;
  SqliteStatement count_;
  int count_limit_index_;
  mutable bool started_ = false;
  mutable bool at_end_ = false;
  int32_t state_ = kStateOpen;
  // The columns asked for on the current row so far (read_count_ of them),
  // and after them those of the row before.
  mutable std::vector<std::size_t> read_columns_;
  mutable std::size_t read_count_ = 0;
};

// Raises kErrStoreUnavailable: "The store file <path> <reason>".
[[noreturn]] void RaiseUnavailable(const std::string& path, const std::string& reason);

// True when the store's repeat option is "1" (spaces around ignored).
bool ReadRepeatsAllowed(SqliteDb& db);

// The store's system options (store_options.h).
StoreOptions ReadStoreOptions(SqliteDb& db);

}  // namespace tolvane::services::internal
