#include "services/internal/pg_queries.h"

#include "platform/text.h"
#include "services/internal/sql_condition.h"

namespace tolvane::services::internal {
namespace {

constexpr const char* kBarcodeFields = "b.fbarcode, b.fremark, b.fid, b.ftypeid, b.fitemid";
constexpr const char* kItemJoin =
    " LEFT JOIN t_item i ON i.fitemclassid = b.ftypeid AND i.fitemid = b.fitemid";

std::string ColumnName(FilterColumn column) {
  return (IsItemColumn(column) ? "i." : "b.") + ToLowerAscii(FilterColumnName(column));
}

// The column folded as kPgFoldedBarcode folds the barcode: every text
// column of the store has the "C" collation, under which lower() folds
// ASCII letters alone.
std::string Folded(const std::string& column) { return "lower(" + column + ")"; }

// A pattern with a run of three characters or more is narrowed by the
// trigram index; shorter runs have no trigram to look up.
constexpr std::size_t kTrigram = 3;

bool NarrowingLike(const FilterNode& node) {
  return node.kind == FilterNode::Kind::kLike && node.column == FilterColumn::kFBarCode &&
         !node.negated && LongestLiteralRun(std::get<std::string>(node.values.front())) >= kTrigram;
}

// True when every row that `filter` admits passes a barcode like that the
// trigram index narrows to a small part of the table.
bool NarrowedByTrigrams(const Filter& filter) {
  const FilterNode* root = filter.Root();
  if (!root) return false;
  if (NarrowingLike(*root)) return true;
  if (root->kind != FilterNode::Kind::kAnd) return false;
  for (const FilterNode& child : root->children) {
    if (NarrowingLike(child)) return true;
  }
  return false;
}

class ConditionWriter : public SqlConditionWriter {
 public:
  explicit ConditionWriter(PgQuery& query) : query_(query) {}

 private:
  std::string Column(FilterColumn column) override { return ColumnName(column); }

  // Whole numbers go as bigint, so that one beyond the integer columns'
  // range compares (and matches nothing) instead of failing.
  std::string Param(const FilterValue& value) override {
    query_.params.push_back(value);
    std::string placeholder = "$" + std::to_string(query_.params.size());
    return std::holds_alternative<int64_t>(value) ? placeholder + "::bigint" : placeholder;
  }

  std::string Like(const FilterNode& node) override {
    std::string pattern = PgLikePattern(std::get<std::string>(node.values.front()));
    // For the barcode this is the trigram index's expression, which the
    // planner matches whatever the column's qualifier.
    std::string like = Folded(ColumnName(node.column)) + " LIKE " + Param(pattern);
    return node.negated ? "NOT (" + like + ")" : like;
  }

  PgQuery& query_;
};

void AppendCondition(const Filter& filter, PgQuery& query) {
  if (filter.IsEmpty()) return;
  query.sql += " WHERE ";
  ConditionWriter(query).Write(*filter.Root(), query.sql);
}

// Null sorts first ascending and last descending, as in the SQLite store.
std::string OrderBy(const Order& order) {
  const char* direction = order.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST";
  std::string sql = " ORDER BY b." + ToLowerAscii(OrderColumnName(order.column)) + direction;
  if (order.column != OrderColumn::kFID) sql += std::string(", b.fid") + direction;
  return sql;
}

}  // namespace

std::string PgLikePattern(std::string_view pattern) {
  pattern = pattern.substr(0, pattern.find('\0'));
  std::string out;
  out.reserve(pattern.size());
  for (char c : pattern) {
    if (c == '\\') out.push_back('\\');
    out.push_back(LowerAscii(c));
  }
  return out;
}

PgQuery PgItemBarcodesQuery(int32_t type_id, int32_t item_id, const Order& order) {
  PgQuery query;
  query.sql = std::string("SELECT ") + kBarcodeFields +
              " FROM t_barcode b WHERE b.ftypeid = $1 AND b.fitemid = $2" + OrderBy(order);
  query.params = {int64_t{type_id}, int64_t{item_id}};
  return query;
}

PgQuery PgFilteredBarcodesQuery(const Filter& filter, const Order& order) {
  PgQuery query;
  query.serial = NarrowedByTrigrams(filter);
  query.sql = std::string("SELECT ") + kBarcodeFields + " FROM t_barcode b";
  if (ReferencesItemColumns(filter)) query.sql += kItemJoin;
  AppendCondition(filter, query);
  query.sql += OrderBy(order);
  return query;
}

PgQuery PgSearchQuery(const Filter& filter) {
  constexpr const char* kOrder = " ORDER BY b.fbarcode ASC, b.fid ASC";
  constexpr const char* kFields =
      "SELECT i.fnumber, i.fname, i.ffullname, b.fbarcode, b.fitemid, b.ftypeid, b.fid";
  PgQuery query;
  if (!NarrowedByTrigrams(filter)) {
    query.sql = std::string(kFields) + " FROM t_barcode b" + kItemJoin;
    AppendCondition(filter, query);
    query.sql += kOrder;
    return query;
  }
  // The planner's guess of how many barcodes a like on trigrams admits is
  // coarse (its histogram holds a hundred values): guessing 1% for a
  // fragment that 0.1% hold, it hashes the whole item table or starts
  // parallel workers, each several times the cost of the search itself.
  // Where the index narrows the barcodes, the statement runs without
  // workers, and the items of the hits are looked up one by one (an
  // offset keeps the planner from making the lookup a join of its choice),
  // after the hits are sorted when the condition needs no item field, so
  // that only the narrow rows are sorted.
  query.serial = true;
  constexpr const char* kItemLookup =
      " LEFT JOIN LATERAL (SELECT i.fnumber, i.fname, i.ffullname FROM t_item i "
      "WHERE i.fitemclassid = b.ftypeid AND i.fitemid = b.fitemid OFFSET 0) i ON true";
  if (ReferencesItemColumns(filter)) {
    query.sql = std::string(kFields) + " FROM t_barcode b" + kItemLookup;
    AppendCondition(filter, query);
    query.sql += kOrder;
    return query;
  }
  query.sql = std::string(kFields) +
              " FROM (SELECT b.fbarcode, b.fitemid, b.ftypeid, b.fid FROM t_barcode b";
  AppendCondition(filter, query);
  query.sql += std::string(kOrder) + " OFFSET 0) b" + kItemLookup + kOrder;
  return query;
}

}  // namespace tolvane::services::internal
