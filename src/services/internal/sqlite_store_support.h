// sqlite_store_support.h
//
// What the source files of the SQLite store (sqlite_store*.cpp) share: the
// option key of the repeat setting, the trigram index's insert trigger, and
// helpers that bind parameters, fill recordsets and raise the store's
// "unavailable" error. Functions over the connection they are given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/recordset.h"
#include "services/filter.h"
#include "services/internal/sqlite_db.h"

namespace tolvane::services::internal {

// t_SystemOption key of the repeat setting ("1": repeats allowed).
inline constexpr const char* kRepeatOption = "AllowRepeatedBarCode";

// The trigger that keeps t_BarCode_fts current on inserts, as the schema
// creates it. A bulk import drops it and rebuilds the index once instead.
inline constexpr const char* kFtsInsertTrigger = R"sql(
CREATE TRIGGER t_BarCode_fts_ai AFTER INSERT ON t_BarCode BEGIN
  INSERT INTO t_BarCode_fts (rowid, FBarCode) VALUES (new.FID, new.FBarCode);
END;
)sql";

// Binds `params` to ?1, ?2 ... in order.
void Bind(SqliteStatement& statement, const std::vector<FilterValue>& params);

// Steps `statement` to its end into a recordset of `field_names`, one
// column a field in order.
std::shared_ptr<MemoryRecordset> Fill(SqliteStatement& statement,
                                      std::vector<std::string> field_names);

// Raises kErrStoreUnavailable: "The store file <path> <reason>".
[[noreturn]] void RaiseUnavailable(const std::string& path, const std::string& reason);

// True when the store's repeat option is "1" (spaces around ignored).
bool ReadRepeatsAllowed(SqliteDb& db);

}  // namespace tolvane::services::internal
