// Cell editing and barcode validation of the maintenance window, driven
// through the scripted user against the fake suite.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "barcode_window/bar_code_window_fixture.h"
#include "platform/error.h"
#include "platform/ui_host.h"
#include "suite/prog_ids.h"

namespace tolvane::testing {
namespace {

// Flags of a box that refuses a barcode. A failing service is shown with kMbExclamation instead,
// so a comparison of flags tells a refusal from a failed check.
constexpr int32_t kInfoBox = kMbOkOnly | kMbInformation;

// Full text of a refusal when another row of the grid holds the barcode. When the store holds it,
// the tests append a blank line and the code and name of the owning item, so comparing the whole
// text also tells which of the two checks refused.
std::string GridMessage(const std::string& barcode) {
  return "条码:" + barcode + "已存在，不可重复。";
}

// Tests queue clicks, typing and checks first; nothing plays until Show() runs the window, so the
// expectations after Show() see the final state and those inside Check() see the state at that
// point of the script.
class BarCodeEditTest : public BarCodeWindowTest {
 protected:
  // Another item of the same class already holds "6901".
  void StoreForeignBarcode(const std::string& barcode = "6901") {
    // Item 7 differs from kItem (42) but shares class kType, which makes its barcode foreign to
    // the window's rows yet still a repeat. The code and name given here are what the refusal
    // quotes.
    suite.AddItem(kType, 7, "A-001", "Widget");
    suite.AddBarcode(kType, 7, barcode);
  }
};

// Two flags are followed separately. A refusal sets RepeatFound and clears AllowOK; the next OK
// does nothing but set AllowOK again, while RepeatFound lasts until an accepted barcode has been
// compared with a different one in another row.
TEST_F(BarCodeEditTest, StoredBarcodeIsErasedNamingItsItemAndTheNextOkIsConsumed) {
  StoreForeignBarcode();
  suite.AddBarcode(kType, kItem, "111");
  OpenDirect();  // row 2 "111", entry row 3

  // Enter both commits the cell and would normally open a new row. The refusal happens during the
  // commit, so the cell is emptied, its editor is opened again and the row count stays at 4.
  user.Click(3, colBarCode).Type("6901").Enter();
  Check([&](frmBarCode& w) {
    EXPECT_EQ(Cell(3, colBarCode), "");
    EXPECT_TRUE(w.Tav.Editor().IsOpen());
    EXPECT_EQ(w.Tav.Editor().Row(), 3);
    EXPECT_EQ(w.Tav.Editor().Col(), colBarCode);
    EXPECT_EQ(w.Tav.Rows().Current(), 3);
    EXPECT_EQ(w.Tav.CurrentCol(), colBarCode);
    EXPECT_TRUE(w.Tav.HasFocus());
    EXPECT_EQ(Rows(), 4) << "Enter after a rejection adds no row";
    EXPECT_TRUE(w.RepeatFound());
    EXPECT_FALSE(w.AllowOK());
  });
  // This click finds AllowOK false, restores it and stops: the window stays loaded and saveIDs is
  // not called.
  user.Press("cmdOK");
  Check([&](frmBarCode& w) {
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_TRUE(w.AllowOK());
    EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
  });
  // "7000" is compared with "111" in row 2; the two differ, and that comparison is what clears
  // RepeatFound. Clicking the number cell commits the edit without pressing Enter.
  user.Click(3, colBarCode).Type("7000").Click(3, colNo);
  Check([&](frmBarCode& w) {
    EXPECT_FALSE(w.RepeatFound()) << "cleared by the other row found different";
  });
  user.Press("cmdOK");
  Show();

  EXPECT_FALSE(Window().IsLoaded());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, GridMessage("6901") + "\r\n\r\n代码:A-001\r\n名称:Widget");
  EXPECT_EQ(Boxes()[0].flags, kInfoBox);
  EXPECT_EQ(Boxes()[0].title, kBoxTitle);
  ASSERT_FALSE(suite.SearchFilters().empty());
  // The trailing blank is part of the filter text. Entry 0 belongs to the refused "6901"; the
  // lookup of "7000" comes after it.
  EXPECT_EQ(suite.SearchFilters()[0], "where FTypeID=7 and FBarCode='6901' ");
  ASSERT_EQ(Saved().size(), 1u);
  // One record: the new row 3. Row 2, stored as "111" and untouched, is not part of the change
  // set.
  ASSERT_EQ(Saved()[0]->UBound(), 1);
  EXPECT_EQ(Saved()[0]->Record(1)->Value("FBarCode"), Variant("7000"));
}

// Folding comes before the lookup and before the text is put in the cell, so a full-width code and
// its ASCII form are one barcode to the store, the grid and the saved record.
TEST_F(BarCodeEditTest, FullWidthFormsAreFoldedInTheCellAndCheckedAsASCII) {
  StoreForeignBarcode("6901");
  OpenDirect();  // entry row 2

  user.Click(2, colBarCode).Key(kKeyF2).EditorText("７００１").Click(2, colNo);
  Check([&](frmBarCode&) { EXPECT_EQ(Cell(2, colBarCode), "7001"); });
  // U+3000, the ideographic space, is folded to a blank and then trimmed: the filter below asks
  // for '6901' with no blank in front.
  user.Click(3, colBarCode).Key(kKeyF2).EditorText("\u3000６９０１").Click(3, colNo);
  Check([&](frmBarCode& w) {
    EXPECT_EQ(Cell(3, colBarCode), "");
    EXPECT_EQ(w.Tav.Editor().Row(), 3);
  });
  // The refusal left the editor open on row 3, so the text goes in without a click. The first OK
  // commits and accepts "7002" but is used up by the earlier refusal; the second one saves.
  user.EditorText("７００２").Press("cmdOK").Press("cmdOK");
  Show();

  // The complete list is compared: one lookup for each committed edit, and none added by the two
  // OK clicks.
  EXPECT_EQ(suite.SearchFilters(),
            (std::vector<std::string>{"where FTypeID=7 and FBarCode='7001' ",
                                      "where FTypeID=7 and FBarCode='6901' ",
                                      "where FTypeID=7 and FBarCode='7002' "}));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, GridMessage("6901") + "\r\n\r\n代码:A-001\r\n名称:Widget");
  ASSERT_EQ(Saved().size(), 1u);
  ASSERT_EQ(Saved()[0]->UBound(), 2);
  EXPECT_EQ(Saved()[0]->Record(1)->Value("FBarCode"), Variant("7001"));
  EXPECT_EQ(Saved()[0]->Record(2)->Value("FBarCode"), Variant("7002"));
}

