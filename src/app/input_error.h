// input_error.h
//
// InputError is the refusal of a file that the user hands to the program (a
// script, a change-set file, a CSV file) because it is not written in the
// file's format: it carries the line and column (both from 1; columns count
// characters, not bytes) where the text stopped making sense. Nothing of a
// refused file is acted on. Values; thread-compatible.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvane::app {

class InputError : public std::runtime_error {
 public:
  InputError(int line, int column, const std::string& message)
      : std::runtime_error(message), line_(line), column_(column) {}

  int Line() const { return line_; }
  int Column() const { return column_; }

 private:
  int line_;
  int column_;
};

struct TextPosition {
  int line = 1;
  int column = 1;
};

// The line and column of byte `offset` of `text` (UTF-8), counted from
// after a byte-order mark at its start. An offset past the end answers the
// position just after the last character.
TextPosition PositionOf(std::string_view text, std::size_t offset);

// The byte offset in `text` of the first byte that does not belong to a
// well-formed UTF-8 character (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, a code point past U+10FFFF), or npos when the
// whole text is well-formed UTF-8.
std::size_t FirstInvalidUtf8(std::string_view text);

// "NAME:LINE:COLUMN: MESSAGE", the form in which refusals are printed.
std::string DescribeInputError(std::string_view file_name, const InputError& error);

}  // namespace tolvane::app
