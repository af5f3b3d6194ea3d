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
// folding lower(), which under the "C" collation of every text column of
// the store folds ASCII letters and nothing else, and the pattern's
// backslashes doubled (the server's like escapes with a backslash). The
// trigram index of the barcodes is built on the same folded expression, so
// the server may answer any barcode like through it and rechecks every
// hit: the rows are those of a plain scan whatever the pattern's length.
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

// The barcode folded to ASCII lower case, as the trigram index holds it
// (the column's "C" collation keeps lower() to ASCII letters).
inline constexpr const char* kPgFoldedBarcode = "lower(fbarcode)";

// --- The statements of a change set (pg_change_lookup.h, pg_store_write.cpp)

// The items that new records name: $1 item classes, $2 item ids (arrays).
inline constexpr const char* kPgChangeItemsSql =
    "SELECT u.c, u.i, i.fnumber, i.fname FROM unnest($1::integer[], $2::integer[]) AS u (c, i) "
    "JOIN t_item i ON i.fitemclassid = u.c AND i.fitemid = u.i";

inline constexpr const char* kPgChangeStoredSql =
    "SELECT fid, ftypeid, fitemid, fbarcode FROM t_barcode WHERE fid = ANY ($1::bigint[])";

// Every (item class, barcode) that a record places, with each stored holder
// (or a row of Nulls when none) and the holder's item: $1 and $2 the item
// classes and barcodes of new records, $3 and $4 the FIDs and barcodes of
// changed records, which keep their stored row's item class. The two are
// apart so that the new records, however many, never meet the table but
// through its (ftypeid, fbarcode) index.
inline constexpr const char* kPgChangeHoldersSql =
    "WITH placed AS (SELECT t, b FROM unnest($1::integer[], $2::text[]) AS n (t, b) "
    "UNION SELECT s.ftypeid, c.b FROM unnest($3::bigint[], $4::text[]) AS c (f, b) "
    "JOIN t_barcode s ON s.fid = c.f) "
    "SELECT p.t, p.b, h.fid, h.fitemid, h.fbarcode, i.fnumber, i.fname FROM placed p "
    "LEFT JOIN t_barcode h ON h.ftypeid = p.t AND h.fbarcode = p.b "
    "LEFT JOIN t_item i ON i.fitemclassid = h.ftypeid AND i.fitemid = h.fitemid";

// The writes: deleted FIDs; changed FIDs, barcodes and remarks; new item
// classes, items, barcodes and remarks (arrays). A changed record that
// leaves its row as stored updates nothing, so the audit trigger, which
// records the rows an update touched, records no change for it.
inline constexpr const char* kPgDeleteFidsSql = "DELETE FROM t_barcode WHERE fid = ANY ($1::bigint[])";
inline constexpr const char* kPgUpdateBarcodesSql =
    "UPDATE t_barcode b SET fbarcode = u.b, fremark = u.r "
    "FROM unnest($1::bigint[], $2::text[], $3::text[]) AS u (f, b, r) WHERE b.fid = u.f "
    "AND (b.fbarcode, b.fremark) IS DISTINCT FROM (u.b, u.r)";
// The rows go in in the order given, so that FIDs follow it.
inline constexpr const char* kPgInsertBarcodesSql =
    "INSERT INTO t_barcode (ftypeid, fitemid, fbarcode, fremark) "
    "SELECT t, i, b, r FROM unnest($1::integer[], $2::integer[], $3::text[], $4::text[]) "
    "WITH ORDINALITY AS u (t, i, b, r, n) ORDER BY n";

struct PgQuery {
  std::string sql;
  std::vector<FilterValue> params;  // $1, $2, ... in order
  // Run without parallel workers (kPgSerialSql first, in the same
  // transaction): the statement is narrowed by the trigram index, and
  // workers would cost more than they save.
  bool serial = false;
};

// Keeps the transaction's statements from starting parallel workers.
inline constexpr const char* kPgSerialSql =
    "SELECT set_config('max_parallel_workers_per_gather', '0', true)";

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
