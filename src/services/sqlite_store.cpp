#include "services/sqlite_store.h"

#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/sql_text.h"
#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_queries.h"
#include "services/store_errors.h"

namespace tolvane::services {

using internal::SqliteDb;
using internal::SqliteStatement;
using internal::SqliteTransaction;
using internal::SqlQuery;

namespace {

constexpr const char* kRepeatOption = "AllowRepeatedBarCode";

// Migration i brings a store from schema version i to i + 1. A migration
// is never changed once released: a new version appends a new one.
constexpr std::array<const char*, SqliteBarcodeStore::kSchemaVersion> kMigrations = {
    // 1: the tables.
    R"sql(
CREATE TABLE t_ItemClass (
  FItemClassID INTEGER PRIMARY KEY,
  FNumber TEXT NOT NULL DEFAULT '',
  FName TEXT NOT NULL DEFAULT ''
);
CREATE TABLE t_Item (
  FItemClassID INTEGER NOT NULL REFERENCES t_ItemClass (FItemClassID),
  FItemID INTEGER NOT NULL,
  FNumber TEXT NOT NULL DEFAULT '',
  FName TEXT NOT NULL DEFAULT '',
  FFullName TEXT NOT NULL DEFAULT '',
  FDeleted INTEGER NOT NULL DEFAULT 0,
  FChkUserID INTEGER,
  PRIMARY KEY (FItemClassID, FItemID)
);
CREATE TABLE t_BarCode (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FTypeID INTEGER NOT NULL,
  FItemID INTEGER NOT NULL,
  FBarCode TEXT NOT NULL CHECK (length(FBarCode) BETWEEN 1 AND 128),
  FRemark TEXT CHECK (FRemark IS NULL OR length(FRemark) <= 100),
  FOREIGN KEY (FTypeID, FItemID) REFERENCES t_Item (FItemClassID, FItemID)
);
CREATE INDEX ix_BarCode_TypeCode ON t_BarCode (FTypeID, FBarCode);
CREATE INDEX ix_BarCode_TypeItem ON t_BarCode (FTypeID, FItemID, FBarCode);
CREATE TABLE t_User (
  FUserID INTEGER PRIMARY KEY,
  FName TEXT NOT NULL UNIQUE
);
CREATE TABLE t_FieldRight (
  FUserID INTEGER NOT NULL REFERENCES t_User (FUserID),
  FItemClassID INTEGER NOT NULL REFERENCES t_ItemClass (FItemClassID),
  FNumberAccess INTEGER,
  FNameAccess INTEGER,
  PRIMARY KEY (FUserID, FItemClassID)
);
CREATE TABLE t_SystemOption (
  FKey TEXT PRIMARY KEY,
  FValue TEXT NOT NULL
);
INSERT INTO t_SystemOption (FKey, FValue) VALUES ('AllowRepeatedBarCode', '0');
)sql",
    // 2: the trigram index for substring searches of barcodes.
    R"sql(
CREATE VIRTUAL TABLE t_BarCode_fts USING fts5(
  FBarCode, content = 't_BarCode', content_rowid = 'FID', tokenize = 'trigram');
CREATE TRIGGER t_BarCode_fts_ai AFTER INSERT ON t_BarCode BEGIN
  INSERT INTO t_BarCode_fts (rowid, FBarCode) VALUES (new.FID, new.FBarCode);
END;
CREATE TRIGGER t_BarCode_fts_ad AFTER DELETE ON t_BarCode BEGIN
  INSERT INTO t_BarCode_fts (t_BarCode_fts, rowid, FBarCode)
      VALUES ('delete', old.FID, old.FBarCode);
END;
CREATE TRIGGER t_BarCode_fts_au AFTER UPDATE OF FBarCode ON t_BarCode BEGIN
  INSERT INTO t_BarCode_fts (t_BarCode_fts, rowid, FBarCode)
      VALUES ('delete', old.FID, old.FBarCode);
  INSERT INTO t_BarCode_fts (rowid, FBarCode) VALUES (new.FID, new.FBarCode);
END;
INSERT INTO t_BarCode_fts (t_BarCode_fts) VALUES ('rebuild');
)sql",
};

