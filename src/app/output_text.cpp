/*
 * Makes values and file names fit for printed lines, with no state kept between calls.
 */
#include "app/output_text.h"

namespace tolvane::app {

std::string OneLine(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // Skips the LF of a CR LF pair: "a\r\nb" gets one space, "a\n\nb" two.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FieldText(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return "";
  return value.ToText();
}

std::string InputName(const std::string& file) { return file == "-" ? "<stdin>" : file; }

}  // namespace tolvane::app
