/*
 * Carries out the SQLite store's shared row work: inserting and auditing barcodes, keeping the
 * trigram index in step with the table, and turning stepped statements into recordsets. A bulk
 * write takes LastBarcodeId first, inserts, then passes that FID to the audit and index helpers,
 * which pick out the new rows by FID > after. Removal runs the other way, as the row's text must
 * be read before it is changed or deleted. StreamRecordset keeps its statement open and steps on
 * demand, while RowsRecordset and Fill read everything at once.
 */
#include "services/internal/sqlite_store_support.h"

#include <sqlite3.h>

#include <limits>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/messages.h"
#include "services/store_errors.h"

namespace tolvane::services::internal {

ScopedCacheSize::ScopedCacheSize(SqliteDb& db, int64_t kib) : db_(db) {
  // SQLite reads a negative cache_size as kibibytes and a positive one as pages, hence the minus
  // sign.
  db_.Exec("PRAGMA cache_size = -" + std::to_string(kib));
}

// The reset goes to a fixed size, not to the one found on entry, so an inner scope on the same
// connection also ends the larger cache of an outer one.
ScopedCacheSize::~ScopedCacheSize() {
  // No error may leave a destructor; a failed reset only keeps the larger cache.
  sqlite3_exec(db_.get(), "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
}

void InsertBarcodeRow(SqliteDb& db, int32_t type_id, int32_t item_id, std::string_view barcode,
                      const std::optional<std::string>& remark) {
  SqliteStatement insert = db.Cached(
      "INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode, FRemark) VALUES (?1, ?2, ?3, ?4)");
  insert.BindInt(1, type_id);
  insert.BindInt(2, item_id);
  insert.BindText(3, barcode);
  insert.BindOptionalText(4, remark);
  insert.Run();
}

// The entries are copied from the table itself, so this must run after the inserts and before
// anything else changes the rows. With `after` 40 and two rows added as 41 and 42, it writes two
// entries, in FID order.
void AuditBarcodesAfter(SqliteDb& db, int64_t after, std::string_view user,
                        std::string_view action) {
  SqliteStatement audit = db.Cached(
      "INSERT INTO t_BarCodeAudit (FUser, FAction, FTypeID, FItemID, FBarCodeID, FNewBarCode, "
      "FNewRemark) SELECT ?2, ?3, FTypeID, FItemID, FID, FBarCode, FRemark FROM t_BarCode "
      "WHERE FID > ?1 ORDER BY FID");
  audit.BindInt(1, after);
  audit.BindText(2, user);
  audit.BindText(3, action);
  audit.Run();
}

int64_t LastBarcodeId(SqliteDb& db) {
  // max() over an empty table still yields one row, holding NULL; ifnull turns it into 0, which
  // lies below the FIDs SQLite gives out.
  SqliteStatement statement = db.Cached("SELECT ifnull(max(FID), 0) FROM t_BarCode");
  return statement.Step() ? statement.ColumnInt(0) : 0;
}

void IndexBarcodesAfter(SqliteDb& db, int64_t after) {
  SqliteStatement statement = db.Cached(
      "INSERT INTO t_BarCode_fts (rowid, FBarCode) SELECT FID, FBarCode FROM t_BarCode "
      "WHERE FID > ?1");
  statement.BindInt(1, after);
  statement.Run();
}

void IndexBarcode(SqliteDb& db, int64_t fid) {
  SqliteStatement statement = db.Cached(
      "INSERT INTO t_BarCode_fts (rowid, FBarCode) SELECT FID, FBarCode FROM t_BarCode "
      "WHERE FID = ?1");
  statement.BindInt(1, fid);
  statement.Run();
}

// The index's 'delete' command needs the exact text that was indexed, and this takes it from
// t_BarCode. Once the row is gone the SELECT finds nothing and the entry stays in the index; once
// the barcode has changed, the wrong trigrams are taken out.
void UnindexBarcode(SqliteDb& db, int64_t fid) {
  SqliteStatement statement = db.Cached(
      "INSERT INTO t_BarCode_fts (t_BarCode_fts, rowid, FBarCode) "
      "SELECT 'delete', FID, FBarCode FROM t_BarCode WHERE FID = ?1");
  statement.BindInt(1, fid);
  statement.Run();
}

// Copies the text while the row still exists; run after the DELETE, it would note nothing and the
// index entry would never be taken out.
void StaleBarcode(SqliteDb& db, int64_t fid) {
  SqliteStatement statement = db.Cached(
      "INSERT INTO t_BarCode_fts_stale (FID, FBarCode) SELECT FID, FBarCode FROM t_BarCode "
      "WHERE FID = ?1");
  statement.BindInt(1, fid);
  statement.Run();
}

void StaleItemBarcodes(SqliteDb& db, int32_t type_id, int32_t item_id) {
  SqliteStatement statement = db.Cached(
      "INSERT INTO t_BarCode_fts_stale (FID, FBarCode) SELECT FID, FBarCode FROM t_BarCode "
      "WHERE FTypeID = ?1 AND FItemID = ?2");
  statement.BindInt(1, type_id);
  statement.BindInt(2, item_id);
  statement.Run();
}

void TakeStaleBarcodesOut(SqliteDb& db, bool all) {
  if (!all) {
    // The larger of the two bounds counts: with 100,000 FIDs given out, 1/200 is 500, so 2,000
    // rows must wait; with 1,000,000 it is 5,000. The coalesce covers a table that has had no
    // insert yet and so has no sqlite_sequence row.
    SqliteStatement due = db.Cached(
        "SELECT (SELECT count(*) FROM t_BarCode_fts_stale) >= max(2000, coalesce((SELECT seq "
        "FROM sqlite_sequence WHERE name = 't_BarCode'), 0) / 200)");
    if (!due.Step() || due.ColumnInt(0) == 0) return;
  }
  // The noted rows supply the texts for the removal, so they are emptied only after it.
  db.Exec(
      "INSERT INTO t_BarCode_fts (t_BarCode_fts, rowid, FBarCode) "
      "SELECT 'delete', FID, FBarCode FROM t_BarCode_fts_stale; "
      "DELETE FROM t_BarCode_fts_stale");
}

void RebuildBarcodeIndex(SqliteDb& db) {
  // The rebuild reads its texts from the view that includes the waiting rows, so these go first;
  // otherwise deleted barcodes would be indexed again.
  db.Exec(
      "DELETE FROM t_BarCode_fts_stale; "
      "INSERT INTO t_BarCode_fts (t_BarCode_fts) VALUES ('rebuild')");
}

StreamRecordset::StreamRecordset(SqliteStatement rows, std::vector<std::string> field_names,
                                 SqliteStatement count, int count_limit_index)
    : rows_(std::move(rows)),
      field_names_(std::move(field_names)),
      count_(std::move(count)),
      count_limit_index_(count_limit_index) {}

void StreamRecordset::RequireOpen() const {
  if (state_ != kStateOpen) RaiseRecordsetClosed();
}

void StreamRecordset::Advance() const {
  // Stepping a finished statement again would make SQLite run the query from the start, so at_end_
  // is kept and callers test it before advancing.
  if (!rows_.Step()) {
    at_end_ = true;
    rows_ = SqliteStatement();  // ends the read
  }
}

void StreamRecordset::Start() const {
  if (started_) return;
  started_ = true;
  Advance();
}

bool StreamRecordset::Eof() const {
  RequireOpen();
  Start();
  return at_end_;
}

void StreamRecordset::MoveNext() {
  RequireOpen();
  // Puts the recordset on its first row if nothing has been read yet, so a MoveNext as the very
  // first call ends on the second row.
  Start();
  if (at_end_) RaiseNoCurrentRecord();
  Advance();
  // Lookups on the new row start again from the first remembered column.
  read_count_ = 0;
}

void StreamRecordset::Close() {
  RequireOpen();
  state_ = kStateClosed;
  rows_ = SqliteStatement();
  count_ = SqliteStatement();
}

std::size_t StreamRecordset::ColumnOf(std::string_view name) const {
  // A reader of many fields a row ends up here; the bound only keeps an
  // odd one from growing the list.
  constexpr std::size_t kMostRemembered = 64;
  if (read_count_ < read_columns_.size()) {
    const std::size_t guess = read_columns_[read_count_];
    const std::string& field = field_names_[guess];
    // The guess is checked against the name, so a reader that changes its order gets the right
    // column and only loses the shortcut.
    if (field == name || EqualsIgnoreCaseAscii(field, name)) {
      ++read_count_;
      return guess;
    }
  }
  const std::size_t i = FieldIndex(field_names_, name);
  // A wrong guess is overwritten, so the list follows the newest order. Once 64 columns are
  // remembered, further fields of the row are looked up by name and read_count_ stays at 64.
  if (read_count_ < read_columns_.size()) {
    read_columns_[read_count_++] = i;
  } else if (read_columns_.size() < kMostRemembered) {
    read_columns_.push_back(i);
    ++read_count_;
  }
  return i;
}

Variant StreamRecordset::Field(std::string_view name) const {
  RequireOpen();
  const std::size_t i = ColumnOf(name);
  Start();
  if (at_end_) RaiseNoCurrentRecord();
  return rows_.ColumnVariant(static_cast<int>(i));
}

std::optional<int64_t> StreamRecordset::CountUpTo(int64_t limit) {
  RequireOpen();
  // Once rows were read the count of those left is not known cheaply.
  if (started_ || !count_) return std::nullopt;
  count_.BindInt(count_limit_index_, limit);
  const int64_t count = count_.Step() ? count_.ColumnInt(0) : 0;
  sqlite3_reset(count_.get());  // keeps the condition's values bound
  return count;
}

namespace {

void BindParams(SqliteStatement& statement, const std::vector<FilterValue>& params, bool held) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, the vector from 0.
    int index = static_cast<int>(i + 1);
    if (const auto* number = std::get_if<int64_t>(&params[i])) {
      statement.BindInt(index, *number);
    } else if (held) {
      statement.BindHeldText(index, std::get<std::string>(params[i]));
    } else {
      statement.BindText(index, std::get<std::string>(params[i]));
    }
  }
}

}  // namespace