constexpr const char* kFtsInsertTrigger = R"sql(
CREATE TRIGGER t_BarCode_fts_ai AFTER INSERT ON t_BarCode BEGIN
  INSERT INTO t_BarCode_fts (rowid, FBarCode) VALUES (new.FID, new.FBarCode);
END;
)sql";

const std::vector<std::string> kBarcodeFieldNames = {"FBarCode", "FRemark", "FID", "FTypeID",
                                                     "FItemID"};
const std::vector<std::string> kSearchFieldNames = {"FNumber", "FName", "FFullName", "FBarCode",
                                                    "FItemID", "FTypeID", "FID"};

void Bind(SqliteStatement& statement, const std::vector<FilterValue>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i + 1);
    if (const auto* number = std::get_if<int64_t>(&params[i])) {
      statement.BindInt(index, *number);
    } else {
      statement.BindText(index, std::get<std::string>(params[i]));
    }
  }
}

std::shared_ptr<MemoryRecordset> Fill(SqliteStatement& statement,
                                      std::vector<std::string> field_names) {
  auto recordset = std::make_shared<MemoryRecordset>(std::move(field_names));
  const int columns = static_cast<int>(recordset->FieldNames().size());
  while (statement.Step()) {
    std::vector<Variant> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(statement.ColumnVariant(i));
    recordset->AddRow(std::move(row));
  }
  return recordset;
}

[[noreturn]] void Unavailable(const std::string& path, const std::string& reason) {
  Raise(kErrStoreUnavailable, "", "The store file " + path + " " + reason);
}

// --- The item-information query -----------------------------------------

constexpr std::size_t kMaxQueryBytes = 16 * 1024;

constexpr std::array<const char*, 3> kQueryTables = {"t_Item", "t_ItemClass", "t_BarCode"};
constexpr std::array<const char*, 25> kQueryFunctions = {
    "ifnull", "coalesce", "nullif", "iif",   "abs",   "length", "lower",  "upper", "substr",
    "substring", "trim", "ltrim",  "rtrim", "replace", "instr", "like",  "glob",  "count",
    "sum",    "total",    "min",    "max",   "avg",   "round",  "typeof"};

struct QueryAuthorizer {
  std::string refusal;

  static int Check(void* self, int action, const char* arg1, const char* arg2, const char*,
                   const char*) {
    auto* state = static_cast<QueryAuthorizer*>(self);
    auto refuse = [state](std::string why) {
      if (state->refusal.empty()) state->refusal = std::move(why);
      return SQLITE_DENY;
    };
    switch (action) {
      case SQLITE_SELECT:
        return SQLITE_OK;
      case SQLITE_READ:
        for (const char* table : kQueryTables) {
          if (arg1 && EqualsIgnoreCaseAscii(arg1, table)) return SQLITE_OK;
        }
        return refuse(std::string("it reads the table ") + (arg1 ? arg1 : "?") +
                      ", which is not one of t_Item, t_ItemClass, t_BarCode");
      case SQLITE_FUNCTION:
        for (const char* name : kQueryFunctions) {
          if (arg2 && EqualsIgnoreCaseAscii(arg2, name)) return SQLITE_OK;
        }
        return refuse(std::string("it calls the function ") + (arg2 ? arg2 : "?"));
      default:
        return refuse("it is not a plain query");
    }
  }
};

// PRAGMA query_only for the life of the scope: nothing the connection runs
// meanwhile can write, whatever the statement turns out to be.
class QueryOnlyScope {
 public:
  explicit QueryOnlyScope(SqliteDb& db) : db_(db) { db_.Exec("PRAGMA query_only = 1"); }
  ~QueryOnlyScope() { sqlite3_exec(db_.get(), "PRAGMA query_only = 0", nullptr, nullptr, nullptr); }
  QueryOnlyScope(const QueryOnlyScope&) = delete;
  QueryOnlyScope& operator=(const QueryOnlyScope&) = delete;

 private:
  SqliteDb& db_;
};

class AuthorizerScope {
 public:
  AuthorizerScope(sqlite3* db, QueryAuthorizer& authorizer) : db_(db) {
    sqlite3_set_authorizer(db_, &QueryAuthorizer::Check, &authorizer);
  }
  ~AuthorizerScope() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
  AuthorizerScope(const AuthorizerScope&) = delete;
  AuthorizerScope& operator=(const AuthorizerScope&) = delete;

