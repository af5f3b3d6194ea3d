// sqlite_queries.h
//
// The statements of the SQLite store that depend on a caller's filter or
// order, built as SQL text with numbered parameters (?1, ?2 ...) and the
// values to bind. Filter and order texts never reach the SQL: only column
// names from the whitelists and placeholders do. Kept apart from the store
// so that tests can check the plans SQLite picks for them.
//
// Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/filter.h"
#include "services/order.h"

namespace tolvane::services::internal {

struct SqlQuery {
  std::string sql;
  std::vector<FilterValue> params;  // ?1, ?2, ... in order
};

// The barcodes of one item: ?1 FTypeID, ?2 FItemID.
SqlQuery ItemBarcodesQuery(int32_t type_id, int32_t item_id, const Order& order);

// Every barcode that `filter` admits, in `order`.
SqlQuery FilteredBarcodesQuery(const Filter& filter, const Order& order);

// The barcodes that `filter` selects, with their owning items.
SqlQuery SearchQuery(const Filter& filter);

// The condition of `filter` over the barcode table `b` and the item table
// `i`, appended to `query` (placeholders numbered after its params).
void AppendCondition(const Filter& filter, SqlQuery& query);

}  // namespace tolvane::services::internal