void Bind(SqliteStatement& statement, const std::vector<FilterValue>& params) {
  BindParams(statement, params, false);
}

void BindHeld(SqliteStatement& statement, const std::vector<FilterValue>& params) {
  BindParams(statement, params, true);
}

RowsRecordset::RowsRecordset(SqliteStatement& statement,
                             const std::vector<std::string>& field_names)
    : field_names_(field_names) {
  sqlite3_stmt* stmt = statement.get();
  const int columns = static_cast<int>(field_names.size());
  // Room for an item's few barcodes or a search's few hits at once, in
  // blocks small enough for the allocator's quickest path: most reads then
  // fill without growing.
  constexpr std::size_t kFirstRows = 8;
  constexpr std::size_t kFirstTextPerRow = 32;
  cells_.reserve(kFirstRows * static_cast<std::size_t>(columns));
  texts_.reserve(kFirstRows * kFirstTextPerRow);
  while (statement.Step()) {
    for (int i = 0; i < columns; ++i) {
      Cell cell{};
      // The type is read before any value, because SQLite leaves it undefined once a column has
      // been converted.
      cell.type = sqlite3_column_type(stmt, i);
      switch (cell.type) {
        case SQLITE_NULL:
          break;
        case SQLITE_INTEGER:
          cell.integer = sqlite3_column_int64(stmt, i);
          break;
        case SQLITE_FLOAT:
          cell.real = sqlite3_column_double(stmt, i);
          break;
        default: {  // text, and blobs read as text
          cell.type = SQLITE_TEXT;
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          // An offset rather than a pointer, as texts_ may move when it grows.
          cell.offset = texts_.size();
          if (text) {
            // Asked after sqlite3_column_text, so that it gives the byte length of the UTF-8 text
            // just made. A null text leaves the size at 0 and reads as an empty string.
            cell.size = static_cast<uint32_t>(sqlite3_column_bytes(stmt, i));
            texts_.append(text, cell.size);
          }
        }
      }
      cells_.push_back(cell);
    }
    ++rows_;
  }
}