 private:
  sqlite3* db_;
};

[[noreturn]] void RefuseQuery(const std::string& reason) {
  Raise(kErrQueryRefused, "", "The query was refused: " + reason + ". Nothing was run.");
}

bool IsBlankTail(const char* tail, const char* end) {
  for (const char* p = tail; p && p < end; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
  }
  return true;
}

// The root pages of the tables a query may read and of their indexes.
std::set<int64_t> AllowedRootPages(SqliteDb& db) {
  SqliteStatement statement = db.Cached(
      "SELECT rootpage FROM sqlite_schema WHERE type IN ('table', 'index') AND "
      "tbl_name IN ('t_Item', 't_ItemClass', 't_BarCode')");
  std::set<int64_t> pages;
  while (statement.Step()) pages.insert(statement.ColumnInt(0));
  return pages;
}

// Why the program of `stmt` is refused, or "" when every b-tree it opens is
// one of `allowed` in the main database. The authorizer is not asked about
// every column a statement reads (the columns that NATURAL and USING joins
// compare are one case), but every table and index read needs a cursor.
std::string CursorRefusal(sqlite3* db, sqlite3_stmt* stmt, const std::set<int64_t>& allowed) {
  std::string explain = std::string("EXPLAIN ") + sqlite3_sql(stmt);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, explain.c_str(), static_cast<int>(explain.size()), &raw, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(raw);
    return "its program cannot be checked";
  }
  SqliteStatement program(db, raw);
  constexpr int kP2IsRegister = 0x10;  // OPFLAG_P2ISREG: the root page is in a register
  while (program.Step()) {
    std::string opcode = program.ColumnText(1);
    if (opcode == "VOpen") return "it reads a virtual table";
    if (opcode != "OpenRead" && opcode != "ReopenIdx" && opcode != "OpenWrite") continue;
    if (program.ColumnInt(4) != 0 || (program.ColumnInt(6) & kP2IsRegister) != 0 ||
        allowed.count(program.ColumnInt(3)) == 0) {
      return "it reads a table that is not one of t_Item, t_ItemClass, t_BarCode";
    }
  }
  return {};
}

}  // namespace

// --- Opening -------------------------------------------------------------

SqliteBarcodeStore::SqliteBarcodeStore(std::string path, std::unique_ptr<SqliteDb> db)
    : path_(std::move(path)), db_(std::move(db)) {}

SqliteBarcodeStore::~SqliteBarcodeStore() = default;

sqlite3* SqliteBarcodeStore::Handle() const { return db_->get(); }

std::unique_ptr<SqliteBarcodeStore> SqliteBarcodeStore::Open(const std::string& path,
                                                             OpenMode mode) {
  if (path.empty()) Raise(kErrStoreUnavailable, "", "No store file was named.");
  std::error_code ec;
  if (mode == OpenMode::kExisting && !std::filesystem::exists(path, ec)) {
    Unavailable(path, "does not exist.");
  }
  auto db = std::make_unique<SqliteDb>(path, mode == OpenMode::kCreate);
  sqlite3_busy_timeout(db->get(), kBusyTimeoutMs);
  sqlite3_db_config(db->get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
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
    Unavailable(path, "is not a barcode store (" + error.Description() + ").");
  }
  bool fresh = application_id == 0 && version == 0 && objects == 0;
  if (fresh && mode == OpenMode::kExisting) Unavailable(path, "is empty: it holds no store.");
  if (!fresh && application_id != kApplicationId) Unavailable(path, "is not a barcode store.");
  if (version > kSchemaVersion) {
    Unavailable(path, "has schema version " + std::to_string(version) +
                          ", which is newer than this program knows (" +
                          std::to_string(kSchemaVersion) +
                          "). It was left unchanged; open it with a newer version.");
  }

  SqliteStatement journal = db->Prepare("PRAGMA journal_mode = WAL");
  if (!journal.Step() || !EqualsIgnoreCaseAscii(journal.ColumnText(0), "wal")) {
    Unavailable(path, "cannot be switched to write-ahead logging.");
  }
  journal = SqliteStatement();
  db->Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");

  std::unique_ptr<SqliteBarcodeStore> store(new SqliteBarcodeStore(path, std::move(db)));
  if (version < kSchemaVersion) store->Migrate();
  return store;
}

