/*
 * Checks the rules that turn one CSV record of a barcode import into either a line to store or a
 * refusal with its reason. The functions are called directly on hand-built facts and maps, so no
 * store is opened. A record goes through CheckImportLine, which knows the facts and the file's
 * earlier barcodes; CheckHeldBarcode then compares an accepted line with barcodes already stored.
 * RecognizeCsvHeader tells the two column layouts apart, and SplitTypeColumn takes the leading
 * type off a record, leaving the item-first fields that CheckImportLine reads. Reasons are
 * compared word for word, so a changed message must be changed here too.
 */
#include "app/import_rules.h"

#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "services/messages.h"

namespace tolvane::app {
namespace {

// Counts copies of the piece, not bytes: Repeat("条", 128) is 128 characters but 384 bytes in
// UTF-8, which shows that the length limits count characters. Zero or fewer times gives an empty
// string.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The two flags after an item's id are deleted and checked, in that order. The four items cover
// the four combinations, so a case picks its item state by code alone: 01.001 is free to change,
// 01.009 is both deleted and checked.
ImportFacts Facts(bool repeats_allowed) {
  ImportFacts facts;
  facts.type_id = 4;
  facts.items = {{"01.001", {1001, false, false}},
                 {"01.005", {1005, true, false}},
                 {"01.006", {1006, false, true}},
                 {"01.009", {1009, true, true}}};
  facts.repeats_allowed = repeats_allowed;
  return facts;
}

TEST(CheckImportLine, AcceptsOrNamesTheFirstRuleALineBreaks) {
  // Must stay in scope for the whole test, because the refusals are worded in the session's
  // language and the cases expect English.
  services::ScopedServiceSession english("lang=en");
  // The file's lines accepted so far.
  const std::unordered_map<std::string, int> earlier = {{"6901234567892", 3}};
  // The cases also fix the order of the rules, since a line that breaks several gets one reason:
  // field count, item code, deleted, checked, barcode, then remark. For example {"01.005", ""} is
  // refused for the deleted item, not for the empty barcode.
  struct Case {
    const char* what;
    std::vector<std::string> fields;
    bool repeats_allowed;
    std::string refusal;  // empty: accepted as `barcode` and `remark`
    // These defaults let a refused case end after its reason, as a refusal has neither value to
    // compare.
    std::string barcode = "";
    std::string remark = "";
  } cases[] = {
      {"three fields", {"01.001", "A-1", "big bottle"}, false, "", "A-1", "big bottle"},
      {"no remark", {"01.001", "A-1"}, false, "", "A-1", ""},
      {"code and barcode trimmed, remark kept",
       {" 01.001 ", "  A-1 ", " x "}, false, "", "A-1", " x "},
      {"one field", {"01.001"}, false, "expected item code, barcode and remark, found 1 field"},
      {"four fields",
       {"01.001", "A-1", "x", "y"}, false, "expected item code, barcode and remark, found 4 fields"},
      {"unknown code, trimmed in the message",
       {" 02.001 ", ""}, false, "item class 4 has no item with the code '02.001'"},
      {"code case matters", {"01.00A", "A-1"}, false,
       "item class 4 has no item with the code '01.00A'"},
      {"deleted item", {"01.005", "A-1"}, false,
       "the item 01.005 is deleted; its barcodes cannot be changed"},
      {"checked item", {"01.006", "A-1"}, false,
       "the item 01.006 is checked; its barcodes cannot be changed"},
      {"deleted and checked says deleted", {"01.009", "A-1"}, false,
       "the item 01.009 is deleted; its barcodes cannot be changed"},
      {"item rule before the barcode rule", {"01.005", ""}, false,
       "the item 01.005 is deleted; its barcodes cannot be changed"},
      {"empty barcode", {"01.001", ""}, false, "the barcode is empty"},
      {"barcode of spaces", {"01.001", "   ", "x"}, false, "the barcode is empty"},
      {"128 characters of three bytes", {"01.001", Repeat("条", 128)}, false, "",
       Repeat("条", 128), ""},
      {"129 characters", {"01.001", Repeat("条", 129)}, false,
       "the barcode is longer than 128 characters"},
      {"remark of 100 characters", {"01.001", "A-1", Repeat("瓶", 100)}, false, "", "A-1",
       Repeat("瓶", 100)},
      {"remark of 101 characters", {"01.001", "A-1", Repeat("瓶", 101)}, false,
       "the remark is longer than 100 characters"},
      {"spaces around a remark count", {"01.001", "A-1", " " + Repeat("x", 100)}, false,
       "the remark is longer than 100 characters"},
      {"a NUL in the remark", {"01.001", "A-1", std::string("ab\0cd", 5)}, false,
       "the remark holds a NUL character"},
      {"barcode rule before the remark rule", {"01.001", "", Repeat("x", 101)}, false,
       "the barcode is empty"},
      {"barcode on an earlier line", {"01.001", " 6901234567892 "}, false,
       "the barcode 6901234567892 is on line 3 already"},
      {"full-width forms fold", {"01.001", "\u3000ＡＢ－１"}, false, "", "AB-1", ""},
      {"full-width form of an earlier line", {"01.001", "６９０１２３４５６７８９２"}, false,
       "the barcode 6901234567892 is on line 3 already"},
      {"a tab is no space", {"01.001", "Z\t"}, false,
       "the barcode holds the control character U+0009 (character 2)"},
      {"a byte order mark", {"01.001", "\uFEFFW"}, false,
       "the barcode holds the invisible character U+FEFF (character 1)"},
      {"barcode on an earlier line, repeats allowed", {"01.001", "6901234567892"}, true, "",
       "6901234567892", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The number 7 stands apart from the 3 in the earlier map, so a verdict that reports the wrong
    // one of the two lines is noticed.
    CsvRecord record{7, c.fields};
    ImportVerdict verdict = CheckImportLine(record, Facts(c.repeats_allowed), earlier);
    if (c.refusal.empty()) {
      const auto* line = std::get_if<ImportLine>(&verdict);
      // The text after << is evaluated only when the assertion fails, when the verdict holds a
      // refusal, so std::get does not throw here.
      ASSERT_NE(line, nullptr) << std::get<ImportRefusal>(verdict).reason;
      EXPECT_EQ(line->line, 7);
      EXPECT_EQ(line->type_id, 4);
      // The accepted cases all use the code 01.001, hence the one fixed item id.
      EXPECT_EQ(line->item_id, 1001);
      EXPECT_EQ(line->barcode, c.barcode);
      EXPECT_EQ(line->remark, c.remark);
    } else {
      const auto* refusal = std::get_if<ImportRefusal>(&verdict);
      ASSERT_NE(refusal, nullptr) << "accepted";
      EXPECT_EQ(refusal->line, 7);
      EXPECT_EQ(refusal->reason, c.refusal);
    }
  }
}

TEST(CheckImportLine, WithGtinEquivalenceTheFormsOfOneCodeAreOneBarcode) {
  services::ScopedServiceSession english("lang=en");
  for (bool equivalence : {false, true}) {
    SCOPED_TRACE(equivalence ? "equivalence on" : "equivalence off");
    ImportFacts facts = Facts(false);
    facts.gtin_equivalence = equivalence;
    // The key comes from ImportRepeatKey with the same facts as the check, because the form of the
    // key may depend on the equivalence setting. A map keyed under one setting must not be used
    // under the other.
    const std::unordered_map<std::string, int> earlier = {
        {ImportRepeatKey("012345678905", facts), 3}};
    // Gives the refusal's reason, or an empty string for an accepted line. It captures by
    // reference, so it uses the facts and the map of the current pass.
    auto reason = [&](const std::string& barcode) -> std::string {
      ImportVerdict verdict = CheckImportLine(CsvRecord{7, {"01.001", barcode}}, facts, earlier);
      const auto* refusal = std::get_if<ImportRefusal>(&verdict);
      return refusal ? refusal->reason : "";
    };
    EXPECT_EQ(reason("0012345678905"),
              equivalence ? "the barcode 0012345678905 or another form of its product code is "
                            "on line 3 already"
                          : "");
    EXPECT_EQ(reason("012345678905"),
              equivalence ? "the barcode 012345678905 or another form of its product code is "
                            "on line 3 already"
                          : "the barcode 012345678905 is on line 3 already");
    EXPECT_EQ(reason("0012345678900"), "");  // a wrong check digit: no form of it

    // CheckHeldBarcode is called without CheckImportLine before it, so the line is filled by hand.
    // The 14 digits are the stored 13 with a zero in front: one product code with equivalence on,
    // two different texts with it off.
    ImportLine line;
    line.line = 8;
    line.barcode = "06901234567892";
    std::optional<ImportRefusal> held =
        CheckHeldBarcode(line, facts, {{"6901234567892", "01.001 Cola"}});
    if (equivalence) {
      ASSERT_TRUE(held);
      EXPECT_EQ(held->reason,
                "the barcode 06901234567892 is stored already as 6901234567892, for the item "
                "01.001 Cola");
    } else {
      EXPECT_FALSE(held);
    }
  }
}

// The last digit is checked against the others, weighted 3 and 1 alternately from the right. For
// 690123456789 followed by 2 the sum is 128, and 2 more makes 130, a multiple of ten. A text of
// ten digits, or one with a letter, is no such code and passes without a word.
TEST(CheckImportLine, AWrongCheckDigitWarnsOrRefusesWhenTheStoreRequiresIt) {
  services::ScopedServiceSession english("lang=en");
  struct Case {
    const char* barcode;
    std::string reason;  // "" for a barcode with nothing to say
  } cases[] = {
      {"6901234567892", ""},
      {"6901234567891", "the check digit of this EAN-13 code should be 2, not 1"},
      {"96385071", "the check digit of this EAN-8 code should be 4, not 1"},
      {"036000291450", "the check digit of this UPC-A code should be 2, not 0"},
      {"00012345678906", "the check digit of this GTIN-14 code should be 5, not 6"},
      {" ６９０１２３４５６７８９１ ", "the check digit of this EAN-13 code should be 2, not 1"},
      {"690123456789", "the check digit of this UPC-A code should be 7, not 9"},
      {"6901234567", ""},
      {"69012345678X", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    const CsvRecord record{9, {"01.001", c.barcode}};
    ImportFacts facts = Facts(false);
    // The empty map means no barcode counts as a repeat, so the check digit alone decides the
    // outcome.
    ImportVerdict verdict = CheckImportLine(record, facts, {});
    const auto* line = std::get_if<ImportLine>(&verdict);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->warning, c.reason);

    // The same record is checked again with the one setting changed: the words that were a warning
    // on an accepted line become the reason of a refusal.
    facts.check_digits_required = true;
    verdict = CheckImportLine(record, facts, {});
    if (c.reason.empty()) {
      EXPECT_TRUE(std::holds_alternative<ImportLine>(verdict));
    } else {
      const auto* refusal = std::get_if<ImportRefusal>(&verdict);
      ASSERT_NE(refusal, nullptr);
      EXPECT_EQ(refusal->reason, c.reason);
    }
  }
}

TEST(CheckHeldBarcode, RefusesABarcodeTheClassHoldsUnlessRepeatsAreAllowed) {
  // Maps a stored barcode to the code and name of its item, the text that the refusal quotes.
  const std::unordered_map<std::string, std::string> holders = {
      {"6901234567892", "01.002 Small bottle"}};
  const ImportLine held{5, 4, 1001, "6901234567892", "", ""};
  // Differs from the stored barcode in its last digit alone, so nothing holds it. Its check digit
  // should be 2, but CheckHeldBarcode does not look at that.
  const ImportLine free{6, 4, 1001, "6901234567893", "", ""};

  std::optional<ImportRefusal> refusal = CheckHeldBarcode(held, Facts(false), holders);
  // Stops the test when there is no refusal, since reading through an empty optional is undefined.
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->line, 5);
  EXPECT_EQ(refusal->reason,
            "the barcode 6901234567892 is stored already, for the item 01.002 Small bottle");
  EXPECT_FALSE(CheckHeldBarcode(free, Facts(false), holders).has_value());
  EXPECT_FALSE(CheckHeldBarcode(held, Facts(true), holders).has_value());
}

// Names match whatever their case and outer spaces, but their order and number count: remark may
// be left out, while a missing barcode or an extra column makes the record no header.
TEST(RecognizeCsvHeader, NamesTheColumnsWithOrWithoutTypeAndRemark) {
  struct Case {
    std::vector<std::string> fields;
    CsvHeader header;
  } cases[] = {
      {{"item", "barcode", "remark"}, CsvHeader::kItem},
      {{" Item ", "BARCODE"}, CsvHeader::kItem},
      {{"type", "item", "barcode", "remark"}, CsvHeader::kTypeItem},
      {{"Type", "item", "barcode"}, CsvHeader::kTypeItem},
      {{"item"}, CsvHeader::kNone},
      {{"type", "item"}, CsvHeader::kNone},
      {{"item", "barcode", "remark", "more"}, CsvHeader::kNone},
      {{"01.001", "barcode", "remark"}, CsvHeader::kNone},
      {{"barcode", "item"}, CsvHeader::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.fields));
    EXPECT_EQ(RecognizeCsvHeader(CsvRecord{1, c.fields}), c.header);
  }
}

TEST(SplitTypeColumn, TakesAWholeNumberAndLeavesTheItemFields) {
  // The outer spaces of the type are dropped, the line number is kept for later messages, and the
  // comma inside the last field does not split it again.
  auto typed = SplitTypeColumn(CsvRecord{3, {" 105 ", "P.001", "B-1", "a, b"}});
  ASSERT_TRUE(std::holds_alternative<TypedLine>(typed));
  EXPECT_EQ(std::get<TypedLine>(typed).type_id, 105);
  EXPECT_EQ(std::get<TypedLine>(typed).rest.line, 3);
  EXPECT_EQ(std::get<TypedLine>(typed).rest.fields,
            (std::vector<std::string>{"P.001", "B-1", "a, b"}));

  // The counts in the messages include the type column, so three or four fields are accepted.
  // 99999999999 has digits only but is beyond a 32-bit integer, and gets the same refusal as a
  // word.
  struct Case {
    std::vector<std::string> fields;
    const char* refusal;
  } cases[] = {
      {{"4", "01.001"}, "expected item class, item code, barcode and remark, found 2 fields"},
      {{"4", "01.001", "B", "r", "x"},
       "expected item class, item code, barcode and remark, found 5 fields"},
      {{"four", "01.001", "B"}, "the item class 'four' is not a whole number"},
      {{"4.5", "01.001", "B"}, "the item class '4.5' is not a whole number"},
      {{"", "01.001", "B"}, "the item class '' is not a whole number"},
      {{"99999999999", "01.001", "B"}, "the item class '99999999999' is not a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.fields));
    auto verdict = SplitTypeColumn(CsvRecord{8, c.fields});
    // Needed before the std::get calls below, which throw if the verdict holds a TypedLine.
    ASSERT_TRUE(std::holds_alternative<ImportRefusal>(verdict));
    EXPECT_EQ(std::get<ImportRefusal>(verdict).line, 8);
    EXPECT_EQ(std::get<ImportRefusal>(verdict).reason, c.refusal);
  }
}

}  // namespace
}  // namespace tolvane::app
