// The front end over a window of its own: geometry, the grid, keys and
// typed text, buttons, text box, combo box, list view, the close box,
// message boxes, the screen pointer, help and fonts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/control.h"
#include "platform/error.h"
#include "platform/form.h"
#include "platform/grid.h"
#include "platform/keys.h"
#include "platform/list_view.h"
#include "platform/resource_folder.h"
#include "qt/font_map.h"
#include "qt/grid_view.h"
#include "qt/help_window.h"
#include "qt/list_view_widget.h"
#include "qt/message_box.h"
#include "qt/window_icons.h"
#include "qt_test_env.h"
#include "search_dialog/frm_find.h"
#include "support/error_is.h"
#include "ui_support/c_wait_mouse.h"

namespace tolvane::qt_testing {
namespace {

using ::testing::_;
using tolvane::testing::ErrorIs;

// Sizes here are in twips, 1440 to the inch. At 96 dpi a pixel is 15 twips, so this client area of
// 6000 x 4500 comes to 400 x 300 pixels.
constexpr double kClientWidth = 6000;
constexpr double kClientHeight = 4500;
// OnResize compares this with Width(), the outer size, so it is larger than the client width
// above. A window resized by its client area has to subtract the frame first, as the resize test
// does.
constexpr double kMinOuter = 6120;  // width; the height minimum is kMinOuterHeight
constexpr double kMinOuterHeight = 4905;

// A window with one control of each kind. Its Resize keeps the outer size
// at least kMinOuter x kMinOuterHeight and keeps cmdOK 1335 twips from the
// right edge; its grid refuses "(" in KeyPress; it logs its events.
class TestForm : public Form {
 public:
  // The controls are built after the Form base because they are handed `*this`. The body then
  // gives them the state the tests rely on; changing a number or a text here changes what several
  // tests expect.
  TestForm()
      : Form("frmTest", "测试窗口", kClientWidth, kClientHeight),
        grdTest(*this, "grdTest"),
        cmdOK(*this, "cmdOK"),
        cmdCancel(*this, "cmdCancel"),
        lblName(*this, "lblName"),
        txtName(*this, "txtName"),
        cboKind(*this, "cboKind"),
        fraList(*this, "fraList"),
        lvwList(*this, "lvwList") {
    // The button's design position ends its 1335 twip margin at the client edge: 4665 + 1335 =
    // 6000. OnResize measures the same margin from the outer width instead, so tests read
    // cmdOK.Left() rather than repeat 4665.
    grdTest.Move(120, 120, 3600, 2400);
    cmdOK.Move(4665, 120, 1080, 315);
    cmdOK.SetCaption("确定(&O)");
    cmdOK.SetDefault(true);
    cmdCancel.Move(4665, 600, 1080, 315);
    cmdCancel.SetCaption("取消(&C)");
    cmdCancel.SetCancel(true);
    // The width of 300 twips, 20 pixels at 96 dpi, is deliberately too narrow for the caption: the
    // opening test checks that the label widget grows to fit.
    lblName.Move(120, 2640, 300, 180);
    lblName.SetCaption("一个比标签宽得多的标题");
    txtName.Move(1200, 2640, 1500, 300);
    txtName.SetMaxLength(5);
    cboKind.Move(3000, 2640, 1500, 300);
    cboKind.AddItem("完全匹配");
    cboKind.AddItem("包含匹配");
    cboKind.SetListIndex(0);
    fraList.Move(120, 3060, 5000, 1300);
    fraList.SetCaption("结果");
    // With the frame as its container, the list's position counts from the frame's corner and not
    // from the form's. The opening test compares it with the widget's geometry inside the
    // QGroupBox.
    lvwList.SetContainer(&fraList);
    lvwList.Move(120, 240, 4700, 960);
    lvwList.AddColumnHeader("代码", 1500);
    lvwList.AddColumnHeader("名称", 1500);
    int tab = 0;
    // Tab indexes follow the order in which Controls() yields the controls. The combo box test
    // depends on it: Tab from txtName has to land on cboKind.
    for (Control* control : Controls()) control->SetTabIndex(tab++);

    // The counts include the fixed row and column. Cells are numbered from 1, so row 1 and column
    // 1 become the headers and the view's table holds rows 2 to 5 and columns 2 to 4.
    grdTest.Columns().SetCount(4);
    grdTest.Rows().SetCount(5);
    grdTest.Columns().SetFixedCount(1);
    grdTest.Rows().SetFixedCount(1);
    grdTest.Columns().Item(1).SetWidth(200);
    grdTest.Columns().Item(2).SetWidth(1500);
    grdTest.Columns().Item(3).SetWidth(1800);
    // A width of 0 makes the column hidden in the view; the grid test checks this through
    // isColumnHidden.
    grdTest.Columns().Item(4).SetWidth(0);
    grdTest.Cell(1, 2).SetText("甲");
    grdTest.Cell(1, 3).SetText("乙");
    for (int32_t row = 2; row <= 5; ++row) {
      grdTest.Cell(row, 2).SetText("r" + std::to_string(row));
      // Column 3 takes at most four characters per cell, which the typing test reaches with its
      // fifth digit. Column 2 gets texts r2 to r5 so that a test can tell which row it is looking
      // at.
      grdTest.Cell(row, 3).SetEditFormatMaxLength(4);
    }
    // Three special cases for the grid test: a mark in the fixed column of the last row, one
    // locked cell, and a hidden row 4 between two visible ones.
    grdTest.Cell(5, 1).SetText("*");
    grdTest.Cell(3, 3).SetLocked(true);
    grdTest.Rows().Item(4).SetVisible(false);

    // Setting the code to 0 swallows the character, so the editor does not receive it. Typed and
    // pasted text both pass through here.
    grdTest.on_key_press = [this](int16_t& key_ascii) {
      if (key_ascii == '(') key_ascii = 0;
    };
    // Logs "begin 2,3" when an editor opens on row 2, column 3, and "end 2,3" when it closes. Any
    // action other than kEditBegin is logged as an end.
    grdTest.on_edit_notify = [this](int32_t action, int32_t row, int32_t col, int32_t) {
      log.push_back((action == kEditBegin ? "begin " : "end ") + std::to_string(row) + "," +
                    std::to_string(col));
    };
    cmdOK.on_click = [this] { log.push_back("ok"); };
    // The click is logged before Unload, which asks OnQueryUnload in turn. The log therefore reads
    // "cancel" and then "query 1".
    cmdCancel.on_click = [this] {
      log.push_back("cancel");
      Unload();
    };
    // Headers are numbered from 1 and sort keys from 0, hence the subtraction. The order is
    // flipped before sorting is turned on, so with an ascending start the first click sorts
    // descending and the second ascending.
    lvwList.on_column_click = [this](ColumnHeader& header) {
      lvwList.SetSortKey(header.index - 1);
      lvwList.SetSortOrder(lvwList.SortOrder() == kSortAscending ? kSortDescending
                                                                 : kSortAscending);
      lvwList.SetSorted(true);
    };
    // Item texts and their second column run in parallel, b with 乙 and a with 甲, so a test can
    // sort by the second column and read the result from the first.
    lvwList.AddItem("b");
    lvwList.SetSubItem(1, 1, "乙");
    lvwList.AddItem("a");
    lvwList.SetSubItem(2, 1, "甲");
  }

