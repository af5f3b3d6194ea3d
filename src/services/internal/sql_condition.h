// sql_condition.h
//
// The one walk of a compiled filter into a SQL condition, shared by the
// stores. The tree's shape (and, or, not, comparisons, in-lists, null
// tests) is spelled the same on every database; what differs between the
// stores comes from the hooks: how a column is named, how a value becomes
// a placeholder (and is recorded for binding), and how a like is written
// (its folding, escape and index use).
//
// Not thread-safe; one writer per statement being built.
#pragma once

#include <string>

#include "services/filter.h"

namespace tolvane::services::internal {

// True when some predicate of `filter` names a column of the owning item
// (FNumber, FName, FFullName): its statement must join the item table.
bool ReferencesItemColumns(const Filter& filter);

class SqlConditionWriter {
 public:
  virtual ~SqlConditionWriter() = default;

  // Appends the condition of `node` to `sql`, every part that joins
  // others within parentheses, so that the text means what the tree does
  // whatever surrounds it.
  void Write(const FilterNode& node, std::string& sql);

 protected:
  SqlConditionWriter() = default;
  SqlConditionWriter(const SqlConditionWriter&) = default;
  SqlConditionWriter& operator=(const SqlConditionWriter&) = default;

  // The column as the statement names it (with its table's alias).
  virtual std::string Column(FilterColumn column) = 0;
  // A placeholder for `value`, which the writer records for binding.
  virtual std::string Param(const FilterValue& value) = 0;
  // The whole predicate of a kLike node (node.negated included).
  virtual std::string Like(const FilterNode& node) = 0;
};

}  // namespace tolvane::services::internal