void SqliteBarcodeStore::Migrate() {
  SqliteTransaction transaction(*db_);
  // Read again under the write lock: another program may have upgraded it.
  int64_t version = db_->QueryInt("PRAGMA user_version");
  if (version > kSchemaVersion) {
    Unavailable(path_, "was upgraded by a newer version of this program meanwhile.");
  }
  if (version == kSchemaVersion) return;
  for (int64_t step = version; step < kSchemaVersion; ++step) {
    db_->Exec(kMigrations[static_cast<std::size_t>(step)]);
  }
  db_->Exec("PRAGMA application_id = " + std::to_string(kApplicationId) +
            "; PRAGMA user_version = " + std::to_string(kSchemaVersion));
  transaction.Commit();
}

int32_t SqliteBarcodeStore::SchemaVersion() {
  return static_cast<int32_t>(db_->QueryInt("PRAGMA user_version"));
}

// --- Reading -------------------------------------------------------------

std::shared_ptr<Recordset> SqliteBarcodeStore::ItemBarcodes(int32_t type_id, int32_t item_id,
                                                            const Order& order) {
  SqlQuery query = internal::ItemBarcodesQuery(type_id, item_id, order);
  SqliteStatement statement = db_->Cached(query.sql);
  Bind(statement, query.params);
  return Fill(statement, kBarcodeFieldNames);
}

std::shared_ptr<Recordset> SqliteBarcodeStore::FilteredBarcodes(const Filter& filter,
                                                                const Order& order) {
  SqlQuery query = internal::FilteredBarcodesQuery(filter, order);
  SqliteStatement statement = db_->Cached(query.sql);
  Bind(statement, query.params);
  return Fill(statement, kBarcodeFieldNames);
}

std::shared_ptr<Recordset> SqliteBarcodeStore::SearchBarcodes(const Filter& filter) {
  SqlQuery query = internal::SearchQuery(filter);
  SqliteStatement statement = db_->Cached(query.sql);
  Bind(statement, query.params);
  return Fill(statement, kSearchFieldNames);
}

std::optional<BarcodeOwner> SqliteBarcodeStore::FindBarcodeOwner(int32_t type_id,
                                                                 std::string_view barcode) {
  SqliteStatement statement = db_->Cached(internal::kBarcodeOwnerSql);
  statement.BindInt(1, type_id);
  statement.BindText(2, TrimSpaces(barcode));
  if (!statement.Step()) return std::nullopt;
  BarcodeOwner owner;
  owner.type_id = static_cast<int32_t>(statement.ColumnInt(0));
  owner.item_id = static_cast<int32_t>(statement.ColumnInt(1));
  owner.number = statement.ColumnText(2);
  owner.name = statement.ColumnText(3);
  owner.full_name = statement.ColumnText(4);
  return owner;
}

bool SqliteBarcodeStore::RepeatsAllowed() {
  SqliteStatement statement =
      db_->Cached("SELECT FValue FROM t_SystemOption WHERE FKey = ?1");
  statement.BindText(1, kRepeatOption);
  return statement.Step() && TrimSpaces(statement.ColumnText(0)) == "1";
}

std::shared_ptr<Recordset> SqliteBarcodeStore::ReadOnlyQuery(std::string_view sql) {
  if (sql.size() > kMaxQueryBytes) {
    RefuseQuery("it is longer than " + std::to_string(kMaxQueryBytes) + " bytes");
  }
  // SQLite's parser reserves ISNULL for the postfix test, so the
  // two-argument function of the item queries is run as ifnull.
  std::string text = internal::RenameIsNullCalls(sql, "ifnull");
  const std::set<int64_t> allowed_pages = AllowedRootPages(*db_);

  QueryOnlyScope query_only(*db_);
  QueryAuthorizer authorizer;
  AuthorizerScope authorizer_scope(db_->get(), authorizer);

  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_->get(), text.c_str(), static_cast<int>(text.size()), &raw,
                              &tail);
  SqliteStatement statement(db_->get(), raw);
  if (rc != SQLITE_OK) {
    RefuseQuery(authorizer.refusal.empty() ? std::string(sqlite3_errmsg(db_->get()))
                                           : authorizer.refusal);
  }
  if (!statement) RefuseQuery("it is empty");
  if (!IsBlankTail(tail, text.c_str() + text.size())) RefuseQuery("it holds more than one statement");
  if (!sqlite3_stmt_readonly(raw) || sqlite3_stmt_isexplain(raw) != 0) {
    RefuseQuery("it is not a plain query");
  }
  if (std::string refusal = CursorRefusal(db_->get(), raw, allowed_pages); !refusal.empty()) {
    RefuseQuery(refusal);
  }

  std::vector<std::string> names;
  const int columns = sqlite3_column_count(raw);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(raw, i);
    names.emplace_back(name ? name : "");
  }
  return Fill(statement, std::move(names));
}