// This check looks at the characters of the barcode itself, so it holds even when repeats are
// allowed. The message counts rows from the first body row: grid row 3 is named as 序号2.
TEST_F(BarCodeEditTest, ABarcodeNoBarcodeMayHoldIsErasedNamingTheRow) {
  struct Case {
    std::string typed;
    std::string code;
  };
  // The length 2 keeps the NUL, which would otherwise end the string after "X". The literal after
  // \x1D is split because a hex escape takes in each hex digit that follows, here "10". The tab
  // and the no-break spaces stand at the ends of their texts, which shows that trimming does not
  // remove them before the check.
  const Case cases[] = {
      {"Z\t", "U+0009"},
      {std::string("X\0", 2), "U+0000"},
      {"01\x1D" "10", "U+001D"},
      {"\u00a0X\u00a0", "U+00A0"},
      {"\uFEFFW", "U+FEFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Each case has its own suite and user, created before the window so that the window opens on
    // them. Calls and boxes can then be counted for one case alone; the fixture's `suite` and
    // `user` take no part.
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    fresh_suite.allow_repeat = true;  // the characters are checked all the same
    fresh_suite.AddBarcode(kType, kItem, "111");
    OpenDirect();  // entry row 3
    fresh_user.Click(3, colBarCode).Key(kKeyF2).EditorText(c.typed).Click(3, colNo);
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      EXPECT_EQ(Cell(3, colBarCode), "");
      EXPECT_TRUE(w.Tav.Editor().IsOpen());
      EXPECT_EQ(w.Tav.Editor().Row(), 3);
      EXPECT_FALSE(w.AllowOK());
    });
    fresh_user.Press("cmdCancel");
    // The user must be passed on: without it Show() would look at the fixture's idle user, and a
    // script cut short would go unnoticed.
    Show(&fresh_user);

    ASSERT_EQ(fresh_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(fresh_user.MessageBoxes()[0].text,
              "序号2条码含有不可见字符或控制字符,不能存储,请修改。 (" + c.code + ")");
    EXPECT_EQ(fresh_user.MessageBoxes()[0].flags, kInfoBox);
    EXPECT_EQ(fresh_suite.CountCalls("SeachBarCode"), 0);
    EXPECT_EQ(fresh_suite.CountCalls("saveIDs"), 0);
  }
}