void RowsRecordset::RequireOpen() const {
  if (state_ != kStateOpen) RaiseRecordsetClosed();
}

bool RowsRecordset::Eof() const {
  RequireOpen();
  return position_ >= rows_;
}

void RowsRecordset::MoveNext() {
  RequireOpen();
  if (position_ >= rows_) RaiseNoCurrentRecord();
  ++position_;
}

void RowsRecordset::Close() {
  RequireOpen();
  state_ = kStateClosed;
}

std::optional<int64_t> RowsRecordset::CountUpTo(int64_t limit) {
  RequireOpen();
  // The current row counts as left: on the third of 5 rows position_ is 2, so 3 are left, and a
  // limit of 2 answers 2. MoveNext refuses to pass rows_, so this cannot go negative.
  const auto left = static_cast<int64_t>(rows_ - position_);
  return left < limit ? left : limit;
}

Variant RowsRecordset::Field(std::string_view name) const {
  RequireOpen();
  const std::size_t i = FieldIndex(field_names_, name);
  if (position_ >= rows_) RaiseNoCurrentRecord();
  // As SqliteStatement::ColumnVariant reads the column.
  const Cell& cell = cells_[position_ * field_names_.size() + i];
  switch (cell.type) {
    case SQLITE_NULL:
      return Variant::Null();
    case SQLITE_INTEGER:
      if (cell.integer >= std::numeric_limits<int32_t>::min() &&
          cell.integer <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(cell.integer));
      }
      // An integer outside 32 bits, such as 3,000,000,000, is answered as a double, which is exact
      // up to 2^53.
      return Variant(static_cast<double>(cell.integer));
    case SQLITE_FLOAT:
      return Variant(cell.real);
    default:
      return Variant(std::string_view(texts_).substr(cell.offset, cell.size));
  }
}