std::optional<ItemClassRecord> SqliteBarcodeStore::FindItemClass(int32_t item_class_id) {
  SqliteStatement statement = db_->Cached(
      "SELECT FItemClassID, FNumber, FName FROM t_ItemClass WHERE FItemClassID = ?1");
  statement.BindInt(1, item_class_id);
  if (!statement.Step()) return std::nullopt;
  return ItemClassRecord{static_cast<int32_t>(statement.ColumnInt(0)), statement.ColumnText(1),
                         statement.ColumnText(2)};
}

std::optional<FieldRights> SqliteBarcodeStore::UserFieldRights(std::string_view user_name,
                                                               int32_t item_class_id) {
  SqliteStatement statement = db_->Cached(
      "SELECT r.FNumberAccess, r.FNameAccess FROM t_FieldRight r "
      "JOIN t_User u ON u.FUserID = r.FUserID WHERE u.FName = ?1 AND r.FItemClassID = ?2");
  statement.BindText(1, user_name);
  statement.BindInt(2, item_class_id);
  if (!statement.Step()) return std::nullopt;
  FieldRights rights;
  if (!statement.ColumnIsNull(0)) rights.number_access = static_cast<int32_t>(statement.ColumnInt(0));
  if (!statement.ColumnIsNull(1)) rights.name_access = static_cast<int32_t>(statement.ColumnInt(1));
  return rights;
}

// --- Writing -------------------------------------------------------------

bool SqliteBarcodeStore::ItemExists(int32_t type_id, int32_t item_id) {
  SqliteStatement statement =
      db_->Cached("SELECT 1 FROM t_Item WHERE FItemClassID = ?1 AND FItemID = ?2");
  statement.BindInt(1, type_id);
  statement.BindInt(2, item_id);
  return statement.Step();
}

std::string SqliteBarcodeStore::DescribeItem(int32_t type_id, int32_t item_id) {
  SqliteStatement statement =
      db_->Cached("SELECT FNumber, FName FROM t_Item WHERE FItemClassID = ?1 AND FItemID = ?2");
  statement.BindInt(1, type_id);
  statement.BindInt(2, item_id);
  if (!statement.Step()) return "item " + std::to_string(item_id);
  return "item " + statement.ColumnText(0) + " \"" + statement.ColumnText(1) + "\"";
}

