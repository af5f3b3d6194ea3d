// The maintenance window on the screen, over a real SQLite store, driven
// by real key and mouse events: entering barcodes, a duplicate, Delete, a
// header click, OK, the close-box question, the wait cursor of a save, F1
// and the search dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolTip>
#include <QtTest/QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "component/cls_client_bar_code.h"
#include "platform/object_registry.h"
#include "qt/grid_view.h"
#include "qt/help_window.h"
#include "qt/list_view_widget.h"
#include "qt/message_box.h"
#include "qt_test_env.h"
#include "search_dialog/frm_find.h"
#include "services/barcode_update_service.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"

namespace tolvane::qt_testing {
namespace {

using ::testing::ElementsAre;

constexpr int32_t kType = 4;
constexpr int32_t kItem = 1001;

class BarcodeWindowTest : public ::testing::Test {
 protected:
  BarcodeWindowTest() : session_("chs"), windows_(QtOptions{}) {}

  // Opens the window of item 1001 in direct mode and runs `script` in it.
  void Edit(std::function<void(FormDialog&, frmBarCode&)> script) {
    windows_.When("frmBarCode", [script](FormDialog& dialog) {
      script(dialog, static_cast<frmBarCode&>(dialog.Model()));
    });
    clsClientBarCode component;
    component.DisplayIDs(kType, kItem, kModeDirect);
  }

