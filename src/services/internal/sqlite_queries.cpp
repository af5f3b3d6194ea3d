#include "services/internal/sqlite_queries.h"

#include <array>

#include "platform/text.h"
#include "services/internal/sql_condition.h"

namespace tolvane::services::internal {
namespace {

constexpr const char* kBarcodeFields = "b.FBarCode, b.FRemark, b.FID, b.FTypeID, b.FItemID";
constexpr const char* kItemJoin =
    " LEFT JOIN t_Item i ON i.FItemClassID = b.FTypeID AND i.FItemID = b.FItemID";

// A pattern with a run of three characters or more can be narrowed by the
// trigram index; shorter runs have no trigram to look up.
constexpr std::size_t kTrigram = 3;

// True when the trigram index answers `pattern` as like does: it holds a
// run of kTrigram characters, is valid UTF-8 (SQLite and the index read a
// broken sequence differently from one another and from the run count) and
// holds no NUL (where like ends the pattern, and the index does not).
bool TrigramCanServe(std::string_view pattern) {
  return LongestLiteralRun(pattern) >= kTrigram && pattern.find('\0') == std::string_view::npos &&
         EncodeUtf8(DecodeUtf8(pattern)) == pattern;
}

// What the trigram index is asked for `pattern`. The index splits a
// pattern into runs by bytes, so a run of fewer than kTrigram characters of
// several bytes (可, äb) reaches it with no trigram in it, and SQLite's
// trigram tables without full detail crash on such a run. A pattern with
// one is asked as its runs of kTrigram characters or more, in order,
// between % wildcards: leaving the short runs out only widens what the
// index answers, and the like on the table decides.
std::string IndexPattern(std::string_view pattern) {
  std::string asked = "%";
  bool run_without_trigram = false;
  std::u32string run;
  auto end_run = [&] {
    std::string text = EncodeUtf8(run);
    if (run.size() >= kTrigram) {
      asked += text + "%";
    } else if (text.size() >= kTrigram) {
      run_without_trigram = true;
    }
    run.clear();
  };
  for (char32_t c : DecodeUtf8(pattern)) {
    if (c == U'%' || c == U'_') {
      end_run();
    } else {
      run.push_back(c);
    }
  }
  end_run();
  return run_without_trigram ? asked : std::string(pattern);
}

class ConditionWriter : public SqlConditionWriter {
 public:
  ConditionWriter(const Filter& filter, SqlQuery& query) : query_(query) {
    // With a like in the filter, an index on FTypeID alone leads SQLite to
    // visit most of the table through the index, several times slower than
    // a plain scan; "+" keeps FTypeID out of index choice. When FItemID or
    // FID is named too, their index or the key is the better start.
    hide_type_from_index_ = filter.HasLike() && !filter.References(FilterColumn::kFItemID) &&
                            !filter.References(FilterColumn::kFID);
  }

 private:
  std::string Column(FilterColumn column) override {
    std::string prefix = IsItemColumn(column) ? "i." : "b.";
    if (column == FilterColumn::kFTypeID && hide_type_from_index_) prefix = "+b.";
    return prefix + FilterColumnName(column);
  }

  std::string Param(const FilterValue& value) override {
    query_.params.push_back(value);
    return "?" + std::to_string(query_.params.size());
  }

  std::string Like(const FilterNode& node) override {
    const auto& pattern = std::get<std::string>(node.values.front());
    std::string param = Param(node.values.front());
    if (node.column == FilterColumn::kFBarCode && !node.negated && TrigramCanServe(pattern)) {
      // The index answers a superset (it folds more letter case than
      // like does); the like on the table itself decides, so the rows
      // are those of a plain scan.
      std::string asked = IndexPattern(pattern);
      std::string index_param = asked == pattern ? param : Param(FilterValue(std::move(asked)));
      return "(b.FID IN (SELECT rowid FROM t_BarCode_fts WHERE t_BarCode_fts.FBarCode LIKE " +
             index_param + ") AND b.FBarCode LIKE " + param + ")";
    }
    return Column(node.column) + (node.negated ? " NOT LIKE " : " LIKE ") + param;
  }

  SqlQuery& query_;
  bool hide_type_from_index_ = false;
};

std::string OrderBy(const Order& order) {
  const char* direction = order.descending ? " DESC" : " ASC";
  std::string sql = std::string(" ORDER BY b.") + OrderColumnName(order.column) + direction;
  if (order.column != OrderColumn::kFID) sql += std::string(", b.FID") + direction;
  return sql;
}

}  // namespace

void AppendCondition(const Filter& filter, SqlQuery& query) {
  if (filter.IsEmpty()) return;
  query.sql += " WHERE ";
  ConditionWriter(filter, query).Write(*filter.Root(), query.sql);
}

const std::string& ItemBarcodesSql(const Order& order) {
  // Indexed by the column's place in OrderColumn, then by direction.
  constexpr std::size_t kColumns = static_cast<std::size_t>(OrderColumn::kFTypeID) + 1;
  static const std::array<std::string, kColumns * 2> texts = [] {
    std::array<std::string, kColumns * 2> made;
    for (std::size_t i = 0; i < made.size(); ++i) {
      const Order each{static_cast<OrderColumn>(i / 2), i % 2 == 1};
      made[i] = std::string("SELECT ") + kBarcodeFields +
                " FROM t_BarCode b WHERE b.FTypeID = ?1 AND b.FItemID = ?2" + OrderBy(each);
    }
    return made;
  }();
  return texts[static_cast<std::size_t>(order.column) * 2 + (order.descending ? 1 : 0)];
}

SqlQuery FilteredBarcodesQuery(const Filter& filter, const Order& order) {
  SqlQuery query;
  query.sql = std::string("SELECT ") + kBarcodeFields + " FROM t_BarCode b";
  if (ReferencesItemColumns(filter)) query.sql += kItemJoin;
  AppendCondition(filter, query);
  query.sql += OrderBy(order);
  return query;
}

SqlQuery FilteredCountQuery(const Filter& filter) {
  SqlQuery query;
  query.sql = "SELECT count(*) FROM (SELECT 1 FROM t_BarCode b";
  if (ReferencesItemColumns(filter)) query.sql += kItemJoin;
  AppendCondition(filter, query);
  query.sql += " LIMIT ?" + std::to_string(query.params.size() + 1) + ")";
  return query;
}

SqlQuery SearchQuery(const Filter& filter) {
  SqlQuery query;
  query.params.reserve(4);
  query.sql.reserve(256);
  query.sql +=
      "SELECT i.FNumber, i.FName, i.FFullName, b.FBarCode, b.FItemID, b.FTypeID, "
      "b.FID FROM t_BarCode b";
  query.sql += kItemJoin;
  AppendCondition(filter, query);
  query.sql += " ORDER BY b.FBarCode ASC, b.FID ASC";
  return query;
}

}  // namespace tolvane::services::internal
