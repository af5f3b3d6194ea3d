#include "suite/barcode_text.h"

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(NormalBarcode, FoldsFullWidthThenTrimsSpacesOnly) {
  struct Case {
    std::string text;
    std::string normal;
  };
  const Case cases[] = {
      {"  ６９０１２３４５６７８９２ ", "6901234567892"},
      {"\u3000ＡＢ－１\u3000", "AB-1"},  // ideographic spaces trim as spaces
      {"A B", "A B"},
      {"\tZ\t", "\tZ\t"},              // tabs are no spaces
      {"\u00a0X\u00a0", "\u00a0X\u00a0"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NormalBarcode(c.text), c.normal);
  }
  EXPECT_EQ(FoldBarcodeText(" ６９\u3000"), " 69 ");  // the search's form: folded, untrimmed
}

std::string Summary(const BarcodeFlaw& flaw) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(flaw.code_point));
  const std::string at = " at " + std::to_string(flaw.position);
  switch (flaw.kind) {
    case BarcodeFlaw::Kind::kControl: return "control " + std::string(code) + at;
    case BarcodeFlaw::Kind::kInvisible: return "invisible " + std::string(code) + at;
    case BarcodeFlaw::Kind::kNotUtf8: break;
  }
  return "no UTF-8" + at;
}

TEST(FindBarcodeFlaw, RefusesWhatCannotBeSeenOrTypedBack) {
  struct Case {
    std::string barcode;
    std::string flaw;  // kind, code point and position; empty: no flaw
  };
  const Case cases[] = {
      {std::string("X\0", 2), "control U+0000 at 2"},
      {std::string("\0X", 2), "control U+0000 at 1"},
      {"Z\t", "control U+0009 at 2"},
      {"01\x1D" "10", "control U+001D at 3"},  // GS1 separator
      {"A\x7F", "control U+007F at 2"},
      {"A\u0085", "control U+0085 at 2"},
      {"\uFEFFW", "invisible U+FEFF at 1"},
      {"69\u200B01", "invisible U+200B at 3"},
      // Marks and format characters that change nothing a clerk can see.
      {"6901234567892\u200E", "invisible U+200E at 14"},
      {"69\u200F01", "invisible U+200F at 3"},
      {"69012345\u00AD67892", "invisible U+00AD at 9"},
      {"\u202ERTL", "invisible U+202E at 1"},
      {"A\u2066B\u2069", "invisible U+2066 at 2"},
      {"A\u2063B", "invisible U+2063 at 2"},
      {"A\u2028B", "invisible U+2028 at 2"},
      {"A\uFE0F", "invisible U+FE0F at 2"},
      {"A\U000E0041", "invisible U+E0041 at 2"},
      {"\u3164", "invisible U+3164 at 1"},
      {"\u00a0X\u00a0", "invisible U+00A0 at 1"},
      {"X\u202F", "invisible U+202F at 2"},
      {"码\xFF", "no UTF-8 at 2"},
      {"\xC0\xAF", "no UTF-8 at 1"},      // overlong '/'
      {"\xED\xA0\x80", "no UTF-8 at 1"},  // a surrogate
      {"A\u00a0B", ""},  // a no-break space inside is kept
      {"6901234567892", ""},
      {"可乐 500ml", ""},
      {"𝄞", ""},
      {"\u00AC\u00AE", ""},  // the neighbours of the soft hyphen are seen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(c.barcode);
    EXPECT_EQ(flaw ? Summary(*flaw) : "", c.flaw);
  }
}

}  // namespace
}  // namespace tolvane