  Grid grdTest;
  Button cmdOK;
  Button cmdCancel;
  Label lblName;
  TextBox txtName;
  ComboBox cboKind;
  Frame fraList;
  ListView lvwList;

  // Events in the order they happened. Tests compare the whole vector, so an extra event, such as
  // a default button pressed by mistake, fails them as surely as a missing one.
  std::vector<std::string> log;
  bool keep_open = false;  // QueryUnload refuses the close box
  int resizes = 0;

 protected:
  // The minimums are applied before the buttons are placed, because their position comes from the
  // final Width(): at the minimum of 6120 the left edge is 6120 - 1335 = 4785. When a size cannot
  // be set, the Error skips the remaining steps and the buttons stay where they were.
  void OnResize() override {
    ++resizes;
    try {
      if (Width() < kMinOuter) SetWidth(kMinOuter);
      if (Height() < kMinOuterHeight) SetHeight(kMinOuterHeight);
      cmdOK.SetLeft(Width() - 1335);
      cmdCancel.SetLeft(cmdOK.Left());
    } catch (const Error&) {
      // minimized
    }
  }
  // The mode tells who asked: the tests see 0 for the window's close box and 1 for Unload called
  // from code. Setting `cancel` keeps the form loaded and its window open.
  void OnQueryUnload(bool& cancel, int16_t mode) override {
    log.push_back("query " + std::to_string(mode));
    cancel = keep_open;
  }
};

// Holds the Qt front end and a loaded form for one test. The form is loaded but not yet shown, so
// a test may still change the model, for instance add rows or longer texts, before it calls Show.
class FrontEndTest : public ::testing::Test {
 protected:
  FrontEndTest() : windows_(QtOptions{"chs", {}, {}, {}, {}, {}}) { form_.Load(); }

  // Shows the test window and runs `script` in it.
  void Show(QtWindows::Script script) {
    // The script has to be registered before ShowModal, which does not return while the window is
    // open. It is found by the form's name, and it must end by closing the window, usually through
    // cmdCancel.
    windows_.When("frmTest", std::move(script));
    form_.ShowModal();
  }

  // Declared before form_, so the front end exists when the form is built and loaded, and outlives
  // it when the members are destroyed in reverse order.
  QtWindows windows_;
  TestForm form_;
};

TEST_F(FrontEndTest, OpensAtItsDesignSizeWithControlsWhereTheModelPutsThem) {
  Show([&](FormDialog& dialog) {
    const TwipsScale& scale = dialog.Scale();
    EXPECT_EQ(dialog.windowTitle(), QString("测试窗口"));
    // The design client area; the model's outer size adds the frame Qt draws.
    EXPECT_EQ(dialog.size(), scale.ToPixelSize(kClientWidth, kClientHeight));
    EXPECT_EQ(form_.ClientWidth(), kClientWidth);
    EXPECT_EQ(form_.ClientHeight(), kClientHeight);
    // Left() comes from the model because OnResize has moved the button away from its design
    // position; top, width and height are still those given in the constructor.
    EXPECT_EQ(dialog.WidgetFor(form_.cmdOK)->geometry(),
              scale.ToPixels(form_.cmdOK.Left(), 120, 1080, 315));
    // Inside the frame, a control is placed relative to the frame.
    QWidget* list = dialog.WidgetFor(form_.lvwList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parentWidget(), dialog.WidgetFor(form_.fraList));
    EXPECT_EQ(list->geometry(), scale.ToPixels(120, 240, 4700, 960));
    // A label is never smaller than its caption.
    auto* label = dialog.WidgetAs<QLabel>(form_.lblName);
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->width(), label->sizeHint().width());
    auto* frame = dialog.WidgetAs<QGroupBox>(form_.fraList);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), QString("结果"));
    ClickButton(dialog, form_.cmdCancel);
  });
  EXPECT_FALSE(form_.IsLoaded());
}

