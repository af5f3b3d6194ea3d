#include "services/internal/sql_condition.h"

namespace tolvane::services::internal {
namespace {

const char* OpText(CompareOp op) {
  switch (op) {
    case CompareOp::kEq: return " = ";
    case CompareOp::kNe: return " <> ";
    case CompareOp::kLt: return " < ";
    case CompareOp::kGt: return " > ";
    case CompareOp::kLe: return " <= ";
    case CompareOp::kGe: return " >= ";
  }
  return " = ";
}

}  // namespace

bool ReferencesItemColumns(const Filter& filter) {
  return filter.References(FilterColumn::kFNumber) || filter.References(FilterColumn::kFName) ||
         filter.References(FilterColumn::kFFullName);
}

void SqlConditionWriter::Write(const FilterNode& node, std::string& sql) {
  switch (node.kind) {
    case FilterNode::Kind::kAnd:
    case FilterNode::Kind::kOr: {
      const char* joiner = node.kind == FilterNode::Kind::kAnd ? " AND " : " OR ";
      sql += "(";
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) sql += joiner;
        Write(node.children[i], sql);
      }
      sql += ")";
      return;
    }
    case FilterNode::Kind::kNot:
      sql += "NOT (";
      Write(node.children.front(), sql);
      sql += ")";
      return;
    case FilterNode::Kind::kCompare:
      sql += Column(node.column);
      sql += OpText(node.op);
      sql += Param(node.values.front());
      return;
    case FilterNode::Kind::kLike:
      sql += Like(node);
      return;
    case FilterNode::Kind::kIn:
      sql += Column(node.column);
      sql += node.negated ? " NOT IN (" : " IN (";
      for (std::size_t i = 0; i < node.values.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += Param(node.values[i]);
      }
      sql += ")";
      return;
    case FilterNode::Kind::kIsNull:
      sql += Column(node.column);
      sql += node.negated ? " IS NOT NULL" : " IS NULL";
      return;
  }
}

}  // namespace tolvane::services::internal
