// The labels of the selected rows: what the grid's context menu prints.
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bar_code_window_fixture.h"
#include "labels/barcode_label.h"
#include "platform/recordset.h"
#include "suite/filter_limits.h"

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using labels::BarcodeLabel;

class LabelsTest : public BarCodeWindowTest {
 protected:
  void SetUp() override {
    BarCodeWindowTest::SetUp();
    suite.AddItem(kType, kItem, "01.001", "可口可乐 500ml");
    suite.AddItem(kType, 6, "01.002", "农夫山泉");
    // The fake item service answers the item's code and name, and the lock
    // check as before.
    suite.item_info_answer = [this](const std::string& sql) -> std::shared_ptr<Recordset> {
      static const std::regex caption(
          R"(^select FNumber, FName from t_Item where FItemClassID =(\d+) and FItemID =(\d+)$)");
      std::smatch m;
      if (!std::regex_match(sql, m, caption)) return suite.LockQuery(sql);
      auto rs = std::make_shared<MemoryRecordset>(std::vector<std::string>{"FNumber", "FName"});
      if (const FakeItem* item = suite.FindItem(std::stoi(m[1]), std::stoi(m[2]))) {
        rs->AddRow({item->number, item->name});
      }
      return rs;
    };
  }

  // Stores A, B and C for the item and opens it in direct mode.
  void OpenThree() {
    suite.AddBarcode(kType, kItem, "6901234567892");
    suite.AddBarcode(kType, kItem, "96385074");
    suite.AddBarcode(kType, kItem, "WH-01");
    OpenDirect();
  }

  std::vector<PrintRecord> Prints() { return user.Host().PrintRequests(); }

  // The texts of a page, in drawing order.
  static std::vector<std::string> Texts(const Drawing& page) {
    std::vector<std::string> texts;
    for (const DrawingText& text : page.texts) texts.push_back(text.text);
    return texts;
  }
};

TEST_F(LabelsTest, TheSelectedDataRowsUnderTheItemsCodeAndName) {
  OpenThree();  // rows 2..4: 6901234567892, 96385074, WH-01; row 5 the entry row
  frmBarCode& window = Window();
  window.Tav.UserClickCell(5, colBarCode);
  window.Tav.UserExtendSelection(3, colRemark);  // the block from the entry row up to row 3
  EXPECT_THAT(window.SelectedLabels(),
              ElementsAre(BarcodeLabel{"96385074", "01.001", "可口可乐 500ml"},
                          BarcodeLabel{"WH-01", "01.001", "可口可乐 500ml"}));

  // A deleted row is not printed; nor is a row whose barcode is empty.
  window.Tav.UserClickCell(3, colBarCode);
  window.cmdDelete.UserClick();
  window.Tav.Cell(4, colBarCode).SetText("  ");
  window.Tav.SelectRange(2, colBarCode, 5, colBarCode);
  EXPECT_THAT(window.SelectedLabels(),
              ElementsAre(BarcodeLabel{"6901234567892", "01.001", "可口可乐 500ml"}));
}

TEST_F(LabelsTest, FieldsTheRightsHideAreMasked) {
  suite.item_classes[kType] = FakeSuite::Rights(0, std::nullopt);
  OpenThree();
  Window().Tav.UserClickCell(2, colBarCode);
  EXPECT_THAT(Window().SelectedLabels(),
              ElementsAre(BarcodeLabel{"6901234567892", "*****", "可口可乐 500ml"}));
  suite.failing.emplace("GetItemClass", Error(70, "GLData", "denied"));
  EXPECT_THAT(Window().SelectedLabels(),
              ElementsAre(BarcodeLabel{"6901234567892", "*****", "*****"}));
}

