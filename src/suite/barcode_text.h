// barcode_text.h
//
// The one rule for the text of a barcode, wherever a barcode enters: the
// maintenance window, saveIDs, an import, a lookup and the search.
//
//  - FoldBarcodeText: full-width ASCII forms (U+FF01 to U+FF5E, as a Chinese
//    input method types them) become ASCII and an ideographic space (U+3000)
//    a space, so that "６９０１" is the "6901" that a scanner sends.
//  - NormalBarcode: the folded text without the spaces (U+0020) at both
//    ends: what is stored, compared and looked up.
//  - FindBarcodeFlaw: a character that no barcode may hold, because it
//    cannot be seen or typed back: a control character (U+0000 to U+001F,
//    U+007F to U+009F), an invisible or format character anywhere (the
//    zero-width spaces and joiners, the direction marks, embeddings,
//    overrides and isolates, the soft hyphen, variation selectors, tags,
//    the byte order mark and the other characters a display ignores), a
//    no-break space (U+00A0, U+2007, U+202F) at either end, or bytes that
//    are no UTF-8. A tab or line break is a control
//    character: only spaces are trimmed.
//
// Pure functions of their arguments; thread-safe. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// `text` with full-width ASCII folded; nothing trimmed (the search dialog
// searches for its text as typed otherwise).
std::string FoldBarcodeText(std::string_view text);

// FoldBarcodeText(text) without the spaces at both ends.
std::string NormalBarcode(std::string_view text);

struct BarcodeFlaw {
  enum class Kind {
    kControl,    // a control character
    kInvisible,  // an invisible format character, or a no-break space at an end
    kNotUtf8,    // bytes that are no UTF-8; code_point is the first such byte
  };
  Kind kind = Kind::kControl;
  char32_t code_point = 0;
  std::size_t position = 0;  // of the character, from 1, counting characters
};

// The first flaw of `barcode` (a NormalBarcode), or nothing when it may be
// stored. Says nothing about emptiness or length.
std::optional<BarcodeFlaw> FindBarcodeFlaw(std::string_view barcode);

}  // namespace tolvane
