// The search of frmFind: the filter sent to the barcode info service, the
// empty text, the result list, the masks and the failure path.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/recordset.h"
#include "platform/ui_host.h"
#include "platform/variant.h"
#include "search_dialog/find_fixture.h"
#include "suite/prog_ids.h"

namespace tolvane::testing {
namespace {

// Follows a search from the typed text to the listed rows. The filter text is checked directly on
// the two functions that build it; the other tests queue steps for the scripted user, play them
// with Open() and compare the filters the fake suite received, the rows, the pointer changes and
// the boxes. How much of the list survives a failure depends on when it happens: before the
// service answers the old rows stay, afterwards they are gone and the rows filled before the
// failure remain. Changes that must fall between two searches are queued with Do.
constexpr int32_t kWarningBox = kMbOkOnly | kMbExclamation;

// Cleaning comes first and building second. Line breaks are removed, not turned into blanks, so
// a\r\nb\rc\nd\n\re gives abcde. Two apostrophes become four, which with the enclosing quotes
// makes six in a row. The blank at the end of each filter is part of the expected text.
TEST(SearchFilter, CleansTheTextAndBuildsOneOfTwoForms) {
  struct Case {
    std::string text;
    int32_t type_id;
    bool partial;
    std::string filter;
  };
  const std::vector<Case> cases = {
      {"AB'12", 4, false, "where FTypeID=4 and FBarCode='AB''12' "},
      {"6901", 4, true, "where FTypeID=4 and FBarCode like '%6901%' "},
      {"  69 01 ", 4, false, "where FTypeID=4 and FBarCode='  69 01 ' "},  // no trimming
      // Full-width forms fold (an ideographic space is a space), before the
      // apostrophes are doubled.
      {"\u3000６９０１", 4, true, "where FTypeID=4 and FBarCode like '% 6901%' "},
      {"ＡＢ＇１２", 4, false, "where FTypeID=4 and FBarCode='AB''12' "},
      {"50%_x", 4, true, "where FTypeID=4 and FBarCode like '%50%_x%' "},  // no other change
      {"a\r\nb\rc\nd\n\re", 12, false, "where FTypeID=12 and FBarCode='abcde' "},
      {"\r\n\r\n", 4, false, "where FTypeID=4 and FBarCode='' "},
      {"\n\r", 4, true, "where FTypeID=4 and FBarCode like '%%' "},
      {"''", -7, false, "where FTypeID=-7 and FBarCode='''''' "},
      {"x';drop", 2147483647, false, "where FTypeID=2147483647 and FBarCode='x'';drop' "},
      {"A", -2147483647 - 1, true, "where FTypeID=-2147483648 and FBarCode like '%A%' "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(BuildSearchFilter(c.type_id, CleanSearchText(c.text), c.partial), c.filter);
  }
}

TEST_F(FindTest, SendsTheFilterOfTheChosenModeAndListsTheHits) {
  Search("AB'12", kMatchExact);
  // Looks at the list between the two searches, since the second one replaces these rows before
  // Open() returns.
  user.On<frmFind>([](frmFind& find) { EXPECT_EQ(RowsOf(find.lvwResult), Rows({kCherry})); });
  Search("6901", kMatchPartial);
  Open();

  EXPECT_EQ(suite.SearchFilters(),
            (std::vector<std::string>{"where FTypeID=4 and FBarCode='AB''12' ",
                                      "where FTypeID=4 and FBarCode like '%6901%' "}));
  EXPECT_EQ(Listed(), Rows({kApple1, kApple2}));  // the second search replaced the first
  EXPECT_TRUE(user.MessageBoxes().empty());
  // One hourglass for each search, gone when it ends.
  EXPECT_EQ(user.PointerChanges(), (std::vector<int32_t>{11, 0, 11, 0}));
  // The service object is created anew for each search and not kept by the dialog.
  EXPECT_EQ(suite.created[kProgIdBarCodeInfo], 2);
}

TEST_F(FindTest, TheCallContextGivesTheItemClass) {
  // Set before the dialog is opened, replacing the 4 of the fixture. The barcode 6901003 exists in
  // class 5 alone, so a search in the wrong class would list nothing.
  g_lTypeID = 5;
  Search("6901003");
  Open();
  EXPECT_EQ(suite.SearchFilters(),
            std::vector<std::string>{"where FTypeID=5 and FBarCode='6901003' "});
  EXPECT_EQ(Listed(), Rows({{"Z99", "Zed", "Zed Corp.", "6901003"}}));
}

TEST_F(FindTest, EmptyTextIsRefusedWithoutAServiceCallAndTheFocusReturns) {
  Search("690", kMatchPartial);
  // Plays after the first search and wipes its calls and events, so the checks after Open()
  // concern the empty search alone. The three rows already listed are not touched.
  user.Do([this](Form&) {
    suite.ClearCalls();
    user.Host().ClearEvents();
  });
  Search("");  // OK takes the focus from the text box
  user.On<frmFind>([](frmFind& find) {
    EXPECT_TRUE(find.txtbarCode.HasFocus());
    EXPECT_EQ(find.lvwResult.ItemCount(), 3);  // the earlier hits stay
  });
  Open();

  EXPECT_EQ(suite.CountCalls("SeachBarCode"), 0);
  // The box is shown under the hourglass, which goes once it is closed.
  EXPECT_EQ(PointerAndBoxLog(user.Host()),
            (std::vector<std::string>{"pointer 11", "box 64 查询内容不能为空! | Arvenza提示",
                                      "pointer 0"}));
}

TEST_F(FindTest, BlanksAreSearchedAndLineBreaksAloneSearchTheEmptyBarcode) {
  Search("   ");
  // This text is not refused although cleaning leaves nothing of it: the test for emptiness looks
  // at the text as typed, before line breaks are removed. The exact form then looks for an empty
  // barcode and finds none.
  Search("\r\n\n", kMatchExact);
  user.On<frmFind>([](frmFind& find) { EXPECT_EQ(find.lvwResult.ItemCount(), 0); });
  Search("\r\n", kMatchPartial);  // every barcode of the item class
  Open();

  EXPECT_EQ(suite.SearchFilters(),
            (std::vector<std::string>{"where FTypeID=4 and FBarCode='   ' ",
                                      "where FTypeID=4 and FBarCode='' ",
                                      "where FTypeID=4 and FBarCode like '%%' "}));
  // The pattern %% matches every barcode, but the item class still limits the list to the four of
  // class 4.
  EXPECT_EQ(Listed(), Rows({kApple1, kBanana, kApple2, kCherry}));
  EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(FindTest, TheTextBoxTakesAtMost128Characters) {
  // Two characters more than the box takes; the surplus is dropped and the search runs with the
  // first 128.
  Search(std::string(130, '7'));
  Open();
  EXPECT_EQ(find_.txtbarCode.Text(), std::string(128, '7'));
  EXPECT_EQ(suite.SearchFilters().at(0),
            "where FTypeID=4 and FBarCode='" + std::string(128, '7') + "' ");
}

TEST_F(FindTest, ASearchWithoutHitsClearsTheListSilently) {
  Search("690", kMatchPartial);
  Search("nothing like it", kMatchPartial);
  Open();
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(user.MessageBoxes().empty());
}

// The description of the error that `step` raises.
std::string DescriptionOf(const std::function<void()>& step) {
  // Lets a test take the expected text from the code that raises it instead of repeating the
  // wording. A step that raises nothing is itself reported as a failure.
  try {
    step();
  } catch (const Error& error) {
    return error.Description();
  }
  ADD_FAILURE() << "the step raised nothing";
  return {};
}

// One way to break the barcode service between two searches, and the description the box must
// show.
struct FailureCase {
  const char* name;
  std::function<void(FakeSuite&)> break_service;
  std::string description;
  bool answered = false;  // the service answered: the old rows were cleared
};

// Has a row but lacks the FFullName column, so the search gets its answer and fails while reading
// the first row.
std::shared_ptr<MemoryRecordset> WithoutFullName() {
  auto rs = std::make_shared<MemoryRecordset>(std::vector<std::string>{"FNumber", "FName", "FBarCode"});
  rs->AddRow({"X1", "Xylophone", "999"});
  return rs;
}

const Error kStoreGone(-2147217843, "Sarnix.clsServerBarCodeInfo", "the store is not reachable");

class FindFailureTest : public FindTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FindFailureTest, KeepsTheOldRowsAndShowsTheDescriptionAlone) {
  Search("690", kMatchPartial);
  // The first search must succeed and fill three rows before the service breaks; otherwise there
  // would be no old rows to keep. Clearing the events leaves just the failing search in the log.
  user.Do([this](Form&) {
    GetParam().break_service(suite);
    user.Host().ClearEvents();
  });
  Search("6901", kMatchPartial);
  // Starts as false, so the check at the end also fails if the step below is never reached. The
  // step runs inside Open(), while this variable is still alive.
  bool still_open = false;
  user.Do([&](Form& form) { still_open = form.IsLoaded(); });
  Open();

  EXPECT_EQ(Listed(), GetParam().answered ? Rows() : Rows({kApple1, kBanana, kApple2}));
  // The hourglass is gone before the box shows; no source before the text.
  EXPECT_EQ(PointerAndBoxLog(user.Host()),
            (std::vector<std::string>{"pointer 11", "pointer 0",
                                      "box 48 " + GetParam().description + " | Arvenza提示"}));
  EXPECT_TRUE(still_open);
}

// The first three cases fail before there is a recordset to read, so the old rows stay.
// FieldMissing delivers one, which clears the list before the missing column is noticed.
INSTANTIATE_TEST_SUITE_P(
    Failures, FindFailureTest,
    ::testing::Values(
        FailureCase{"SeachBarCodeRaises",
                    [](FakeSuite& s) { s.failing.emplace("SeachBarCode", kStoreGone); },
                    kStoreGone.Description()},
        FailureCase{"ServiceCannotBeCreated",
                    [](FakeSuite& s) { s.uncreatable.insert(kProgIdBarCodeInfo); },
                    "ActiveX component can't create object: 'Sarnix.clsServerBarCodeInfo'"},
        FailureCase{"NoRecordset",
                    [](FakeSuite& s) { s.search_answer = [](const std::string&) { return nullptr; }; },
                    "Object variable or With block variable not set"},
        FailureCase{"FieldMissing",
                    [](FakeSuite& s) {
                      s.search_answer = [](const std::string&) -> std::shared_ptr<Recordset> {
                        return WithoutFullName();
                      };
                    },
                    DescriptionOf([] { WithoutFullName()->Field("FFullName"); }), true}),
    [](const ::testing::TestParamInfo<FailureCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(FindTest, ANullValueEndsTheFillingAndKeepsTheRowsBeforeIt) {
  suite.AddBarcode(4, 99, "6901999");  // no such item: code and names come back Null
  // Added after the row with the Nulls, so it comes later in the answer. It is a valid hit, but
  // the filling has ended at 6901999 and it is not listed.
  suite.AddBarcode(4, 1, "6901500");
  Search("6901", kMatchPartial);
  Open();

  EXPECT_EQ(Listed(), Rows({kApple1, kApple2}));  // no half-filled row either
  ASSERT_EQ(user.MessageBoxes().size(), 1u);
  EXPECT_EQ(user.MessageBoxes()[0].text, DescriptionOf([] { Variant::Null().ToText(); }));
  EXPECT_EQ(user.MessageBoxes()[0].flags, kWarningBox);
  EXPECT_EQ(user.PointerChanges(), (std::vector<int32_t>{11, 0}));
}

TEST_F(FindTest, RowsKeptByAFailedFillAreInTheClickedColumnsOrder) {
  suite.AddBarcode(4, 99, "6901999");  // no such item: the fill ends here
  // The click comes before any search, while the list is empty. The chosen order still applies to
  // the rows that arrive later, even when their filling breaks off: 6901002 stands above 6901001,
  // the reverse of the order they were read in.
  user.ColumnClick("lvwResult", 4);     // barcodes descending
  Search("6901", kMatchPartial);
  Open();
  EXPECT_EQ(Listed(), Rows({kApple2, kApple1}));
  EXPECT_EQ(user.MessageBoxes().size(), 1u);
}

TEST_F(FindTest, ANullBarcodeTakesTheFailurePathToo) {
  suite.search_answer = [](const std::string&) -> std::shared_ptr<Recordset> {
    auto rs = std::make_shared<MemoryRecordset>(
        std::vector<std::string>{"FNumber", "FName", "FFullName", "FBarCode"});
    rs->AddRow({"A01", "Apple", "Apple Inc.", "6901001"});
    // The first three fields are good and only the barcode is Null, yet the whole row is left out.
    rs->AddRow({"B02", "banana", "Banana Ltd.", Variant::Null()});
    return rs;
  };
  Search("6901", kMatchPartial);
  Open();
  EXPECT_EQ(Listed(), Rows({kApple1}));
  ASSERT_EQ(user.MessageBoxes().size(), 1u);
  EXPECT_EQ(user.MessageBoxes()[0].flags, kWarningBox);
}

TEST_F(FindTest, EnterInTheTextBoxSearchesAndChoosingARowDoesNothing) {
  user.Set("txtbarCode", "6902001").Enter();
  user.On<frmFind>([](frmFind& find) {
    EXPECT_TRUE(find.txtbarCode.HasFocus());  // the default button takes no focus
    // Items count from 1, so this is the single hit. Neither the click nor the double click closes
    // the dialog or starts another search: one filter is recorded in all.
    find.lvwResult.UserClickItem(1);
    find.lvwResult.UserDoubleClickItem(1);
    EXPECT_TRUE(find.IsLoaded());
  });
  Open();
  EXPECT_EQ(suite.SearchFilters(),
            std::vector<std::string>{"where FTypeID=4 and FBarCode='6902001' "});
  EXPECT_EQ(Listed(), Rows({kBanana}));
}

}  // namespace
}  // namespace tolvane::testing
