#include "services/filter.h"

#include <array>
#include <charconv>
#include <functional>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/store_errors.h"

namespace tolvane::services {
namespace {

constexpr std::array<std::pair<FilterColumn, const char*>, 8> kColumns = {{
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
  std::string text;        // identifier, operator, or the literal's value
  int64_t number = 0;
};

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<FilterNode> Run() {
    if (text_.size() > kMaxFilterBytes) {
      Fail(kMaxFilterBytes, "the filter is longer than " + std::to_string(kMaxFilterBytes) +
                                " bytes");
    }
    Advance();
    if (token_.kind == Tok::kEnd) return std::nullopt;  // blank: no condition
    if (IsKeyword("where")) {
      Advance();
      if (token_.kind == Tok::kEnd) Fail(token_.offset, "a condition must follow where");
    }
    FilterNode root = Condition(0);
    if (token_.kind == Tok::kRParen) Fail(token_.offset, "this ')' closes no '('");
    if (token_.kind != Tok::kEnd) Fail(token_.offset, "expected and, or, or the end of the filter");
    return root;
  }

 private:
  [[noreturn]] void Fail(std::size_t offset, const std::string& reason) const {
    if (offset > text_.size()) offset = text_.size();
    std::size_t position = Utf8Length(text_.substr(0, offset)) + 1;
    std::string near = Utf8Truncate(text_.substr(offset), 12);
    std::string where = near.empty() ? std::string(" (at its end)") : " (near \"" + near + "\")";
    Raise(kErrFilterRefused, "",
          "The filter is not understood at character " + std::to_string(position) + where +
              ": " + reason + ". Nothing was run.");
  }

  bool IsKeyword(std::string_view word) const {
    return token_.kind == Tok::kIdent && EqualsIgnoreCaseAscii(token_.text, word);
  }

  void Advance() {
    std::size_t n = text_.size();
    while (pos_ < n && IsSpace(text_[pos_])) ++pos_;
    token_ = Token{};
    token_.offset = pos_;
    if (pos_ >= n) return;
    char c = text_[pos_];
    if (IsIdentStart(c)) {
      std::size_t start = pos_;
      while (pos_ < n && IsIdentChar(text_[pos_])) ++pos_;
      token_.kind = Tok::kIdent;
      token_.text = std::string(text_.substr(start, pos_ - start));
      return;
    }
    if (IsDigit(c) || (c == '-' && pos_ + 1 < n && IsDigit(text_[pos_ + 1]))) {
      std::size_t start = pos_;
      if (c == '-') ++pos_;
      while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
      if (pos_ < n && (IsIdentChar(text_[pos_]) || text_[pos_] == '.')) {
        Fail(pos_, "a number must be a whole number of digits");
      }
      token_.kind = Tok::kInteger;
      token_.text = std::string(text_.substr(start, pos_ - start));
      auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, token_.number);
      if (ec != std::errc()) Fail(start, "the number is too large");
      return;
    }
    if (c == '\'') {
      std::size_t start = pos_++;
      std::string value;
      while (true) {
        if (pos_ >= n) Fail(start, "this quote is never closed");
        if (text_[pos_] == '\'') {
          if (pos_ + 1 < n && text_[pos_ + 1] == '\'') {
            value.push_back('\'');
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        value.push_back(text_[pos_++]);
      }
      token_.kind = Tok::kString;
      token_.text = std::move(value);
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
        std::string op(1, c);
        ++pos_;
        if (pos_ < n && (text_[pos_] == '=' || (c == '<' && text_[pos_] == '>'))) {
          op.push_back(text_[pos_++]);
        }
        if (op == "!") Fail(pos_ - 1, "'!' must be followed by '='");
        token_.kind = Tok::kOp;
        token_.text = op;
        return;
      }
      default:
        break;
    }
    if (c == '-' && pos_ + 1 < n && text_[pos_ + 1] == '-') Fail(pos_, "comments are not allowed");
    if (c == '/' && pos_ + 1 < n && text_[pos_ + 1] == '*') Fail(pos_, "comments are not allowed");
    if (c == ';') Fail(pos_, "a filter is one condition, not a list of statements");
    if (c == '"' || c == '[' || c == '`') Fail(pos_, "quoted names are not allowed");
    Fail(pos_, "this character has no place in a filter");
  }

  FilterNode Condition(int depth) {
    if (depth > kMaxFilterDepth) Fail(token_.offset, "the filter nests too deeply");
    FilterNode first = Term(depth);
    if (!IsKeyword("or")) return first;
    FilterNode node;
    node.kind = FilterNode::Kind::kOr;
    node.children.push_back(std::move(first));
    while (IsKeyword("or")) {
      Advance();
      node.children.push_back(Term(depth));
    }
    return node;
  }

  FilterNode Term(int depth) {
    FilterNode first = Factor(depth);
    if (!IsKeyword("and")) return first;
    FilterNode node;
    node.kind = FilterNode::Kind::kAnd;
    node.children.push_back(std::move(first));
    while (IsKeyword("and")) {
      Advance();
      node.children.push_back(Factor(depth));
    }
    return node;
  }

  FilterNode Factor(int depth) {
    if (depth > kMaxFilterDepth) Fail(token_.offset, "the filter nests too deeply");
    if (IsKeyword("not")) {
      Advance();
      FilterNode node;
      node.kind = FilterNode::Kind::kNot;
      node.children.push_back(Factor(depth + 1));
      return node;
    }
    if (token_.kind == Tok::kLParen) {
      std::size_t open = token_.offset;
      Advance();
      if (token_.kind == Tok::kRParen) Fail(token_.offset, "expected a condition inside '()'");
      FilterNode inner = Condition(depth + 1);
      if (token_.kind == Tok::kEnd) Fail(open, "this '(' is never closed");
      if (token_.kind != Tok::kRParen) Fail(token_.offset, "expected and, or, or ')'");
      Advance();
      return inner;
    }
    return Predicate();
  }

  FilterColumn Column() {
    if (token_.kind != Tok::kIdent) {
      Fail(token_.offset, token_.kind == Tok::kEnd ? "expected a condition"
                                                   : "expected a column name");
    }
    for (const auto& [column, name] : kColumns) {
      if (EqualsIgnoreCaseAscii(token_.text, name)) {
        Advance();
        return column;
      }
    }
    Fail(token_.offset, "'" + Utf8Truncate(token_.text, 40) +
                            "' is not a column that a filter may name (FTypeID, FItemID, FID, "
                            "FBarCode, FRemark, FNumber, FName, FFullName)");
  }

  FilterValue Value(FilterColumn column) {
    if (token_.kind != Tok::kString && token_.kind != Tok::kInteger) {
      if (IsKeyword("null")) Fail(token_.offset, "compare with null by is null or is not null");
      if (token_.kind == Tok::kLParen) Fail(token_.offset, "subqueries are not allowed");
      Fail(token_.offset, "expected a number or a quoted text");
    }
    FilterValue value;
    if (IsIntegerColumn(column)) {
      if (token_.kind == Tok::kInteger) {
        value = token_.number;
      } else {
        std::string_view spelled = TrimSpaces(token_.text);
        int64_t number = 0;
        const char* begin = spelled.data();
        const char* end = spelled.data() + spelled.size();
        auto [stop, ec] = std::from_chars(begin, end, number);
        if (spelled.empty() || ec != std::errc() || stop != end) {
          Fail(token_.offset, std::string(FilterColumnName(column)) + " needs a whole number");
        }
        value = number;
      }
    } else {
      value = token_.text;  // an integer token keeps its spelling
    }
    Advance();
    return value;
  }

  FilterNode Predicate() {
    std::size_t column_offset = token_.offset;
    FilterNode node;
    node.column = Column();
    if (token_.kind == Tok::kOp) {
      node.kind = FilterNode::Kind::kCompare;
      const std::string& op = token_.text;
      if (op == "=") node.op = CompareOp::kEq;
      else if (op == "<>" || op == "!=") node.op = CompareOp::kNe;
      else if (op == "<") node.op = CompareOp::kLt;
      else if (op == ">") node.op = CompareOp::kGt;
      else if (op == "<=") node.op = CompareOp::kLe;
      else node.op = CompareOp::kGe;
      Advance();
      if (token_.kind == Tok::kIdent && !IsKeyword("null")) {
        Fail(token_.offset, "a column may be compared only with a number or a quoted text");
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
      if (!IsKeyword("null")) Fail(token_.offset, "expected null after is");
      Advance();
      return node;
    }
    if (IsKeyword("not")) {
      node.negated = true;
      Advance();
      if (!IsKeyword("like") && !IsKeyword("in")) Fail(token_.offset, "expected like or in after not");
    }
    if (IsKeyword("like")) {
      if (IsIntegerColumn(node.column)) {
        Fail(column_offset, std::string(FilterColumnName(node.column)) +
                                " is a number; like needs a text column");
      }
      Advance();
      node.kind = FilterNode::Kind::kLike;
      node.values.push_back(Value(node.column));
      if (IsKeyword("escape")) Fail(token_.offset, "escape is not supported");
      return node;
    }
    if (IsKeyword("in")) {
      Advance();
      node.kind = FilterNode::Kind::kIn;
      if (token_.kind != Tok::kLParen) Fail(token_.offset, "expected '(' after in");
      std::size_t open = token_.offset;
      Advance();
      if (IsKeyword("select")) Fail(token_.offset, "subqueries are not allowed");
      while (true) {
        if (node.values.size() >= kMaxInValues) {
          Fail(token_.offset, "a list holds at most " + std::to_string(kMaxInValues) + " values");
        }
        node.values.push_back(Value(node.column));
        if (token_.kind == Tok::kComma) {
          Advance();
          continue;
        }
        if (token_.kind == Tok::kRParen) break;
        if (token_.kind == Tok::kEnd) Fail(open, "this '(' is never closed");
        Fail(token_.offset, "expected ',' or ')' in the list");
      }
      Advance();
      return node;
    }
    if (token_.kind == Tok::kEnd) Fail(token_.offset, "the condition is not complete");
    Fail(token_.offset, "expected a comparison, like, in, or is null");
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  Token token_;
};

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
    if (value == column) return name;
  }
  return "";
}

Filter Filter::Parse(std::string_view text) {
  Filter filter;
  filter.root_ = Parser(text).Run();
  return filter;
}

bool Filter::References(FilterColumn column) const {
  if (!root_) return false;
  return AnyPredicate(*root_, [column](const FilterNode& node) { return node.column == column; });
}

bool Filter::HasLike() const {
  if (!root_) return false;
  return AnyPredicate(*root_,
                      [](const FilterNode& node) { return node.kind == FilterNode::Kind::kLike; });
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
