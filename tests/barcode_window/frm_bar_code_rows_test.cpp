// The entry row, row numbers, deletion, the delete button and the header
// clicks of the maintenance window, driven by a scripted user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "barcode_window/bar_code_window_fixture.h"
#include "platform/error.h"
#include "platform/keys.h"
#include "platform/ui_host.h"

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RowsTest : public BarCodeWindowTest {
 protected:
  // Three stored barcodes A, B, C of the item; their FIDs as text.
  std::vector<std::string> StoreThree() {
    std::vector<std::string> fids;
    for (const char* code : {"A", "B", "C"}) {
      fids.push_back(std::to_string(suite.AddBarcode(kType, kItem, code).fid));
    }
    return fids;
  }

  // Checks, at this point of the script, where the editor is open (0, 0:
  // closed) and the grid's rows.
  void ExpectGrid(int32_t editor_row, int32_t editor_col, std::vector<std::string> body) {
    Check([=](frmBarCode& window) {
      EXPECT_EQ(window.Tav.Editor().Row(), editor_row);
      EXPECT_EQ(window.Tav.Editor().Col(), editor_col);
      EXPECT_EQ(BodyRows(window.Tav), body);
    });
  }
};

// ---- Header clicks ------------------------------------------------------------

TEST_F(RowsTest, HeaderClicksReloadInTheClickedColumnsOwnToggle) {
  suite.AddBarcode(kType, kItem, "A", std::string("z"));
  suite.AddBarcode(kType, kItem, "B", std::string("y"));
  LoadDirect();
  suite.ClearCalls();

  user.Header(colBarCode);
  Check([](frmBarCode& window) {
    EXPECT_EQ(window.Tav.Cell(2, colBarCode).Text(), "B");
    EXPECT_EQ(window.Tav.Cell(3, colBarCode).Text(), "A");
    EXPECT_EQ(window.Tav.Cell(2, colNo).Text(), "1");
  });
  user.Header(colBarCode).Header(colRemark).Header(colNo).Header(colMark).Header(colRemark);
  Show();

  EXPECT_THAT(OrdersOf("GetIDSet"), ElementsAre("1FBarCode", "0FBarCode", "1FRemark", "0FRemark"));
}

TEST_F(RowsTest, HeaderClickInBrowseModeReloadsAllBarcodes) {
  suite.AddBarcode(kType, 1, "A");
  suite.AddBarcode(kType, 2, "B");
  LoadBrowse("FBarCode like '6%'");
  suite.ClearCalls();
  user.Header(colRemark).Header(colBarCode);
  Show();
  EXPECT_EQ(suite.CountCalls("GetIDSet"), 0);
  ASSERT_EQ(suite.CountCalls("GetAllIDSet"), 2);
  EXPECT_THAT(suite.CallsTo("GetAllIDSet")[0].args, ElementsAre("FBarCode like '6%'", "1FRemark"));
  EXPECT_THAT(OrdersOf("GetAllIDSet"), ElementsAre("1FRemark", "1FBarCode"));
}

TEST_F(RowsTest, HeaderClickReplacesEditsWithTheSource) {
  const std::vector<std::string> fids = StoreThree();
  LoadDirect();
  // Change A's remark, delete B, type a new barcode, then sort.
  user.Click(2, colRemark).Type("改").Click(3, colBarCode).Press("cmdDelete");
  user.Click(5, colBarCode).Type("N").Click(2, colNo);
  Check([](frmBarCode& window) {
    ASSERT_EQ(window.Tav.Rows().Count(), 6);
    EXPECT_EQ(window.Tav.Cell(2, colState).Text(), "2");
    EXPECT_FALSE(window.Tav.Rows().Item(3).Visible());
    EXPECT_EQ(window.Tav.Cell(5, colBarCode).Text(), "N");
  });
  user.Header(colBarCode).Header(colBarCode);
  ExpectGrid(0, 0,
             {"|1|A||1|" + fids[0], "|2|B||1|" + fids[1], "|3|C||1|" + fids[2], "*|||||"});
  Show();
}

TEST_F(RowsTest, HeaderClickInVectorModeReloadsTheHostsRowsInTheirOrder) {
  LoadItem(kModeVectorReturn, HostBarcodes({"69C", "69A", "69B"}));
  user.Click(2, colBarCode).Press("cmdDelete").Header(colBarCode);
  ExpectGrid(0, 0, {"|1|69C||0|h1", "|2|69A||0|h2", "|3|69B||0|h3", "*|||||"});
  Show();
}