TEST_F(FrontEndTest, ResizingGoesThroughTheModelWhichSnapsToItsMinimum) {
  Show([&](FormDialog& dialog) {
    const TwipsScale& scale = dialog.Scale();
    // The model's minimum is an outer size while QWidget::resize sets the area inside the frame,
    // so the frame is taken off before converting to pixels.
    const QSize minimum = scale.ToPixelSize(kMinOuter - form_.NonClientWidth(),
                                            kMinOuterHeight - form_.NonClientHeight());
    dialog.resize(100, 80);
    // The requested 100 x 80 is below the minimum. The model corrects it in OnResize and the
    // window follows; WaitFor gives the event loop time for that round trip.
    EXPECT_TRUE(WaitFor([&] { return dialog.size() == minimum; })) << dialog.size().width();
    EXPECT_EQ(form_.Width(), kMinOuter);
    // Wider: the model moves its button with the right edge.
    dialog.resize(minimum.width() + 40, minimum.height() + 20);
    EXPECT_TRUE(WaitFor([&] { return dialog.width() == minimum.width() + 40; }));
    // The pixels are turned back into twips: at 15 twips a pixel, 40 pixels add 600, giving 6720.
    // The small tolerance allows for rounding in the floating point conversion.
    EXPECT_NEAR(form_.Width(), kMinOuter + 40 * scale.TwipsPerPixelX(), 0.01);
    EXPECT_EQ(dialog.WidgetFor(form_.cmdOK)->x(), scale.ToPixelsX(form_.Width() - 1335));
    // Minimizing and restoring reach the model.
    dialog.showMinimized();
    // While minimized, the form's OnResize may meet an Error from the size setters, which it
    // catches; the state has to reach the model all the same.
    EXPECT_TRUE(WaitFor([&] { return form_.State() == WindowState::kMinimized; }));
    dialog.showNormal();
    EXPECT_TRUE(WaitFor([&] { return form_.State() == WindowState::kNormal; }));
    ClickButton(dialog, form_.cmdCancel);
  });
}

TEST_F(FrontEndTest, GridShowsHeadersMarkColumnHiddenRowsAndColumnsAndLocks) {
  Show([&](FormDialog& dialog) {
    GridView* view = dialog.GridViewFor(form_.grdTest);
    ASSERT_NE(view, nullptr);
    GridTableModel& table = view->TableModel();
    // Section 0 of the table is the first column that is not fixed, so its header shows Cell(1,
    // 2). Likewise grid row 2 is section 0 and row 5 is section 3; the hidden row 4 keeps section
    // 2.
    EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), QString("甲"));
    EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), QString("乙"));
    EXPECT_EQ(table.headerData(table.SectionOf(5), Qt::Vertical).toString(), QString("*"));
    // The fixed column is drawn as the vertical header, so its width of 200 twips sets the
    // header's width and not that of a table column.
    EXPECT_EQ(view->verticalHeader()->width(), dialog.Scale().ToPixelsX(200));
    EXPECT_EQ(view->columnWidth(table.ColumnOf(2)), dialog.Scale().ToPixelsX(1500));
    EXPECT_TRUE(view->isRowHidden(table.SectionOf(4)));
    EXPECT_TRUE(view->isColumnHidden(table.ColumnOf(4)));
    EXPECT_EQ(ShownCell(dialog, form_.grdTest, 2, 2), QString("r2"));
    EXPECT_FALSE(table.flags(table.index(table.SectionOf(3), table.ColumnOf(3))) &
                 Qt::ItemIsEditable);
    // Typing on a locked cell opens no editor.
    ClickCell(dialog, form_.grdTest, 3, 3);
    TypeKeys(dialog, "x");
    EXPECT_FALSE(form_.grdTest.Editor().IsOpen());
    QLineEdit* editor = view->EditorWidget();
    // The view may have no editor widget yet, as no cell has been edited in this test, or it may
    // keep a hidden one. Both are accepted.
    if (editor) {
      EXPECT_FALSE(editor->isVisible());
    }
    ClickButton(dialog, form_.cmdCancel);
  });
}

TEST_F(FrontEndTest, InsertedAndRemovedRowsReachTheViewWithoutAReset) {
  Show([&](FormDialog& dialog) {
    GridView* view = dialog.GridViewFor(form_.grdTest);
    ASSERT_NE(view, nullptr);
    GridTableModel& table = view->TableModel();
    std::vector<std::string> seen;
    auto range = [](const char* what, int first, int last) {
      return std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last);
    };
    // The recorders are connected before the changes are made. A reset would make the view drop
    // its scroll position, selection and editor, which is why its absence from the list matters.
    QObject::connect(&table, &QAbstractItemModel::modelReset, view, [&] { seen.push_back("reset"); });
    QObject::connect(&table, &QAbstractItemModel::rowsInserted, view,
                     [&](const QModelIndex&, int first, int last) {
                       seen.push_back(range("inserted", first, last));
                     });
    QObject::connect(&table, &QAbstractItemModel::rowsRemoved, view,
                     [&](const QModelIndex&, int first, int last) {
                       seen.push_back(range("removed", first, last));
                     });
    // Holds pairs, top left followed by bottom right. Plain indexes are enough although rows move
    // later, since just the row and column numbers they were delivered with are read.
    std::vector<QModelIndex> changed_from;
    QObject::connect(&table, &QAbstractItemModel::dataChanged, view,
                     [&](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                       changed_from.push_back(top_left);
                       changed_from.push_back(bottom_right);
                     });

    ClickCell(dialog, form_.grdTest, 5, 3);
    TypeKeys(dialog, "7");
    ASSERT_TRUE(form_.grdTest.Editor().IsOpen());
    QLineEdit* editor = view->EditorWidget();
    ASSERT_NE(editor, nullptr);

    // Row 3 goes (the hidden row 4 and the edited row 5 move up), then
    // three rows are appended one at a time and one of them is filled.
    dialog.Forward([&] {
      Grid& grid = form_.grdTest;
      grid.Rows().Remove(3);
      // Removing row 3 left four rows, so the counts 5, 6 and 7 append one row each. The view is
      // expected to receive them as a single insertion.
      for (int32_t count = 5; count <= 7; ++count) grid.Rows().SetCount(count);
      grid.Cell(6, 2).SetText("new");
    });
    // Row 3 was section 1. The three new rows are grid rows 5 to 7, which are sections 3 to 5.
    // With the fixed row left out, seven rows make a rowCount of 6.
    EXPECT_EQ(seen, (std::vector<std::string>{"removed 1-1", "inserted 3-5"}));
    EXPECT_EQ(table.rowCount(), 6);
    // The hidden state travels with the row: the former row 4 is now row 3, and the newly appended
    // row 6 is visible.
    EXPECT_TRUE(view->isRowHidden(table.SectionOf(3)));
    EXPECT_FALSE(view->isRowHidden(table.SectionOf(6)));
    EXPECT_EQ(ShownCell(dialog, form_.grdTest, 6, 2), QString("new"));
    const QModelIndex new_cell = table.index(table.SectionOf(6), table.ColumnOf(2));
    bool repainted = false;
    for (std::size_t i = 0; i + 1 < changed_from.size(); i += 2) {
      // A changed range counts as a repaint if its rectangle contains the new cell. The step of 2
      // walks over the pairs, and the ranges may be wider than the cell, so their exact shape is
      // not tested.
      repainted = repainted || (changed_from[i].row() <= new_cell.row() &&
                                changed_from[i + 1].row() >= new_cell.row() &&
                                changed_from[i].column() <= new_cell.column() &&
                                changed_from[i + 1].column() >= new_cell.column());
    }
    EXPECT_TRUE(repainted);
    // The editor moved up with its row: the same widget, text and focus.
    EXPECT_EQ(form_.grdTest.Editor().Row(), 4);
    EXPECT_EQ(view->EditorWidget(), editor);
    EXPECT_EQ(editor->text(), QString("7"));
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(view->CellRect(4, 3), editor->geometry());

    // Removing the edited row closes its editor; a new column count is a
    // new shape.
    seen.clear();
    // Row 4 is section 2 by now. Its editor has no cell left, so it closes and the keyboard focus
    // goes back to the grid.
    dialog.Forward([&] { form_.grdTest.Rows().Remove(4); });
    EXPECT_EQ(seen, (std::vector<std::string>{"removed 2-2"}));
    EXPECT_FALSE(form_.grdTest.Editor().IsOpen());
    EXPECT_TRUE(view->hasFocus());
    dialog.Forward([&] { form_.grdTest.Columns().SetCount(5); });
    EXPECT_EQ(seen, (std::vector<std::string>{"removed 2-2", "reset"}));
    ClickButton(dialog, form_.cmdCancel);
  });
}

