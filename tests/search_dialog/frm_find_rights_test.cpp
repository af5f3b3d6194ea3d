// The field rights of frmFind: which item class is asked, how the view
// right of each key masks the result list, and what a failure masks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/ui_host.h"
#include "platform/variant.h"
#include "search_dialog/find_fixture.h"
#include "suite/prog_ids.h"

namespace tolvane::testing {
namespace {

// Runs the search dialog over the fake suite with different field-right records and compares the
// visibility flags, the listed rows, the boxes and the recorded calls. One table varies the right
// values, a second makes a step of the reading fail, and single tests cover missing records,
// exempt item classes and repeated searches. The dialog reads the rights when it loads, so the
// record has to be in suite.item_classes before Open() or Load(). Searches are only queued
// beforehand and play once the dialog is shown.
constexpr int32_t kInfoBox = kMbOkOnly | kMbInformation;

// Builds the expected row from an unmasked one. The number right governs the first field, the name
// right both the name and the full name, and the barcode is left as it is. For example, kApple1
// with number false and name true becomes *****, Apple, Apple Inc., 6901001.
std::vector<std::string> Masked(std::vector<std::string> row, bool number, bool name) {
  if (!number) row[0] = kMaskedFieldText;
  if (!name) row[1] = row[2] = kMaskedFieldText;
  return row;
}

// One pair of stored rights and the visibility it must give. An absent key and a key holding an
// empty Variant are different inputs: the first shows its fields, the second hides them.
struct RightsCase {
  const char* name;
  std::optional<Variant> number_access;  // nullopt: the key is absent
  std::optional<Variant> name_access;
  bool number_visible;
  bool name_visible;
};

class FindRightsTest : public FindTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(FindRightsTest, TheViewRightOfEachKeyDecidesItsFields) {
  const RightsCase& c = GetParam();
  suite.item_classes[4] = FakeSuite::Rights(c.number_access, c.name_access);
  Search("690", kMatchPartial);
  Open();

