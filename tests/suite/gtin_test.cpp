/*
 * Checks the barcode number helpers from raw text to comparable code: folding full-width
 * characters, telling the kind and verifying the check digit, completing a code that lacks its
 * digit, and bringing equal codes to one 14-digit form. CheckGtin itself neither folds nor trims,
 * so a caller has to clean the text first.
 */
#include "suite/gtin.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Full-width forms lie 0xFEE0 above their ASCII partners: U+FF16 becomes U+0036, the digit 6. The
// ideographic space U+3000 is outside that range and needs its own rule.
TEST(FoldFullWidth, FoldsFullWidthAsciiAndTheIdeographicSpace) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"６９０１２３４５６７８９２", "6901234567892"},
      {"ＡＢＣ－１２　ｘ", "ABC-12 x"},
      {"！～", "!~"},                        // the first and last of the range
      {"\xEF\xBC\x80\xEF\xBD\x9F", "\xEF\xBC\x80\xEF\xBD\x9F"},  // U+FF00, U+FF5F: outside
      {"ｶﾀ", "ｶﾀ"},                          // half-width katakana stay
      {"可乐 500ml　单瓶", "可乐 500ml 单瓶"},
      {"", ""},
      // Bytes that are no valid UTF-8 pass through, even where they begin
      // like a full-width form.
      {"69\xEF\xBC", "69\xEF\xBC"},
      {"\xEF\xBC\x41", "\xEF\xBC\x41"},
      {"\xFF\xE3\x80", "\xFF\xE3\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FoldFullWidth(c.text), c.folded);
    // Folding text that is already folded must change nothing, so callers may fold more than once.
    EXPECT_EQ(FoldFullWidth(FoldFullWidth(c.text)), c.folded);
  }
}

// The weights 3 and 1 alternate from the right, starting with 3 beside the check digit. For
// 9638507 that gives 21+0+15+8+9+6+27 = 86, and 4 completes it to 90.
TEST(CheckGtin, TellsKindsAndChecksTheCheckDigit) {
  // With a wrong check digit the kind is still told and expected holds the right digit. Without a
  // kind, expected is the character code 0, not the digit '0'.
  struct Case {
    const char* code;
    GtinKind kind;
    bool valid;
    char expected;
  };
  const Case cases[] = {
      {"96385074", GtinKind::kEan8, true, '4'},
      {"96385075", GtinKind::kEan8, false, '4'},
      {"036000291452", GtinKind::kUpcA, true, '2'},
      {"036000291453", GtinKind::kUpcA, false, '2'},
      {"4006381333931", GtinKind::kEan13, true, '1'},
      {"6901234567892", GtinKind::kEan13, true, '2'},
      {"4006381333932", GtinKind::kEan13, false, '1'},
      {"10036000291459", GtinKind::kGtin14, true, '9'},
      {"10036000291450", GtinKind::kGtin14, false, '9'},
      {"00000000000000", GtinKind::kGtin14, true, '0'},
      // Not a GTIN: other lengths, other characters, nothing trimmed.
      {"4006381333", GtinKind::kNone, false, 0},
      {"400638133393100", GtinKind::kNone, false, 0},
      {"40063813339X1", GtinKind::kNone, false, 0},
      {"400638133393X", GtinKind::kNone, false, 0},
      {"X6385074", GtinKind::kNone, false, 0},
      {" 4006381333931", GtinKind::kNone, false, 0},
      {"４００６３８１３３３９３１", GtinKind::kNone, false, 0},
      {"", GtinKind::kNone, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    GtinCheck check = CheckGtin(c.code);
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.valid, c.valid);
    EXPECT_EQ(check.expected, c.expected);
  }
  EXPECT_STREQ(GtinKindName(CheckGtin("036000291452").kind), "UPC-A");
  EXPECT_STREQ(GtinKindName(GtinKind::kNone), "");
}

// Since weights count from the right, a digit put in front only adds its own share: 03600029145
// sums to 58 and gets 2, while 1003600029145 sums to 61 and gets 9.
TEST(GtinCheckDigit, CompletesCodesOfAnyLength) {
  EXPECT_EQ(WithGtinCheckDigit("400638133393"), "4006381333931");
  EXPECT_EQ(WithGtinCheckDigit("690123456789"), "6901234567892");
  EXPECT_EQ(WithGtinCheckDigit("9638507"), "96385074");
  EXPECT_EQ(WithGtinCheckDigit("03600029145"), "036000291452");
  EXPECT_EQ(WithGtinCheckDigit("1003600029145"), "10036000291459");
}

// The form is the code padded with zeros on the left to 14 digits. Leading zeros add nothing to
// the weighted sum, so the check digit stays right in each length.
TEST(GtinNormalForm, OneFormForTheKindsOfOneCode) {
  const std::optional<std::string> upc = GtinNormalForm("036000291452");
  ASSERT_TRUE(upc);
  EXPECT_EQ(*upc, "00036000291452");
  EXPECT_EQ(GtinNormalForm("0036000291452"), upc);   // as EAN-13
  EXPECT_EQ(GtinNormalForm("00036000291452"), upc);  // as GTIN-14
  EXPECT_EQ(GtinNormalForm("96385074"), "00000096385074");
  EXPECT_EQ(GtinNormalForm("6901234567892"), "06901234567892");
  // A GTIN-14 of another packaging level is another product code.
  EXPECT_NE(GtinNormalForm("10036000291459"), upc);
  // A wrong check digit or no GTIN at all: no normal form.
  EXPECT_EQ(GtinNormalForm("036000291453"), std::nullopt);
  EXPECT_EQ(GtinNormalForm("0036000291453"), std::nullopt);
  // The last two fail before any check digit counts: one has letters, the other has nine digits,
  // which is no GTIN length.
  EXPECT_EQ(GtinNormalForm("ABC-12"), std::nullopt);
  EXPECT_EQ(GtinNormalForm("123456789"), std::nullopt);
}

}  // namespace
}  // namespace tolvane