TEST_F(FrontEndTest, PasteTypesTheClipboardsFirstLine) {
  Show([&](FormDialog& dialog) {
    // "(" is refused by the grid's KeyPress handler, pasted as typed.
    QGuiApplication::clipboard()->setText(QString("6(9\r\n01"));
    ClickCell(dialog, form_.grdTest, 2, 3);
    TypeKeys(dialog, "1");
    PressKey(dialog, Qt::Key_V, Qt::ControlModifier);
    // After the typed 1 come 6 and 9; the bracket is refused and the line break ends the paste.
    // The cell would still have room for a fourth character, so the missing 0 is due to the line
    // break and not to the limit.
    EXPECT_EQ(form_.grdTest.Editor().Text(), "169");
    PressKey(dialog, Qt::Key_Return);
    ASSERT_FALSE(form_.grdTest.Editor().IsOpen());
    // On a cell with no editor open, a paste types over it.
    QGuiApplication::clipboard()->setText(QString("42"));
    PressKey(dialog, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(form_.grdTest.Editor().IsOpen());
    // The cell held 169 from the first paste. The new text replaces it, as typing on a selected
    // cell does, and is not appended.
    EXPECT_EQ(form_.grdTest.Editor().Text(), "42");
    ClickButton(dialog, form_.cmdCancel);
  });
}

// Extending the block keeps the clicked end in view: the view does not
// scroll back to the current cell, which stays where the block started.
TEST_F(FrontEndTest, ShiftClickKeepsTheClickedCellInView) {
  // Enough rows that the grid must scroll. They are added before the window is shown, and the test
  // asserts a scroll range before it relies on one.
  constexpr int32_t kLast = 400;
  form_.grdTest.Rows().SetCount(kLast);
  Show([&](FormDialog& dialog) {
    GridView* view = dialog.GridViewFor(form_.grdTest);
    ClickCell(dialog, form_.grdTest, 2, 2);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // The rectangle is taken after scrolling because it is relative to the viewport. The click
    // would miss the last row if it had been computed earlier.
    const QRect last = view->CellRect(kLast, 3);
    ASSERT_TRUE(view->viewport()->rect().contains(last.center()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, last.center());
    QCoreApplication::processEvents();
    // The block runs from the cell clicked first to the one clicked with Shift. The current row
    // remains 2, now far above the visible part, and the scroll bar has to stay at its end
    // nevertheless.
    EXPECT_EQ(form_.grdTest.Selection(), (GridRange{2, 2, kLast, 3}));
    EXPECT_EQ(form_.grdTest.Rows().Current(), 2);
    EXPECT_EQ(bar->value(), bar->maximum());
    // A move of the current cell is followed as before.
    dialog.Forward([&] { form_.grdTest.UserPressKey(kKeyDown); });
    QCoreApplication::processEvents();
    EXPECT_EQ(form_.grdTest.Rows().Current(), 3);
    EXPECT_TRUE(view->viewport()->rect().contains(view->CellRect(3, 2).center()));
    ClickButton(dialog, form_.cmdCancel);
  });
}

TEST_F(FrontEndTest, TypingEditsThroughTheGridItsKeyPressRuleAndLimit) {
  Show([&](FormDialog& dialog) {
    GridView* view = dialog.GridViewFor(form_.grdTest);
    ClickCell(dialog, form_.grdTest, 2, 3);
    TypeKeys(dialog, "1(2345");
    ASSERT_TRUE(form_.grdTest.Editor().IsOpen());
    // "(" was refused by the grid's KeyPress handler, the fifth character
    // by the cell's limit of four.
    EXPECT_EQ(form_.grdTest.Editor().Text(), "1234");
    ASSERT_NE(view->EditorWidget(), nullptr);
    EXPECT_EQ(view->EditorWidget()->text(), QString("1234"));
    EXPECT_TRUE(view->EditorWidget()->hasFocus());
    PressKey(dialog, Qt::Key_Backspace);
    // Backspace leaves 123, which makes room for one character. The limit counts characters and
    // not bytes: 码 takes three bytes in UTF-8 and still fits as the fourth.
    CommitText(dialog, QString("码"));
    EXPECT_EQ(form_.grdTest.Editor().Text(), "123码");
    // Enter commits without moving.
    PressKey(dialog, Qt::Key_Return);
    EXPECT_FALSE(form_.grdTest.Editor().IsOpen());
    EXPECT_EQ(form_.grdTest.Cell(2, 3).Text(), "123码");
    EXPECT_EQ(ShownCell(dialog, form_.grdTest, 2, 3), QString("123码"));
    EXPECT_EQ(form_.grdTest.Rows().Current(), 2);
    // The missing "ok" shows that the open editor consumed Enter, although cmdOK is the form's
    // default button.
    EXPECT_EQ(form_.log, (std::vector<std::string>{"begin 2,3", "end 2,3"}));
    // Enter went to the grid, not to the default button.
    // Down moves over the hidden row 4 to row 5; Esc drops an edit.
    PressKey(dialog, Qt::Key_Down);
    EXPECT_EQ(form_.grdTest.Rows().Current(), 3);
    PressKey(dialog, Qt::Key_Down);
    EXPECT_EQ(form_.grdTest.Rows().Current(), 5);
    // The cell on row 5 was empty before the edit, so an empty text afterwards means the 9 was
    // dropped. Esc went to the editor and not to the cancel button, as the window is still open
    // for the next step.
    TypeKeys(dialog, "9");
    PressKey(dialog, Qt::Key_Escape);
    EXPECT_EQ(form_.grdTest.Cell(5, 3).Text(), "");
    ClickButton(dialog, form_.cmdCancel);
  });
}

TEST_F(FrontEndTest, DoubleClickOpensTheEditorKeepingTheText) {
  Show([&](FormDialog& dialog) {
    DoubleClickCell(dialog, form_.grdTest, 2, 2);
    ASSERT_TRUE(form_.grdTest.Editor().IsOpen());
    EXPECT_EQ(form_.grdTest.Editor().Text(), "r2");
    // Opening by double click places the caret after the existing text, so the x is appended.
    // Typing on the cell without an editor open would have replaced r2.
    TypeKeys(dialog, "x");
    PressKey(dialog, Qt::Key_Return);
    EXPECT_EQ(form_.grdTest.Cell(2, 2).Text(), "r2x");
    ClickButton(dialog, form_.cmdCancel);
  });
}

TEST_F(FrontEndTest, EnterAndEscReachTheDefaultAndCancelButtonsAndAccessKeysClick) {
  Show([&](FormDialog& dialog) {
    auto* line = dialog.WidgetAs<QLineEdit>(form_.txtName);
    ASSERT_NE(line, nullptr);
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_TRUE(form_.txtName.HasFocus());
    TypeKeys(dialog, "abcdefg");
    EXPECT_EQ(form_.txtName.Text(), "abcde");  // the text box's limit
    PressKey(dialog, Qt::Key_Backspace);
    EXPECT_EQ(form_.txtName.Text(), "abcd");
    CommitText(dialog, "名称");  // an input method; the fifth character fits
    EXPECT_EQ(form_.txtName.Text(), "abcd名");
    PressKey(dialog, Qt::Key_Return);
    EXPECT_EQ(form_.log, (std::vector<std::string>{"ok"}));
    // Alt+O: the access key of "确定(&O)".
    QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
    // The access key may deliver its click through the event loop, so the test waits for the
    // second log entry instead of reading it at once.
    EXPECT_TRUE(WaitFor([&] { return form_.log.size() == 2; }));
    auto* ok = dialog.WidgetAs<QPushButton>(form_.cmdOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString("确定(&O)"));
    EXPECT_TRUE(ok->isDefault());
    PressKey(dialog, Qt::Key_Escape);
    // Outside the grid, Esc presses the cancel button. Its handler logs the click and unloads the
    // form, which adds the query with mode 1.
    EXPECT_EQ(form_.log, (std::vector<std::string>{"ok", "ok", "cancel", "query 1"}));
  });
  EXPECT_FALSE(form_.IsLoaded());
}

TEST_F(FrontEndTest, ComboBoxArrowsMoveTheModelsChoiceAndTabFollowsTheFocusOrder) {
  Show([&](FormDialog& dialog) {
    auto* combo = dialog.WidgetAs<QComboBox>(form_.cboKind);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QString("包含匹配"));
    form_.txtName.SetFocus();
    PressKey(dialog, Qt::Key_Tab);
    EXPECT_TRUE(form_.cboKind.HasFocus());
    // The model's focus changes at once, while the widget's focus can follow later, hence the wait
    // here and not above.
    EXPECT_TRUE(WaitFor([&] { return combo->hasFocus(); }));
    PressKey(dialog, Qt::Key_Down);
    EXPECT_EQ(form_.cboKind.ListIndex(), 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    PressKey(dialog, Qt::Key_Down);  // already the last entry
    EXPECT_EQ(form_.cboKind.ListIndex(), 1);
    ClickButton(dialog, form_.cmdCancel);
  });
}

TEST_F(FrontEndTest, ListHeaderClickLetsTheModelSortAndShowsItsOrder) {
  Show([&](FormDialog& dialog) {
    ListViewWidget* list = dialog.ListViewFor(form_.lvwList);
    ASSERT_NE(list, nullptr);
    auto first = [&] { return list->model()->index(0, 0).data().toString(); };
    EXPECT_EQ(first(), QString("b"));
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QString("名称"));
    EXPECT_EQ(list->header()->sectionSize(0), dialog.Scale().ToPixelsX(1500));
    const QRect header = list->HeaderRect(1);
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, Qt::NoModifier, header.center());
    // This was the first row before the click as well, so the sort indicator below is what shows
    // that a sort took place. By code point 甲 (U+7532) would come before 乙 (U+4E59) in descending
    // order; the expected result follows pinyin, jia before yi.
    EXPECT_EQ(first(), QString("b"));  // sorted descending on the first click
    EXPECT_TRUE(list->header()->isSortIndicatorShown());
    EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, Qt::NoModifier, header.center());
    EXPECT_EQ(first(), QString("a"));
    EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // A click on an item reaches the model.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(1, 0)).center());
    // The model numbers items from 1, so the view's row 1 is item 2.
    EXPECT_EQ(form_.lvwList.SelectedItem(), 2);
    ClickButton(dialog, form_.cmdCancel);
  });
}