// Pressing OK first commits the open editor, so the refusal comes in the middle of the click. That
// same click then meets the cleared AllowOK, stops and restores it, and the next OK saves at once
// instead of being used up as it is after a refusal by Enter.
TEST_F(BarCodeEditTest, RejectionInsideAnOkClickStopsThatClick) {
  StoreForeignBarcode();
  OpenDirect();  // entry row 2

  user.Click(2, colBarCode).Type("6901").Press("cmdOK");
  Check([&](frmBarCode& w) {
    EXPECT_TRUE(w.IsLoaded());
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
    EXPECT_EQ(Cell(2, colBarCode), "");
    EXPECT_EQ(w.Tav.Editor().Row(), 2);
    EXPECT_TRUE(w.AllowOK()) << "the click that met the rejection consumed it";
  });
  user.EditorText("7001").Press("cmdOK");
  Show();

  EXPECT_FALSE(Window().IsLoaded());
  ASSERT_EQ(Saved().size(), 1u);
  EXPECT_EQ(Saved()[0]->Record(1)->Value("FBarCode"), Variant("7001"));
}

// The store does find "6901", but under the row being edited, so it is no repeat. The row keeps
// state "1", and OK closes the window with nothing to save.
TEST_F(BarCodeEditTest, BarcodeTheRowAlreadyHeldIsAccepted) {
  suite.AddItem(kType, kItem, "B-002", "Own");
  suite.AddBarcode(kType, kItem, "6901");
  OpenDirect();  // row 2 "6901"

  user.Click(2, colBarCode).Type("6901").Click(2, colNo);
  Check([&](frmBarCode& w) {
    EXPECT_EQ(Cell(2, colBarCode), "6901");
    EXPECT_EQ(Cell(2, colState), "1");
    EXPECT_FALSE(w.RepeatFound());
    EXPECT_TRUE(w.AllowOK());
  });
  user.Press("cmdOK");
  Show();

  // The lookup is made even though the text is unchanged; the barcode is accepted on its result,
  // not by skipping the check.
  EXPECT_EQ(suite.CountCalls("SeachBarCode"), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(suite.CountCalls("saveIDs"), 0);
  EXPECT_FALSE(Window().IsLoaded());
}

// A refusal keeps Enter from opening a row until a barcode is accepted;
// accepted where no other row is there to clear the flag, each scan after
// it still gets its own row instead of typing over the one before.
TEST_F(BarCodeEditTest, ScansAfterARefusalInAnEmptyWindowEachGetARow) {
  struct Case {
    const char* name;
    bool allow_repeat;
    std::string refused;  // the first scan
    bool search_fails;    // the scans after it cannot be checked: kept, as accepted
  } cases[] = {
      {"another item holds it", false, "6901", false},
      {"an invisible character, repeats allowed", true, "\uFEFF7000", false},
      {"an invisible character, then the search fails", false, "\uFEFF7000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    fresh_suite.allow_repeat = c.allow_repeat;
    // The refused scan is stopped by its invisible character and does not reach the failing
    // search, so the failure is met first by "7001".
    if (c.search_fails) {
      fresh_suite.failing.emplace("SeachBarCode",
                                  Error(-2147467259, "Sarnix.clsServerBarCodeInfo", "down"));
    }
    fresh_suite.AddItem(kType, 7, "A-001", "Widget");
    fresh_suite.AddBarcode(kType, 7, "6901");
    OpenDirect();  // entry row 2
    fresh_user.Click(2, colBarCode).Key(kKeyF2).EditorText(c.refused).Enter();
    // No click between the scans: the refusal leaves the editor open on row 2, and each accepted
    // Enter has to lead to the next row. If RepeatFound stayed set, "7002" would be typed over
    // "7001".
    for (const char* scan : {"7001", "7002", "7003"}) fresh_user.Type(scan).Enter();
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      EXPECT_EQ(Cell(2, colBarCode), "7001");
      EXPECT_EQ(Cell(3, colBarCode), "7002");
      EXPECT_EQ(Cell(4, colBarCode), "7003");
      EXPECT_FALSE(w.RepeatFound());
    });
    fresh_user.Press("cmdCancel");
    Show(&fresh_user);
    // Four boxes are one refusal plus one failure for each of the three scans. In the other cases
    // the scans pass silently and the refusal is the single box.
    EXPECT_EQ(fresh_user.MessageBoxes().size(), c.search_fails ? 4u : 1u);
  }
}

