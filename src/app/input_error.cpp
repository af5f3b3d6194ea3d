#include "app/input_error.h"

namespace tolvane::app {

TextPosition PositionOf(std::string_view text, std::size_t offset) {
  TextPosition position;
  if (offset > text.size()) offset = text.size();
  for (std::size_t i = 0; i < offset; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++position.line;
      position.column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // not a continuation byte: a new character
      ++position.column;
    }
  }
  return position;
}

std::string DescribeInputError(std::string_view file_name, const InputError& error) {
  return std::string(file_name) + ":" + std::to_string(error.Line()) + ":" +
         std::to_string(error.Column()) + ": " + error.what();
}

}  // namespace tolvane::app