// A list filled again (a new search) is read from its first row; a list
// changed in place stays where the user scrolled it.
TEST_F(FrontEndTest, ListFilledAgainShowsItsFirstRowChangedInPlaceKeepsItsScroll) {
  // Clears before filling, as a repeated search would. Called within Forward, the view sees the
  // emptying and refilling as one change and cannot rely on having seen an empty list.
  auto fill = [this](int count) {
    form_.lvwList.ClearItems();
    for (int i = 1; i <= count; ++i) form_.lvwList.AddItem("item " + std::to_string(i));
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    bool at_top;
  };
  // The first case has as many rows as the list it replaces, so the row count alone cannot tell a
  // new list from an edited one. The last case changes the very row the user has scrolled to.
  const Case cases[] = {
      {"a new list as long", [&] { fill(300); }, true},
      {"a shorter new list", [&] { fill(200); }, true},
      {"a change in place", [&] { form_.lvwList.SetSubItem(300, 1, "changed"); }, false},
  };
  Show([&](FormDialog& dialog) {
    ListViewWidget* list = dialog.ListViewFor(form_.lvwList);
    ASSERT_NE(list, nullptr);
    QScrollBar* bar = list->verticalScrollBar();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Refilling before each case gives it the same start, 300 rows scrolled to the end, whatever
      // the case before it left behind.
      dialog.Forward([&] { fill(300); });
      QCoreApplication::processEvents();
      ASSERT_GT(bar->maximum(), 0);
      bar->setValue(bar->maximum());
      const int scrolled = bar->value();
      dialog.Forward(c.change);
      QCoreApplication::processEvents();
      EXPECT_EQ(bar->value(), c.at_top ? 0 : scrolled);
    }
    ClickButton(dialog, form_.cmdCancel);
  });
}