  EXPECT_EQ(find_.NumberVisible(), c.number_visible);
  EXPECT_EQ(find_.NameVisible(), c.name_visible);
  // 690 occurs in three barcodes of item class 4, listed in the order the fixture added them, so
  // kBanana stands between the two apples. AB'12 does not match.
  EXPECT_EQ(Listed(), Rows({Masked(kApple1, c.number_visible, c.name_visible),
                            Masked(kBanana, c.number_visible, c.name_visible),
                            Masked(kApple2, c.number_visible, c.name_visible)}));
  EXPECT_TRUE(user.MessageBoxes().empty());
  // One reading serves the whole opening: a single GetItemClass for class 4 and a single Refresh,
  // with FieldRight as the first value asked for.
  EXPECT_EQ(suite.CallsTo("GetItemClass").size(), 1u);
  EXPECT_EQ(suite.CallsTo("GetItemClass")[0].args, std::vector<std::string>{"4"});
  EXPECT_EQ(suite.CountCalls("Refresh"), 1);
  EXPECT_EQ(suite.CallsTo("GetValue").at(0).args,
            (std::vector<std::string>{"FieldRight", "<object>"}));
}

// The view right is the single bit 262144, which is 2 to the power 18. So 262145 and 0xFFFFF
// contain it, while 262143 has all the lower bits set and still denies. Text is converted to a
// number before the bit is tested.
INSTANTIATE_TEST_SUITE_P(
    Rights, FindRightsTest,
    ::testing::Values(
        RightsCase{"BothViewBits", 262144, 262144, true, true},
        RightsCase{"ViewBitAmongOthers", 262145, 0xFFFFF, true, true},
        RightsCase{"CodeWithoutView", 0, 262144, false, true},
        RightsCase{"CodeOtherBitsOnly", 1, std::nullopt, false, true},
        RightsCase{"EveryBitButView", 262143, std::nullopt, false, true},
        RightsCase{"NameWithoutViewCodeAbsent", std::nullopt, 0, true, false},
        RightsCase{"NeitherViewBit", 0, 1, false, false},
        RightsCase{"NumericText", Variant("262144"), Variant("0"), true, false},
        RightsCase{"EmptyValueHasNoBits", Variant(), 262144, false, true},
        RightsCase{"NoKeys", std::nullopt, std::nullopt, true, true}),
    [](const ::testing::TestParamInfo<RightsCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(FindTest, NoFieldRightRecordShowsEverything) {
  ASSERT_EQ(suite.item_classes.at(4), nullptr);  // the default value comes back
  Search("6902001");
  Open();
  EXPECT_TRUE(find_.NumberVisible());
  EXPECT_TRUE(find_.NameVisible());
  EXPECT_EQ(Listed(), Rows({kBanana}));
  EXPECT_TRUE(user.MessageBoxes().empty());
}

// Reading a Null as text would end the filling with a message box. The row of item 99 appears with
// its barcode and no box, which shows that the masked columns were skipped rather than read and
// then covered.
TEST_F(FindTest, MaskedFieldsAreNotReadSoTheirNullsDoNoHarm) {
  suite.item_classes[4] = FakeSuite::Rights(0, 0);
  suite.AddBarcode(4, 99, "6901999");  // no such item: code and names come back Null
  Search("6901", kMatchPartial);
  Open();
  EXPECT_EQ(Listed(), Rows({{"*****", "*****", "*****", "6901001"},
                            {"*****", "*****", "*****", "6901002"},
                            {"*****", "*****", "*****", "6901999"}}));
  EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(FindTest, RightsFreeItemClassesAskNothing) {
  // Zero, negative numbers down to the smallest int32_t, and a few fixed classes. The smallest
  // value is written as a subtraction because 2147483648 does not fit an int.
  for (int32_t id : {0, -1, -2147483647 - 1, 105, 120, 130, 140, 143, 144, 145}) {
    SCOPED_TRACE(id);
    // Both rights are denied here, so a dialog that did ask would hide its fields and fail the
    // checks below.
    suite.item_classes[id] = FakeSuite::Rights(0, 0);
    g_lTypeID = id;
    frmFind find;
    find.Load();
    EXPECT_TRUE(find.NumberVisible());
    EXPECT_TRUE(find.NameVisible());
  }
  // The service object is not even created, and the suite records no call of another kind either.
  EXPECT_EQ(suite.created[kProgIdGLData], 0);
  EXPECT_TRUE(suite.calls.empty());
  EXPECT_TRUE(user.MessageBoxes().empty());

  // Their neighbours are asked.
  for (int32_t id : {1, 104, 106, 146}) {
    SCOPED_TRACE(id);
    suite.item_classes[id] = FakeSuite::Rights(0, 0);
    g_lTypeID = id;
    frmFind find;
    find.Load();
    EXPECT_FALSE(find.NumberVisible());
    EXPECT_FALSE(find.NameVisible());
  }
  // One call for each of the four neighbours; the exempt classes of the first loop added none.
  EXPECT_EQ(suite.CountCalls("GetItemClass"), 4);
}

TEST_F(FindTest, AnUnknownItemClassIsShownOnceAndHidesNothing) {
  // Erasing the entry makes the class unknown. A null entry, as the fixture sets it, means a known
  // class without a rights record and brings no box.
  suite.item_classes.erase(4);
  Search("6902001");
  Search("6901001");
  Open();
  EXPECT_TRUE(find_.NumberVisible());
  EXPECT_TRUE(find_.NameVisible());
  // Being first in the log puts the box before any pointer change of a search: it belongs to the
  // opening. The two searches that follow do not repeat it.
  EXPECT_EQ(PointerAndBoxLog(user.Host()).at(0), "box 64 核算项目类别不存在! | Arvenza提示");
  EXPECT_EQ(user.MessageBoxes().size(), 1u);
  EXPECT_EQ(suite.CountCalls("Refresh"), 0);
  EXPECT_EQ(Listed(), Rows({kApple1}));
}

// One way to make the reading of the rights fail, with the text the box must show and the
// visibility left afterwards.
struct RightsFailure {
  const char* name;
  std::function<void(FakeSuite&)> break_rights;
  std::string description;
  bool number_visible;
  bool name_visible;
};

const Error kLedgerDown(-2147467259, "Bratch.GLData", "the ledger data cannot be read");

class FindRightsFailureTest : public FindTest,
                              public ::testing::WithParamInterface<RightsFailure> {};

// A right that could not be read hides its fields: the failure is shown,
// and only a right read and allowed before it keeps its fields visible.
TEST_P(FindRightsFailureTest, MasksEveryFieldWhoseRightWasNotRead) {
  const RightsFailure& c = GetParam();
  suite.item_classes[4] = FakeSuite::Rights(262144, 262144);
  // Applied after both rights were granted, so a field hidden below is hidden by the failure. Some
  // cases replace the record just set.
  c.break_rights(suite);
  Search("6902001");
  Open();

  EXPECT_EQ(find_.NumberVisible(), c.number_visible);
  EXPECT_EQ(find_.NameVisible(), c.name_visible);
  EXPECT_EQ(Listed(), Rows({Masked(kBanana, c.number_visible, c.name_visible)}));
  ASSERT_EQ(user.MessageBoxes().size(), 1u);
  const MessageBoxRecord box = user.MessageBoxes()[0];
  EXPECT_EQ(box.text, c.description);  // the description alone
  EXPECT_EQ(box.flags, kInfoBox);
  EXPECT_EQ(box.title, "Arvenza提示");
}

// The code right is read before the name right. A failure up to and including the code right
// therefore hides everything, while a bad name right leaves an allowed code visible and a denied
// one hidden. 1e12 is a number but exceeds the int32_t maximum of 2147483647, hence Overflow and
// not Type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Failures, FindRightsFailureTest,
    ::testing::Values(
        RightsFailure{"ServiceCannotBeCreated",
                      [](FakeSuite& s) { s.uncreatable.insert(kProgIdGLData); },
                      "ActiveX component can't create object: 'Bratch.GLData'", false, false},
        RightsFailure{"GetItemClassRaises",
                      [](FakeSuite& s) { s.failing.emplace("GetItemClass", kLedgerDown); },
                      kLedgerDown.Description(), false, false},
        RightsFailure{"RefreshRaises",
                      [](FakeSuite& s) { s.failing.emplace("Refresh", kLedgerDown); },
                      kLedgerDown.Description(), false, false},
        RightsFailure{"PropertiesRaises",
                      [](FakeSuite& s) { s.failing.emplace("Properties", kLedgerDown); },
                      kLedgerDown.Description(), false, false},
        RightsFailure{"DictionaryRaises",
                      [](FakeSuite& s) { s.failing.emplace("Dictionary", kLedgerDown); },
                      kLedgerDown.Description(), false, false},
        RightsFailure{"GetValueRaises",
                      [](FakeSuite& s) { s.failing.emplace("GetValue", kLedgerDown); },
                      kLedgerDown.Description(), false, false},
        RightsFailure{"CodeRightNotANumber",
                      [](FakeSuite& s) { s.item_classes[4] = FakeSuite::Rights("all", 262144); },
                      "Type mismatch", false, false},
        RightsFailure{"CodeRightNull",
                      [](FakeSuite& s) {
                        // Null raises an error, unlike the empty Variant of the first table, which
                        // counts as no bits.
                        s.item_classes[4] = FakeSuite::Rights(Variant::Null(), 262144);
                      },
                      "Invalid use of Null", false, false},
        RightsFailure{"NameRightNotANumberAfterAnAllowedCode",
                      [](FakeSuite& s) { s.item_classes[4] = FakeSuite::Rights(262144, "all"); },
                      "Type mismatch", true, false},
        RightsFailure{"NameRightNotANumberAfterADeniedCode",
                      [](FakeSuite& s) { s.item_classes[4] = FakeSuite::Rights(0, "all"); },
                      "Type mismatch", false, false},
        RightsFailure{"NameRightOverflows",
                      [](FakeSuite& s) { s.item_classes[4] = FakeSuite::Rights(262144, 1e12); },
                      "Overflow", true, false}),
    [](const ::testing::TestParamInfo<RightsFailure>& case_info) { return std::string(case_info.param.name); });

TEST_F(FindTest, RightsAreReadOncePerOpening) {
  suite.item_classes[4] = FakeSuite::Rights(0, 262144);
  Search("6901001");
  Search("6902001");
  Open();
  EXPECT_EQ(suite.CountCalls("GetItemClass"), 1);
  // The second search has replaced the rows of the first and is still masked by the rights read at
  // opening.
  EXPECT_EQ(Listed(), Rows({Masked(kBanana, false, true)}));

  // A new dialog reads them afresh.
  suite.item_classes[4] = FakeSuite::Rights(262144, 262144);
  // Loading is enough to read the rights; the dialog need not be shown. The count below goes from
  // 1 to 2.
  frmFind again;
  again.Load();
  EXPECT_TRUE(again.NumberVisible());
  EXPECT_EQ(suite.CountCalls("GetItemClass"), 2);
}

}  // namespace
}  // namespace tolvane::testing
