// Start-up of the maintenance window, its loaders, F1, Cancel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "barcode_window/bar_code_window_fixture.h"
#include "platform/error.h"
#include "platform/keys.h"
#include "platform/ui_host.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "support/error_is.h"
#include "support/fresh_thread.h"

namespace tolvane::testing {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using WindowLoadTest = BarCodeWindowTest;

TEST_F(WindowLoadTest, StartUpLeavesTheEmptyGrid) {
  // Start only brings the window up; no loader has run yet, so the grid holds the header and the
  // entry row.
  frmBarCode& window = Start(kType, 0, kModeDirect);
  Grid& grid = Tav();

  EXPECT_TRUE(window.KeyPreview());
  EXPECT_EQ(grid.Columns().Count(), 6);
  EXPECT_EQ(grid.Columns().FixedCount(), 1);
  // Row 1 is the header, which is why data starts at row 2 throughout these tests.
  EXPECT_EQ(grid.Rows().FixedCount(), 1);
  // Body gives one string per row with the six columns joined by bars: marker, number, barcode,
  // remark, state, id. The star marks the entry row.
  EXPECT_THAT(Body(), ElementsAre("*|||||"));
  EXPECT_TRUE(grid.Cell(2, colNo).Locked());
  EXPECT_FALSE(grid.Cell(2, colBarCode).Locked());
  EXPECT_EQ(RowText(grid, 1), "|序号|条形码|备注||");
  EXPECT_TRUE(grid.Option(8));
  EXPECT_FALSE(window.cmdDelete.Enabled());
  EXPECT_TRUE(window.AllowOK());
  EXPECT_FALSE(window.RepeatFound());
  EXPECT_FALSE(window.Locked());

  // Widths from the design width 5565 of the grid.
  const double widths[] = {200, 5565.0 / 6 - 400, 5565.0 / 3, 5565.0 / 2 + 200, 0, 0};
  // The design widths add up to the grid width as well: 200 + 527.5 + 1855 + 2982.5 = 5565.
  for (int32_t col = 1; col <= 6; ++col) {
    SCOPED_TRACE(col);
    EXPECT_NEAR(grid.Columns().Item(col).Width(), widths[col - 1], 1e-9);
  }
  // Item 0: the repeat option is asked for, the lock is not.
  EXPECT_EQ(suite.CountCalls("getisrepeated"), 1);
  // The lock query goes through GetAnyRecordset, so no call means that no item was checked.
  EXPECT_EQ(suite.CountCalls("GetAnyRecordset"), 0);
}

TEST_F(WindowLoadTest, RepeatOptionComesFromTheInfoService) {
  // Must be set before Start, because the window reads the option during start-up.
  suite.allow_repeat = true;
  EXPECT_TRUE(Start(kType, 0, kModeDirect).AllowRepeat());
}

TEST_F(WindowLoadTest, RepeatOptionFailureShowsABoxAndStartUpGoesOn) {
  suite.failing.emplace("getisrepeated", Error(70, "Sarnix.clsServerBarCodeInfo", "拒绝访问"));
  // A deleted item gives the later lock check something to find, which proves that start-up
  // carried on after the failed read.
  suite.AddItem(kType, kItem, "A01", "螺丝").deleted = true;

  frmBarCode& window = Start(kType, kItem, kModeDirect);

  ASSERT_EQ(user.MessageBoxes().size(), 1u);
  const MessageBoxRecord box = user.MessageBoxes()[0];
  EXPECT_EQ(box.text, "Sarnix.clsServerBarCodeInfo:拒绝访问");
  EXPECT_EQ(box.flags, kMbOkOnly | kMbExclamation);
  EXPECT_EQ(box.title, "Arvenza提示");
  // When the option cannot be read, the window falls back to the stricter answer and allows no
  // repeats.
  EXPECT_FALSE(window.AllowRepeat());
  // The lock check still ran.
  EXPECT_TRUE(window.Locked());
  EXPECT_TRUE(window.IsLoaded());
}

// Either condition alone is enough to lock the item. The query text is checked too, since the fake
// answers according to it.
TEST_F(WindowLoadTest, LockCheckAsksForDeletedOrCheckedItems) {
  struct Case {
    const char* name;
    bool deleted;
    int32_t checker;
    bool locked;
  };
  const Case cases[] = {
      {"plain item", false, 0, false},
      {"deleted item", true, 0, true},
      {"checked item", false, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's suite. Without clearing the items and the call log, an earlier
    // case's item could answer the query and the count below would exceed 1.
    suite.items.clear();
    suite.ClearCalls();
    FakeItem& item = suite.AddItem(kType, kItem, "A01", "螺丝");
    item.deleted = c.deleted;
    item.checker = c.checker;

    EXPECT_EQ(Start(kType, kItem, kModeDirect).Locked(), c.locked);
    ASSERT_EQ(suite.CountCalls("GetAnyRecordset"), 1);
    EXPECT_EQ(suite.CallsTo("GetAnyRecordset")[0].args[0],
              "select 1 from t_Item where (FDeleted =1 or IsNull(FChkUserID,0) <>0) and "
              "FItemClassID =7 and FItemID =42");
  }
}

TEST_F(WindowLoadTest, LockCheckAnsweredByNothingLeavesTheItemOpen) {
  // A null recordset is treated like one without rows: nothing says the item is locked.
  suite.item_info_answer = [](const std::string&) { return std::shared_ptr<Recordset>(); };
  EXPECT_FALSE(Start(kType, kItem, kModeDirect).Locked());
}

TEST_F(WindowLoadTest, LockCheckClosesTheOpenRecordset) {
  auto rs = std::make_shared<MemoryRecordset>(std::vector<std::string>{"1"});
  // One row in the answer is what marks the item as locked.
  rs->AddRow({1});
  // The test keeps its own pointer to the recordset, so it can look at the state after the window
  // has finished with it.
  suite.item_info_answer = [rs](const std::string&) { return rs; };
  EXPECT_TRUE(Start(kType, kItem, kModeDirect).Locked());
  EXPECT_EQ(rs->State(), kStateClosed);
}

// Unlike a failed repeat option, a failed lock check is not put in a box. The error leaves Start
// and the window does not stay loaded, so an item whose lock is unknown is never shown for
// editing.
TEST_F(WindowLoadTest, LockCheckFailureEndsTheStartUp) {
  suite.uncreatable.insert(kProgIdItemInfo);
  EXPECT_THAT([&] { Start(kType, kItem, kModeDirect); }, ErrorIs(kErrCannotCreateObject));
  EXPECT_FALSE(Window().IsLoaded());
}

TEST_F(WindowLoadTest, DirectModeShowsTheStoredBarcodesAndTheEntryRow) {
  // Stored in the reverse of barcode order, so the rows can only come out as expected if the load
  // sorts them.
  const int32_t b = suite.AddBarcode(kType, kItem, "690002", std::string("箱")).fid;
  // A missing remark must load as empty text, seen as the two adjacent bars after 690001.
  const int32_t a = suite.AddBarcode(kType, kItem, "690001", std::nullopt).fid;
  suite.AddBarcode(kType, kItem + 1, "690003");  // another item

  LoadDirect();

  EXPECT_THAT(Body(), ElementsAre("|1|690001||1|" + std::to_string(a),
                                  "|2|690002|箱|1|" + std::to_string(b), "*|||||"));
  ASSERT_EQ(suite.CountCalls("GetIDSet"), 1);
  // The service is given the item class, the item and the sort order, all as text.
  EXPECT_THAT(suite.CallsTo("GetIDSet")[0].args, ElementsAre("7", "42", "0FBarCode"));
  Grid& grid = Tav();
  for (int32_t row = 2; row <= 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(grid.Cell(row, colNo).Locked());
    EXPECT_FALSE(grid.Cell(row, colBarCode).Locked());
    EXPECT_FALSE(grid.Cell(row, colRemark).Locked());
    // The length limits belong to the cells, so every loaded row must be given them, not just the
    // first.
    EXPECT_EQ(grid.Cell(row, colBarCode).EditFormatMaxLength(), 128);
    EXPECT_EQ(grid.Cell(row, colRemark).EditFormatMaxLength(), 100);
    EXPECT_EQ(grid.Cell(row, colBarCode).CellTypeKind(), 1);
    EXPECT_EQ(grid.Cell(row, colRemark).CellTypeKind(), 1);
  }
  // Two stored rows fill rows 2 and 3, which leaves the entry row at 4.
  EXPECT_TRUE(grid.Cell(4, colNo).Locked());
  EXPECT_TRUE(grid.Option(8));
}

TEST_F(WindowLoadTest, DirectModeWithoutBarcodesKeepsTheEntryRow) {
  LoadDirect();
  EXPECT_THAT(Body(), ElementsAre("*|||||"));
  EXPECT_TRUE(Tav().Cell(2, colNo).Locked());
}

TEST_F(WindowLoadTest, DirectModeOfALockedItemLocksTheRowsAndDropsTheEntryRow) {
  suite.AddItem(kType, kItem, "A01", "螺丝").checker = 3;
  suite.AddBarcode(kType, kItem, "690001");
  suite.AddBarcode(kType, kItem, "690002");
  suite.AddBarcode(kType, kItem, "690003");

  LoadDirect();

  // The header and three barcodes make 4 rows. With the entry row gone, no barcode can be added to
  // a locked item.
  EXPECT_EQ(Tav().Rows().Count(), 4);
  for (int32_t row = 2; row <= 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Tav().Cell(row, colState).Text(), "1");
    EXPECT_TRUE(Tav().Cell(row, colBarCode).Locked());
    EXPECT_TRUE(Tav().Cell(row, colRemark).Locked());
  }
}

TEST_F(WindowLoadTest, DirectModeOfALockedItemWithoutBarcodesKeepsOnlyTheHeader) {
  suite.AddItem(kType, kItem, "A01", "螺丝").deleted = true;
  LoadDirect();
  // The entry row is dropped even when it is the only row below the header.
  EXPECT_EQ(Tav().Rows().Count(), 1);
}

TEST_F(WindowLoadTest, DirectModeLoaderFailureReachesTheCaller) {
  suite.failing.emplace("GetIDSet", Error(-2147217900, "Sarnix.clsServerBarCodeInfo", "查询失败"));
  // Start succeeds because it does not call GetIDSet; the failure appears only once the loader
  // runs.
  Start(kType, kItem, kModeDirect);
  // The loader shows no box of its own. Source and text of the service's error must arrive
  // unchanged at the caller.
  EXPECT_THAT([&] { Window().DisplayIDs(""); },
              ErrorIs(_, "Sarnix.clsServerBarCodeInfo", "查询失败"));
}

TEST_F(WindowLoadTest, VectorModeKeepsTheHostsOrderAsNewRows) {
  suite.AddBarcode(kType, kItem, "stored");  // not read in the vector mode
  // Deliberately unsorted, because in this mode the host's order has to be kept.
  LoadItem(kModeVectorReturn, HostBarcodes({"69C", "69A", "69B"}));

  // State 0 marks the rows as new, where stored rows carry 1. The ids h1 to h3 stay with their
  // barcodes.
  EXPECT_THAT(Body(), ElementsAre("|1|69C||0|h1", "|2|69A||0|h2", "|3|69B||0|h3", "*|||||"));
  EXPECT_EQ(suite.CountCalls("GetIDSet"), 0);
}

// The entry row is where this mode parts from direct mode, which drops it for a locked item.
TEST_F(WindowLoadTest, VectorModeOfALockedItemLocksTheRowsButKeepsTheEntryRow) {
  suite.AddItem(kType, kItem, "A01", "螺丝").deleted = true;
  LoadItem(2, HostBarcodes({"69A"}));

  EXPECT_THAT(Body(), ElementsAre("|1|69A||0|h1", "*|||||"));
  EXPECT_TRUE(Tav().Cell(2, colBarCode).Locked());
  EXPECT_TRUE(Tav().Cell(2, colRemark).Locked());
}

TEST_F(WindowLoadTest, VectorModeWithoutAVectorFails) {
  Start(kType, kItem, kModeVectorReturn);
  // m_vecBarCode was never set, so the loader meets a null vector. This is an error and not an
  // empty list.
  EXPECT_THAT([&] { Window().DisplayIDs(""); }, ErrorIs(kErrObjectVariableNotSet));
}

TEST_F(WindowLoadTest, BrowseAllShowsEditableStoredRowsAndTheEntryRow) {
  // The two barcodes belong to different items, as a browse load is bound to a filter and not to
  // one item.
  suite.AddBarcode(kType, 1, "690002", std::nullopt);
  suite.AddBarcode(kType, 2, "690001", std::string("盒"));

  LoadBrowse("FTypeID=7");

  ASSERT_EQ(suite.CountCalls("GetAllIDSet"), 1);
  EXPECT_THAT(suite.CallsTo("GetAllIDSet")[0].args, ElementsAre("FTypeID=7", "0FBarCode"));
  std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 3u);
  // Only the start is compared, because the ids given by the fake suite are not kept here.
  EXPECT_THAT(body[0], ::testing::StartsWith("|1|690001|盒|1|"));
  EXPECT_THAT(body[1], ::testing::StartsWith("|2|690002||1|"));
  EXPECT_EQ(body[2], "*|||||");
  EXPECT_FALSE(Tav().Cell(2, colBarCode).Locked());
  EXPECT_EQ(Tav().SettingsStyle(), 4);
  EXPECT_FALSE(Tav().Option(2));
  EXPECT_TRUE(Tav().Option(8));
}

