/*
 * Checks ListView through a fixture that gives each test a fresh list with two columns. Rows go in
 * through AddItem and SetSubItem and are read back in display order by Column(), so an expected
 * sequence of codes shows where each item was placed. The sorting tests reach an order in three
 * ways: placing items as they arrive, re-sorting a filled list, and putting off placement until a
 * ListFill ends. Columns and items count from 1, but the sort key counts from 0, so key 1 sorts by
 * column 2.
 */
#include "platform/list_view.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/form.h"
#include "support/error_is.h"

namespace tolvane {
namespace {

using ::testing::ElementsAre;
using testing::ErrorIs;

class TestForm : public Form {
 public:
  TestForm() : Form("frmFind", "Find", 7170, 4545) {}
};

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.AddColumnHeader("代码", 1300);
    list_.AddColumnHeader("名称", 1300);
  }

  // Adds an item with a code and a name, as the search dialog does.
  void Add(const std::string& code, const std::string& name) {
    // In a sorted list the new item need not be last, so the name is set through the returned
    // index. With the name as sort key, the item is added before its name is known and reaches its
    // place once SetSubItem supplies it.
    int32_t index = list_.AddItem(code);
    list_.SetSubItem(index, 1, name);
  }

  // Column 1 is the item's own text and column n + 1 is its sub-item n, read from the top of the
  // list down.
  std::vector<std::string> Column(int32_t c) const {
    std::vector<std::string> texts;
    for (const ListItem& item : list_.Items()) texts.push_back(item.Column(c));
    return texts;
  }

  // Declared before the list, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the form outlives the list.
  TestForm form_;
  ListView list_{form_, "lvwResult"};
};

TEST_F(ListViewTest, HeadersAreOneBasedWithAnEmptyTag) {
  ColumnHeader& third = list_.AddColumnHeader("全名", 1900);
  EXPECT_EQ(third.index, 3);
  ASSERT_EQ(list_.ColumnCount(), 3);
  EXPECT_EQ(list_.Header(1).text, "代码");
  EXPECT_EQ(list_.Header(1).index, 1);
  EXPECT_EQ(list_.Header(2).width, 1300);
  EXPECT_TRUE(list_.Header(3).tag.IsEmpty());
  list_.SetColumnWidth(3, 1866);
  EXPECT_EQ(list_.Header(3).width, 1866);
  list_.Header(3).tag = int32_t{1};
  EXPECT_EQ(list_.Header(3).tag, Variant(int32_t{1}));
  EXPECT_THAT([&] { list_.Header(0); }, ErrorIs(kErrSubscriptOutOfRange));
  EXPECT_THAT([&] { list_.Header(4); }, ErrorIs(kErrSubscriptOutOfRange));
  // A negative width is reported as a bad property value, not as a bad subscript, since column 1
  // exists.
  EXPECT_THAT([&] { list_.SetColumnWidth(1, -1); }, ErrorIs(kErrInvalidPropertyValue));
}

TEST_F(ListViewTest, ItemsWithSubItems) {
  EXPECT_EQ(list_.AddItem("01.001"), 1);
  EXPECT_EQ(list_.AddItem("01.002"), 2);
  // Sub-item 3 is accepted although the list has just two headers. The skipped sub-items and
  // columns past the last text read as empty and do not raise; only a bad item index does.
  list_.SetSubItem(2, 3, "6901234567892");
  const ListItem& item = list_.Item(2);
  EXPECT_EQ(item.text, "01.002");
  EXPECT_EQ(item.SubItem(1), "");  // not set
  EXPECT_EQ(item.SubItem(3), "6901234567892");
  EXPECT_EQ(item.Column(1), "01.002");
  EXPECT_EQ(item.Column(4), "6901234567892");
  EXPECT_EQ(item.Column(9), "");
  EXPECT_THAT([&] { list_.Item(3); }, ErrorIs(kErrSubscriptOutOfRange));
  EXPECT_THAT([&] { list_.SetSubItem(3, 1, "x"); }, ErrorIs(kErrSubscriptOutOfRange));

  list_.UserClickItem(2);
  EXPECT_EQ(list_.SelectedItem(), 2);
  // Clearing also drops the selection: index 0 means that no item is selected.
  list_.ClearItems();
  EXPECT_EQ(list_.ItemCount(), 0);
  EXPECT_EQ(list_.SelectedItem(), 0);
}