  StoreSession session_;
  QtWindows windows_;
};

TEST_F(BarcodeWindowTest, ShowsTheItemsBarcodesWithTranslatedHeadersAndTheEntryRow) {
  Edit([](FormDialog& dialog, frmBarCode& form) {
    EXPECT_EQ(dialog.windowTitle(), QString("条形码管理"));
    GridView* view = dialog.GridViewFor(form.Tav);
    ASSERT_NE(view, nullptr);
    GridTableModel& table = view->TableModel();
    EXPECT_EQ(table.headerData(table.ColumnOf(colNo), Qt::Horizontal).toString(), "序号");
    EXPECT_EQ(table.headerData(table.ColumnOf(colBarCode), Qt::Horizontal).toString(), "条形码");
    EXPECT_EQ(ShownCell(dialog, form.Tav, 2, colBarCode), "6901234567892");
    EXPECT_EQ(ShownCell(dialog, form.Tav, 3, colRemark), "12瓶装");
    EXPECT_EQ(table.headerData(table.SectionOf(4), Qt::Vertical).toString(), "*");
    EXPECT_TRUE(view->isColumnHidden(table.ColumnOf(colState)));
    EXPECT_TRUE(view->isColumnHidden(table.ColumnOf(colFID)));
    // The design client area, the buttons in their design places.
    const TwipsScale& scale = dialog.Scale();
    EXPECT_EQ(dialog.size(), scale.ToPixelSize(7065, 4995));
    EXPECT_EQ(dialog.WidgetFor(form.cmdFind)->geometry(), scale.ToPixels(5850, 1560, 1080, 315));
    EXPECT_EQ(view->geometry(), scale.ToPixels(120, 120, 5445, 4758.5));
    EXPECT_FALSE(dialog.WidgetFor(form.cmdDelete)->isEnabled());
    // Centred on the screen.
    const QPoint centre = dialog.screen()->availableGeometry().center();
    EXPECT_LE((dialog.frameGeometry().center() - centre).manhattanLength(), 2);
    // Nothing is pushed out of sight: the columns fit the grid, every
    // caption fits its control.
    EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    ExpectNothingCutOff(dialog);
    ClickButton(dialog, form.cmdCancel);
  });
}

TEST_F(BarcodeWindowTest, ResizingKeepsTheMinimumSizeAndTheButtonsAtTheRightEdge) {
  Edit([](FormDialog& dialog, frmBarCode& form) {
    const TwipsScale& scale = dialog.Scale();
    const QSize design = scale.ToPixelSize(7065, 4995);
    GridView* view = dialog.GridViewFor(form.Tav);
    QWidget* ok = dialog.WidgetFor(form.cmdOK);
    const int ok_x = ok->x();
    const int grid_width = view->width();
    dialog.resize(design.width() - 100, design.height() - 100);
    EXPECT_TRUE(WaitFor([&] { return dialog.size() == design; }));
    dialog.resize(design.width() + 40, design.height() + 60);
    EXPECT_TRUE(WaitFor([&] { return ok->x() == ok_x + 40; }));
    EXPECT_EQ(view->width(), grid_width + 40);
    EXPECT_EQ(ok->y(), scale.ToPixelsY(120));
    EXPECT_EQ(view->columnWidth(view->TableModel().ColumnOf(colBarCode)),
              scale.ToPixelsX(200 + form.Tav.Columns().Item(2).Width() +
                              form.Tav.Columns().Item(3).Width()) -
                  scale.ToPixelsX(200 + form.Tav.Columns().Item(2).Width()));
    ClickButton(dialog, form.cmdCancel);
  });
}

TEST_F(BarcodeWindowTest, TypingABarcodeAndEnterOpensTheNextRowAndOkSavesIt) {
  Edit([](FormDialog& dialog, frmBarCode& form) {
    ClickCell(dialog, form.Tav, 4, colBarCode);
    // "(" is refused by the window's KeyPress rule.
    TypeKeys(dialog, "692(0000000017");
    PressKey(dialog, Qt::Key_Return);
    GridView* view = dialog.GridViewFor(form.Tav);
    ASSERT_TRUE(WaitFor([&] {
      QLineEdit* editor = view->EditorWidget();
      return editor != nullptr && editor->isVisible();
    }));
    EXPECT_EQ(ShownCell(dialog, form.Tav, 4, colBarCode), "6920000000017");
    EXPECT_EQ(ShownCell(dialog, form.Tav, 4, colNo), "3");
    EXPECT_EQ(form.Tav.Editor().Row(), 5);  // the next row, open for typing
    EXPECT_EQ(view->TableModel().headerData(view->TableModel().SectionOf(6), Qt::Vertical),
              QVariant("*"));
    // A second one with a Chinese remark from an input method.
    TypeKeys(dialog, "6920000000024");
    PressKey(dialog, Qt::Key_Tab);
    EXPECT_EQ(form.Tav.CurrentCol(), colRemark);
    CommitText(dialog, "赠品");
    ClickButton(dialog, form.cmdOK);  // OK ends the open edit
  });
  EXPECT_THAT(session_.BarcodesOf(kType, kItem),
              ElementsAre("6901234567892/单瓶", "6901234567908/12瓶装", "6920000000017/",
                          "6920000000024/赠品"));
}

// The page and edge keys reach the grid, and a page is what the view shows.
TEST_F(BarcodeWindowTest, PageAndEdgeKeysMoveTheCurrentCell) {
  Edit([](FormDialog& dialog, frmBarCode& form) {
    GridView* view = dialog.GridViewFor(form.Tav);
    EXPECT_EQ(form.Tav.PageRows(),
              view->viewport()->height() / view->verticalHeader()->defaultSectionSize());
    ClickCell(dialog, form.Tav, 2, colBarCode);
    PressKey(dialog, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(form.Tav.Rows().Current(), form.Tav.Rows().Count());  // the entry row
    EXPECT_EQ(form.Tav.CurrentCol(), colRemark);
    PressKey(dialog, Qt::Key_Home);
    EXPECT_EQ(form.Tav.CurrentCol(), colNo);
    PressKey(dialog, Qt::Key_PageUp);
    EXPECT_EQ(form.Tav.Rows().Current(), 2);
    ClickButton(dialog, form.cmdCancel);
  });
}

TEST_F(BarcodeWindowTest, ADuplicateIsRefusedWithTheOwnersCodeAndName) {
  BoxSeen seen;
  Edit([&](FormDialog& dialog, frmBarCode& form) {
    ClickCell(dialog, form.Tav, 4, colBarCode);
    TypeKeys(dialog, "6934567890122");
    AnswerNextBox(QMessageBox::Ok, &seen);
    PressKey(dialog, Qt::Key_Return);
    EXPECT_TRUE(seen.shown);
    // The barcode is gone and the editor is open on it again.
    EXPECT_EQ(form.Tav.Cell(4, colBarCode).Text(), "");
    EXPECT_TRUE(form.Tav.Editor().IsOpen());
    EXPECT_EQ(form.Tav.Editor().Row(), 4);
    GridView* view = dialog.GridViewFor(form.Tav);
    EXPECT_TRUE(WaitFor([&] {
      QLineEdit* editor = view->EditorWidget();
      return editor != nullptr && editor->hasFocus();
    }));
    ClickButton(dialog, form.cmdCancel);
  });
  EXPECT_TRUE(seen.text.contains("6934567890122"));
  EXPECT_TRUE(seen.text.contains("01.002"));
  EXPECT_TRUE(seen.text.contains("雪碧"));
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(seen.title, QString("Arvenza提示"));
  EXPECT_EQ(session_.BarcodesOf(kType, kItem).size(), 2u);
}

// The tooltip that a help event over grid cell (row, col) shows, or "".
QString TooltipOfCell(GridView& view, int32_t row, int32_t col) {
  QToolTip::hideText();  // hides after a short delay
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
  const QPoint at = view.CellRect(row, col).center();
  QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
  QApplication::sendEvent(view.viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(BarcodeWindowTest, AWrongCheckDigitMarksTheCellUntilItIsFixed) {
  const QString hint = "此EAN-13条码的校验位应为2，而不是8。";
  Edit([&](FormDialog& dialog, frmBarCode& form) {
    GridView* view = dialog.GridViewFor(form.Tav);
    ASSERT_NE(view, nullptr);
    // Qt shows tooltips in the active window only.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    GridTableModel& table = view->TableModel();
    auto cell = [&](int32_t row) {
      return table.index(table.SectionOf(row), table.ColumnOf(colBarCode));
    };
    EXPECT_FALSE(cell(2).data(Qt::ToolTipRole).isValid()) << "a good code has no hint";
    EXPECT_FALSE(cell(2).data(Qt::BackgroundRole).isValid());

    ClickCell(dialog, form.Tav, 4, colBarCode);
    TypeKeys(dialog, "6920000000018");
    PressKey(dialog, Qt::Key_Return);
    // Enter went on as ever: the next row is open for typing.
    ASSERT_TRUE(WaitFor([&] { return form.Tav.Editor().Row() == 5; }));
    EXPECT_EQ(cell(4).data(Qt::ToolTipRole).toString(), hint);
    EXPECT_TRUE(cell(4).data(Qt::BackgroundRole).canConvert<QColor>());
    EXPECT_NE(cell(4).data(Qt::BackgroundRole), cell(2).data(Qt::BackgroundRole));
    EXPECT_FALSE(cell(4).sibling(cell(4).row(), table.ColumnOf(colRemark))
                     .data(Qt::ToolTipRole)
                     .isValid());
    EXPECT_EQ(TooltipOfCell(*view, 4, colBarCode), hint);
    EXPECT_EQ(TooltipOfCell(*view, 2, colBarCode), QString());

    // Fixed: the last digit replaced, and the mark goes.
    ClickCell(dialog, form.Tav, 4, colBarCode);
    PressKey(dialog, Qt::Key_F2);
    PressKey(dialog, Qt::Key_Backspace);
    TypeKeys(dialog, "2");
    PressKey(dialog, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return form.Tav.Cell(4, colBarCode).Text() == "6920000000012"; }));
    EXPECT_FALSE(cell(4).data(Qt::ToolTipRole).isValid());
    EXPECT_FALSE(cell(4).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(TooltipOfCell(*view, 4, colBarCode), QString());
    ClickButton(dialog, form.cmdCancel);
  });
}

TEST_F(BarcodeWindowTest, DeleteHidesTheRowAndOkDeletesTheBarcode) {
  Edit([](FormDialog& dialog, frmBarCode& form) {
    ClickCell(dialog, form.Tav, 2, colRemark);
    QWidget* delete_button = dialog.WidgetFor(form.cmdDelete);
    ASSERT_TRUE(delete_button->isEnabled());
    ClickButton(dialog, form.cmdDelete);
    GridView* view = dialog.GridViewFor(form.Tav);
    EXPECT_TRUE(WaitFor([&] { return view->isRowHidden(view->TableModel().SectionOf(2)); }));
    EXPECT_EQ(ShownCell(dialog, form.Tav, 3, colNo), "1");  // renumbered
    ClickButton(dialog, form.cmdOK);
  });
  EXPECT_THAT(session_.BarcodesOf(kType, kItem), ElementsAre("6901234567908/12瓶装"));
}

TEST_F(BarcodeWindowTest, AHeaderClickReloadsInTheOtherOrder) {
  Edit([](FormDialog& dialog, frmBarCode& form) {
    // The reload reaches the shown view as one reset, not a signal a cell.
    GridTableModel& table = dialog.GridViewFor(form.Tav)->TableModel();
    int resets = 0;
    int changes = 0;
    QObject::connect(&table, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&table, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    QObject::connect(&table, &QAbstractItemModel::rowsInserted, [&] { ++changes; });
    ClickHeader(dialog, form.Tav, colBarCode);
    EXPECT_TRUE(WaitFor(
        [&] { return ShownCell(dialog, form.Tav, 2, colBarCode) == QString("6901234567908"); }));
    EXPECT_EQ(ShownCell(dialog, form.Tav, 3, colBarCode), "6901234567892");
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(changes, 0);
    ClickHeader(dialog, form.Tav, colBarCode);
    EXPECT_TRUE(WaitFor(
        [&] { return ShownCell(dialog, form.Tav, 2, colBarCode) == QString("6901234567892"); }));
    ClickButton(dialog, form.cmdCancel);
  });
}

TEST_F(BarcodeWindowTest, TheCloseBoxAsksBeforeChangesAreLost) {
  struct Case {
    QMessageBox::StandardButton answer;
    std::size_t stored;
  };
  for (const Case& c : {Case{QMessageBox::No, 2}, Case{QMessageBox::Yes, 3}}) {
    SCOPED_TRACE(c.answer);
    BoxSeen seen;
    Edit([&](FormDialog& dialog, frmBarCode& form) {
      ClickCell(dialog, form.Tav, 4, colBarCode);
      TypeKeys(dialog, c.answer == QMessageBox::Yes ? "111" : "222");
      AnswerNextBox(c.answer, &seen);
      dialog.close();
      EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(seen.text, QString("数据已改变,是否存盘?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    // Qt's own translations give the standard buttons their Chinese texts.
    EXPECT_TRUE(seen.buttons.contains("是(&Y)"));
    EXPECT_TRUE(seen.buttons.contains("否(&N)"));
    EXPECT_EQ(seen.default_button, QString("是(&Y)"));
    EXPECT_EQ(session_.BarcodesOf(kType, kItem).size(), c.stored);
  }
}

// The real update service, noting the screen pointer while it saves.
class PointerNotingUpdate : public services::BarcodeUpdateService {
 public:
  explicit PointerNotingUpdate(std::vector<int>* shapes) : shapes_(shapes) {}
  Variant saveIDs(const std::string& props, std::shared_ptr<RecordVector>& changes) override {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    shapes_->push_back(cursor ? cursor->shape() : -1);
    return services::BarcodeUpdateService::saveIDs(props, changes);
  }

 private:
  std::vector<int>* shapes_;
};

TEST_F(BarcodeWindowTest, TheHourglassShowsWhileASaveRuns) {
  std::vector<int> shapes;
  ScopedRegistration update(kProgIdBarCodeUpdate,
                            [&shapes] { return std::make_shared<PointerNotingUpdate>(&shapes); });
  Edit([](FormDialog& dialog, frmBarCode& form) {
    ClickCell(dialog, form.Tav, 4, colBarCode);
    TypeKeys(dialog, "333");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ClickButton(dialog, form.cmdOK);
  });
  EXPECT_THAT(shapes, ElementsAre(Qt::WaitCursor));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(session_.BarcodesOf(kType, kItem).size(), 3u);
}

TEST_F(BarcodeWindowTest, ASaveTheStoreRefusesShowsTheErrorFrameworksBoxAndStaysOpen) {
  BoxSeen seen;
  Edit([&](FormDialog& dialog, frmBarCode& form) {
    ClickCell(dialog, form.Tav, 4, colBarCode);
    TypeKeys(dialog, "6920000000031");
    PressKey(dialog, Qt::Key_Tab);  // ends the edit (checked: still free)
    // Another workstation stores the same barcode for another item meanwhile.
    session_.Store().ImportBarcodes({{kType, 1002, "6920000000031", std::string("")}});
    AnswerNextBox(QMessageBox::Ok, &seen);
    ClickButton(dialog, form.cmdOK);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(dialog.isVisible());
    ClickButton(dialog, form.cmdCancel);
  });
  EXPECT_TRUE(seen.text.contains("6920000000031")) << seen.text.toStdString();
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.title, QString("Arvenza提示"));
  EXPECT_EQ(session_.BarcodesOf(kType, kItem).size(), 2u);
}

TEST_F(BarcodeWindowTest, F1OpensTheHelpPageOfTheWindow) {
  Edit([&](FormDialog& dialog, frmBarCode& form) {
    PressKey(dialog, Qt::Key_F1);
    HelpWindow* help = windows_.Host().Help();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Page().filename(), "370094.chs.html");
    EXPECT_TRUE(help->Browser()->toPlainText().contains("条形码"));
    ClickButton(dialog, form.cmdCancel);
  });
}

TEST_F(BarcodeWindowTest, FindSearchesPartlyListsTheOwnersAndSortsByAClickedColumn) {
  windows_.When("frmFind", [](FormDialog& dialog) {
    auto& find = static_cast<frmFind&>(dialog.Model());
    EXPECT_EQ(dialog.windowTitle(), QString("条形码搜索"));
    EXPECT_TRUE(find.txtbarCode.HasFocus());
    EXPECT_EQ(dialog.WidgetFor(find.txtbarCode)->x(), dialog.Scale().ToPixelsX(1080));
    // Centred over the maintenance window.
    QWidget* owner = dialog.parentWidget();
    ASSERT_NE(owner, nullptr);
    EXPECT_LE((dialog.frameGeometry().center() - owner->frameGeometry().center()).manhattanLength(),
              2);
    ExpectNothingCutOff(dialog);
    TypeKeys(dialog, "69345");
    QTest::mouseClick(dialog.WidgetFor(find.cboMatch), Qt::LeftButton);
    find.cboMatch.SetFocus();
    PressKey(dialog, Qt::Key_Down);  // "包含匹配"
    EXPECT_EQ(find.cboMatch.ListIndex(), kMatchPartial);
    PressKey(dialog, Qt::Key_Return);  // the default button searches
    ListViewWidget* list = dialog.ListViewFor(find.lvwResult);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 2);
    auto names = [&] {
      return QStringList{list->model()->index(0, 1).data().toString(),
                         list->model()->index(1, 1).data().toString()};
    };
    EXPECT_EQ(list->model()->index(0, 3).data().toString(), "6934567890122");
    // "名称": descending on the first click, ascending on the second.
    const QPoint name_header = list->HeaderRect(2).center();
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, Qt::NoModifier, name_header);
    const QStringList descending = names();
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, Qt::NoModifier, name_header);
    const QStringList ascending = names();
    EXPECT_EQ(descending, (QStringList{ascending[1], ascending[0]}));
    EXPECT_LT(QString::compare(ascending[0], ascending[1]), 0);
    EXPECT_EQ(list->header()->sortIndicatorSection(), 1);
    PressKey(dialog, Qt::Key_Escape);  // the cancel button closes
    EXPECT_FALSE(dialog.isVisible());
  });
  Edit([](FormDialog& dialog, frmBarCode& form) {
    ClickButton(dialog, form.cmdFind);
    ClickButton(dialog, form.cmdCancel);
  });
}

// A scanner: the code and Enter at once, each key to whatever has the
// keyboard when it arrives: the focus of the innermost modal window (the
// offscreen platform does not activate a box by itself).
void Scan(const QString& code) {
  auto target = [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return QApplication::focusWidget();
    return modal->focusWidget() ? modal->focusWidget() : modal;
  };
  for (QChar ch : code) QTest::keyClick(target(), ch.toLatin1());
  QTest::keyClick(target(), Qt::Key_Return);
}

TEST(ScannerInput, TheNextScanNeitherAnswersARefusalUnseenNorVanishesSilently) {
  StoreSession session("chs");
  int beeps = 0;
  QtOptions options;
  options.dropped_key_signal = [&beeps] { ++beeps; };
  QtWindows windows(options);
  bool open_after_burst = false;
  int dropped = -1;
  int beeps_after_burst = -1;
  bool answered = false;
  windows.When("frmBarCode", [&](FormDialog& dialog) {
    auto& form = static_cast<frmBarCode&>(dialog.Model());
    ClickCell(dialog, form.Tav, 4, colBarCode);
    TypeKeys(dialog, "6934567890122");  // item 1002's: refused
    // The second code comes 5 ms after the first one's Enter; its keys are
    // handled once the refusal's box runs, as a real event queue would.
    QElapsedTimer since_enter;
    QElapsedTimer since_burst;
    QMessageBox* refusal = nullptr;  // lives until it is answered
    BoxesAnsweredByTest answering;
    auto* second = new QTimer(&dialog);
    second->setInterval(1);
    QObject::connect(second, &QTimer::timeout, &dialog, [&, second] {
      if (!since_burst.isValid()) {
        refusal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!refusal || since_enter.elapsed() < 5) return;
        // A window manager gives the box the keyboard; offscreen, nothing does.
        refusal->activateWindow();
        Scan("6920000000017");
        since_burst.start();
        open_after_burst = refusal->isVisible();
        dropped = refusal->property("tolvaneDroppedKeys").toInt();
        beeps_after_burst = beeps;
      } else if (since_burst.elapsed() > kBoxTypeAheadGuard.count() + 50) {
        // Once the box has been up long enough, Enter answers it.
        second->stop();
        QWidget* focus = refusal->focusWidget();
        QTest::keyClick(focus ? focus : refusal, Qt::Key_Return);
        answered = !refusal->isVisible();
      }
    });
    second->start();
    since_enter.start();
    PressKey(dialog, Qt::Key_Return);
    GridView* view = dialog.GridViewFor(form.Tav);
    ASSERT_TRUE(WaitFor([&] {
      QLineEdit* editor = view->EditorWidget();
      return answered && editor != nullptr && editor->hasFocus();
    }));
    // Back at the refused row, nothing of the second code anywhere.
    EXPECT_EQ(form.Tav.Editor().Row(), 4);
    EXPECT_EQ(view->EditorWidget()->text(), "");
    for (int32_t row = 2; row <= 5; ++row) {
      EXPECT_NE(ShownCell(dialog, form.Tav, row, colBarCode), "6920000000017") << row;
    }
    ClickButton(dialog, form.cmdCancel);
  });
  clsClientBarCode component;
  component.DisplayIDs(kType, kItem, kModeDirect);
  EXPECT_TRUE(open_after_burst);
  EXPECT_EQ(dropped, 14);  // 13 digits and Enter
  EXPECT_EQ(beeps_after_burst, 1);
  EXPECT_TRUE(answered);
  EXPECT_EQ(session.BarcodesOf(kType, kItem).size(), 2u);
}

}  // namespace
}  // namespace tolvane::qt_testing