// After a refusal the row's own stored barcode, typed back, is the row's
// and no repeat, where the service names the record it found; without
// the record's FID the window cannot tell, and refuses it.
TEST_F(BarCodeEditTest, TheRowsOwnStoredBarcodeTypedBackAfterARefusalIsAccepted) {
  // The refusal empties row 2, so its text no longer shows that it held "6920". The link left is
  // the FID, compared between the row and the record found.
  for (bool answers_fid : {true, false}) {
    SCOPED_TRACE(answers_fid ? "the service names the FID" : "no FID");
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    fresh_suite.search_answers_fid = answers_fid;
    fresh_suite.AddItem(kType, kItem, "B-002", "Own");
    fresh_suite.AddBarcode(kType, kItem, "6920");
    OpenDirect();  // row 2 "6920", entry row 3
    fresh_user.Click(3, colBarCode).Type("A1").Enter();  // row 3 "A1", entry row 4
    // "A1" is not in the store, as row 3 is still unsaved; the grid check alone can refuse it,
    // hence the short message.
    fresh_user.Click(2, colBarCode).Type("A1").Enter();  // refused: row 3 holds it
    // Goes into the editor that the refusal opened again on row 2.
    fresh_user.Type("6920").Enter();
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      EXPECT_EQ(Cell(2, colBarCode), answers_fid ? "6920" : "");
      EXPECT_EQ(w.RepeatFound(), !answers_fid);
    });
    fresh_user.Press("cmdCancel");
    Show(&fresh_user);
    // Without the FID the second box is the refusal of "6920"; with it, the refusal of "A1" stands
    // alone.
    ASSERT_EQ(fresh_user.MessageBoxes().size(), answers_fid ? 1u : 2u);
    EXPECT_EQ(fresh_user.MessageBoxes()[0].text, GridMessage("A1"));
  }
}

// `messages` is the number of other rows that hold the barcode: the grid check goes on after a
// match and shows a box for each.
struct GridCase {
  const char* name;
  std::vector<std::string> host;  // rows 2 ... of the grid
  std::string typed;              // typed over row 3
  int messages;
};

// The host's full-width form of a code is the code: it shows as it will
// be stored, and the same code typed in another row is a repeat.
TEST_F(BarCodeEditTest, AHostsFullWidthBarcodeShowsFoldedAndCountsAsARepeat) {
  // Row 2 is not edited here, so its folded text comes from loading the host's vector. Without
  // folding at that point "4006" would not match it.
  Open(kModeVectorReturn, HostBarcodes({"\uFF14\uFF10\uFF10\uFF16"}, 17));  // "４００６"
  user.Click(3, colBarCode).Type("4006").Click(3, colNo);
  Check([&](frmBarCode& w) {
    EXPECT_EQ(Cell(2, colBarCode), "4006");
    EXPECT_EQ(Cell(3, colBarCode), "");
    EXPECT_TRUE(w.RepeatFound());
  });
  user.Press("cmdCancel");
  Show();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, GridMessage("4006"));
}

