#include "suite/barcode_text.h"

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

TEST(FindBarcodeFlaw, RefusesWhatCannotBeSeenOrTypedBack) {
  struct Case {
    std::string barcode;
    std::string reason;  // empty: no flaw
  };
  const Case cases[] = {
      {std::string("X\0", 2), "holds the control character U+0000 (character 2)"},
      {std::string("\0X", 2), "holds the control character U+0000 (character 1)"},
      {"Z\t", "holds the control character U+0009 (character 2)"},
      {"01\x1D" "10", "holds the control character U+001D (character 3)"},  // GS1 separator
      {"A\x7F", "holds the control character U+007F (character 2)"},
      {"A\u0085", "holds the control character U+0085 (character 2)"},
      {"\uFEFFW", "holds the invisible character U+FEFF (character 1)"},
      {"69\u200B01", "holds the invisible character U+200B (character 3)"},
      {"\u00a0X\u00a0", "holds the invisible character U+00A0 (character 1)"},
      {"X\u202F", "holds the invisible character U+202F (character 2)"},
      {"码\xFF", "holds bytes that are no UTF-8 (character 2)"},
      {"\xC0\xAF", "holds bytes that are no UTF-8 (character 1)"},      // overlong '/'
      {"\xED\xA0\x80", "holds bytes that are no UTF-8 (character 1)"},  // a surrogate
      {"A\u00a0B", ""},  // a no-break space inside is kept
      {"6901234567892", ""},
      {"可乐 500ml", ""},
      {"𝄞", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    std::optional<BarcodeFlaw> flaw = FindBarcodeFlaw(c.barcode);
    EXPECT_EQ(flaw ? DescribeBarcodeFlaw(*flaw) : "", c.reason);
  }
}

}  // namespace
}  // namespace tolvane
