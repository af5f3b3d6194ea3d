// gtin.h
//
// The rules of product codes that the barcode entry applies: folding the
// full-width forms that a Chinese input method types into ASCII, telling
// the GTIN kinds (EAN-8, UPC-A, EAN-13, GTIN-14) apart by their digit
// count, checking their check digit, and the 14-digit normal form under
// which the kinds of one product code compare equal.
//
// Pure functions of their arguments; thread-safe. Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// `text` with every full-width ASCII form (U+FF01 to U+FF5E) replaced by
// its ASCII character and every ideographic space (U+3000) by a space.
// Everything else, bytes that are no valid UTF-8 included, is kept as it
// is, so folding twice gives what folding once gave.
std::string FoldFullWidth(std::string_view text);

// The kinds of GTIN, told apart by the number of digits.
enum class GtinKind {
  kNone,    // not all digits, or not 8, 12, 13 or 14 of them
  kEan8,    // 8 digits
  kUpcA,    // 12 digits
  kEan13,   // 13 digits
  kGtin14,  // 14 digits
};

// "EAN-8", "UPC-A", "EAN-13", "GTIN-14"; "" for kNone.
const char* GtinKindName(GtinKind kind);

struct GtinCheck {
  GtinKind kind = GtinKind::kNone;
  // True when the last digit is the check digit of the others. False for
  // kNone.
  bool valid = false;
  // The check digit that the other digits call for ('0'..'9'); 0 for kNone.
  char expected = 0;
};

// Classifies `code` (ASCII digits only; nothing is trimmed or folded) and
// checks its check digit.
GtinCheck CheckGtin(std::string_view code);

// The check digit ('0'..'9') of `digits`, the code without its check digit:
// weights 3 and 1 alternate from the rightmost digit, which weighs 3. Any
// number of digits; `digits` must hold only '0'..'9'.
char GtinCheckDigit(std::string_view digits);

// `digits` followed by their check digit.
std::string WithGtinCheckDigit(std::string_view digits);

// The GTIN-14 form of a valid GTIN: its digits with leading zeros to make
// fourteen. A UPC-A code, the same code as EAN-13 with a leading 0 and as
// GTIN-14 with leading zeros have one normal form (an EAN-8 code too, with
// six zeros). Nothing for a code that is not a GTIN or whose check digit
// is wrong: such a code is compared as the text it is.
std::optional<std::string> GtinNormalForm(std::string_view code);

}  // namespace tolvane
