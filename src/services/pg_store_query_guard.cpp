// The guard of ReadOnlyQuery on the server: the query runs as a cursor in
// a read-only transaction, under the role that may read only the item
// tables, with a statement timeout, and at most kMaxQueryRows rows are
// fetched. Whatever the server refuses is the query's refusal. One round
// trip.
#include <string>
#include <vector>

#include "platform/error.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_schema.h"
#include "services/internal/pg_store_support.h"
#include "services/internal/sql_text.h"
#include "services/pg_store.h"
#include "services/store_errors.h"
#include "services/messages.h"

namespace tolvane::services {

using internal::PgError;
using internal::PgResult;
using internal::PgStatement;

namespace {

constexpr std::size_t kMaxQueryBytes = std::size_t{16} * 1024;

[[noreturn]] void RefuseQuery(const std::string& reason) {
  Raise(kErrQueryRefused, "",
        ServiceText("The query was refused: {reason}. Nothing was run.", {{"reason", reason}}));
}

bool IsBlank(std::string_view sql) {
  for (char c : sql) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';') return false;
  }
  return true;
}

// The server's reason, in the words of the query's refusal.
std::string Reason(const PgError& error) {
  const std::string& state = error.SqlState();
  std::string message = error.Reason();
  while (!message.empty() && message.back() == '.') message.pop_back();
  if (state == internal::kSqlStateInsufficientPrivilege) {
    return ServiceText(
        "it reads a table that is not one of t_Item, t_ItemClass, t_BarCode, or "
        "does what the item query may not ({message})",
        {{"message", message}});
  }
  if (state == "25006") {
    return ServiceText("it is not a plain query ({message})", {{"message", message}});
  }
  if (state == internal::kSqlStateQueryCanceled) {
    return ServiceTextN("it ran longer than {count} second", "it ran longer than {count} seconds",
                        PgBarcodeStore::kQueryTimeoutMs / 1000,
                        {{"count", std::to_string(PgBarcodeStore::kQueryTimeoutMs / 1000)}});
  }
  if (state == "42601" && message.find("multiple commands") != std::string::npos) {
    return ServiceText("it holds more than one statement");
  }
  return message;
}

}  // namespace

std::shared_ptr<Recordset> PgBarcodeStore::ReadOnlyQuery(std::string_view sql) {
  if (sql.size() > kMaxQueryBytes) {
    RefuseQuery(ServiceText("it is longer than {count} bytes",
                            {{"count", std::to_string(kMaxQueryBytes)}}));
  }
  if (sql.find('\0') != std::string_view::npos) {
    RefuseQuery(ServiceText("it holds a NUL character"));
  }
  if (IsBlank(sql)) RefuseQuery(ServiceText("it is empty"));
  const std::string text = internal::RenameIsNullCalls(sql, "coalesce");

  // The cursor takes a query only (no other statement), the server takes
  // one statement only, and the fetch stops a runaway result.
  const std::vector<PgStatement> statements = {
      {"BEGIN READ ONLY", {}},
      {std::string("SET LOCAL ROLE ") + internal::kPgReaderRole, {}},
      {"SET LOCAL statement_timeout = " + std::to_string(kQueryTimeoutMs), {}},
      {"DECLARE tolvane_item_query NO SCROLL CURSOR FOR " + text, {}},
      {"FETCH " + std::to_string(kMaxQueryRows + 1) + " FROM tolvane_item_query", {}},
      {"ROLLBACK", {}},
      // A session-level advisory lock outlives the transaction: none that
      // the query took may keep other workstations waiting.
      {"SELECT pg_advisory_unlock_all()", {}},
  };
  constexpr std::size_t kFirstOfTheQuery = 3;
  return Read([&]() -> std::shared_ptr<Recordset> {
    std::vector<PgResult> results;
    try {
      results = conn_->Batch(ServiceTextLater("running the item query"), statements);
    } catch (const PgError& error) {
      if (error.ConnectionLost()) throw;
      conn_->RollbackQuietly();
      conn_->Exec(ServiceTextLater("running the item query"), statements.back().sql);
      if (error.FailedStatement() < kFirstOfTheQuery) throw;
      RefuseQuery(Reason(error));
    }
    const PgResult& rows = results[4];
    if (rows.Columns() == 0) RefuseQuery(ServiceText("it answers no columns"));
    if (rows.Rows() > kMaxQueryRows) {
      RefuseQuery(ServiceText("it answers more than {count} rows",
                              {{"count", std::to_string(kMaxQueryRows)}}));
    }
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(rows.Columns()));
    for (int col = 0; col < rows.Columns(); ++col) names.push_back(rows.ColumnName(col));
    return internal::FillRecordset(rows, std::move(names));
  });
}

}  // namespace tolvane::services
