#include "services/internal/sqlite_store_support.h"

#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/store_errors.h"

namespace tolvane::services::internal {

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

void RaiseUnavailable(const std::string& path, const std::string& reason) {
  Raise(kErrStoreUnavailable, "", "The store file " + path + " " + reason);
}

bool ReadRepeatsAllowed(SqliteDb& db) {
  SqliteStatement statement = db.Cached("SELECT FValue FROM t_SystemOption WHERE FKey = ?1");
  statement.BindText(1, kRepeatOption);
  return statement.Step() && TrimSpaces(statement.ColumnText(0)) == "1";
}

}  // namespace tolvane::services::internal