TEST_F(BarCodeEditTest, BarcodeTypedTwiceInTheGridIsRejectedWithTheShortMessage) {
  // Both sides are trimmed before they are compared, and letter case counts: "abc" and "ABC" are
  // two barcodes. With "ABC" in rows 2 and 4, typing it in row 3 gives two boxes.
  const GridCase cases[] = {
      {"above", {"ABC", "X"}, "ABC", 1},
      {"below", {"X", "Y", "ABC"}, "ABC", 1},
      {"above and below", {"ABC", "X", "ABC"}, "ABC", 2},
      {"letter case differs", {"abc", "X"}, "ABC", 0},
      {"spaces around the typed text", {"ABC", "X"}, " ABC ", 1},
      {"spaces around the other row", {" ABC ", "X"}, "ABC", 1},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    Open(kModeVectorReturn, HostBarcodes(c.host, 17));
    fresh_user.Click(3, colBarCode).Type(c.typed).Click(3, colNo);
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      EXPECT_EQ(w.RepeatFound(), c.messages > 0);
      EXPECT_EQ(w.AllowOK(), c.messages == 0);
      EXPECT_EQ(Cell(3, colBarCode), c.messages > 0 ? "" : c.typed);
    });
    fresh_user.Press("cmdCancel");
    Show(&fresh_user);

    // The store is asked once even when the grid holds the barcode. It has no barcodes in these
    // cases, so the refusals come from the grid.
    EXPECT_EQ(fresh_suite.CountCalls("SeachBarCode"), 1);
    ASSERT_EQ(fresh_user.MessageBoxes().size(), static_cast<std::size_t>(c.messages));
    for (const MessageBoxRecord& box : fresh_user.MessageBoxes()) {
      EXPECT_EQ(box.text, GridMessage("ABC"));
      EXPECT_EQ(box.flags, kInfoBox);
      EXPECT_EQ(box.title, kBoxTitle);
    }
  }
}

// `row` is counted after `before` has played, when a delete may have moved the rows up.
struct ChangedGridCase {
  const char* name;
  int32_t mode;
  std::vector<std::string> rows;  // stored (direct mode) or the host's, rows 2 ...
  std::function<void(ScriptedUser&)> before;
  int32_t row;  // then this row's barcode is typed over
  std::string typed;
  int messages;
};

// The browse view shows the rows of many item classes, and a barcode is
// unique within its class only: a row is checked against the store and the
// grid within the class of its own item, as the store's rows name it.
TEST_F(BarCodeEditTest, InTheBrowseViewARowIsCheckedWithinItsOwnItemClass) {
  suite.AddBarcode(4, 1, "SAME");
  suite.AddBarcode(8, 5, "KEEP");
  suite.AddBarcode(8, 5, "OTHER");
  // Answers the browse query with the class and item of each stored barcode, which is where a
  // row's own class comes from. The list is read when the query is made, so it holds the three
  // barcodes added above.
  suite.all_answer = [this](const std::string&, const std::string&) {
    auto rs = std::make_shared<MemoryRecordset>(
        std::vector<std::string>{"FBarCode", "FRemark", "FID", "FTypeID", "FItemID"});
    for (const FakeBarcode& b : suite.barcodes) {
      rs->AddRow({b.barcode, "", std::to_string(b.fid), b.type_id, b.item_id});
    }
    return rs;
  };
  LoadBrowse("");  // rows 2 SAME (class 4), 3 KEEP and 4 OTHER (class 8)
  // Drops the calls made by loading; the filters compared at the end are those of the two edits.
  suite.ClearCalls();
  Edit(3, colBarCode, "SAME");   // class 8 holds no SAME
  Check([&](frmBarCode&) { EXPECT_EQ(Cell(3, colBarCode), "SAME"); });
  Edit(4, colBarCode, "SAME");   // row 3 of class 8 holds it now
  Check([&](frmBarCode&) { EXPECT_EQ(Cell(4, colBarCode), ""); });
  user.Press("cmdCancel");
  Show();

  // One box, not two: row 2 also shows "SAME", but as a barcode of class 4 it does not count
  // against row 4.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, GridMessage("SAME"));
  // Class 8 is the row's own; the call context was opened with kType, 7, which appears in neither
  // filter.
  EXPECT_EQ(suite.SearchFilters(), (std::vector<std::string>{"where FTypeID=8 and FBarCode='SAME' ",
                                                             "where FTypeID=8 and FBarCode='SAME' "}));
}

