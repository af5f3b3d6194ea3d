// pg_queries.h
//
// The statements of the PostgreSQL store that depend on a caller's filter
// or order, built as SQL text with numbered parameters ($1, $2 ...) and the
// values to bind. Filter and order texts never reach the SQL: only column
// names from the whitelists and placeholders do.
//
// Identifiers: every statement of the PostgreSQL store writes them
// unquoted and in lower case (t_barcode, fbarcode), which is how the
// server folds and stores them; result columns come back under those
// names, and the store names its recordsets' fields itself.
//
// Like: the condition language's like folds ASCII letter case only and has
// no escape character. Here it is `folded column LIKE folded pattern`, the
// folding an ASCII-only translate() and the pattern's backslashes doubled
// (the server's like escapes with a backslash). The trigram index of the
// barcodes is built on the same folded expression, so the server may
// answer any barcode like through it and rechecks every hit: the rows are
// those of a plain scan whatever the pattern's length.
//
// Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/filter.h"
#include "services/order.h"

namespace tolvane::services::internal {

// The barcode folded to ASCII lower case, as the trigram index holds it.
inline constexpr const char* kPgFoldedBarcode =
    "translate(fbarcode, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')";

struct PgQuery {
  std::string sql;
  std::vector<FilterValue> params;  // $1, $2, ... in order
};

// The barcodes of one item: $1 ftypeid, $2 fitemid.
PgQuery PgItemBarcodesQuery(int32_t type_id, int32_t item_id, const Order& order);

// Every barcode that `filter` admits, in `order`.
PgQuery PgFilteredBarcodesQuery(const Filter& filter, const Order& order);

// The barcodes that `filter` selects, with their owning items.
PgQuery PgSearchQuery(const Filter& filter);

// A like pattern of the condition language as the server's like reads it
// against a folded column: ASCII letters lowered, backslashes doubled, and
// cut at a NUL character (where the condition language's like ends it).
std::string PgLikePattern(std::string_view pattern);

}  // namespace tolvane::services::internal
