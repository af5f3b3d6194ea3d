#include "suite/barcode_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"
#include "suite/gtin.h"

namespace tolvane {
namespace {

bool IsControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Characters that show nothing, or only change how the text around them
// is shown (the format characters and the others a display ignores): a
// barcode holding one looks like the barcode without it, yet is not it.
bool IsInvisible(char32_t c) {
  if (c < 0x00AD) return false;
  return c == 0x00AD ||                   // soft hyphen
         c == 0x034F ||                   // combining grapheme joiner
         c == 0x061C ||                   // Arabic letter mark
         c == 0x115F || c == 0x1160 ||    // Hangul fillers
         c == 0x17B4 || c == 0x17B5 ||    // Khmer inherent vowels
         (c >= 0x180B && c <= 0x180F) ||  // Mongolian variation selectors, vowel separator
         (c >= 0x200B && c <= 0x200F) ||  // zero-width spaces and joiners, direction marks
         (c >= 0x2028 && c <= 0x202E) ||  // line and paragraph separators, embeddings, overrides
         (c >= 0x2060 && c <= 0x206F) ||  // word joiner, invisible operators, isolates
         c == 0x3164 || c == 0xFFA0 ||    // Hangul fillers
         (c >= 0xFE00 && c <= 0xFE0F) ||  // variation selectors
         c == 0xFEFF ||                   // byte order mark
         (c >= 0xFFF0 && c <= 0xFFFB) ||  // interlinear annotation
         (c >= 0x1BCA0 && c <= 0x1BCA3) ||  // shorthand format controls
         (c >= 0x1D173 && c <= 0x1D17A) ||  // musical format controls
         (c >= 0xE0000 && c <= 0xE0FFF);    // tags, variation selectors
}

bool IsNoBreakSpace(char32_t c) { return c == 0x00A0 || c == 0x2007 || c == 0x202F; }

}  // namespace

std::string FoldBarcodeText(std::string_view text) { return FoldFullWidth(text); }

std::string NormalBarcode(std::string_view text) {
  // Only a byte of a full-width character can fold: a text without one
  // (a scanned or typed barcode nearly always) is only trimmed.
  const bool folds = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
  if (!folds) return std::string(TrimSpaces(text));
  return std::string(TrimSpaces(FoldBarcodeText(text)));
}

std::optional<BarcodeFlaw> FindBarcodeFlaw(std::string_view barcode) {
  std::size_t position = 0;
  for (std::size_t at = 0; at < barcode.size();) {
    ++position;
    const auto byte = static_cast<unsigned char>(barcode[at]);
    if (byte < 0x80) {  // ASCII: only a control character is a flaw
      if (IsControl(byte)) return BarcodeFlaw{BarcodeFlaw::Kind::kControl, byte, position};
      ++at;
      continue;
    }
    std::optional<Utf8Char> decoded = DecodeUtf8At(barcode, at);
    if (!decoded) {
      return BarcodeFlaw{BarcodeFlaw::Kind::kNotUtf8,
                         static_cast<unsigned char>(barcode[at]), position};
    }
    const char32_t c = decoded->code_point;
    const bool at_an_end = at == 0 || at + decoded->length == barcode.size();
    if (IsControl(c)) return BarcodeFlaw{BarcodeFlaw::Kind::kControl, c, position};
    if (IsInvisible(c) || (at_an_end && IsNoBreakSpace(c))) {
      return BarcodeFlaw{BarcodeFlaw::Kind::kInvisible, c, position};
    }
    at += decoded->length;
  }
  return std::nullopt;
}

}  // namespace tolvane