TEST_F(LabelsTest, TheContextMenuPrintsOrSavesTheLabelsOnA4Pages) {
  OpenThree();
  frmBarCode& window = Window();
  window.Tav.UserClickCell(5, colBarCode);  // only the entry row: nothing to print
  std::vector<MenuEntry> menu = window.Tav.ContextMenu();
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].caption, "打印标签(&P)...");
  EXPECT_EQ(menu[1].caption, "标签另存为 PDF(&S)...");
  EXPECT_FALSE(menu[0].enabled);
  window.Tav.UserChooseMenuEntry(0);
  EXPECT_TRUE(Prints().empty());

  window.Tav.UserClickCell(2, colRemark);
  window.Tav.UserExtendSelection(4, colRemark);
  EXPECT_TRUE(window.Tav.ContextMenu()[0].enabled);
  window.Tav.UserChooseMenuEntry(0);
  window.Tav.UserChooseMenuEntry(1);
  std::vector<PrintRecord> prints = Prints();
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0].target, PrintTarget::kPrinter);
  EXPECT_EQ(prints[1].target, PrintTarget::kPdfFile);
  EXPECT_EQ(prints[0].title, "条形码标签");
  ASSERT_EQ(prints[0].pages.size(), 1u);
  EXPECT_EQ(prints[0].pages[0].width, 210);
  const std::vector<std::string> texts = Texts(prints[0].pages[0]);
  for (const char* text : {"01.001", "可口可乐 500ml", "9638", "5074", "WH-01"}) {
    EXPECT_THAT(texts, ::testing::Contains(text));
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LabelsTest, AnOpenEditIsEndedFirstAndARefusedValueStopsThePrint) {
  OpenThree();
  frmBarCode& window = Window();
  // A new barcode typed into row 4 is what its label shows.
  window.Tav.UserClickCell(4, colBarCode);
  window.Tav.UserPressKey(kKeyF2);
  window.Tav.UserSetEditorText("WH-02");
  window.Tav.UserChooseMenuEntry(0);
  ASSERT_EQ(Prints().size(), 1u);
  EXPECT_THAT(Texts(Prints()[0].pages[0]), ::testing::Contains("WH-02"));

  // The barcode of row 2, typed into row 3, is refused: nothing is printed.
  window.Tav.UserClickCell(3, colBarCode);
  window.Tav.UserPressKey(kKeyF2);
  window.Tav.UserSetEditorText("6901234567892");
  window.Tav.UserChooseMenuEntry(0);
  EXPECT_EQ(Prints().size(), 1u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_THAT(Boxes()[0].text, HasSubstr("6901234567892"));
}

// The menu counts a barcode still being typed, on a stored row or on the
// entry row, as the print that ends the edit first does.
TEST_F(LabelsTest, ABarcodeBeingTypedEnablesTheMenu) {
  OpenThree();  // rows 2..4 stored, row 5 the entry row
  frmBarCode& window = Window();
  struct Case {
    int32_t row;
    const char* typed;
  };
  for (const Case& c : {Case{4, "WH-09"}, Case{5, "WH-10"}}) {
    SCOPED_TRACE(c.row);
    window.Tav.UserClickCell(c.row, colBarCode);
    window.Tav.UserPressKey(kKeyF2);
    window.Tav.UserSetEditorText(c.typed);
    EXPECT_TRUE(window.Tav.ContextMenu()[0].enabled);
    EXPECT_TRUE(window.Tav.ContextMenu()[1].enabled);
    const std::size_t printed = Prints().size();
    window.Tav.UserChooseMenuEntry(0);
    ASSERT_EQ(Prints().size(), printed + 1);
    EXPECT_THAT(Texts(Prints().back().pages[0]), ::testing::Contains(c.typed));
  }
  // Spaces alone are no barcode.
  const int32_t entry_row = window.Tav.Rows().Count();
  window.Tav.UserClickCell(entry_row, colBarCode);
  window.Tav.UserPressKey(kKeyF2);
  window.Tav.UserSetEditorText("　 ");
  EXPECT_FALSE(window.Tav.ContextMenu()[0].enabled);
  // Nor is a stored barcode being cleared: the row counts as typed.
  window.Tav.UserClickCell(2, colBarCode);
  window.Tav.UserPressKey(kKeyF2);
  window.Tav.UserSetEditorText("");
  EXPECT_FALSE(window.Tav.ContextMenu()[0].enabled);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LabelsTest, ABarcodeThatCannotBePrintedIsShownInABox) {
  suite.AddBarcode(kType, kItem, "店内码 01");
  OpenDirect();
  Window().Tav.UserClickCell(2, colBarCode);
  Window().Tav.UserChooseMenuEntry(1);
  EXPECT_TRUE(Prints().empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "无法打印标签：条码 店内码 01 无法打印为 Code 128：第 1 个字符“店”不是 Latin-1 字符");
  EXPECT_EQ(Boxes()[0].title, kBoxTitle);
}

// The browse view's rows answered by "FID in (...)" lists, which the store
// refuses beyond kMaxFilterInValues values as its filter does.
class BrowseLabelsTest : public LabelsTest {
 protected:
  frmBarCode& OpenBrowse() {
    suite.all_answer = [this](const std::string& filter, const std::string&) {
      std::set<std::string> fids;
      const bool listed = filter.rfind("FID in (", 0) == 0;
      if (listed) {
        std::stringstream list(filter.substr(8, filter.size() - 9));
        for (std::string fid; std::getline(list, fid, ',');) fids.insert(fid);
        ++lookups;
      }
      if (fids.size() > kMaxFilterInValues) throw Error(5, "filter", "too many values in a list");
      auto rs = std::make_shared<MemoryRecordset>(
          std::vector<std::string>{"FBarCode", "FRemark", "FID", "FTypeID", "FItemID"});
      for (const FakeBarcode& b : suite.barcodes) {
        if (listed && fids.count(std::to_string(b.fid)) == 0) continue;
        rs->AddRow({b.barcode, "", std::to_string(b.fid), b.type_id, b.item_id});
      }
      return rs;
    };
    frmBarCode& window = Start(0, 0, kModeDirect);
    window.m_bSelAll = true;
    window.DisplayAllID("");
    return window;
  }

  int lookups = 0;
};

TEST_F(BrowseLabelsTest, FindsEachRowsItemByItsId) {
  suite.AddBarcode(kType, kItem, "6901234567892");
  suite.AddBarcode(kType, 6, "6934567890122");
  suite.AddBarcode(kType, 99, "X-1");  // an item the item service does not know
  frmBarCode& window = OpenBrowse();
  window.Tav.UserClickCell(2, colBarCode);
  window.Tav.UserExtendSelection(4, colBarCode);
  EXPECT_THAT(window.SelectedLabels(),
              ElementsAre(BarcodeLabel{"6901234567892", "01.001", "可口可乐 500ml"},
                          BarcodeLabel{"6934567890122", "01.002", "农夫山泉"},
                          BarcodeLabel{"X-1", "", ""}));
  EXPECT_EQ(lookups, 1);
}

// More rows than one list may name are looked up a list at a time.
TEST_F(BrowseLabelsTest, ManyRowsAreLookedUpInListsTheStoreAccepts) {
  constexpr int kRows = 2001;
  for (int i = 0; i < kRows; ++i) {
    suite.AddBarcode(kType, i % 2 == 0 ? kItem : 6, "WH-" + std::to_string(i));
  }
  frmBarCode& window = OpenBrowse();
  window.Tav.UserClickCell(2, colBarCode);
  window.Tav.UserExtendSelection(kRows + 1, colBarCode);
  const std::vector<BarcodeLabel> labels = window.SelectedLabels();
  ASSERT_EQ(labels.size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(labels[0], (BarcodeLabel{"WH-0", "01.001", "可口可乐 500ml"}));
  EXPECT_EQ(labels[1001], (BarcodeLabel{"WH-1001", "01.002", "农夫山泉"}));
  EXPECT_EQ(labels[2000], (BarcodeLabel{"WH-2000", "01.001", "可口可乐 500ml"}));
  EXPECT_EQ(lookups, 3);

  window.Tav.UserChooseMenuEntry(1);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(Prints().size(), 1u);
  EXPECT_EQ(Prints()[0].pages.size(), 84u);  // 24 labels a page
}

}  // namespace
}  // namespace tolvane::testing
