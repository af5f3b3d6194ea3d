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

// The item that owns a barcode: ?1 FTypeID, ?2 FBarCode.
inline constexpr const char* kBarcodeOwnerSql =
    "SELECT b.FTypeID, b.FItemID, i.FNumber, i.FName, i.FFullName FROM t_BarCode b "
    "JOIN t_Item i ON i.FItemClassID = b.FTypeID AND i.FItemID = b.FItemID "
    "WHERE b.FTypeID = ?1 AND b.FBarCode = ?2 ORDER BY b.FID LIMIT 1";

// The stored holders of a barcode, for the uniqueness check of a change
// set: ?1 FTypeID, ?2 FBarCode. Only FID, so that the (FTypeID, FBarCode)
// index answers it alone.
inline constexpr const char* kBarcodeHoldersSql =
    "SELECT FID FROM t_BarCode WHERE FTypeID = ?1 AND FBarCode = ?2";

struct SqlQuery {
  std::string sql;
  std::vector<FilterValue> params;  // ?1, ?2, ... in order
};

// The statement that reads the barcodes of one item in `order`: ?1 FTypeID,
// ?2 FItemID. One text per order, made once (a read of an item's barcodes
// is among the most frequent calls).
const std::string& ItemBarcodesSql(const Order& order);

// Every barcode that `filter` admits, in `order`.
SqlQuery FilteredBarcodesQuery(const Filter& filter, const Order& order);

// How many barcodes `filter` admits, counted up to a limit bound as the
// last parameter (its index is params.size() + 1).
SqlQuery FilteredCountQuery(const Filter& filter);

// The barcodes that `filter` selects, with their owning items.
SqlQuery SearchQuery(const Filter& filter);

// The condition of `filter` over the barcode table `b` and the item table
// `i`, appended to `query` (placeholders numbered after its params).
void AppendCondition(const Filter& filter, SqlQuery& query);

}  // namespace tolvane::services::internal