// The tooltip that a help event at the centre of `rect` in `view` shows,
// or "" when it shows none.
QString TooltipAt(QAbstractItemView* view, const QRect& rect) {
  QToolTip::hideText();  // hides after a short delay
  // A tooltip left over from the previous call would otherwise be read as the answer to this one.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
  const QPoint at = rect.center();
  // Item views handle help events on their viewport, so the event goes there, with the position in
  // viewport coordinates and the matching global one.
  QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &event);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(FrontEndTest, ACellCutOffByItsColumnShowsItsWholeTextAsATooltip) {
  const std::string long_text = "一个比这一列宽得多的备注，读者要看全文";
  form_.grdTest.Cell(2, 2).SetText(long_text);
  form_.lvwList.SetSubItem(1, 1, long_text);
  Show([&](FormDialog& dialog) {
    GridView* view = dialog.GridViewFor(form_.grdTest);
    ASSERT_NE(view, nullptr);
    // Qt shows tooltips in the active window only.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(TooltipAt(view, view->CellRect(2, 2)), QString::fromStdString(long_text));
    EXPECT_EQ(TooltipAt(view, view->CellRect(3, 2)), QString());  // "r3" fits
    // Wide enough, the same cell shows no tooltip.
    view->setColumnWidth(view->TableModel().ColumnOf(2), 2000);
    EXPECT_EQ(TooltipAt(view, view->CellRect(2, 2)), QString());

    ListViewWidget* list = dialog.ListViewFor(form_.lvwList);
    ASSERT_NE(list, nullptr);
    const QModelIndex name = list->model()->index(0, 1);
    EXPECT_EQ(name.data().toString(), QString::fromStdString(long_text));
    EXPECT_EQ(TooltipAt(list, list->visualRect(name)), QString::fromStdString(long_text));
    EXPECT_EQ(TooltipAt(list, list->visualRect(list->model()->index(1, 1))), QString());
    ClickButton(dialog, form_.cmdCancel);
  });
}

TEST_F(FrontEndTest, WindowsCarryTheirIconTheSearchDialogItsOwn) {
  Show([&](FormDialog& dialog) {
    const QIcon icon = dialog.windowIcon();
    ASSERT_FALSE(icon.isNull());
    // Icons have no useful equality, so the drawn images are compared at one size.
    EXPECT_EQ(icon.pixmap(32).toImage(), WindowIcon(kIconProgram).pixmap(32).toImage());
    // Every size a title bar or switcher asks for is drawn at that size.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      SCOPED_TRACE(size);
      EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
    }
    EXPECT_FALSE(QApplication::windowIcon().isNull());  // boxes and help get it too
    ClickButton(dialog, form_.cmdCancel);
  });
  const QImage program = WindowIcon(kIconProgram).pixmap(32).toImage();
  const QImage search = WindowIcon(kIconSearch).pixmap(32).toImage();
  EXPECT_NE(program, search);
  // An unknown name falls back to the program's icon instead of giving an empty one.
  EXPECT_EQ(WindowIcon("no such icon").pixmap(32).toImage(), program);
  EXPECT_EQ(frmFind().Icon(), kIconSearch);
}

TEST_F(FrontEndTest, TheCloseBoxAsksTheFormWhichMayKeepTheWindowOpen) {
  form_.keep_open = true;
  Show([&](FormDialog& dialog) {
    // With keep_open set, the form refuses and the window stays. The second close is accepted;
    // both attempts are logged with mode 0, as neither goes through Unload in code.
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(form_.IsLoaded());
    form_.keep_open = false;
    dialog.close();
    EXPECT_FALSE(form_.IsLoaded());
  });
  EXPECT_EQ(form_.log, (std::vector<std::string>{"query 0", "query 0"}));
}

