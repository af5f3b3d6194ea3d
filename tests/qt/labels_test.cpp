// The labels of the selected rows on the screen: Shift+click selects a
// block, a right click opens the grid's context menu, and its entries
// print the labels through the print dialog or save them as a PDF file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "barcode_window/frm_bar_code.h"
#include "component/cls_client_bar_code.h"
#include "qt/grid_view.h"
#include "qt_test_env.h"
#include "suite/call_context.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace tolvane::qt_testing {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// Runs `act` on the first widget of type W that becomes the active popup
// or modal widget, from inside its event loop.
template <class W>
void WhenShown(std::function<void(W&)> act) {
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act] {
    QWidget* shown = QApplication::activePopupWidget();
    if (!shown) shown = QApplication::activeModalWidget();
    if (auto* widget = qobject_cast<W*>(shown)) {
      timer->stop();
      timer->deleteLater();
      act(*widget);
    } else if (clock->elapsed() > 5000) {
      ADD_FAILURE() << "no " << W::staticMetaObject.className() << " appeared";
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

// Opens the context menu at the cell, checks its entries and chooses one.
void ChooseFromMenu(GridView& view, int32_t row, int32_t col, int entry) {
  const QPoint at = view.CellRect(row, col).center();
  QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, at);
  WhenShown<QMenu>([entry](QMenu& menu) {
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "打印标签(&P)...");
    EXPECT_EQ(actions[1]->text(), "标签另存为 PDF(&S)...");
    EXPECT_TRUE(actions[entry]->isEnabled());
    menu.setActiveAction(actions[entry]);
    QTest::keyClick(&menu, Qt::Key_Return);
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
  QApplication::sendEvent(view.viewport(), &event);
}

// Answers the file dialog of "save labels as PDF" with `pdf`.
void SaveAsWhenAsked(const std::filesystem::path& pdf) {
  WhenShown<QFileDialog>([pdf](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "条形码标签");
    // Typed into the name box, as a clerk does: once the box has the focus,
    // selectFile no longer changes what it holds.
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_TRUE(name);
    name->setText(QString::fromStdString(pdf.string()));
    static_cast<QDialog&>(dialog).accept();  // as its Save button does
  });
}

class LabelsOnScreenTest : public ::testing::Test {
 protected:
  LabelsOnScreenTest() : session_("chs"), windows_(QtOptions{}) {}

  // Item 1001 in direct mode: rows 2 and 3 hold 6901234567892 and
  // 6901234567908. Selects both with a click on the barcode of row 2 and a
  // Shift+click on row 3 in `last_col`, opens the menu with a right click
  // on row 3 in `menu_col` and chooses `entry`.
  void ChooseForBothRows(int entry, int32_t last_col = colRemark, int32_t menu_col = colBarCode) {
    windows_.When("frmBarCode", [entry, last_col, menu_col](FormDialog& dialog) {
      auto& form = static_cast<frmBarCode&>(dialog.Model());
      GridView& view = *dialog.GridViewFor(form.Tav);
      ClickCell(dialog, form.Tav, 2, colBarCode);
      QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                        view.CellRect(3, last_col).center());
      const GridRange both{2, colBarCode, 3, last_col};
      EXPECT_EQ(form.Tav.Selection(), both);
      ChooseFromMenu(view, 3, menu_col, entry);
      EXPECT_EQ(form.Tav.Selection(), both);
      ClickButton(dialog, form.cmdCancel);
    });
    clsClientBarCode component;
    component.DisplayIDs(4, 1001, kModeDirect);
  }

  void ExpectLabelsIn(const std::filesystem::path& pdf) {
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string quoted = "'" + pdf.string() + "'";
    EXPECT_THAT(testing::CommandOutput("pdfinfo " + quoted), ContainsRegex("Pages: +1\n"));
    EXPECT_THAT(
        testing::CommandOutput("pdftotext " + quoted + " -"),
        AllOf(HasSubstr("01.001"), HasSubstr("可乐"), HasSubstr("567892"), HasSubstr("567908")));
  }

  StoreSession session_;
  QtWindows windows_;
  testing::TempDir dir_{"qt-labels"};
};

TEST_F(LabelsOnScreenTest, SaveAsPdfAsksForTheFileAndWritesTheLabels) {
  SaveAsWhenAsked(dir_.Path() / "labels");  // the extension is added
  ChooseForBothRows(1);
  ExpectLabelsIn(dir_.Path() / "labels.pdf");
}

TEST_F(LabelsOnScreenTest, PrintGoesToThePrinterChosenInThePrintDialog) {
  const std::filesystem::path pdf = dir_.Path() / "printed.pdf";
  WhenShown<QPrintDialog>([pdf](QPrintDialog& dialog) {
    // The printer a clerk would pick; here, the dialog's print-to-file one.
    auto* printers = dialog.findChild<QComboBox*>("printers");
    auto* file = dialog.findChild<QLineEdit*>("filename");
    ASSERT_TRUE(printers && file);
    printers->setCurrentIndex(printers->count() - 1);
    file->setText(QString::fromStdString(pdf.string()));
    dialog.accept();
  });
  ChooseForBothRows(0);
  ExpectLabelsIn(pdf);
}

// The rows are selected in the barcode column only; the right click falls
// on the same rows outside the highlighted cells.
TEST_F(LabelsOnScreenTest, ARightClickElsewhereOnTheSelectedRowsKeepsThem) {
  for (const int32_t col : {colNo, colRemark}) {
    SCOPED_TRACE(col);
    const std::filesystem::path pdf = dir_.Path() / ("labels" + std::to_string(col) + ".pdf");
    SaveAsWhenAsked(pdf);
    ChooseForBothRows(1, colBarCode, col);
    ExpectLabelsIn(pdf);
  }
}

// The row markers select whole rows as the cells do: a click, then a
// Shift+click on another row's marker selects the rows between.
TEST_F(LabelsOnScreenTest, AShiftClickOnTheRowMarkersSelectsTheRowsBetween) {
  const std::filesystem::path pdf = dir_.Path() / "markers.pdf";
  SaveAsWhenAsked(pdf);
  windows_.When("frmBarCode", [](FormDialog& dialog) {
    auto& form = static_cast<frmBarCode&>(dialog.Model());
    GridView& view = *dialog.GridViewFor(form.Tav);
    QHeaderView* markers = view.verticalHeader();
    auto marker = [&](int32_t row) {
      return QPoint(markers->width() / 2, view.CellRect(row, colBarCode).center().y());
    };
    QTest::mouseClick(markers->viewport(), Qt::LeftButton, Qt::NoModifier, marker(2));
    QTest::mouseClick(markers->viewport(), Qt::LeftButton, Qt::ShiftModifier, marker(3));
    EXPECT_EQ(form.Tav.Selection().row1, 2);
    EXPECT_EQ(form.Tav.Selection().row2, 3);
    ChooseFromMenu(view, 3, colBarCode, 1);
    ClickButton(dialog, form.cmdCancel);
  });
  clsClientBarCode component;
  component.DisplayIDs(4, 1001, kModeDirect);
  ExpectLabelsIn(pdf);
}

TEST_F(LabelsOnScreenTest, ACancelledDialogPrintsNothing) {
  WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  ChooseForBothRows(1);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

}  // namespace
}  // namespace tolvane::qt_testing
