// Both windows in an English session: translated captions in a Latin font,
// the search dialog's inputs moved right for the longer labels, nothing cut
// off, Qt's English standard buttons and the English help page.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QtTest/QTest>

#include "barcode_window/frm_bar_code.h"
#include "component/cls_client_bar_code.h"
#include "qt/grid_view.h"
#include "qt/help_window.h"
#include "qt_test_env.h"
#include "search_dialog/frm_find.h"
#include "suite/call_context.h"

namespace tolvane::qt_testing {
namespace {

// Opens both windows in an "en" session and checks the live Qt widgets from inside scripts. A
// script is first queued under a window's name and runs when that window opens, so the checks see
// real geometry, fonts and texts. The session is declared before the windows and so outlives them.
// A failed ASSERT leaves just the script, not the test body.
class EnglishWindowsTest : public ::testing::Test {
 protected:
  EnglishWindowsTest() : session_("en"), windows_(QtOptions{}) {}

  // Queues the script before DisplayIDs opens the window; queued later, it would have no window to
  // run in. The cast relies on the name: the model of a window called frmBarCode is a frmBarCode.
  void Edit(std::function<void(FormDialog&, frmBarCode&)> script) {
    windows_.When("frmBarCode", [script](FormDialog& dialog) {
      script(dialog, static_cast<frmBarCode&>(dialog.Model()));
    });
    clsClientBarCode component;
    component.DisplayIDs(4, 1001, kModeDirect);
  }

  StoreSession session_;
  QtWindows windows_;
};

TEST_F(EnglishWindowsTest, TheMaintenanceWindowShowsEnglishCaptionsThatFit) {
  Edit([&](FormDialog& dialog, frmBarCode& form) {
    EXPECT_EQ(dialog.windowTitle(), QString("Barcode Maintenance"));
    auto* ok = dialog.WidgetAs<QPushButton>(form.cmdOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString("&OK"));
    GridTableModel& table = dialog.GridViewFor(form.Tav)->TableModel();
    EXPECT_EQ(table.headerData(table.ColumnOf(colBarCode), Qt::Horizontal).toString(), "Barcode");
    // The English font has the Latin glyphs; the Chinese remarks fall back.
    EXPECT_TRUE(
        QRawFont::fromFont(QFont(ok->font().families().value(0))).supportsCharacter(QChar('K')));
    EXPECT_TRUE(ok->font().families().contains("Noto Sans CJK SC"));
    ExpectNothingCutOff(dialog);
    PressKey(dialog, Qt::Key_F1);
    ASSERT_NE(windows_.Host().Help(), nullptr);
    EXPECT_EQ(windows_.Host().Help()->Page().filename(), "370094.en.html");

    ClickCell(dialog, form.Tav, 4, colBarCode);
    TypeKeys(dialog, "123");
    BoxSeen seen;
    // Arranged before close(), which does not return until the box is answered; by then seen is
    // filled.
    AnswerNextBox(QMessageBox::No, &seen);
    dialog.close();
    EXPECT_EQ(seen.text, QString("The data has changed. Do you want to save it?"));
    EXPECT_TRUE(seen.buttons.contains("&Yes"));
    EXPECT_TRUE(seen.buttons.contains("&No"));
  });
}

TEST_F(EnglishWindowsTest, TheSearchDialogMovesItsInputsRightAndFitsItsLabels) {
  windows_.When("frmFind", [](FormDialog& dialog) {
    auto& find = static_cast<frmFind&>(dialog.Model());
    EXPECT_EQ(dialog.windowTitle(), QString("Barcode Search"));
    const TwipsScale& scale = dialog.Scale();
    EXPECT_EQ(dialog.WidgetFor(find.txtbarCode)->geometry(), scale.ToPixels(1680, 240, 2655, 300));
    EXPECT_EQ(dialog.WidgetFor(find.cboMatch)->x(), scale.ToPixelsX(1680));
    auto* label = dialog.WidgetAs<QLabel>(find.lblContent);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString("Find what"));
    ExpectNothingCutOff(dialog);
    // The keys go to the focus widget, so the text box must have the focus on opening. Down then
    // moves the match mode from exact to partial: 6901 starts two barcodes of the catalogue but
    // equals none.
    TypeKeys(dialog, "6901");
    find.cboMatch.SetFocus();
    PressKey(dialog, Qt::Key_Down);
    PressKey(dialog, Qt::Key_Return);
    EXPECT_EQ(find.lvwResult.ItemCount(), 2);
    PressKey(dialog, Qt::Key_Escape);
  });
  // The script queued above waits for this click on cmdFind; without it the search dialog would
  // not open and its checks would not run.
  Edit([](FormDialog& dialog, frmBarCode& form) {
    ClickButton(dialog, form.cmdFind);
    ClickButton(dialog, form.cmdCancel);
  });
}

}  // namespace
}  // namespace tolvane::qt_testing