TEST_F(FrontEndTest, AnErrorEscapingAHandlerLeavesShowModal) {
  form_.cmdOK.on_click = [] { RaiseInternal(kErrInvalidProcedureCall, "broken handler"); };
  // Registered directly and not through Show, because ShowModal has to run inside the EXPECT_THAT
  // below, where the error is expected to come out.
  windows_.When("frmTest", [&](FormDialog& dialog) { ClickButton(dialog, form_.cmdOK); });
  EXPECT_THAT([&] { form_.ShowModal(); }, ErrorIs(_, _, "broken handler"));
  EXPECT_TRUE(windows_.Host().OpenDialogs().empty());
  // The failing handler did not unload the form and the script did not press Cancel, so the test
  // clears the form itself.
  form_.ForceUnload();
}

// ---- Boxes, pointer, help, fonts -------------------------------------------------

TEST(QtMessageBox, ButtonsIconDefaultAndTitleFollowTheFlags) {
  QtWindows windows(QtOptions{"chs", {}, {}, {}, {}, {}});
  struct Case {
    int32_t flags;
    QMessageBox::StandardButton press;
    int32_t answer;
    QMessageBox::Icon icon;
    QStringList buttons;
    QString default_button;
  };
  // A flags value combines a button set, an icon and the position of the default button. In the
  // last case the default is the third button, 取消, but No is pressed, so the answer must come from
  // the press and not from the default.
  const Case cases[] = {
      {kMbYesNo | kMbQuestion,
       QMessageBox::Yes,
       kAnswerYes,
       QMessageBox::Question,
       {"是(&Y)", "否(&N)"},
       "是(&Y)"},
      {kMbYesNo | kMbQuestion | kMbDefaultButton2,
       QMessageBox::No,
       kAnswerNo,
       QMessageBox::Question,
       {"是(&Y)", "否(&N)"},
       "否(&N)"},
      {kMbOkOnly | kMbExclamation,
       QMessageBox::Ok,
       kAnswerOk,
       QMessageBox::Warning,
       {"确定"},
       "确定"},
      {kMbOkCancel | kMbCritical | kMbDefaultButton2,
       QMessageBox::Cancel,
       kAnswerCancel,
       QMessageBox::Critical,
       {"确定", "取消"},
       "取消"},
      {kMbYesNoCancel | kMbInformation | kMbDefaultButton3,
       QMessageBox::No,
       kAnswerNo,
       QMessageBox::Information,
       {"是(&Y)", "否(&N)", "取消"},
       "取消"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    BoxSeen seen;
    // Arranged beforehand because MsgBox blocks until the box is answered. What the box showed is
    // copied to `seen`, as the box is gone by the time it is checked.
    AnswerNextBox(c.press, &seen);
    EXPECT_EQ(MsgBox("条码<b>1</b>已存在", c.flags, "Arvenza提示"), c.answer);
    EXPECT_EQ(seen.text, QString("条码<b>1</b>已存在"));
    EXPECT_EQ(seen.title, QString("Arvenza提示"));
    EXPECT_EQ(seen.icon, c.icon);
    QStringList sorted_seen = seen.buttons;
    QStringList sorted_expected = c.buttons;
    // Qt arranges the buttons by the platform's conventions, so their order is not compared, just
    // which ones are there.
    sorted_seen.sort();
    sorted_expected.sort();
    EXPECT_EQ(sorted_seen, sorted_expected);
    EXPECT_EQ(seen.default_button, c.default_button);
  }
}

TEST(QtMessageBox, EscAnswersCancelButNeverAYesNoBox) {
  QWidget parent;
  std::unique_ptr<QMessageBox> cancellable(NewMessageBox(&parent, "a", kMbYesNoCancel, "t"));
  QTimer::singleShot(0, [&] { QTest::keyClick(cancellable.get(), Qt::Key_Escape); });
  EXPECT_EQ(RunMessageBox(*cancellable), kAnswerCancel);

  std::unique_ptr<QMessageBox> yes_no(NewMessageBox(&parent, "b", kMbYesNo, "t"));
  bool still_open = false;
  // The timer fires once RunMessageBox has its event loop running. Esc and the close box are both
  // tried, and the visibility is read before the click on No, which is what ends the box.
  QTimer::singleShot(0, [&] {
    QTest::keyClick(yes_no.get(), Qt::Key_Escape);
    yes_no->close();
    still_open = yes_no->isVisible();
    QTest::mouseClick(yes_no->button(QMessageBox::No), Qt::LeftButton);
  });
  EXPECT_EQ(RunMessageBox(*yes_no), kAnswerNo);
  EXPECT_TRUE(still_open);
}

TEST(QtMessageBox, ANewBoxDropsKeysWithOneBeepPerBurstButNotClicks) {
  QWidget parent;
  int beeps = 0;
  std::unique_ptr<QMessageBox> box(NewMessageBox(&parent, "a", kMbYesNo, "t"));
  GuardAgainstTypeAhead(*box, std::chrono::milliseconds(200), [&] { ++beeps; });
  bool open_after_burst = false;
  int dropped = 0;
  int beeps_after_burst = 0;
  QTimer::singleShot(0, [&] {
    // Enter, Space and a button's letter would each answer the box.
    for (const Qt::Key key : {Qt::Key_Y, Qt::Key_1, Qt::Key_Space, Qt::Key_Return}) {
      // The focus widget may be null when the window is not active; the key then goes to the box
      // itself.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box.get(), key);
    }
    QTest::keyClick(box.get(), Qt::Key_Return);
    open_after_burst = box->isVisible();
    dropped = box->property("tolvaneDroppedKeys").toInt();
    beeps_after_burst = beeps;
  });
  // Once the box has been up long enough, Enter answers it (its default).
  QTimer::singleShot(300, [&] { QTest::keyClick(box.get(), Qt::Key_Return); });
  EXPECT_EQ(RunMessageBox(*box), kAnswerYes);
  EXPECT_TRUE(open_after_burst);
  // Four keys from the loop and the extra Return make five, with one beep for the whole burst.
  EXPECT_EQ(dropped, 5);
  EXPECT_EQ(beeps_after_burst, 1);
  EXPECT_EQ(beeps, 1);

  // The mouse is deliberate: a click answers a new box at once.
  std::unique_ptr<QMessageBox> clicked(NewMessageBox(&parent, "b", kMbYesNo, "t"));
  // The guard of ten seconds is far longer than the test takes, so the click can succeed just
  // because the mouse is exempt.
  GuardAgainstTypeAhead(*clicked, std::chrono::milliseconds(10000), [&] { ++beeps; });
  QTimer::singleShot(0, [&] { QTest::mouseClick(clicked->button(QMessageBox::No), Qt::LeftButton); });
  EXPECT_EQ(RunMessageBox(*clicked), kAnswerNo);
  EXPECT_EQ(beeps, 1);
}

TEST(QtScreenPointer, HourglassIsTheOverrideCursorWhileAWaitCursorLives) {
  QtWindows windows(QtOptions{"chs", {}, {}, {}, {}, {}});
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    cWaitMouse outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      cWaitMouse inner;
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // The inner wait cursor has ended, but the outer one still lives, so the hourglass must
    // remain. Restoring the default here would end the outer wait too early.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(GetScreenPointer(), kPointerHourglass);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(GetScreenPointer(), kPointerDefault);
  SetScreenPointer(3);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::IBeamCursor);
  SetScreenPointer(kPointerDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(QtHelp, OpensThePageOfTheTopicInTheHostsLanguage) {
  for (const char* lang : {"chs", "cht", "en"}) {
    SCOPED_TRACE(lang);
    // Created inside the loop, so the previous host and its help window are gone before the next
    // language starts.
    QtWindows windows(QtOptions{lang, {}, {}, {}, {}, {}});
    CurrentUiHost().ShowHelp("", 370094);
    HelpWindow* help = windows.Host().Help();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Page().filename().string(), std::string("370094.") + lang + ".html");
    EXPECT_FALSE(help->windowTitle().isEmpty());
    EXPECT_FALSE(help->Browser()->toPlainText().isEmpty());
    EXPECT_THAT([] { CurrentUiHost().ShowHelp("", 1); }, ErrorIs(53));
  }
}

TEST(QtHelp, FindsTheSimplifiedChinesePageWhenALanguageHasNone) {
  const std::filesystem::path dir = ResourceFolder() / "help";
  EXPECT_EQ(FindHelpPage(dir, 370094, "fr").filename(), "370094.chs.html");
  // A language that is not a plain page suffix is treated like one without a page, and the
  // Simplified Chinese page is used. A topic with no page in any form gives an empty path.
  EXPECT_EQ(FindHelpPage(dir, 370094, "../en").filename(), "370094.chs.html");
  EXPECT_TRUE(FindHelpPage(dir, 42, "en").empty());
}

TEST(QtFonts, DesignFontsMapToInstalledFontsThatHaveTheGlyphs) {
  struct Case {
    std::string family;
    QString first;  // empty: whatever Latin font is installed
    QString text;
  };
  const Case cases[] = {
      {"宋体", "Noto Sans CJK SC", "条形码管理确定(&O)查找内容匹配方式"},
      {"Noto Sans CJK TC", "Noto Sans CJK TC", "條碼管理確定(&O)尋找內容"},
      {"Noto Sans", "", "Barcode Maintenance &OK Find what"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const QStringList families = InstalledFamiliesFor(c.family);
    ASSERT_FALSE(families.isEmpty());
    if (!c.first.isEmpty()) {
      EXPECT_EQ(families.front(), c.first);
    }
    for (const QString& family : families) {
      EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
    }
    // The first family alone must have the glyphs, since it is the one Qt tries first; the others
    // serve as fallbacks.
    QFont font(families.front());
    font.setPointSize(9);
    const QRawFont raw = QRawFont::fromFont(font);
    // Going through the text one QChar at a time works because its characters each fit in one
    // UTF-16 unit.
    for (QChar ch : c.text) {
      EXPECT_TRUE(raw.supportsCharacter(ch)) << QString(ch).toStdString();
    }
  }
  // Chinese data in an English window falls back to a CJK font.
  EXPECT_TRUE(InstalledFamiliesFor("Noto Sans").contains("Noto Sans CJK SC"));
  EXPECT_EQ(QtFontFor(FontSpec{"宋体", 9, true}).pointSizeF(), 9);
  EXPECT_TRUE(QtFontFor(FontSpec{"宋体", 9, true}).bold());
}

// The answers are remembered, so a font added while the program runs must
// still be found: a copy of an installed font under a family name of its own.
TEST(QtFonts, AFontAddedWhileRunningIsFoundByItsFamily) {
  QFile file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "DejaVu Sans is not installed";
  QByteArray data = file.readAll();
  // The family is named in one-byte and in UTF-16 records; both get a new
  // name of the same length.
  QByteArray utf16_old;
  QByteArray utf16_new;
  // Builds the big-endian UTF-16 form used in the font's name records: a zero byte before each
  // ASCII letter.
  for (char c : QByteArray("DejaVu Sans")) utf16_old.append('\0').append(c);
  for (char c : QByteArray("Tolvane Tst")) utf16_new.append('\0').append(c);
  // Both names have 11 characters, so the replacement leaves the offsets and lengths stored in the
  // font file valid.
  data.replace("DejaVu Sans", "Tolvane Tst").replace(utf16_old, utf16_new);
  ASSERT_FALSE(QFontDatabase::families().contains("Tolvane Tst"));

  // Asking before the font is added makes the miss a remembered answer; without this call the test
  // would not show that such an answer is renewed.
  EXPECT_NE(InstalledFamiliesFor("Tolvane Tst").front(), "Tolvane Tst");
  const int id = QFontDatabase::addApplicationFontFromData(data);
  ASSERT_NE(id, -1);
  // Lets Qt deliver pending notices of the font change before the question is repeated. The same
  // is done after the removal, when the remembered hit has to disappear again.
  QCoreApplication::processEvents();
  EXPECT_EQ(InstalledFamiliesFor("Tolvane Tst").front(), "Tolvane Tst");
  QFontDatabase::removeApplicationFont(id);
  QCoreApplication::processEvents();
  EXPECT_NE(InstalledFamiliesFor("Tolvane Tst").front(), "Tolvane Tst");
}

}  // namespace
}  // namespace tolvane::qt_testing
