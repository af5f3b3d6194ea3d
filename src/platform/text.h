// text.h
//
// Text helpers over UTF-8 strings. Lengths count characters (code points),
// as the editors and limits of the windows do. Pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// `text` without leading and trailing space characters (U+0020 only).
std::string_view TrimSpaces(std::string_view text);

// Number of code points in `text` (invalid bytes count one each).
std::size_t Utf8Length(std::string_view text);

// The first `max_chars` code points of `text`.
std::string Utf8Truncate(std::string_view text, std::size_t max_chars);

// Every non-overlapping `from` replaced by `to`, left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// `sentence` without its final full stop ("." or "。"), to stand inside
// another sentence.
std::string_view WithoutFinalStop(std::string_view sentence);

// `c` with an ASCII capital letter made small; every other byte as it is.
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters folded; other bytes compared exactly.
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);
// True when `a` orders before `b` as their ASCII lower-case forms do
// (bytewise), without making those forms.
bool LessIgnoreCaseAscii(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

// Appends the UTF-8 form of `code_point`.
void AppendUtf8(std::string& out, char32_t code_point);

// One character of `text` at byte `at` (< text.size()): its code point and
// byte length, or nothing when the bytes there are no well-formed UTF-8 (a
// stray or missing continuation byte, an overlong form, a surrogate, a
// value past U+10FFFF).
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;
};
std::optional<Utf8Char> DecodeUtf8At(std::string_view text, std::size_t at);

// True when all of `text` is well-formed UTF-8, as DecodeUtf8At reads it.
bool IsValidUtf8(std::string_view text);

// Splits `text` into code points (invalid bytes come out as themselves).
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

// `pattern` with every "{name}" for which `value_of(name)` answers a value
// (a pointer to a std::string, or nullptr) replaced by it, in one pass: a
// value is not filled again, and a brace that names nothing stays as it is.
template <class ValueOf>
std::string FillBraces(std::string_view pattern, ValueOf&& value_of) {
  std::string out;
  out.reserve(pattern.size() + 16);
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = pattern.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string* value = value_of(pattern.substr(open + 1, close - open - 1));
    if (value == nullptr) {  // not a field: keep the brace, look on after it
      out.append(pattern.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    out.append(pattern.substr(at, open - at));
    out.append(*value);
    at = close + 1;
  }
  out.append(pattern.substr(at));
  return out;
}

}  // namespace tolvane