TEST_F(WindowLoadTest, BrowseAllNeverLocksCellsNorDropsTheEntryRow) {
  suite.AddItem(kType, kItem, "A01", "螺丝").deleted = true;
  suite.AddBarcode(kType, kItem, "690001");
  frmBarCode& window = LoadBrowse("", kItem);
  // Makes sure that the item really counts as locked; otherwise the open cells below would prove
  // nothing.
  ASSERT_TRUE(window.Locked());
  EXPECT_FALSE(Tav().Cell(2, colBarCode).Locked());
  // The header, the barcode and the entry row.
  EXPECT_EQ(Tav().Rows().Count(), 3);
}

// A source with more barcodes than the window can number is refused whole:
// the grid is left as the empty grid.
TEST_F(WindowLoadTest, MoreThan32767BarcodesFailWithNothingShown) {
  // One more than 32767, the largest signed 16-bit number and the last row number the window can
  // give.
  std::vector<std::string> many(32768, "6900");

  struct Case {
    const char* name;
    std::function<void()> load;
  };
  auto big_recordset = [] {
    auto rs = std::make_shared<MemoryRecordset>(std::vector<std::string>{"FBarCode", "FRemark", "FID"});
    for (int i = 0; i < 32768; ++i) rs->AddRow({std::to_string(i), "", std::to_string(i)});
    return rs;
  };
  const Case cases[] = {
      {"host vector",
       [&] {
         // The window stays loaded from LoadDirect; changing the mode is enough to send DisplayIDs
         // down the vector path.
         g_lMode = kModeVectorReturn;
         Window().m_vecBarCode = HostBarcodes(many);
         Window().DisplayIDs("");
       }},
      {"stored barcodes",
       [&] {
         // These come on top of the barcode "old", so the item holds 32769 and is over the limit.
         for (int i = 0; i < 32768; ++i) suite.AddBarcode(kType, kItem, std::to_string(i));
         g_lMode = kModeDirect;
         Window().DisplayIDs("");
       }},
      {"browse recordset",
       [&] {
         suite.all_answer = [&](const std::string&, const std::string&) { return big_recordset(); };
         Window().DisplayAllID("");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suite.barcodes.clear();
    // Each case starts with a row on screen, so an untouched grid cannot be mistaken for an
    // emptied one.
    suite.AddBarcode(kType, kItem, "old");
    LoadDirect();
    ASSERT_EQ(Tav().Rows().Count(), 3);
    // In the client's language, as every text of the window.
    EXPECT_THAT(c.load, ErrorIs(kErrOverflow, _, HasSubstr("条码窗口最多显示 32767 个条码")));
    // The earlier row "old" must be gone too: a refused load does not bring back what was shown
    // before.
    EXPECT_THAT(Body(), ElementsAre("*|||||"));
  }
}

// A source read whole whose row cannot be written (an object is no text)
// keeps the rows written before it; the rows after it stay empty and the
// entry row is last.
TEST_F(WindowLoadTest, ARowThatCannotBeWrittenKeepsTheRowsBeforeIt) {
  // An object without a text value, which makes the write of the remark cell fail.
  struct Thing : Object {};
  LoadDirect();
  suite.all_answer = [](const std::string&, const std::string&) {
    auto rs = std::make_shared<MemoryRecordset>(
        std::vector<std::string>{"FBarCode", "FRemark", "FID"});
    rs->AddRow({"690001", "r", 11});
    // The remark is the bad value, so the row's number and barcode are already in the grid when
    // the error is raised.
    rs->AddRow({"690002", Variant(std::make_shared<Thing>()), 12});
    rs->AddRow({"690003", "", 13});
    return rs;
  };
  EXPECT_THAT([&] { Window().DisplayAllID(""); }, ErrorIs(kErrTypeMismatch));
  // Row 3 of the grid stops after its barcode, with state and id still empty. The blank row after
  // it exists because the grid gets its full size before the values are written.
  EXPECT_THAT(Body(), ElementsAre("|1|690001|r|1|11", "|2|690002|||", "|||||", "*|||||"));
  EXPECT_TRUE(Tav().Cell(5, colNo).Locked());
}

TEST_F(WindowLoadTest, ExactlyTheLimitLoads) {
  LoadItem(kModeVectorReturn, HostBarcodes(std::vector<std::string>(32767, "6900")));
  // The two extra rows are the header and the entry row.
  EXPECT_EQ(Tav().Rows().Count(), 32767 + 2);
  // Numbers start at 1 in row 2, so barcode 32767 stands in row 32768.
  EXPECT_EQ(Tav().Cell(32768, colNo).Text(), "32767");
}

// A load that brings no barcode after a load that did shows a clean entry
// row in row 2, visible, with nothing of the earlier rows left in it.
TEST_F(WindowLoadTest, EveryLoadStartsFromACleanVisibleRow2) {
  suite.AddBarcode(kType, kItem, "690001", std::string("旧"));
  LoadDirect();
  // Hiding and locking row 2 by hand leaves traces that clearing its text alone would not remove.
  Tav().Rows().Item(2).SetVisible(false);
  Tav().Cell(2, colBarCode).SetLocked(true);
  // Nothing is stored any more, so the reload turns row 2 from a data row into the entry row.
  suite.barcodes.clear();

  Window().DisplayIDs("1FBarCode");

  EXPECT_THAT(Body(), ElementsAre("*|||||"));
  EXPECT_TRUE(Tav().Rows().Item(2).Visible());
  EXPECT_FALSE(Tav().Cell(2, colBarCode).Locked());
  EXPECT_TRUE(Tav().Cell(2, colNo).Locked());
}

TEST_F(WindowLoadTest, ShownWindowAfterStartUpAndLoad) {
  suite.AddBarcode(kType, kItem, "690001");
  LoadDirect();
  // Runs while the window is open inside Show, the only time at which IsShown can be seen to hold.
  Check([](frmBarCode& window) {
    EXPECT_TRUE(window.IsShown());
    EXPECT_THAT(BodyRows(window.Tav), ElementsAre(::testing::StartsWith("|1|690001||1|"), "*|||||"));
  });
  Show();
  EXPECT_THAT(user.WindowsOpened(), ElementsAre("frmBarCode"));
  EXPECT_TRUE(user.ScriptDone());
}

TEST_F(WindowLoadTest, CancelAfterEditsClosesAtOnceWithoutSaving) {
  suite.AddBarcode(kType, kItem, "690001");
  LoadDirect();
  // Row 2 is the stored barcode and row 3 the entry row. Cancel comes straight after typing
  // 690009, with no key that ends the edit first.
  user.Click(2, colRemark).Type("改了").Click(3, colBarCode).Type("690009").Press("cmdCancel");
  Show();
  EXPECT_TRUE(user.ScriptDone());
  EXPECT_TRUE(Window().Cancelled());
  EXPECT_FALSE(Window().IsLoaded());
  // Neither a question about unsaved changes nor a check of the unfinished barcode may appear.
  EXPECT_THAT(user.MessageBoxes(), IsEmpty());
  EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
}

// The help object is kept per thread, so each of these runs on its own.
TEST(FrmBarCodeHelp, F1OpensTheWindowTopicWithOneHelpObjectPerThread) {
  RunOnFreshThread([] {
    FakeSuite suite;
    ScriptedUser user;
    // The second window runs on the same thread and must reuse the help object that the first one
    // created.
    for (int window = 0; window < 2; ++window) {
      frmBarCode form;
      form.Load();
      user.Key(kKeyF1).Key(kKeyF1);
      form.ShowModal();
    }
    EXPECT_EQ(suite.help_objects_created, 1);
    // Two windows with two presses each make 4 calls, although only one object was created.
    ASSERT_EQ(suite.CountCalls("ShowHELP"), 4);
    EXPECT_THAT(suite.CallsTo("ShowHELP")[0].args, ElementsAre("370094", "0", "", "0", "", "0"));
    ASSERT_EQ(user.HelpRequests().size(), 4u);
    EXPECT_EQ(user.HelpRequests()[0].topic, 370094);
  });
}

TEST(FrmBarCodeHelp, OtherKeysCreateNoHelpObject) {
  RunOnFreshThread([] {
    FakeSuite suite;
    ScriptedUser user;
    frmBarCode form;
    form.Load();
    // Sent to a loaded window, so a help object created by anything but F1 would be noticed.
    user.Key(kKeyF2).Key(kKeyReturn).Key(kKeyDelete).Key(113);
    form.ShowModal();
    EXPECT_EQ(suite.help_objects_created, 0);
    // The object is created at the first F1 and not when a window loads.
    EXPECT_FALSE(g_oHelp);
    EXPECT_THAT(user.HelpRequests(), IsEmpty());
  });
}

// A help service that cannot be had is shown in the error box; the window
// stays usable.
TEST(FrmBarCodeHelp, HelpFailureIsShownAndTheWindowGoesOn) {
  RunOnFreshThread([] {
    FakeSuite suite;
    // Creating the help object fails here, so ShowHELP is never reached.
    suite.uncreatable.insert(kProgIdHelp);
    ScriptedUser user;
    frmBarCode form;
    form.Load();
    bool still_open = false;
    // The state is recorded by a script step after F1, while the window is still open. Once
    // ShowModal has returned, it would no longer tell whether the failure had closed the window.
    user.Key(kKeyF1).Do([&](Form& window) { still_open = window.IsLoaded(); });
    form.ShowModal();
    EXPECT_TRUE(still_open);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].flags, kMbOkOnly | kMbExclamation);
    EXPECT_THAT(user.MessageBoxes()[0].text, ::testing::StartsWith("Tolvane:"));
  });
}

}  // namespace
}  // namespace tolvane::testing
