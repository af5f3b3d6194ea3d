// The search dialog on the screen, over a real SQLite store, driven by real
// key and mouse events: the result list's keyboard choice and dragged
// column widths surviving a sort, and the match-mode box's drop-down keys.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/list_view.h"
#include "qt/list_view_widget.h"
#include "qt_test_env.h"
#include "search_dialog/frm_find.h"
#include "suite/call_context.h"

namespace tolvane::qt_testing {
namespace {

constexpr int32_t kType = 4;
constexpr int kBarcodeColumn = 3;  // 0-based section of "条形码"

class SearchDialogTest : public ::testing::Test {
 protected:
  SearchDialogTest() : session_("chs"), windows_(QtOptions{}) { g_lTypeID = kType; }
  ~SearchDialogTest() override { g_lTypeID = 0; }

  // Opens the dialog over item class 4 and runs `script` in it.
  void Find(std::function<void(FormDialog&, frmFind&)> script) {
    windows_.When("frmFind", [script](FormDialog& dialog) {
      script(dialog, static_cast<frmFind&>(dialog.Model()));
    });
    frmFind find;
    find.Load();
    find.ShowModal();
  }

  StoreSession session_;
  QtWindows windows_;
};

// Searches for "69" in partial mode: all four barcodes of the catalogue.
void SearchPartly69(FormDialog& dialog, frmFind& find) {
  find.txtbarCode.SetFocus();
  TypeKeys(dialog, "69");
  find.cboMatch.SetFocus();
  PressKey(dialog, Qt::Key_Down);
  ASSERT_EQ(find.cboMatch.ListIndex(), kMatchPartial);
  PressKey(dialog, Qt::Key_Return);
  ASSERT_EQ(find.lvwResult.ItemCount(), 4);
}

// The barcode of the row the list highlights, or "" when it highlights none.
std::string HighlightedBarcode(ListViewWidget& list) {
  const QModelIndexList rows = list.selectionModel()->selectedRows(kBarcodeColumn);
  if (rows.size() != 1 || rows[0].row() != list.currentIndex().row()) return {};
  return rows[0].data().toString().toStdString();
}

void ClickListHeader(ListViewWidget& list, int32_t index) {
  QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list.HeaderRect(index).center());
}

TEST_F(SearchDialogTest, ARowChosenWithTheKeyboardStaysChosenWhenTheListIsSorted) {
  Find([](FormDialog& dialog, frmFind& find) {
    SearchPartly69(dialog, find);
    ListViewWidget* list = dialog.ListViewFor(find.lvwResult);
    ASSERT_NE(list, nullptr);
    auto selected_barcode = [&] {
      const int32_t selected = find.lvwResult.SelectedItem();
      return selected == 0 ? std::string() : find.lvwResult.Item(selected).SubItem(3);
    };

    // A click on the first row, then two rows down with the keyboard.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(0, 0)).center());
    PressKey(dialog, Qt::Key_Down);
    PressKey(dialog, Qt::Key_Down);
    EXPECT_EQ(find.lvwResult.SelectedItem(), 3);
    const std::string chosen = HighlightedBarcode(*list);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(selected_barcode(), chosen);
    ClickListHeader(*list, 2);  // sorts by name, descending
    EXPECT_EQ(selected_barcode(), chosen);
    EXPECT_EQ(HighlightedBarcode(*list), chosen);

    // A new search chooses nothing; End, then PageUp, with no click first.
    find.cboMatch.SetFocus();
    PressKey(dialog, Qt::Key_Return);
    ASSERT_EQ(find.lvwResult.SelectedItem(), 0);
    find.lvwResult.SetFocus();
    ASSERT_TRUE(WaitFor([&] { return list->hasFocus(); }));
    // The keys start from the top of the new list, not from the row the
    // last one had current.
    PressKey(dialog, Qt::Key_Down);
    EXPECT_EQ(find.lvwResult.SelectedItem(), 1);
    PressKey(dialog, Qt::Key_End);
    EXPECT_EQ(find.lvwResult.SelectedItem(), 4);
    const std::string last = HighlightedBarcode(*list);
    ASSERT_FALSE(last.empty());
    ClickListHeader(*list, 4);  // sorts by barcode
    EXPECT_EQ(selected_barcode(), last);
    EXPECT_EQ(HighlightedBarcode(*list), last);
    ASSERT_NE(find.lvwResult.SelectedItem(), 1);
    PressKey(dialog, Qt::Key_PageUp);
    EXPECT_EQ(find.lvwResult.SelectedItem(), 1);
    EXPECT_EQ(HighlightedBarcode(*list), selected_barcode());
    PressKey(dialog, Qt::Key_Escape);
  });
}

// Drags the right edge of header section `section` by `dx` pixels.
void DragHeaderEdge(QHeaderView& header, int section, int dx) {
  QWidget* viewport = header.viewport();
  const int edge = header.sectionViewportPosition(section) + header.sectionSize(section) - 1;
  const QPoint from(edge, header.height() / 2);
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step) {
    const QPoint at = from + QPoint(dx * step / 4, 0);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
}

TEST_F(SearchDialogTest, AColumnWidenedByDraggingItsHeaderKeepsItsWidth) {
  Find([](FormDialog& dialog, frmFind& find) {
    SearchPartly69(dialog, find);
    ListViewWidget* list = dialog.ListViewFor(find.lvwResult);
    ASSERT_NE(list, nullptr);
    QHeaderView* header = list->header();
    const int name_width = header->sectionSize(1);
    const int full_name_width = header->sectionSize(2);
    const double full_name_twips = find.lvwResult.Header(3).width;

    DragHeaderEdge(*header, 1, 60);
    ASSERT_EQ(header->sectionSize(1), name_width + 60);
    // The model holds the width; the column to the right keeps its own.
    EXPECT_NEAR(find.lvwResult.Header(2).width, dialog.Scale().ToTwipsX(name_width + 60),
                dialog.Scale().TwipsPerPixelX());
    EXPECT_EQ(find.lvwResult.Header(3).width, full_name_twips);

    // A click on a row and a sort show the list again; the widths stay.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(1, 0)).center());
    ClickListHeader(*list, 1);
    EXPECT_EQ(header->sectionSize(1), name_width + 60);
    EXPECT_NEAR(header->sectionSize(2), full_name_width, 1);
    PressKey(dialog, Qt::Key_Escape);
  });
}

TEST_F(SearchDialogTest, AltArrowsOpenTheMatchModeListWithoutChangingTheChoice) {
  Find([](FormDialog& dialog, frmFind& find) {
    auto* combo = dialog.WidgetAs<QComboBox>(find.cboMatch);
    ASSERT_NE(combo, nullptr);
    find.cboMatch.SetFocus();
    ASSERT_TRUE(WaitFor([&] { return combo->hasFocus(); }));
    struct Case {
      Qt::Key key;
      int32_t choice;  // the choice before and after the key
    };
    for (const Case c : {Case{Qt::Key_Down, kMatchExact}, Case{Qt::Key_Up, kMatchPartial}}) {
      SCOPED_TRACE(c.key == Qt::Key_Down ? "Alt+Down" : "Alt+Up");
      find.cboMatch.SetListIndex(c.choice);
      QApplication::processEvents();
      PressKey(dialog, c.key, Qt::AltModifier);
      EXPECT_TRUE(WaitFor([&] { return combo->view()->isVisible(); }));
      EXPECT_EQ(find.cboMatch.ListIndex(), c.choice);
      EXPECT_EQ(combo->currentIndex(), c.choice);
      combo->hidePopup();
      ASSERT_TRUE(WaitFor([&] { return !combo->view()->isVisible(); }));
    }
    // Without Alt the arrows still move the choice.
    PressKey(dialog, Qt::Key_Up);
    EXPECT_EQ(find.cboMatch.ListIndex(), kMatchExact);
    EXPECT_FALSE(combo->view()->isVisible());
    PressKey(dialog, Qt::Key_Escape);
  });
}

}  // namespace
}  // namespace tolvane::qt_testing