// The check meets the grid as it is after deletes, edits and reloads: a
// hidden row still holds its barcode, a removed one none. (Stored barcodes
// are met by the store's check first, so the grid's own are typed here.)
TEST_F(BarCodeEditTest, TheGridCheckSeesTheRowsAsTheyAreNow) {
  // The row is captured by value because the returned function is called after this one has ended.
  auto remove = [](int32_t row) {
    return [row](ScriptedUser& u) { u.Click(row, colBarCode).Press("cmdDelete"); };
  };
  // Rows 2 to 4 start as A, B, C. Removing row 3 takes B away, so B may be typed over C, now in
  // row 3. Removing row 2 moves B up to row 2, so B typed over row 3 meets it there. The stored
  // row changed to "Z" is hidden by the delete and still refuses "Z" in row 4.
  const ChangedGridCase cases[] = {
      {"a stored row edited, then deleted, is hidden and holds the new barcode", kModeDirect,
       {"A", "B", "C"},
       [](ScriptedUser& u) {
         u.Click(3, colBarCode).Key(kKeyF2).EditorText("Z").Click(3, colNo).Press("cmdDelete");
       },
       4, "Z", 1},
      {"a removed new row holds nothing", kModeVectorReturn, {"A", "B", "C"}, remove(3), 3, "B",
       0},
      {"the rows below a removed row keep theirs", kModeVectorReturn, {"A", "B", "C"}, remove(2),
       3, "B", 1},
      {"a reload holds what it loaded", kModeVectorReturn, {"A", "B", "C"},
       [](ScriptedUser& u) { u.Click(1, colBarCode); }, 2, "B", 1},
  };
  for (const ChangedGridCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    if (c.mode == kModeDirect) {
      for (const std::string& code : c.rows) fresh_suite.AddBarcode(kType, kItem, code);
      Open(kModeDirect);
    } else {
      Open(kModeVectorReturn, HostBarcodes(c.rows, 17));
    }
    // A first check (row 2 left as it is) before the change.
    fresh_user.Click(2, colBarCode).Key(kKeyF2).Click(2, colNo);
    // Played after the first check, so a picture of the grid kept from that check would be out of
    // date by the next edit.
    c.before(fresh_user);
    fresh_user.Click(c.row, colBarCode).Key(kKeyF2).EditorText(c.typed).Click(c.row, colNo);
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      EXPECT_EQ(w.RepeatFound(), c.messages > 0);
      EXPECT_EQ(Cell(c.row, colBarCode), c.messages > 0 ? "" : c.typed);
    });
    fresh_user.Press("cmdCancel");  // a question to save answers itself by its default
    Show(&fresh_user);

    // Counts matching texts instead of all boxes, since closing with changes may add a question to
    // save.
    int grid_messages = 0;
    for (const MessageBoxRecord& box : fresh_user.MessageBoxes()) {
      grid_messages += box.text == GridMessage(c.typed) ? 1 : 0;
    }
    EXPECT_EQ(grid_messages, c.messages);
  }
}

struct QuietCase {
  const char* name;
  bool allow_repeat;
  std::function<void(ScriptedUser&)> script;
};

// Three scripts commit their edit by clicking another cell; the Cancel case leaves its editor
// open, and closing the window then must not check the text. A barcode of blanks is trimmed to
// nothing and has nothing to look up.
TEST_F(BarCodeEditTest, NoServiceCallWhenTheCheckDoesNotApply) {
  const QuietCase cases[] = {
      {"repeats allowed", true,
       [](ScriptedUser& u) { u.Click(2, colBarCode).Type("999").Click(2, colNo); }},
      {"empty barcode", false,
       [](ScriptedUser& u) { u.Click(2, colBarCode).Type("   ").Click(2, colNo); }},
      {"edit ended by Cancel", false, [](ScriptedUser& u) { u.Click(2, colBarCode).Type("999"); }},
      {"remark column", false,
       [](ScriptedUser& u) { u.Click(2, colRemark).Type("note").Click(2, colNo); }},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    fresh_suite.allow_repeat = c.allow_repeat;
    fresh_suite.AddBarcode(kType, kItem, "111");
    OpenDirect();
    c.script(fresh_user);
    fresh_user.Press("cmdCancel");
    Show(&fresh_user);

    EXPECT_EQ(fresh_suite.CountCalls("SeachBarCode"), 0);
    EXPECT_TRUE(fresh_user.MessageBoxes().empty());
    EXPECT_EQ(fresh_suite.CountCalls("saveIDs"), 0);
    EXPECT_FALSE(Window().IsLoaded());
  }
}

