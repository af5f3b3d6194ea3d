// text.h
//
// Text helpers over UTF-8 strings. Lengths count characters (code points),
// as the editors and limits of the windows do. Pure functions.
#pragma once

#include <cstddef>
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

// ASCII letters folded; other bytes compared exactly.
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

// Appends the UTF-8 form of `code_point`.
void AppendUtf8(std::string& out, char32_t code_point);

// Splits `text` into code points (invalid bytes come out as themselves).
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace tolvane