// A reload that fails inside the click is shown, not let loose on the
// host's event loop; the window stays open with its rows.
TEST_F(RowsTest, HeaderReloadFailureIsShownAndTheWindowStaysOpen) {
  suite.AddBarcode(kType, kItem, "A");
  LoadDirect();
  user.Do([this](Form&) {
    suite.failing.emplace("GetIDSet", Error(3709, "Sarnix.clsServerBarCodeInfo", "连接已断开"));
  });
  user.Header(colBarCode);
  Check([](frmBarCode& window) {
    EXPECT_TRUE(window.IsLoaded());
    EXPECT_THAT(BodyRows(window.Tav), ElementsAre(::testing::StartsWith("|1|A||1|"), "*|||||"));
  });
  Show();
  ASSERT_EQ(user.MessageBoxes().size(), 1u);
  EXPECT_EQ(user.MessageBoxes()[0].text, "Sarnix.clsServerBarCodeInfo:连接已断开");
  EXPECT_EQ(user.MessageBoxes()[0].flags, kMbOkOnly | kMbExclamation);
  EXPECT_TRUE(user.ScriptDone());
}

// ---- The entry row ------------------------------------------------------------

TEST_F(RowsTest, TypingIntoTheEntryRowMakesItANewRow) {
  LoadDirect();
  user.Click(2, colBarCode).Type("690");
  ExpectGrid(2, colBarCode, {"|1|||0|", "*|||||"});
  Check([](frmBarCode& window) {
    EXPECT_EQ(window.Tav.Editor().Text(), "690");
    EXPECT_TRUE(window.Tav.Cell(2, colState).Locked());
    EXPECT_TRUE(window.Tav.Cell(3, colNo).Locked());
    EXPECT_EQ(window.Tav.Cell(2, colBarCode).EditFormatMaxLength(), 128);
    EXPECT_EQ(window.Tav.Cell(2, colRemark).EditFormatMaxLength(), 100);
    EXPECT_EQ(window.Tav.Cell(2, colState).CellTypeKind(), 1);
  });
  // Enter keeps the barcode and opens a new row below it.
  user.Enter();
  ExpectGrid(3, colBarCode, {"|1|690||0|", "|2|||0|", "*|||||"});
  Check([](frmBarCode& window) {
    EXPECT_EQ(window.Tav.Selection(), (GridRange{3, colBarCode, 3, colBarCode}));
  });
  user.Type("691").Enter();
  ExpectGrid(4, colBarCode, {"|1|690||0|", "|2|691||0|", "|3|||0|", "*|||||"});
  user.Escape().Press("cmdCancel");
  Show();
}

TEST_F(RowsTest, TypingIntoTheEntryRowsRemarkPutsTheCursorInItsBarcode) {
  LoadDirect();
  user.Click(2, colRemark).Type("6");
  ExpectGrid(2, colBarCode, {"|1|||0|", "*|||||"});
  Check([](frmBarCode& window) { EXPECT_EQ(window.Tav.Editor().Text(), "6"); });
  user.Press("cmdCancel");
  Show();
}

TEST_F(RowsTest, EnterAddsNoRowOutsideTheLastDataRowOrForALockedItem) {
  StoreThree();
  LoadDirect();
  user.Click(2, colBarCode).Key(kKeyF2).Enter().Click(5, colBarCode).Enter();
  Check([](frmBarCode& window) { EXPECT_EQ(window.Tav.Rows().Count(), 5); });
  Show();

  suite.AddItem(kType, kItem, "A01", "螺丝").deleted = true;
  LoadItem(2, HostBarcodes({"69A"}));
  user.Click(2, colBarCode).Enter();
  Check([](frmBarCode& window) { EXPECT_EQ(BodyRows(window.Tav).size(), 2u); });
  Show();
}

TEST_F(RowsTest, EnteringTheEntryRowConvertsItOnlyRightAfterARejectedBarcode) {
  suite.AddItem(kType, 99, "B02", "螺母");
  suite.AddBarcode(kType, 99, "690001");  // stored for another item
  LoadDirect();

  // Without a rejection the entry row waits for typing.
  user.Click(2, colBarCode);
  ExpectGrid(0, 0, {"*|||||"});
  // A rejected barcode: Enter leaves the cursor where the rejection put it.
  user.Type("690001").Enter();
  ExpectGrid(2, colBarCode, {"|1|||0|", "*|||||"});
  Check([](frmBarCode& window) { EXPECT_TRUE(window.RepeatFound()); });
  // Now entering the entry row turns it into a data row at once.
  user.Click(3, colBarCode);
  ExpectGrid(0, 0, {"|1|||0|", "|2|||0|", "*|||||"});
  user.Press("cmdCancel");
  Show();
  EXPECT_EQ(user.MessageBoxes().size(), 1u);
}

// ---- Deleting -----------------------------------------------------------------

TEST_F(RowsTest, DeletingANewRowRemovesItAndRenumbersTheRest) {
  LoadItem(kModeVectorReturn, HostBarcodes({"69A", "69B", "69C"}));
  user.Click(2, colBarCode).Press("cmdDelete");
  ExpectGrid(0, 0, {"|1|69B||0|h2", "|2|69C||0|h3", "*|||||"});
  Check([](frmBarCode& window) {
    EXPECT_EQ(window.Tav.Selection(), (GridRange{2, colNo, 2, colNo}));
    EXPECT_TRUE(window.cmdDelete.Enabled());
  });
  Show();
}

