/*
 * Turns a place in UTF-8 text into the line and column printed in a refusal, and finds where text
 * stops being UTF-8. The offset FirstInvalidUtf8 answers can go straight into PositionOf, which
 * looks only at the bytes before it.
 */
#include "app/input_error.h"

namespace tolvane::app {

TextPosition PositionOf(std::string_view text, std::size_t offset) {
  TextPosition position;
  if (offset > text.size()) offset = text.size();
  // A byte-order mark is no part of the first line: columns count from
  // after it.
  std::size_t start = 0;
  // An offset inside the mark leaves `start` equal to `offset`, so the loop does not run and the
  // answer is 1:1.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = offset < 3 ? offset : 3;
  for (std::size_t i = start; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++position.line;
      // For "a\né" and offset 4, the LF gives 2:1, the first byte of é 2:2, and its second byte
      // adds nothing.
      position.column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // not a continuation byte: a new character
      ++position.column;
    }
  }
  return position;
}

std::size_t FirstInvalidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return i;
    }
    // This must come before the loop below, which reads up to text[i + length - 1] without a
    // bounds check.
    if (i + length > text.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      // E0 80 80 fails here at k = 1, as 0x80 is below 0xA0; the answer is the offset of E0, not
      // of the byte that failed.
      if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return i;
    }
    i += length;
  }
  return std::string_view::npos;
}

std::string DescribeInputError(std::string_view file_name, const InputError& error) {
  return std::string(file_name) + ":" + std::to_string(error.Line()) + ":" +
         std::to_string(error.Column()) + ": " + error.what();
}

}  // namespace tolvane::app
