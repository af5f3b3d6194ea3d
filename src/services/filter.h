// filter.h
//
// Filter is a compiled filter: the WHERE-clause text that callers give
// SeachBarCode and GetAllIDSet, parsed into a tree that a store turns into
// a parameterised statement. Filter text is never pasted into SQL.
//
// The condition language (keywords and column names ignore ASCII case):
//
//   filter     := [ "where" ] condition | (blank: no condition)
//   condition  := term { "or" term }
//   term       := factor { "and" factor }
//   factor     := "not" factor | "(" condition ")" | predicate
//   predicate  := column op value
//               | column [ "not" ] "like" value
//               | column [ "not" ] "in" "(" value { "," value } ")"
//               | column "is" [ "not" ] "null"
//   op         := "=" | "<>" | "!=" | "<" | ">" | "<=" | ">="
//   value      := 'text' (a quote inside doubled: 'AB''12') | [ "-" ] digits
//   column     := FTypeID | FItemID | FID | FBarCode | FRemark
//               | FNumber | FName | FFullName   (the last three: the owning item)
//
// FTypeID, FItemID and FID compare as whole numbers (a text literal must
// spell one, within 64 bits); the other columns compare as text (a number,
// of any length, is taken as its decimal text as written), and only they
// may stand before "like". "like" takes % and _ as wildcards and folds
// ASCII letter case; "=" and the other operators compare exactly.
//
// Anything else (another column, a function, a subquery, a comment, a
// second statement, an unclosed quote or parenthesis, a filter beyond the
// limits below) is refused with kErrFilterRefused and a description that
// names the character (counted from 1) at which the text stopped making
// sense.
//
// The limits lie below those of the databases the stores run on (the
// depth of their parsers and expression trees, their number of bound
// values, the length of a like pattern), so that every filter the compiler
// accepts can be run; a store never answers one with a database failure.
//
// Values; thread-compatible.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "suite/filter_limits.h"

namespace tolvane::services {

enum class FilterColumn { kFTypeID, kFItemID, kFID, kFBarCode, kFRemark, kFNumber, kFName, kFFullName };

// FTypeID, FItemID and FID.
bool IsIntegerColumn(FilterColumn column);
// FNumber, FName and FFullName: columns of the item that owns the barcode.
bool IsItemColumn(FilterColumn column);
// The column's name as the tables spell it ("FBarCode").
const char* FilterColumnName(FilterColumn column);

// A literal, already of the column's kind: int64_t for the integer
// columns, text for the others.
using FilterValue = std::variant<int64_t, std::string>;

enum class CompareOp { kEq, kNe, kLt, kGt, kLe, kGe };

struct FilterNode {
  enum class Kind { kAnd, kOr, kNot, kCompare, kLike, kIn, kIsNull };

  Kind kind = Kind::kAnd;
  // kCompare, kLike, kIn, kIsNull.
  FilterColumn column = FilterColumn::kFTypeID;
  CompareOp op = CompareOp::kEq;      // kCompare
  bool negated = false;               // not like, not in, is not null
  std::vector<FilterValue> values;    // kCompare and kLike: one; kIn: one or more
  std::vector<FilterNode> children;   // kAnd and kOr: two or more; kNot: one

  friend bool operator==(const FilterNode&, const FilterNode&) = default;
};

// Limits that keep a hostile text from costing more than it is worth.
inline constexpr std::size_t kMaxFilterBytes = std::size_t{64} * 1024;
// Levels of nesting, counted as written (each "not" and each "(" opens
// one) and as the conditions group (each and, or and not holds its
// conditions one level deeper: "a or b and (c or d)" is three deep).
inline constexpr int kMaxFilterDepth = 20;
// Predicates (comparisons, likes, lists, null tests) in a filter.
inline constexpr std::size_t kMaxFilterTerms = 500;
// Values in one in-list, and literals in a whole filter.
inline constexpr std::size_t kMaxInValues = kMaxFilterInValues;
inline constexpr std::size_t kMaxFilterValues = 4000;
// Bytes of one like pattern.
inline constexpr std::size_t kMaxLikePatternBytes = 4096;

class Filter {
 public:
  Filter() = default;  // no condition

  // Compiles `text`. Raises kErrFilterRefused as described above.
  static Filter Parse(std::string_view text);

  // The filter that admits what both `a` and `b` admit: their conditions
  // joined under one and (either may be empty). Raises kErrFilterRefused,
  // naming the limit, when the joined filter would pass the limits above.
  static Filter And(const Filter& a, const Filter& b);

  // The filter of one comparison: `column` `op` `value` (the value of the
  // column's kind).
  static Filter Compare(FilterColumn column, CompareOp op, FilterValue value);

  // True when the text held no condition (blank): every row passes.
  bool IsEmpty() const { return !root_.has_value(); }
  // The condition; nullptr when IsEmpty().
  const FilterNode* Root() const { return root_ ? &*root_ : nullptr; }

  // True when some predicate names `column`.
  bool References(FilterColumn column) const;
  // True when some predicate is a (not) like.
  bool HasLike() const;

  // The filter with every =, <> and in on FBarCode widened to the texts
  // that `forms` answers for each of its values (the value among them):
  // = and <> become in and not in. nullopt when `forms` answers no more
  // than the value itself for every one of them. The widened filter may
  // pass the limits on values above (at most by the factor of `forms`).
  std::optional<Filter> WithBarcodeForms(
      const std::function<std::vector<std::string>(const std::string&)>& forms) const;

  // The item classes outside which no row passes, when the filter spells
  // them out: an = or an in (not negated) on FTypeID, under an and (where
  // any part that spells them narrows the rest) or an or (where every part
  // must). Sorted, without repeats. nullopt when a row of any item class
  // may pass.
  std::optional<std::vector<int64_t>> RequiredTypeIds() const;

  // The filter in the condition language, with no "where" and only the
  // parentheses the tree needs: Parse answers the same tree for it, as long
  // as it stays within kMaxFilterBytes (respelled, a text near that length
  // can grow by a few bytes a value; And checks the filters it builds).
  // Text values are quoted (a quote doubled), so no value changes the
  // shape. Empty when IsEmpty().
  std::string Text() const;

  friend bool operator==(const Filter&, const Filter&) = default;

 private:
  std::optional<FilterNode> root_;
};

// The length, in characters, of the longest run of `pattern` without a
// like wildcard (% or _): a trigram index can narrow a search whose pattern
// has a run of three or more.
std::size_t LongestLiteralRun(std::string_view pattern);

}  // namespace tolvane::services