void SqliteBarcodeStore::ApplyChanges(const std::vector<BarcodeChange>& changes) {
  struct Stored {
    int32_t type_id;
    int32_t item_id;
    std::string barcode;
  };
  auto refuse = [](int32_t number, const BarcodeChange& change, const std::string& reason) {
    Raise(number, "", "The change set was not stored: " + change.Describe() + " " + reason + ".");
  };

  SqliteTransaction transaction(*db_);
  const bool repeats = RepeatsAllowed();

  // Every record must find what it refers to.
  std::map<int64_t, Stored> stored;
  std::set<std::pair<int32_t, int32_t>> known_items;
  for (const BarcodeChange& change : changes) {
    if (change.kind == ChangeKind::kNew) {
      auto item = std::make_pair(change.type_id, change.item_id);
      if (known_items.count(item) == 0) {
        if (!ItemExists(change.type_id, change.item_id)) {
          refuse(kErrChangeRefused, change,
                 "names item " + std::to_string(change.item_id) +
                     ", which does not exist in item class " + std::to_string(change.type_id));
        }
        known_items.insert(item);
      }
      continue;
    }
    SqliteStatement statement =
        db_->Cached("SELECT FTypeID, FItemID, FBarCode FROM t_BarCode WHERE FID = ?1");
    statement.BindInt(1, change.fid);
    if (!statement.Step()) {
      refuse(kErrChangeRefused, change,
             "names the stored barcode " + std::to_string(change.fid) +
                 ", which no longer exists (it may have been deleted meanwhile)");
    }
    stored[change.fid] = Stored{static_cast<int32_t>(statement.ColumnInt(0)),
                                static_cast<int32_t>(statement.ColumnInt(1)),
                                statement.ColumnText(2)};
  }

  // Uniqueness over the state the set would leave: the stored holders of a
  // barcode that the set leaves in place, and the records placed before.
  if (!repeats) {
    // Stored records that stop holding their barcode: deleted, or changed
    // to another one. A remark-only change still holds it.
    std::set<int64_t> released;
    for (const BarcodeChange& change : changes) {
      if (change.kind == ChangeKind::kDeleted ||
          (change.kind == ChangeKind::kChanged && stored.at(change.fid).barcode != change.barcode)) {
        released.insert(change.fid);
      }
    }
    std::map<std::pair<int32_t, std::string>, int32_t> placed;  // -> item id
    for (const BarcodeChange& change : changes) {
      if (change.kind == ChangeKind::kDeleted) continue;
      int32_t type_id = change.type_id;
      int32_t item_id = change.item_id;
      bool barcode_kept = false;
      if (change.kind == ChangeKind::kChanged) {
        const Stored& before = stored.at(change.fid);
        type_id = before.type_id;
        item_id = before.item_id;
        barcode_kept = before.barcode == change.barcode;
      }
      auto key = std::make_pair(type_id, change.barcode);
      // A remark-only change keeps what the record held: it is not checked
      // itself, and it stays a holder that the other records meet.
      if (!barcode_kept) {
        std::optional<int32_t> holder;
        auto earlier = placed.find(key);
        if (earlier != placed.end()) holder = earlier->second;
        if (!holder) {
          std::optional<int64_t> holder_fid;
          SqliteStatement statement = db_->Cached(internal::kBarcodeHoldersSql);
          statement.BindInt(1, type_id);
          statement.BindText(2, change.barcode);
          while (statement.Step()) {
            if (released.count(statement.ColumnInt(0)) != 0) continue;  // moved or deleted by the set
            holder_fid = statement.ColumnInt(0);
            break;
          }
          statement = SqliteStatement();
          if (holder_fid) {
            SqliteStatement owner = db_->Cached("SELECT FItemID FROM t_BarCode WHERE FID = ?1");
            owner.BindInt(1, *holder_fid);
            if (owner.Step()) holder = static_cast<int32_t>(owner.ColumnInt(0));
          }
        }
        if (holder) {
          refuse(kErrDuplicateBarcode, change,
                 "has the barcode \"" + change.barcode + "\", which " +
                     DescribeItem(type_id, *holder) + " of item class " +
                     std::to_string(type_id) +
                     " already holds; repeated barcodes are not allowed");
        }
      }
      placed.emplace(std::move(key), item_id);
    }
  }

  for (const BarcodeChange& change : changes) {
    switch (change.kind) {
      case ChangeKind::kDeleted: {
        SqliteStatement statement = db_->Cached("DELETE FROM t_BarCode WHERE FID = ?1");
        statement.BindInt(1, change.fid);
        statement.Run();
        break;
      }
      case ChangeKind::kChanged: {
        SqliteStatement statement =
            db_->Cached("UPDATE t_BarCode SET FBarCode = ?2, FRemark = ?3 WHERE FID = ?1");
        statement.BindInt(1, change.fid);
        statement.BindText(2, change.barcode);
        statement.BindOptionalText(3, change.remark);
        statement.Run();
        break;
      }
      case ChangeKind::kNew: {
        SqliteStatement statement = db_->Cached(
            "INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode, FRemark) VALUES (?1, ?2, ?3, ?4)");
        statement.BindInt(1, change.type_id);
        statement.BindInt(2, change.item_id);
        statement.BindText(3, change.barcode);
        statement.BindOptionalText(4, change.remark);
        statement.Run();
        break;
      }
    }
  }
  transaction.Commit();
}