std::shared_ptr<MemoryRecordset> Fill(SqliteStatement& statement,
                                      std::vector<std::string> field_names) {
  auto recordset = std::make_shared<MemoryRecordset>(std::move(field_names));
  // Counted from the recordset, since field_names has been moved from by now.
  const int columns = static_cast<int>(recordset->FieldNames().size());
  while (statement.Step()) {
    std::vector<Variant> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(statement.ColumnVariant(i));
    recordset->AddRow(std::move(row));
  }
  return recordset;
}

void RaiseUnavailable(const std::string& path, const std::string& reason) {
  Raise(kErrStoreUnavailable, "",
        ServiceText("The store file {path} {reason}", {{"path", path}, {"reason", reason}}));
}

bool ReadRepeatsAllowed(SqliteDb& db) {
  SqliteStatement statement = db.Cached("SELECT FValue FROM t_SystemOption WHERE FKey = ?1");
  statement.BindText(1, kRepeatOption);
  // A missing option row reads as not allowed.
  return statement.Step() && TrimSpaces(statement.ColumnText(0)) == "1";
}

StoreOptions ReadStoreOptions(SqliteDb& db) {
  StoreOptions options;
  SqliteStatement statement = db.Cached("SELECT FKey, FValue FROM t_SystemOption");
  while (statement.Step()) {
    ReadStoreOption(options, statement.ColumnText(0), statement.ColumnText(1));
  }
  return options;
}

}  // namespace tolvane::services::internal