TEST_F(ListViewTest, SortedModeKeepsOrderAsItemsArrive) {
  list_.SetSortKey(1);  // the name column
  list_.SetSortOrder(kSortDescending);
  list_.SetSorted(true);
  Add("1", "b");
  Add("2", "C");
  Add("3", "a");
  Add("4", "b");  // equal to item 1: after it
  Add("5", "");
  EXPECT_THAT(Column(2), ElementsAre("C", "b", "b", "a", ""));
  EXPECT_THAT(Column(1), ElementsAre("2", "1", "4", "3", "5"));

  // Changing the order re-sorts at once. Items 1 and 4, both named b, stay in order of arrival, so
  // the result is not the mirror image of the descending one.
  list_.SetSortOrder(kSortAscending);
  EXPECT_THAT(Column(1), ElementsAre("5", "3", "1", "4", "2"));
  Add("6", "b");
  Add("7", "B");  // letter case folded: equal to the other b
  EXPECT_THAT(Column(1), ElementsAre("5", "3", "1", "4", "6", "7", "2"));
}

TEST_F(ListViewTest, EqualTextsKeepTheirOrderOfArrivalAcrossSorts) {
  Add("2", "same");
  Add("1", "same");
  Add("3", "other");
  list_.SetSorted(true);  // by code, ascending
  EXPECT_THAT(Column(1), ElementsAre("1", "2", "3"));
  list_.SetSortKey(1);  // by name: equal names in the order they were added
  EXPECT_THAT(Column(1), ElementsAre("3", "2", "1"));
  // The mirror image of 3, 2, 1 would be 1, 2, 3. Instead 2 stays ahead of 1 because ties go by
  // arrival, whatever earlier sorts displayed.
  list_.SetSortOrder(kSortDescending);
  EXPECT_THAT(Column(1), ElementsAre("2", "1", "3"));
}

TEST_F(ListViewTest, TextsCompareByCodePoint) {
  list_.SetSorted(true);
  // "10" comes before "9" because the texts are compared character by character, not as numbers.
  for (const char* code : {"条码", "Zeta", "alpha", "10", "9", "Ä"}) list_.AddItem(code);
  // Digits before letters, ASCII letters without case, other letters by code point.
  EXPECT_THAT(Column(1), ElementsAre("10", "9", "alpha", "Zeta", "Ä", "条码"));
}

TEST_F(ListViewTest, UnsortedListKeepsOrderAndSelectionFollowsItsItem) {
  Add("b", "");
  Add("a", "");
  Add("c", "");
  EXPECT_THAT(Column(1), ElementsAre("b", "a", "c"));
  list_.UserClickItem(1);  // "b"
  // The selection belongs to the item, not the position: "b" moves from 1 to 2 on sorting, then to
  // 3 when "0" is placed ahead of it.
  list_.SetSorted(true);
  EXPECT_THAT(Column(1), ElementsAre("a", "b", "c"));
  EXPECT_EQ(list_.SelectedItem(), 2);
  EXPECT_EQ(list_.AddItem("0"), 1);
  EXPECT_EQ(list_.SelectedItem(), 3);
  EXPECT_THAT([&] { list_.SetSortOrder(2); }, ErrorIs(kErrInvalidPropertyValue));
}

