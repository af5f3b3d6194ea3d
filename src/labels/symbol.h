// symbol.h
//
// The barcode symbol of a label, encoded by libzint: EAN-13, EAN-8 and UPC-A
// for a code that is all digits of that length with a valid check digit,
// Code 128 for every other code. A Symbol is the symbol's geometry in
// modules (the width of its narrowest bar), quiet zones included: its bars
// and the human-readable text under them.
//
// Pure functions; thread-safe (libzint keeps no state between calls).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing.h"

namespace tolvane::labels {

enum class Symbology { kEan13, kEan8, kUpcA, kCode128 };

// "EAN-13", "EAN-8", "UPC-A", "Code 128".
const char* SymbologyName(Symbology symbology);

// The symbology that `barcode` is printed in (see above). GTIN-14 and codes
// with a wrong check digit are Code 128.
Symbology ChooseSymbology(std::string_view barcode);

struct Symbol {
  Symbology symbology = Symbology::kCode128;
  double width = 0;   // modules, quiet zones included
  double height = 0;  // modules, the text under the bars included
  // In modules from the symbol's top left corner.
  std::vector<DrawingRect> bars;
  // x, baseline, size and max_width in modules; no family.
  std::vector<DrawingText> texts;
};

// Encodes `barcode` with bars `bar_height` modules high (guard bars of EAN
// and UPC reach further down, into the text). Raises LabelError when the
// barcode is empty or holds what Code 128 cannot encode, naming the barcode
// and saying why: the first character beyond Latin-1 and its position, or
// too many characters (libzint's words for a reason it alone can tell).
Symbol EncodeSymbol(std::string_view barcode, double bar_height);

}  // namespace tolvane::labels