int64_t SqliteBarcodeStore::DeleteItemBarcodes(int32_t type_id, int32_t item_id) {
  SqliteTransaction transaction(*db_);
  SqliteStatement statement =
      db_->Cached("DELETE FROM t_BarCode WHERE FTypeID = ?1 AND FItemID = ?2");
  statement.BindInt(1, type_id);
  statement.BindInt(2, item_id);
  statement.Run();
  int64_t deleted = sqlite3_changes64(db_->get());
  statement = SqliteStatement();
  transaction.Commit();
  return deleted;
}

// --- Administration ------------------------------------------------------

void SqliteBarcodeStore::PutItemClass(const ItemClassRecord& item_class) {
  SqliteTransaction transaction(*db_);
  SqliteStatement statement = db_->Cached(
      "INSERT INTO t_ItemClass (FItemClassID, FNumber, FName) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (FItemClassID) DO UPDATE SET FNumber = excluded.FNumber, "
      "FName = excluded.FName");
  statement.BindInt(1, item_class.item_class_id);
  statement.BindText(2, item_class.number);
  statement.BindText(3, item_class.name);
  statement.Run();
  statement = SqliteStatement();
  transaction.Commit();
}

void SqliteBarcodeStore::PutItems(const std::vector<ItemRecord>& items) {
  SqliteTransaction transaction(*db_);
  for (const ItemRecord& item : items) {
    if (!FindItemClass(item.item_class_id)) {
      Raise(kErrChangeRefused, "",
            "The items were not stored: item class " + std::to_string(item.item_class_id) +
                " of item " + std::to_string(item.item_id) + " does not exist.");
    }
    SqliteStatement statement = db_->Cached(
        "INSERT INTO t_Item (FItemClassID, FItemID, FNumber, FName, FFullName, FDeleted, "
        "FChkUserID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
        "ON CONFLICT (FItemClassID, FItemID) DO UPDATE SET FNumber = excluded.FNumber, "
        "FName = excluded.FName, FFullName = excluded.FFullName, "
        "FDeleted = excluded.FDeleted, FChkUserID = excluded.FChkUserID");
    statement.BindInt(1, item.item_class_id);
    statement.BindInt(2, item.item_id);
    statement.BindText(3, item.number);
    statement.BindText(4, item.name);
    statement.BindText(5, item.full_name);
    statement.BindInt(6, item.deleted ? 1 : 0);
    if (item.checker_id != 0) {
      statement.BindInt(7, item.checker_id);
    } else {
      statement.BindNull(7);
    }
    statement.Run();
  }
  transaction.Commit();
}

void SqliteBarcodeStore::AddUser(std::string_view user_name) {
  if (TrimSpaces(user_name).empty()) {
    Raise(kErrChangeRefused, "", "The user was not stored: a user needs a name.");
  }
  SqliteTransaction transaction(*db_);
  SqliteStatement statement =
      db_->Cached("INSERT INTO t_User (FName) VALUES (?1) ON CONFLICT (FName) DO NOTHING");
  statement.BindText(1, user_name);
  statement.Run();
  statement = SqliteStatement();
  transaction.Commit();
}

void SqliteBarcodeStore::SetFieldRights(std::string_view user_name, int32_t item_class_id,
                                        const FieldRights& rights) {
  SqliteTransaction transaction(*db_);
  SqliteStatement user = db_->Cached("SELECT FUserID FROM t_User WHERE FName = ?1");
  user.BindText(1, user_name);
  if (!user.Step()) {
    Raise(kErrChangeRefused, "",
          "The rights were not stored: the user " + Utf8Truncate(user_name, 40) +
              " does not exist.");
  }
  int64_t user_id = user.ColumnInt(0);
  user = SqliteStatement();
  if (!FindItemClass(item_class_id)) {
    Raise(kErrChangeRefused, "",
          "The rights were not stored: item class " + std::to_string(item_class_id) +
              " does not exist.");
  }
  if (!rights.number_access && !rights.name_access) {
    SqliteStatement statement =
        db_->Cached("DELETE FROM t_FieldRight WHERE FUserID = ?1 AND FItemClassID = ?2");
    statement.BindInt(1, user_id);
    statement.BindInt(2, item_class_id);
    statement.Run();
  } else {
    SqliteStatement statement = db_->Cached(
        "INSERT INTO t_FieldRight (FUserID, FItemClassID, FNumberAccess, FNameAccess) "
        "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (FUserID, FItemClassID) DO UPDATE SET "
        "FNumberAccess = excluded.FNumberAccess, FNameAccess = excluded.FNameAccess");
    statement.BindInt(1, user_id);
    statement.BindInt(2, item_class_id);
    if (rights.number_access) statement.BindInt(3, *rights.number_access);
    else statement.BindNull(3);
    if (rights.name_access) statement.BindInt(4, *rights.name_access);
    else statement.BindNull(4);
    statement.Run();
  }
  transaction.Commit();
}

