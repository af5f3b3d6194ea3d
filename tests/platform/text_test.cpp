/*
 * Checks the text helpers on fixed inputs: trimming, UTF-8 counting, cutting, decoding and
 * validation, replacement, ASCII case folding and brace filling. The tests share no state; they
 * pass literals to free functions and compare the results, mostly from tables with a row per case.
 * Text is held as UTF-8 bytes in std::string, so many cases use Chinese or emoji to show where a
 * byte count and a character count part.
 */
#include "platform/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(TrimSpaces, RemovesSpaceCharactersOnly) {
  EXPECT_EQ(TrimSpaces("  ab c  "), "ab c");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces(""), "");
  EXPECT_EQ(TrimSpaces("\tab\r\n"), "\tab\r\n");
  // Trimming stops at the first character that is not a space, so the tab stays even though a
  // space stood before it.
  EXPECT_EQ(TrimSpaces(" \t条码 "), "\t条码");
  EXPECT_EQ(TrimSpaces("　全角　"), "　全角　");  // U+3000 is not U+0020
}

TEST(Utf8, LengthAndTruncateCountCharacters) {
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("abc"), 3u);
  EXPECT_EQ(Utf8Length("条形码"), 3u);
  // This text is 12 bytes long (3 + 3 + 1 + 1 + 4) but holds 5 characters.
  EXPECT_EQ(Utf8Length("条码A1😀"), 5u);
  EXPECT_EQ(Utf8Length("\xff\xfe"), 2u);  // stray bytes count one each

  EXPECT_EQ(Utf8Truncate("条形码abc", 4), "条形码a");
  EXPECT_EQ(Utf8Truncate("条形码", 2), "条形");
  EXPECT_EQ(Utf8Truncate("条形码", 3), "条形码");
  // A limit beyond the length returns the whole text, so callers need not measure first.
  EXPECT_EQ(Utf8Truncate("条形码", 100), "条形码");
  EXPECT_EQ(Utf8Truncate("条形码", 0), "");
  // The emoji takes four bytes and counts as one character, so the cut falls after it and never
  // inside it.
  EXPECT_EQ(Utf8Truncate("a😀b", 2), "a😀");
}

TEST(Utf8, DecodeAndEncodeRoundTrip) {
  const std::string text = "A条😀";
  EXPECT_EQ(DecodeUtf8(text), (std::u32string{U'A', U'条', U'😀'}));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(text)), text);
}

TEST(Utf8, ValidityIsStrict) {
  // The NUL row passes an explicit length, because a plain literal would end at the NUL and test
  // only "a". The refused sequences near the end have well-formed lead and continuation bits: C0
  // AF would decode to 0x2F, ED A0 80 to 0xD800 and F4 90 80 80 to 0x110000, so checking the bit
  // patterns alone is not enough.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"A码𝄞 500ml", true},
      {std::string("a\0b", 3), true},  // a NUL is a character
      {"\xFF", false},
      {"\x80", false},                  // a continuation byte alone
      {"\xE7\xA0", false},              // cut short
      {"\xE7\x41\x81", false},          // a missing continuation byte
      {"\xC0\xAF", false},              // overlong '/'
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // past U+10FFFF
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
  };
  for (const auto& [text, valid] : cases) {
    // PrintToString escapes the bytes that are not text, which keeps a failure message readable.
    EXPECT_EQ(IsValidUtf8(text), valid) << ::testing::PrintToString(text);
  }
}

TEST(WithoutFinalStop, DropsOneEnglishOrChineseStop) {
  EXPECT_EQ(WithoutFinalStop("no such table: t_FieldRight."), "no such table: t_FieldRight");
  // The Chinese stop is three bytes in UTF-8 and has to go as a whole, or the result would be
  // invalid text.
  EXPECT_EQ(WithoutFinalStop("数据库正忙。"), "数据库正忙");
  EXPECT_EQ(WithoutFinalStop("a.."), "a.");
  EXPECT_EQ(WithoutFinalStop("no stop"), "no stop");
  EXPECT_EQ(WithoutFinalStop(""), "");
}

TEST(ReplaceAll, ReplacesNonOverlappingLeftToRight) {
  struct Case {
    std::string text, from, to, expected;
  };
  // The search resumes after each match and does not read its own output. In "aaa" the match at 0
  // gives "b" and the last "a" is left, so "ba"; "aaaa" becomes "aa" and is not reduced again.
  // Doubling a quote relies on this, as the replacement contains the searched text. An empty
  // search text changes nothing.
  const std::vector<Case> cases = {
      {"a'b'c", "'", "''", "a''b''c"},
      {"aaa", "aa", "b", "ba"},
      {"aaaa", "aa", "a", "aa"},
      {"''", "'", "''", "''''"},
      {"abc", "x", "y", "abc"},
      {"abc", "", "y", "abc"},
      {"条\r\n码\r\n", "\r\n", "", "条码"},
      {"", "a", "b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.from);
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected);
  }
}

TEST(CaseFolding, AsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoreCaseAscii("Tolvane.clsClientBarCode", "TOLVANE.CLSCLIENTBARCODE"));
  EXPECT_FALSE(EqualsIgnoreCaseAscii("abc", "abcd"));
  EXPECT_EQ(ToLowerAscii("FBarCode条Ä"), "fbarcode条Ä");
  // Orders as the lower-case forms do: '_' sorts before 'z' though after 'Z'.
  EXPECT_TRUE(LessIgnoreCaseAscii("A_", "az"));
  EXPECT_FALSE(LessIgnoreCaseAscii("az", "A_"));
  EXPECT_TRUE(LessIgnoreCaseAscii("ab", "ABC"));
  // Neither spelling is less than the other, so names that differ only in case count as equivalent
  // in an ordering built on this function.
  EXPECT_FALSE(LessIgnoreCaseAscii("PropsString", "propsstring"));
  EXPECT_FALSE(LessIgnoreCaseAscii("propsstring", "PropsString"));
  EXPECT_TRUE(LessIgnoreCaseAscii("z", "条"));  // bytes beyond ASCII sort last
}

TEST(FillBraces, FillsNamedFieldsOncePassingOtherBraces) {
  const std::string item = "01.001";
  const std::string braces = "{item}";
  // The lookup returns a pointer, with null meaning an unknown name, whose field is then left in
  // the text as written. The pointers refer to the two locals above, which outlive the calls.
  auto value_of = [&](std::string_view name) -> const std::string* {
    if (name == "item") return &item;
    if (name == "nested") return &braces;  // a value is not filled again
    return nullptr;
  };
  const struct {
    std::string_view pattern;
    std::string_view filled;
  } cases[] = {
      {"item {item} is held", "item 01.001 is held"},
      {"{item}{item}", "01.00101.001"},
      {"{nested} stays", "{item} stays"},
      {"{unknown} {item}", "{unknown} 01.001"},
      {"{{item}}", "{01.001}"},
      {"an open { brace", "an open { brace"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FillBraces(c.pattern, value_of), c.filled) << c.pattern;
  }
}

}  // namespace
}  // namespace tolvane