// Each list is filled twice, item by item and within a fill: the same order.
TEST_F(ListViewTest, AFillEndsInTheOrderOfItemByItemPlacing) {
  struct Case {
    const char* name;
    int32_t key;
    int32_t order;
    std::vector<std::string> codes;  // expected, by code
  };
  // Added as: 1 b, 2 C, 3 a, 4 b, 5 "", 6 B, 7 10, 8 9, 9 Ä, 10 条码.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"1", "b"}, {"2", "C"},  {"3", "a"}, {"4", "b"}, {"5", ""},
      {"6", "B"}, {"7", "10"}, {"8", "9"}, {"9", "Ä"}, {"10", "条码"}};
  // In names ascending, the empty name (5) leads, digits follow (7, 8), then a (3), the equal b, b
  // and B in arrival order (1, 4, 6), and C, Ä and 条码. By code, "10" falls between "1" and "2". An
  // empty column makes all rows equal, so even descending order leaves them as they arrived.
  const std::vector<Case> cases = {
      {"names ascending", 1, kSortAscending, {"5", "7", "8", "3", "1", "4", "6", "2", "9", "10"}},
      {"names descending", 1, kSortDescending, {"10", "9", "2", "1", "4", "6", "3", "8", "7", "5"}},
      {"codes ascending", 0, kSortAscending, {"1", "10", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"codes descending", 0, kSortDescending, {"9", "8", "7", "6", "5", "4", "3", "2", "10", "1"}},
      {"an empty column", 2, kSortDescending, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
  };
  for (const Case& c : cases) {
    for (bool in_fill : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (in_fill ? ", in a fill" : ", item by item"));
      // Sorted on a list that held items, as a header click leaves it, then refilled.
      list_.ClearItems();
      list_.SetSorted(false);
      Add("x", "x");
      list_.SetSortKey(c.key);
      list_.SetSortOrder(c.order);
      list_.SetSorted(true);
      list_.ClearItems();
      {
        // Held in an optional so that one block serves both ways of filling. The block's end
        // destroys the fill, which places the items before the order is read.
        std::optional<ListFill> fill;
        if (in_fill) fill.emplace(list_);
        for (const auto& [code, name] : rows) Add(code, name);
      }
      EXPECT_EQ(Column(1), c.codes);
    }
  }
}

TEST_F(ListViewTest, AFillPlacesItsItemsOnlyWhenTheLastOpenFillEnds) {
  list_.SetSortKey(1);
  list_.SetSorted(true);
  Add("1", "m");
  Add("2", "z");
  list_.UserClickItem(2);  // "2"
  {
    ListFill outer(list_);
    {
      ListFill inner(list_);
      EXPECT_EQ(list_.AddItem("3"), 3);  // its index as added, for its sub-items
      list_.SetSubItem(3, 1, "a");
      Add("4", "b");
      Add("5", "m");
    }
    // The inner fill has ended but the outer one is still open, so the items stay as added and the
    // selection has not moved.
    EXPECT_THAT(Column(1), ElementsAre("1", "2", "3", "4", "5"));
    EXPECT_EQ(list_.SelectedItem(), 2);
  }
  // By name the order is a (3), b (4), m (1), m (5), z (2). The selected item "2" therefore goes
  // from index 2 to 5.
  EXPECT_THAT(Column(1), ElementsAre("3", "4", "1", "5", "2"));
  EXPECT_EQ(list_.SelectedItem(), 5);
  // Its name is still empty, which sorts ahead of a.
  EXPECT_EQ(list_.AddItem("6"), 1);  // after the fill, placed as it comes
}

TEST_F(ListViewTest, ColumnClickHandsTheHeaderToTheHandler) {
  std::vector<int32_t> clicked;
  // The handler receives the list's own header by reference, so the tag it writes is still there
  // when Header(2) is read later.
  list_.on_column_click = [&](ColumnHeader& header) {
    clicked.push_back(header.index);
    header.tag = int32_t{1};
  };
  list_.UserColumnClick(2);
  list_.UserColumnClick(1);
  EXPECT_THAT(clicked, ElementsAre(2, 1));
  EXPECT_EQ(list_.Header(2).tag, Variant(int32_t{1}));
  // There is no third column: the click raises before the handler runs, so nothing is added to the
  // record of clicks.
  EXPECT_THAT([&] { list_.UserColumnClick(3); }, ErrorIs(kErrSubscriptOutOfRange));
  EXPECT_THAT(clicked, ElementsAre(2, 1));
}

}  // namespace
}  // namespace tolvane