TEST_F(RowsTest, DeletingAStoredRowHidesItWithItsOldNumber) {
  const std::vector<std::string> fids = StoreThree();
  LoadDirect();
  user.Click(3, colRemark).Press("cmdDelete");
  ExpectGrid(0, 0,
             {"|1|A||1|" + fids[0], "hidden:|2|B||3|" + fids[1], "|2|C||1|" + fids[2], "*|||||"});
  Check([](frmBarCode& window) { EXPECT_TRUE(window.cmdDelete.Enabled()); });
  // A new row typed below is numbered after the visible ones.
  user.Click(5, colBarCode).Type("N").Enter();
  Check([](frmBarCode& window) { EXPECT_EQ(window.Tav.Cell(5, colNo).Text(), "3"); });
  user.Escape().Press("cmdCancel");
  Show();
}

TEST_F(RowsTest, DeletingARowWhileTypingInItDropsWhatWasTyped) {
  // The clerk types over a stored barcode, thinks better of it and deletes
  // the row: the hidden row keeps its barcode, and the typed text is not
  // checked, stored or counted against another row.
  const std::vector<std::string> fids = StoreThree();
  suite.AddBarcode(kType, kItem + 1, "OTHER");
  LoadDirect();
  user.Click(3, colBarCode).Type("OTHER").Press("cmdDelete");
  ExpectGrid(0, 0,
             {"|1|A||1|" + fids[0], "hidden:|2|B||3|" + fids[1], "|2|C||1|" + fids[2], "*|||||"});
  user.Click(5, colBarCode).Type("NEW").Enter();
  Check([](frmBarCode& window) { EXPECT_EQ(window.Tav.Cell(5, colBarCode).Text(), "NEW"); });
  EXPECT_THAT(Boxes(), IsEmpty());
  Show();
}

TEST_F(RowsTest, DeletingTheLastDataRow) {
  // A new row has gone: nothing is left at its place, the button is off.
  LoadItem(kModeVectorReturn, HostBarcodes({"69A", "69B"}));
  user.Click(3, colBarCode).Press("cmdDelete");
  ExpectGrid(0, 0, {"|1|69A||0|h1", "*|||||"});
  Check([](frmBarCode& window) { EXPECT_FALSE(window.cmdDelete.Enabled()); });
  Show();

  // A stored row stays, hidden, with the selection on it and the button on.
  StoreThree();
  LoadDirect();
  user.Click(4, colBarCode).Press("cmdDelete");
  Check([](frmBarCode& window) {
    EXPECT_FALSE(window.Tav.Rows().Item(4).Visible());
    EXPECT_EQ(window.Tav.Selection(), (GridRange{4, colNo, 4, colNo}));
    EXPECT_TRUE(window.cmdDelete.Enabled());
  });
  user.Press("cmdCancel");
  Show();
}

TEST_F(RowsTest, DeleteOnTheEntryRowLeavesTheGridAsItIs) {
  const std::vector<std::string> fids = StoreThree();
  LoadDirect();
  // Entering a data row turns the button on; moving onto the entry row
  // leaves it on.
  user.Click(4, colBarCode).Click(5, colBarCode);
  Check([](frmBarCode& window) { EXPECT_TRUE(window.cmdDelete.Enabled()); });
  user.Press("cmdDelete");
  ExpectGrid(0, 0,
             {"|1|A||1|" + fids[0], "|2|B||1|" + fids[1], "|3|C||1|" + fids[2], "*|||||"});
  Show();
}

TEST_F(RowsTest, DeleteButtonFollowsTheCursorAndTheLock) {
  StoreThree();
  LoadDirect();
  Check([](frmBarCode& window) { EXPECT_FALSE(window.cmdDelete.Enabled()); });
  user.Header(colNo).Click(5, colRemark);  // header, entry row: no change
  Check([](frmBarCode& window) { EXPECT_FALSE(window.cmdDelete.Enabled()); });
  user.Click(2, colNo);
  Check([](frmBarCode& window) { EXPECT_TRUE(window.cmdDelete.Enabled()); });
  Show();

  // A locked item's rows can be looked at, never deleted.
  suite.AddItem(kType, kItem, "A01", "螺丝").deleted = true;
  LoadItem(2, HostBarcodes({"69A", "69B"}));
  user.Click(2, colBarCode).Press("cmdDelete").Click(3, colBarCode);
  Check([](frmBarCode& window) {
    EXPECT_FALSE(window.cmdDelete.Enabled());
    EXPECT_EQ(BodyRows(window.Tav).size(), 3u);
  });
  Show();
}

}  // namespace
}  // namespace tolvane::testing