void SqliteBarcodeStore::SetRepeatsAllowed(bool allowed) {
  SqliteTransaction transaction(*db_);
  SqliteStatement statement = db_->Cached(
      "INSERT INTO t_SystemOption (FKey, FValue) VALUES (?1, ?2) "
      "ON CONFLICT (FKey) DO UPDATE SET FValue = excluded.FValue");
  statement.BindText(1, kRepeatOption);
  statement.BindText(2, allowed ? "1" : "0");
  statement.Run();
  statement = SqliteStatement();
  transaction.Commit();
}

void SqliteBarcodeStore::ImportBarcodes(const std::vector<BarcodeRow>& rows) {
  auto refuse = [](const std::string& reason) {
    Raise(kErrChangeRefused, "", "The barcodes were not imported: " + reason + ".");
  };
  // A large page cache for the load; the connection's usual one afterwards.
  db_->Exec("PRAGMA cache_size = -262144");
  struct CacheReset {
    SqliteDb& db;
    ~CacheReset() { sqlite3_exec(db.get(), "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr); }
  } cache_reset{*db_};

  SqliteTransaction transaction(*db_);
  const int64_t existing = db_->QueryInt("SELECT count(*) FROM t_BarCode");
  // Indexing row by row costs far more than one rebuild when the load is
  // at least as large as what is there.
  const bool rebuild = existing == 0 || static_cast<int64_t>(rows.size()) > existing;
  if (rebuild) db_->Exec("DROP TRIGGER t_BarCode_fts_ai");

  std::set<std::pair<int32_t, int32_t>> known_items;
  std::size_t number = 0;
  for (const BarcodeRow& row : rows) {
    ++number;
    std::string_view barcode = TrimSpaces(row.barcode);
    std::string which = "row " + std::to_string(number);
    if (barcode.empty()) refuse(which + " has an empty barcode");
    if (Utf8Length(barcode) > kMaxBarcodeChars) refuse(which + " has a barcode that is too long");
    if (row.remark && Utf8Length(*row.remark) > kMaxRemarkChars) {
      refuse(which + " has a remark that is too long");
    }
    auto item = std::make_pair(row.type_id, row.item_id);
    if (known_items.count(item) == 0) {
      if (!ItemExists(row.type_id, row.item_id)) {
        refuse(which + " names item " + std::to_string(row.item_id) +
               ", which does not exist in item class " + std::to_string(row.type_id));
      }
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
  if (rebuild) {
    db_->Exec(kFtsInsertTrigger);
    db_->Exec("INSERT INTO t_BarCode_fts (t_BarCode_fts) VALUES ('rebuild')");
  }

  if (!RepeatsAllowed()) {
    auto report = [&](int64_t type_id, const std::string& barcode) {
      refuse("the barcode \"" + barcode + "\" would be held twice in item class " +
             std::to_string(type_id) + ", and repeated barcodes are not allowed");
    };
    if (existing == 0) {
      SqliteStatement statement = db_->Prepare(
          "SELECT FTypeID, FBarCode FROM t_BarCode GROUP BY FTypeID, FBarCode "
          "HAVING count(*) > 1 LIMIT 1");
      if (statement.Step()) report(statement.ColumnInt(0), statement.ColumnText(1));
    } else {
      for (const BarcodeRow& row : rows) {
        SqliteStatement statement = db_->Cached(
            "SELECT count(*) FROM t_BarCode WHERE FTypeID = ?1 AND FBarCode = ?2");
        statement.BindInt(1, row.type_id);
        statement.BindText(2, TrimSpaces(row.barcode));
        if (statement.Step() && statement.ColumnInt(0) > 1) {
          report(row.type_id, std::string(TrimSpaces(row.barcode)));
        }
      }
    }
  }
  transaction.Commit();
}

}  // namespace tolvane::services
