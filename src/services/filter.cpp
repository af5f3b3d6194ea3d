#include "services/filter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <iterator>
#include <set>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/messages.h"
#include "services/store_errors.h"

namespace tolvane::services {
namespace {

// Names with their lengths known, so that a name is compared only with
// those of its length.
constexpr std::array<std::pair<FilterColumn, std::string_view>, 8> kColumns = {{
    {FilterColumn::kFTypeID, "FTypeID"},
    {FilterColumn::kFItemID, "FItemID"},
    {FilterColumn::kFID, "FID"},
    {FilterColumn::kFBarCode, "FBarCode"},
    {FilterColumn::kFRemark, "FRemark"},
    {FilterColumn::kFNumber, "FNumber"},
    {FilterColumn::kFName, "FName"},
    {FilterColumn::kFFullName, "FFullName"},
}};

enum class Tok { kIdent, kString, kInteger, kOp, kLParen, kRParen, kComma, kEnd };

struct Token {
  Tok kind = Tok::kEnd;
  std::size_t offset = 0;  // byte offset in the text
  // Identifier, operator, or the literal's value: a view of the filter's
  // text, or of `unquoted` for a quoted text that doubles a quote.
  std::string_view text;
  std::string unquoted;
  int64_t number = 0;
  bool too_large = false;  // an integer beyond 64 bits: only its text serves
};

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Levels of and, or and not from `node` down to its deepest predicate.
int FilterHeight(const FilterNode& node) {
  int height = 0;
  for (const FilterNode& child : node.children) height = std::max(height, FilterHeight(child) + 1);
  return height;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<FilterNode> Run() {
    if (text_.size() > kMaxFilterBytes) {
      Fail(kMaxFilterBytes, ServiceText("the filter is longer than {limit} bytes",
                                        {{"limit", std::to_string(kMaxFilterBytes)}}));
    }
    Advance();
    if (token_.kind == Tok::kEnd) return std::nullopt;  // blank: no condition
    if (IsKeyword("where")) {
      Advance();
      if (token_.kind == Tok::kEnd) Fail(token_.offset, ServiceText("a condition must follow where"));
    }
    FilterNode root = Condition(0);
    if (token_.kind == Tok::kRParen) Fail(token_.offset, ServiceText("this ')' closes no '('"));
    if (token_.kind != Tok::kEnd) Fail(token_.offset, ServiceText("expected and, or, or the end of the filter"));
    return root;
  }

 private:
  [[noreturn]] void Fail(std::size_t offset, const std::string& reason) const {
    if (offset > text_.size()) offset = text_.size();
    std::size_t position = Utf8Length(text_.substr(0, offset)) + 1;
    std::string near = Utf8Truncate(text_.substr(offset), 12);
    const std::string at = std::to_string(position);
    Raise(kErrFilterRefused, "",
          near.empty()
              ? ServiceText("The filter is not understood at character {position} (at its end): "
                            "{reason}. Nothing was run.",
                            {{"position", at}, {"reason", reason}})
              : ServiceText("The filter is not understood at character {position} (near "
                            "\"{near}\"): {reason}. Nothing was run.",
                            {{"position", at}, {"near", near}, {"reason", reason}}));
  }

  bool IsKeyword(std::string_view word) const {
    return token_.kind == Tok::kIdent && token_.text.size() == word.size() &&
           EqualsIgnoreCaseAscii(token_.text, word);
  }

  void Advance() {
    std::size_t n = text_.size();
    while (pos_ < n && IsSpace(text_[pos_])) ++pos_;
    token_.kind = Tok::kEnd;
    token_.offset = pos_;
    token_.text = {};
    token_.unquoted.clear();
    token_.number = 0;
    token_.too_large = false;
    if (pos_ >= n) return;
    char c = text_[pos_];
    if (IsIdentStart(c)) {
      std::size_t start = pos_;
      while (pos_ < n && IsIdentChar(text_[pos_])) ++pos_;
      token_.kind = Tok::kIdent;
      token_.text = text_.substr(start, pos_ - start);
      return;
    }
    if (IsDigit(c) || (c == '-' && pos_ + 1 < n && IsDigit(text_[pos_ + 1]))) {
      std::size_t start = pos_;
      if (c == '-') ++pos_;
      while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
      if (pos_ < n && (IsIdentChar(text_[pos_]) || text_[pos_] == '.')) {
        Fail(pos_, ServiceText("a number must be a whole number of digits"));
      }
      token_.kind = Tok::kInteger;
      token_.text = text_.substr(start, pos_ - start);
      auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, token_.number);
      token_.too_large = ec != std::errc();
      return;
    }
    if (c == '\'') {
      std::size_t start = pos_++;
      // The value is the text between the quotes unless it doubles a quote.
      bool doubled = false;
      while (true) {
        if (pos_ >= n) Fail(start, ServiceText("this quote is never closed"));
        if (text_[pos_] == '\'') {
          if (pos_ + 1 < n && text_[pos_ + 1] == '\'') {
            doubled = true;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        ++pos_;
      }
      token_.kind = Tok::kString;
      std::string_view inside = text_.substr(start + 1, pos_ - start - 2);
      if (doubled) {
        for (std::size_t i = 0; i < inside.size(); ++i) {
          token_.unquoted.push_back(inside[i]);
          if (inside[i] == '\'') ++i;  // the second quote of a pair
        }
        inside = token_.unquoted;
      }
      token_.text = inside;
      return;
    }
    switch (c) {
      case '(':
        token_.kind = Tok::kLParen;
        ++pos_;
        return;
      case ')':
        token_.kind = Tok::kRParen;
        ++pos_;
        return;
      case ',':
        token_.kind = Tok::kComma;
        ++pos_;
        return;
      case '=':
        token_.kind = Tok::kOp;
        token_.text = "=";
        ++pos_;
        return;
      case '<':
      case '>':
      case '!': {
        const std::size_t start = pos_++;
        if (pos_ < n && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>'))) ++pos_;
        const std::string_view op = text_.substr(start, pos_ - start);
        if (op == "!") Fail(pos_ - 1, ServiceText("'!' must be followed by '='"));
        token_.kind = Tok::kOp;
        token_.text = op;
        return;
      }
      default:
        break;
    }
    if (c == '-' && pos_ + 1 < n && text_[pos_ + 1] == '-') Fail(pos_, ServiceText("comments are not allowed"));
    if (c == '/' && pos_ + 1 < n && text_[pos_ + 1] == '*') Fail(pos_, ServiceText("comments are not allowed"));
    if (c == ';') Fail(pos_, ServiceText("a filter is one condition, not a list of statements"));
    if (c == '"' || c == '[' || c == '`') Fail(pos_, ServiceText("quoted names are not allowed"));
    Fail(pos_, ServiceText("this character has no place in a filter"));
  }

  FilterNode Condition(int depth) {
    const std::size_t start = token_.offset;
    FilterNode first = Term(depth);
    if (!IsKeyword("or")) return first;
    FilterNode node;
    node.kind = FilterNode::Kind::kOr;
    node.children.reserve(4);
    node.children.push_back(std::move(first));
    while (IsKeyword("or")) {
      Advance();
      node.children.push_back(Term(depth));
    }
    CheckHeight(node, start);
    return node;
  }

  FilterNode Term(int depth) {
    const std::size_t start = token_.offset;
    FilterNode first = Factor(depth);
    if (!IsKeyword("and")) return first;
    FilterNode node;
    node.kind = FilterNode::Kind::kAnd;
    node.children.reserve(4);
    node.children.push_back(std::move(first));
    while (IsKeyword("and")) {
      Advance();
      node.children.push_back(Factor(depth));
    }
    CheckHeight(node, start);
    return node;
  }

  // Nesting is limited twice over: as written (each not and each '(' opens
  // a level), which bounds the parser's own recursion, and as the
  // conditions group (each and, or and not holds its conditions a level
  // deeper), which bounds the statement a store builds. The first is
  // refused at the token that opens one level too many, the second at the
  // start of the group that is too deep.
  void CheckDepth(int depth) const {
    if (depth >= kMaxFilterDepth) Fail(token_.offset, TooDeep());
  }
  void CheckHeight(const FilterNode& node, std::size_t start) const {
    if (FilterHeight(node) > kMaxFilterDepth) Fail(start, TooDeep());
  }
  static std::string TooDeep() {
    return ServiceText("the filter nests more than {limit} levels deep",
                       {{"limit", std::to_string(kMaxFilterDepth)}});
  }

  FilterNode Factor(int depth) {
    if (IsKeyword("not") || token_.kind == Tok::kLParen) CheckDepth(depth);
    if (IsKeyword("not")) {
      const std::size_t start = token_.offset;
      Advance();
      FilterNode node;
      node.kind = FilterNode::Kind::kNot;
      node.children.push_back(Factor(depth + 1));
      CheckHeight(node, start);
      return node;
    }
    if (token_.kind == Tok::kLParen) {
      std::size_t open = token_.offset;
      Advance();
      if (token_.kind == Tok::kRParen) Fail(token_.offset, ServiceText("expected a condition inside '()'"));
      FilterNode inner = Condition(depth + 1);
      if (token_.kind == Tok::kEnd) Fail(open, ServiceText("this '(' is never closed"));
      if (token_.kind != Tok::kRParen) Fail(token_.offset, ServiceText("expected and, or, or ')'"));
      Advance();
      return inner;
    }
    return Predicate();
  }

  FilterColumn Column() {
    if (token_.kind != Tok::kIdent) {
      Fail(token_.offset, token_.kind == Tok::kEnd ? ServiceText("expected a condition")
                                                   : ServiceText("expected a column name"));
    }
    for (const auto& [column, name] : kColumns) {
      if (token_.text.size() == name.size() && EqualsIgnoreCaseAscii(token_.text, name)) {
        Advance();
        return column;
      }
    }
    Fail(token_.offset, ServiceText("'{name}' is not a column that a filter may name (FTypeID, "
                                    "FItemID, FID, FBarCode, FRemark, FNumber, FName, FFullName)",
                                    {{"name", Utf8Truncate(token_.text, 40)}}));
  }

  FilterValue Value(FilterColumn column) {
    if (token_.kind != Tok::kString && token_.kind != Tok::kInteger) {
      if (IsKeyword("null")) Fail(token_.offset, ServiceText("compare with null by is null or is not null"));
      if (token_.kind == Tok::kLParen) Fail(token_.offset, ServiceText("subqueries are not allowed"));
      Fail(token_.offset, ServiceText("expected a number or a quoted text"));
    }
    if (++values_ > kMaxFilterValues) {
      Fail(token_.offset, ServiceText("a filter holds at most {limit} values",
                                      {{"limit", std::to_string(kMaxFilterValues)}}));
    }
    FilterValue value;
    if (IsIntegerColumn(column)) {
      if (token_.kind == Tok::kInteger) {
        if (token_.too_large) {
          Fail(token_.offset,
               ServiceText("{column} needs a whole number of at most 64 bits; this one is too "
                           "large",
                           {{"column", FilterColumnName(column)}}));
        }
        value = token_.number;
      } else {
        std::string_view spelled = TrimSpaces(token_.text);
        int64_t number = 0;
        const char* begin = spelled.data();
        const char* end = spelled.data() + spelled.size();
        auto [stop, ec] = std::from_chars(begin, end, number);
        if (spelled.empty() || ec != std::errc() || stop != end) {
          Fail(token_.offset, ServiceText("{column} needs a whole number",
                                          {{"column", FilterColumnName(column)}}));
        }
        value = number;
      }
    } else {
      value = std::string(token_.text);  // an integer token keeps its spelling
    }
    Advance();
    return value;
  }

  FilterNode Predicate() {
    std::size_t column_offset = token_.offset;
    if (++terms_ > kMaxFilterTerms) {
      Fail(column_offset, ServiceText("a filter holds at most {limit} conditions",
                                      {{"limit", std::to_string(kMaxFilterTerms)}}));
    }
    FilterNode node;
    node.column = Column();
    if (token_.kind == Tok::kOp) {
      node.kind = FilterNode::Kind::kCompare;
      const std::string_view op = token_.text;
      if (op == "=") node.op = CompareOp::kEq;
      else if (op == "<>" || op == "!=") node.op = CompareOp::kNe;
      else if (op == "<") node.op = CompareOp::kLt;
      else if (op == ">") node.op = CompareOp::kGt;
      else if (op == "<=") node.op = CompareOp::kLe;
      else node.op = CompareOp::kGe;
      Advance();
      if (token_.kind == Tok::kIdent && !IsKeyword("null")) {
        Fail(token_.offset, ServiceText("a column may be compared only with a number or a quoted text"));
      }
      node.values.push_back(Value(node.column));
      return node;
    }
    if (IsKeyword("is")) {
      Advance();
      node.kind = FilterNode::Kind::kIsNull;
      if (IsKeyword("not")) {
        node.negated = true;
        Advance();
      }
      if (!IsKeyword("null")) Fail(token_.offset, ServiceText("expected null after is"));
      Advance();
      return node;
    }
    if (IsKeyword("not")) {
      node.negated = true;
      Advance();
      if (!IsKeyword("like") && !IsKeyword("in")) Fail(token_.offset, ServiceText("expected like or in after not"));
    }
    if (IsKeyword("like")) {
      if (IsIntegerColumn(node.column)) {
        Fail(column_offset, ServiceText("{column} is a number; like needs a text column",
                                        {{"column", FilterColumnName(node.column)}}));
      }
      Advance();
      node.kind = FilterNode::Kind::kLike;
      std::size_t pattern_offset = token_.offset;
      node.values.push_back(Value(node.column));
      if (std::get<std::string>(node.values.front()).size() > kMaxLikePatternBytes) {
        Fail(pattern_offset, ServiceText("a like pattern holds at most {limit} bytes",
                                         {{"limit", std::to_string(kMaxLikePatternBytes)}}));
      }
      if (IsKeyword("escape")) Fail(token_.offset, ServiceText("escape is not supported"));
      return node;
    }
    if (IsKeyword("in")) {
      Advance();
      node.kind = FilterNode::Kind::kIn;
      if (token_.kind != Tok::kLParen) Fail(token_.offset, ServiceText("expected '(' after in"));
      std::size_t open = token_.offset;
      Advance();
      if (IsKeyword("select")) Fail(token_.offset, ServiceText("subqueries are not allowed"));
      while (true) {
        if (node.values.size() >= kMaxInValues) {
          Fail(token_.offset, ServiceText("a list holds at most {limit} values",
                                          {{"limit", std::to_string(kMaxInValues)}}));
        }
        node.values.push_back(Value(node.column));
        if (token_.kind == Tok::kComma) {
          Advance();
          continue;
        }
        if (token_.kind == Tok::kRParen) break;
        if (token_.kind == Tok::kEnd) Fail(open, ServiceText("this '(' is never closed"));
        Fail(token_.offset, ServiceText("expected ',' or ')' in the list"));
      }
      Advance();
      return node;
    }
    if (token_.kind == Tok::kEnd) Fail(token_.offset, ServiceText("the condition is not complete"));
    Fail(token_.offset, ServiceText("expected a comparison, like, in, or is null"));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  Token token_;
  std::size_t terms_ = 0;
  std::size_t values_ = 0;
};

bool IsJunction(const FilterNode& node) {
  return node.kind == FilterNode::Kind::kAnd || node.kind == FilterNode::Kind::kOr;
}

// Whether `child` needs parentheses under `parent` for Parse to answer the
// same tree: an and or an or under an and or a not, and an or under an or
// (without them, the parser would join it with its siblings).
bool NeedsParentheses(const FilterNode& parent, const FilterNode& child) {
  if (parent.kind == FilterNode::Kind::kOr) return child.kind == FilterNode::Kind::kOr;
  return IsJunction(child);
}

const char* OpText(CompareOp op) {
  switch (op) {
    case CompareOp::kEq: return "=";
    case CompareOp::kNe: return "<>";
    case CompareOp::kLt: return "<";
    case CompareOp::kGt: return ">";
    case CompareOp::kLe: return "<=";
    case CompareOp::kGe: return ">=";
  }
  return "=";
}

void WriteValue(const FilterValue& value, std::string& out) {
  if (const auto* number = std::get_if<int64_t>(&value)) {
    out += std::to_string(*number);
    return;
  }
  out += '\'';
  for (char c : std::get<std::string>(value)) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
}

void WriteNode(const FilterNode& node, std::string& out) {
  auto child = [&](const FilterNode& parent, const FilterNode& inner) {
    const bool wrap = NeedsParentheses(parent, inner);
    if (wrap) out += '(';
    WriteNode(inner, out);
    if (wrap) out += ')';
  };
  switch (node.kind) {
    case FilterNode::Kind::kAnd:
    case FilterNode::Kind::kOr: {
      const char* joiner = node.kind == FilterNode::Kind::kAnd ? " and " : " or ";
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) out += joiner;
        child(node, node.children[i]);
      }
      return;
    }
    case FilterNode::Kind::kNot:
      out += "not ";
      child(node, node.children.front());
      return;
    case FilterNode::Kind::kCompare:
      out += FilterColumnName(node.column);
      out += OpText(node.op);
      WriteValue(node.values.front(), out);
      return;
    case FilterNode::Kind::kLike:
      out += FilterColumnName(node.column);
      out += node.negated ? " not like " : " like ";
      WriteValue(node.values.front(), out);
      return;
    case FilterNode::Kind::kIn:
      out += FilterColumnName(node.column);
      out += node.negated ? " not in (" : " in (";
      for (std::size_t i = 0; i < node.values.size(); ++i) {
        if (i > 0) out += ',';
        WriteValue(node.values[i], out);
      }
      out += ')';
      return;
    case FilterNode::Kind::kIsNull:
      out += FilterColumnName(node.column);
      out += node.negated ? " is not null" : " is null";
      return;
  }
}

void CountPredicates(const FilterNode& node, std::size_t& terms, std::size_t& values) {
  if (node.children.empty()) {
    ++terms;
    values += node.values.size();
  }
  for (const FilterNode& child : node.children) CountPredicates(child, terms, values);
}

bool AnyPredicate(const FilterNode& node, const std::function<bool(const FilterNode&)>& test) {
  if (node.kind == FilterNode::Kind::kAnd || node.kind == FilterNode::Kind::kOr ||
      node.kind == FilterNode::Kind::kNot) {
    for (const FilterNode& child : node.children) {
      if (AnyPredicate(child, test)) return true;
    }
    return false;
  }
  return test(node);
}

}  // namespace

bool IsIntegerColumn(FilterColumn column) {
  return column == FilterColumn::kFTypeID || column == FilterColumn::kFItemID ||
         column == FilterColumn::kFID;
}

bool IsItemColumn(FilterColumn column) {
  return column == FilterColumn::kFNumber || column == FilterColumn::kFName ||
         column == FilterColumn::kFFullName;
}

const char* FilterColumnName(FilterColumn column) {
  for (const auto& [value, name] : kColumns) {
    if (value == column) return name.data();  // each is a whole literal
  }
  return "";
}

Filter Filter::Parse(std::string_view text) {
  Filter filter;
  filter.root_ = Parser(text).Run();
  return filter;
}

Filter Filter::And(const Filter& a, const Filter& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  FilterNode node;
  node.kind = FilterNode::Kind::kAnd;
  for (const FilterNode* root : {a.Root(), b.Root()}) {
    if (root->kind == FilterNode::Kind::kAnd) {
      node.children.insert(node.children.end(), root->children.begin(), root->children.end());
    } else {
      node.children.push_back(*root);
    }
  }
  Filter joined;
  joined.root_ = std::move(node);

  // A tree no higher than the limit is spelled by Text with no more levels
  // of not and '(' than that, so the parser reads it back.
  std::size_t terms = 0;
  std::size_t values = 0;
  CountPredicates(*joined.root_, terms, values);
  std::string reason;
  if (FilterHeight(*joined.root_) > kMaxFilterDepth) {
    reason = ServiceText("nest more than {limit} levels deep",
                         {{"limit", std::to_string(kMaxFilterDepth)}});
  } else if (terms > kMaxFilterTerms) {
    reason = ServiceText("hold more than {limit} conditions",
                         {{"limit", std::to_string(kMaxFilterTerms)}});
  } else if (values > kMaxFilterValues) {
    reason = ServiceText("hold more than {limit} values",
                         {{"limit", std::to_string(kMaxFilterValues)}});
  } else if (joined.Text().size() > kMaxFilterBytes) {
    reason = ServiceText("be longer than {limit} bytes",
                         {{"limit", std::to_string(kMaxFilterBytes)}});
  }
  if (!reason.empty()) {
    Raise(kErrFilterRefused, "",
          ServiceText("The filter cannot be joined with another condition: together they would "
                      "{reason}. Nothing was run.",
                      {{"reason", reason}}));
  }
  return joined;
}

Filter Filter::Compare(FilterColumn column, CompareOp op, FilterValue value) {
  if (IsIntegerColumn(column) != std::holds_alternative<int64_t>(value)) {
    Raise(kErrFilterRefused, "",
          ServiceText("The filter cannot compare {column} with a value of another kind. Nothing "
                      "was run.",
                      {{"column", FilterColumnName(column)}}));
  }
  FilterNode node;
  node.kind = FilterNode::Kind::kCompare;
  node.column = column;
  node.op = op;
  node.values.push_back(std::move(value));
  Filter filter;
  filter.root_ = std::move(node);
  return filter;
}

std::string Filter::Text() const {
  std::string out;
  if (root_) WriteNode(*root_, out);
  return out;
}

bool Filter::References(FilterColumn column) const {
  if (!root_) return false;
  return AnyPredicate(*root_, [column](const FilterNode& node) { return node.column == column; });
}

namespace {

bool WidenBarcodeValues(FilterNode& node,
                        const std::function<std::vector<std::string>(const std::string&)>& forms) {
  bool widened = false;
  for (FilterNode& child : node.children) widened = WidenBarcodeValues(child, forms) || widened;
  const bool equality = node.kind == FilterNode::Kind::kCompare &&
                        (node.op == CompareOp::kEq || node.op == CompareOp::kNe);
  if (node.column != FilterColumn::kFBarCode ||
      (!equality && node.kind != FilterNode::Kind::kIn)) {
    return widened;
  }
  std::vector<FilterValue> values;
  std::set<std::string> seen;
  for (const FilterValue& value : node.values) {
    for (std::string& form : forms(std::get<std::string>(value))) {
      if (seen.insert(form).second) values.emplace_back(std::move(form));
    }
  }
  if (values.size() == node.values.size()) return widened;
  if (equality) {
    node.negated = node.op == CompareOp::kNe;
    node.kind = FilterNode::Kind::kIn;
    node.op = CompareOp::kEq;
  }
  node.values = std::move(values);
  return true;
}

}  // namespace

std::optional<Filter> Filter::WithBarcodeForms(
    const std::function<std::vector<std::string>(const std::string&)>& forms) const {
  if (!root_) return std::nullopt;
  Filter widened = *this;
  if (!WidenBarcodeValues(*widened.root_, forms)) return std::nullopt;
  return widened;
}

bool Filter::HasLike() const {
  if (!root_) return false;
  return AnyPredicate(*root_,
                      [](const FilterNode& node) { return node.kind == FilterNode::Kind::kLike; });
}

namespace {

using TypeIds = std::optional<std::vector<int64_t>>;

TypeIds RequiredTypeIdsOf(const FilterNode& node) {
  switch (node.kind) {
    case FilterNode::Kind::kCompare:
    case FilterNode::Kind::kIn: {
      if (node.column != FilterColumn::kFTypeID || node.negated) return std::nullopt;
      if (node.kind == FilterNode::Kind::kCompare && node.op != CompareOp::kEq) return std::nullopt;
      std::vector<int64_t> ids;
      for (const FilterValue& value : node.values) ids.push_back(std::get<int64_t>(value));
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      return ids;
    }
    case FilterNode::Kind::kAnd: {
      TypeIds narrowed;
      for (const FilterNode& child : node.children) {
        TypeIds part = RequiredTypeIdsOf(child);
        if (!part) continue;
        if (!narrowed) {
          narrowed = std::move(part);
          continue;
        }
        std::vector<int64_t> both;
        std::set_intersection(narrowed->begin(), narrowed->end(), part->begin(), part->end(),
                              std::back_inserter(both));
        narrowed = std::move(both);
      }
      return narrowed;
    }
    case FilterNode::Kind::kOr: {
      std::vector<int64_t> any;
      for (const FilterNode& child : node.children) {
        TypeIds part = RequiredTypeIdsOf(child);
        if (!part) return std::nullopt;
        std::vector<int64_t> merged;
        std::set_union(any.begin(), any.end(), part->begin(), part->end(),
                       std::back_inserter(merged));
        any = std::move(merged);
      }
      return any;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<int64_t>> Filter::RequiredTypeIds() const {
  if (!root_) return std::nullopt;
  return RequiredTypeIdsOf(*root_);
}

std::size_t LongestLiteralRun(std::string_view pattern) {
  std::size_t best = 0;
  std::size_t run = 0;
  for (char32_t c : DecodeUtf8(pattern)) {
    if (c == U'%' || c == U'_') {
      run = 0;
    } else if (++run > best) {
      best = run;
    }
  }
  return best;
}

}  // namespace tolvane::services