// `state` is the text of the row's state cell: "1" for a stored row as loaded, "2" for a changed
// one.
struct StateCase {
  const char* name;
  int32_t col;
  std::string text;  // the cell's new text
  std::string state;
};

TEST_F(BarCodeEditTest, EditEndMarksAStoredRowChangedOnlyWhenItsTrimmedTextChanged) {
  // The new text is folded, if a barcode, and trimmed before it is compared: U+3000 and full-width
  // "１１１" become "111", equal to the stored text, so the state stays "1".
  const StateCase cases[] = {
      {"editor opened and closed", colBarCode, "111", "1"},
      {"remark changed", colRemark, "r2", "2"},
      {"remark with spaces added", colRemark, " r1 ", "1"},
      {"barcode changed", colBarCode, "222", "2"},
      {"barcode with spaces added", colBarCode, " 111 ", "1"},
      {"barcode typed again in full-width forms", colBarCode, "\u3000１１１", "1"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    fresh_suite.AddBarcode(kType, kItem, "111", "r1");
    OpenDirect();
    fresh_user.Click(2, c.col).Key(kKeyF2).EditorText(c.text).Click(2, colNo);
    fresh_user.On<frmBarCode>([&](frmBarCode&) { EXPECT_EQ(Cell(2, colState), c.state); });
    fresh_user.Press("cmdOK");
    Show(&fresh_user);

    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_TRUE(fresh_user.MessageBoxes().empty());
    if (c.state == "1") {
      EXPECT_EQ(fresh_suite.CountCalls("saveIDs"), 0) << "an unchanged window closes unsaved";
    } else {
      ASSERT_EQ(fresh_suite.saved_sets.size(), 1u);
      // The record carries the row's state in its Mode field.
      EXPECT_EQ(fresh_suite.saved_sets[0]->Record(1)->Value("Mode"), Variant("2"));
    }
  }
}

// The state goes from "1" to "2" with "r2", and typing "r1" back does not return it to "1", though
// the text again equals the stored one.
TEST_F(BarCodeEditTest, AChangedRowStaysChangedWhenTypedBack) {
  suite.AddBarcode(kType, kItem, "111", "r1");
  OpenDirect();
  Edit(2, colRemark, "r2");
  Edit(2, colRemark, "r1");
  Check([&](frmBarCode&) { EXPECT_EQ(Cell(2, colState), "2"); });
  user.Press("cmdCancel");
  Show();
}

// The lookup uses the text as typed, with the apostrophe doubled because it stands inside a quoted
// SQL string. The removal from the cell comes after it, so the filter has AB''12 and the cell
// AB12.
TEST_F(BarCodeEditTest, ApostrophesAreDoubledInTheFilterAndRemovedFromTheCell) {
  OpenDirect();  // entry row 2
  user.Click(2, colBarCode).Type("AB'12").Click(2, colNo);
  user.Click(2, colRemark).Type("it's").Click(2, colNo);
  Check([&](frmBarCode&) {
    EXPECT_EQ(Cell(2, colBarCode), "AB12");
    EXPECT_EQ(Cell(2, colRemark), "its");
  });
  user.Press("cmdCancel");
  Show();

  EXPECT_EQ(suite.SearchFilters(),
            std::vector<std::string>{"where FTypeID=7 and FBarCode='AB''12' "});
}

// Were the apostrophe removed before the lookup, the filter would ask for "ONeil" and miss the
// stored barcode. The doubling stays in the filter: the message shows the single apostrophe.
TEST_F(BarCodeEditTest, ABarcodeWithAnApostropheIsLookedUpAsItself) {
  StoreForeignBarcode("O'Neil");
  OpenDirect();
  user.Click(2, colBarCode).Type("O'Neil").Click(2, colNo).Press("cmdCancel");
  Show();

  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, GridMessage("O'Neil") + "\r\n\r\n代码:A-001\r\n名称:Widget");
}

