// The guard of ReadOnlyQuery: one read-only statement over the item tables,
// checked by SQLite's authorizer, by the cursors of its program, and run
// with the connection in query-only mode and under a time limit.
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/sql_text.h"
#include "services/internal/sqlite_db.h"
#include "services/internal/sqlite_store_support.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"
#include "services/messages.h"

namespace tolvane::services {

using internal::SqliteDb;
using internal::SqliteStatement;

namespace {

constexpr std::size_t kMaxQueryBytes = std::size_t{16} * 1024;

constexpr std::array<const char*, 3> kQueryTables = {"t_Item", "t_ItemClass", "t_BarCode"};
constexpr std::array<const char*, 25> kQueryFunctions = {
    "ifnull",    "coalesce", "nullif", "iif",   "abs",     "length", "lower", "upper", "substr",
    "substring", "trim",     "ltrim",  "rtrim", "replace", "instr",  "like",  "glob",  "count",
    "sum",       "total",    "min",    "max",   "avg",     "round",  "typeof"};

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
        return refuse(
            ServiceText("it reads the table {table}, which is not one of t_Item, "
                        "t_ItemClass, t_BarCode",
                        {{"table", arg1 ? arg1 : "?"}}));
      case SQLITE_FUNCTION:
        for (const char* name : kQueryFunctions) {
          if (arg2 && EqualsIgnoreCaseAscii(arg2, name)) return SQLITE_OK;
        }
        return refuse(
            ServiceText("it calls the function {function}", {{"function", arg2 ? arg2 : "?"}}));
      default:
        return refuse(ServiceText("it is not a plain query"));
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

// Interrupts what the connection runs once `limit` has passed, for the
// life of the scope: SQLite calls back every kStepsPerCheck steps of its
// program, and a query that answers no row for a long time is stopped as
// surely as one that answers too many.
class TimeLimitScope {
 public:
  TimeLimitScope(sqlite3* db, std::chrono::milliseconds limit)
      : db_(db), deadline_(std::chrono::steady_clock::now() + limit) {
    sqlite3_progress_handler(db_, kStepsPerCheck, &TimeLimitScope::Check, this);
  }
  ~TimeLimitScope() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  TimeLimitScope(const TimeLimitScope&) = delete;
  TimeLimitScope& operator=(const TimeLimitScope&) = delete;

  bool Passed() const { return passed_; }

 private:
  static constexpr int kStepsPerCheck = 1000;

  static int Check(void* self) {
    auto* scope = static_cast<TimeLimitScope*>(self);
    if (std::chrono::steady_clock::now() >= scope->deadline_) scope->passed_ = true;
    return scope->passed_ ? 1 : 0;
  }

  sqlite3* db_;
  std::chrono::steady_clock::time_point deadline_;
  bool passed_ = false;
};

// "it ran longer than 10 seconds", or "... 200 milliseconds" for a time
// that is no whole second.
std::string RanTooLong(std::chrono::milliseconds time) {
  const auto count = static_cast<uint64_t>(time.count());
  if (count % 1000 == 0) {
    return ServiceTextN("it ran longer than {count} second", "it ran longer than {count} seconds",
                        count / 1000, {{"count", std::to_string(count / 1000)}});
  }
  return ServiceTextN("it ran longer than {count} millisecond",
                      "it ran longer than {count} milliseconds", count,
                      {{"count", std::to_string(count)}});
}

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
  Raise(kErrQueryRefused, "",
        ServiceText("The query was refused: {reason}. Nothing was run.", {{"reason", reason}}));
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
    return ServiceText("its program cannot be checked");
  }
  SqliteStatement program(db, raw);
  constexpr int kP2IsRegister = 0x10;  // OPFLAG_P2ISREG: the root page is in a register
  while (program.Step()) {
    std::string opcode = program.ColumnText(1);
    if (opcode == "VOpen") return ServiceText("it reads a virtual table");
    if (opcode != "OpenRead" && opcode != "ReopenIdx" && opcode != "OpenWrite") continue;
    if (program.ColumnInt(4) != 0 || (program.ColumnInt(6) & kP2IsRegister) != 0 ||
        allowed.count(program.ColumnInt(3)) == 0) {
      return ServiceText("it reads a table that is not one of t_Item, t_ItemClass, t_BarCode");
    }
  }
  return {};
}

}  // namespace

std::shared_ptr<Recordset> SqliteBarcodeStore::ReadOnlyQuery(std::string_view sql) {
  if (sql.size() > kMaxQueryBytes) {
    RefuseQuery(ServiceText("it is longer than {count} bytes",
                            {{"count", std::to_string(kMaxQueryBytes)}}));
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
  int rc = sqlite3_prepare_v2(db_->get(), text.c_str(), static_cast<int>(text.size()), &raw, &tail);
  SqliteStatement statement(db_->get(), raw);
  if (rc != SQLITE_OK) {
    RefuseQuery(authorizer.refusal.empty() ? std::string(sqlite3_errmsg(db_->get()))
                                           : authorizer.refusal);
  }
  if (!statement) RefuseQuery(ServiceText("it is empty"));
  if (!IsBlankTail(tail, text.c_str() + text.size())) {
    RefuseQuery(ServiceText("it holds more than one statement"));
  }
  if (!sqlite3_stmt_readonly(raw) || sqlite3_stmt_isexplain(raw) != 0) {
    RefuseQuery(ServiceText("it is not a plain query"));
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
  TimeLimitScope time_limit(db_->get(), query_time_limit_);
  try {
    return internal::Fill(statement, std::move(names));
  } catch (const Error&) {
    if (time_limit.Passed()) RefuseQuery(RanTooLong(query_time_limit_));
    throw;
  }
}

}  // namespace tolvane::services