TEST_F(BarCodeEditTest, TheOpeningParenthesisIsNeverEntered) {
  OpenDirect();
  // Each "(" is dropped as it is typed, wherever it stands, and ")" is kept: "(12(34)" gives
  // "1234)".
  user.Click(2, colBarCode).Type("(12(34)").Click(2, colNo);
  user.Click(2, colRemark).Type("a(b").Click(2, colNo);
  Check([&](frmBarCode&) {
    EXPECT_EQ(Cell(2, colBarCode), "1234)");
    EXPECT_EQ(Cell(2, colRemark), "ab");
  });
  // Nor pasted, into an open editor or over a cell.
  user.Click(2, colBarCode).Type("5").On<frmBarCode>([](frmBarCode& w) { w.Tav.UserPaste("6(7"); });
  // Pasted over a cell with no editor open. The "(" is dropped and the text from the line break on
  // does not reach the cell, which leaves "c)".
  user.Click(2, colRemark).On<frmBarCode>([](frmBarCode& w) { w.Tav.UserPaste("(c)\nd"); });
  user.Click(2, colNo);
  Check([&](frmBarCode&) {
    EXPECT_EQ(Cell(2, colBarCode), "567");
    EXPECT_EQ(Cell(2, colRemark), "c)");
  });
  user.Press("cmdCancel");
  Show();
}

// `inject` breaks one step of the lookup; `box` is the whole text expected, the error's source and
// description joined by a colon.
struct FailureCase {
  const char* name;
  std::function<void(FakeSuite&)> inject;
  std::string box;
};

// A check that could not be made is not a refusal: the barcode stays, both flags are as before and
// the editor closes, so a single OK is enough to save.
TEST_F(BarCodeEditTest, AFailingInfoServiceIsShownAndTheBarcodeStays) {
  const FailureCase cases[] = {
      {"service cannot be created", [](FakeSuite& s) { s.uncreatable.insert(kProgIdBarCodeInfo); },
       "Tolvane:ActiveX component can't create object: 'Sarnix.clsServerBarCodeInfo'"},
      {"SeachBarCode raises",
       [](FakeSuite& s) {
         s.failing.emplace("SeachBarCode", Error(-2147467259, "Sarnix.clsServerBarCodeInfo",
                                                 "the store is unreachable"));
       },
       "Sarnix.clsServerBarCodeInfo:the store is unreachable"},
      {"no recordset",
       [](FakeSuite& s) {
         // The return type is written out through an empty shared_ptr: the call succeeds but gives
         // no recordset, which the window has to report as an error of its own.
         s.search_answer = [](const std::string&) { return std::shared_ptr<Recordset>(); };
       },
       "Tolvane:SeachBarCode of Sarnix.clsServerBarCodeInfo answered no recordset"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite fresh_suite;
    ScriptedUser fresh_user;
    OpenDirect();
    // Since the creation failure takes effect this late, the check creates the service anew and
    // does not rely on one kept from start-up.
    c.inject(fresh_suite);  // after start-up, which asks the same service
    fresh_user.Click(2, colBarCode).Type("6901").Click(2, colNo);
    fresh_user.On<frmBarCode>([&](frmBarCode& w) {
      EXPECT_EQ(Cell(2, colBarCode), "6901");
      EXPECT_FALSE(w.RepeatFound());
      EXPECT_TRUE(w.AllowOK());
      EXPECT_FALSE(w.Tav.Editor().IsOpen());
    });
    fresh_user.Press("cmdOK");
    Show(&fresh_user);

    ASSERT_EQ(fresh_user.MessageBoxes().size(), 1u);
    EXPECT_EQ(fresh_user.MessageBoxes()[0].text, c.box);
    EXPECT_EQ(fresh_user.MessageBoxes()[0].flags, kMbOkOnly | kMbExclamation);
    EXPECT_EQ(fresh_user.MessageBoxes()[0].title, kBoxTitle);
    // The save still goes to the update service, which checks again.
    ASSERT_EQ(fresh_suite.saved_sets.size(), 1u);
    EXPECT_EQ(fresh_suite.saved_sets[0]->Record(1)->Value("FBarCode"), Variant("6901"));
    EXPECT_FALSE(Window().IsLoaded());
  }
}

}  // namespace
}  // namespace tolvane::testing
