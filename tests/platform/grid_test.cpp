/*
 * Drives a Grid as code and as a user would, and checks cells, cursor, editor and the order of its
 * events. The fixture's handlers write each event to one log, so a test acts, then compares the
 * log and the grid's state. Several tests chain a handler that changes the grid while an event is
 * being raised, which is where the order of steps matters most. The later tests listen as a view
 * does: to changes of cells, hints and shape, to loads that bundle them, and to rows filled in
 * bulk.
 */
#include "platform/grid.h"

#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/form.h"
#include "platform/keys.h"
#include "support/error_is.h"

namespace tolvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ErrorIs;

class TestForm : public Form {
 public:
  TestForm() : Form("frmTest", "Test", 7000, 4000) {}
};

// An object without a text of its own, for the write that a cell has to refuse.
struct Thing : Object {};

// A grid shaped like the barcode window's: row 1 and column 1 fixed, six
// columns, every event written to a log as it is raised.
class GridTest : public ::testing::Test {
 protected:
  // Leaves rows 2 to 4 and columns 2 to 6 for data. The handlers are set after the shape, so the
  // log starts empty.
  void SetUp() override {
    grid_.Columns().SetCount(6);
    grid_.Rows().SetCount(4);
    grid_.Columns().SetFixedCount(1);
    grid_.Rows().SetFixedCount(1);
    grid_.on_cell_notify = [this](int32_t action, int32_t row, int32_t col) {
      Log(action == kCellEntered ? "entered" : action == kCellClicked ? "clicked" : "notify?",
          row, col);
    };
    grid_.on_edit_notify = [this](int32_t action, int32_t row, int32_t col, int32_t) {
      Log(action == kEditBegin ? "begin" : action == kEditEnd ? "end" : "edit?", row, col);
    };
    grid_.on_cell_change = [this](int32_t, int32_t row, int32_t col, int32_t) {
      Log("change", row, col);
    };
    // The key arrives by reference, and the log shows its code as a number: 13 is Enter, 40 the
    // down arrow.
    grid_.on_key_up = [this](int16_t& key, int16_t) {
      log_.push_back("keyup " + std::to_string(key));
    };
  }

  void Log(const std::string& what, int32_t row, int32_t col) {
    log_.push_back(what + " " + std::to_string(row) + "," + std::to_string(col));
  }

  // Chains `extra` after the logging handler of EditNotify.
  void OnEdit(std::function<void(int32_t action, int32_t row, int32_t col)> extra) {
    // The present handler is copied first, because the assignment below replaces it. It runs
    // before the extra one, so whatever that one causes is logged after the event that started it.
    auto base = grid_.on_edit_notify;
    grid_.on_edit_notify = [base, extra](int32_t action, int32_t row, int32_t col, int32_t r) {
      base(action, row, col, r);
      extra(action, row, col);
    };
  }

  std::string Text(int32_t row, int32_t col) { return grid_.Cell(row, col).Text(); }
  void Put(int32_t row, int32_t col, const Variant& value) { grid_.Cell(row, col).SetText(value); }

  // Declared before the grid, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the form outlives its grid.
  TestForm form_;
  Grid grid_{form_, "Tav"};
  std::vector<std::string> log_;
};

// ---- shape and cells --------------------------------------------------------

TEST_F(GridTest, RowCountGrowsWithEmptyRowsAndShrinksAtTheEnd) {
  // Text and tag sit in the last row, the one that shrinking to three rows takes away.
  Put(4, 3, "690");
  grid_.Cell(4, 3).SetTag("t");
  grid_.Rows().SetCount(6);
  EXPECT_EQ(grid_.Rows().Count(), 6);
  EXPECT_EQ(Text(4, 3), "690");
  EXPECT_EQ(Text(6, 6), "");
  EXPECT_TRUE(grid_.Rows().Item(6).Visible());

  grid_.Rows().SetCount(3);
  EXPECT_EQ(grid_.Rows().Count(), 3);
  // Cells and rows past the new end raise an error; reading one does not bring the row back.
  EXPECT_THAT([&] { grid_.Cell(4, 3); }, ErrorIs(kErrSubscriptOutOfRange));
  EXPECT_THAT([&] { grid_.Rows().Item(4); }, ErrorIs(kErrSubscriptOutOfRange));

  grid_.Rows().SetCount(4);  // a row that comes back is a new, empty one
  EXPECT_EQ(Text(4, 3), "");
  EXPECT_TRUE(grid_.Cell(4, 3).Tag().IsEmpty());
  EXPECT_FALSE(grid_.Cell(4, 3).Locked());
  EXPECT_THAT([&] { grid_.Rows().SetCount(-1); }, ErrorIs(kErrInvalidPropertyValue));
}

TEST_F(GridTest, ColumnCountAndWidths) {
  // Width 0 is a valid width; the tab and arrow tests use it to hide a column.
  grid_.Columns().Item(6).SetWidth(0);
  grid_.Columns().Item(3).SetWidth(2895.5);
  EXPECT_EQ(grid_.Columns().Item(3).Width(), 2895.5);
  EXPECT_EQ(grid_.Columns().Item(6).Width(), 0);
  Put(2, 6, "17");
  grid_.Columns().SetCount(5);
  EXPECT_THAT([&] { grid_.Cell(2, 6); }, ErrorIs(kErrSubscriptOutOfRange));
  EXPECT_THAT([&] { grid_.Columns().Item(6); }, ErrorIs(kErrSubscriptOutOfRange));
  grid_.Columns().SetCount(6);
  EXPECT_EQ(Text(2, 6), "");
  // Dropping column 6 and adding it again leaves the width of column 3 alone, while the text in
  // column 6 is gone.
  EXPECT_EQ(grid_.Columns().Item(3).Width(), 2895.5);
}

TEST_F(GridTest, RemoveMovesLaterRowsUp) {
  // Rows 2, 3 and 4 hold r2, r3 and r4, so after row 2 goes, r3 must be in row 2 and r4 in row 3.
  for (int32_t row = 2; row <= 4; ++row) Put(row, 3, "r" + std::to_string(row));
  grid_.Rows().Item(4).SetVisible(false);
  grid_.Rows().Remove(2);
  EXPECT_EQ(grid_.Rows().Count(), 3);
  EXPECT_EQ(Text(2, 3), "r3");
  EXPECT_EQ(Text(3, 3), "r4");
  EXPECT_FALSE(grid_.Rows().Item(3).Visible());  // the row's attributes move with it
  EXPECT_THAT([&] { grid_.Rows().Remove(0); }, ErrorIs(kErrSubscriptOutOfRange));
  // Three rows are left, so 4 is just past the end, as 0 is just before the start.
  EXPECT_THAT([&] { grid_.Rows().Remove(4); }, ErrorIs(kErrSubscriptOutOfRange));
}

TEST_F(GridTest, RemoveKeepsTheCursorAndEditorOnTheirRowsSilently) {
  Put(4, 3, "below");
  grid_.Editor().BeginEdit(4, 3);
  // The editor opened with the cell's text, so the typed character is added to "below". It is not
  // committed, and the removal must carry it along.
  grid_.UserType("x");
  log_.clear();
  // A row above the edited one goes: row 4 becomes row 3, and cursor and editor follow it without
  // an event.
  grid_.Rows().Remove(2);
  EXPECT_TRUE(grid_.Editor().IsOpen());
  EXPECT_EQ(grid_.Editor().Row(), 3);
  EXPECT_EQ(grid_.Editor().Text(), "belowx");
  EXPECT_EQ(grid_.Rows().Current(), 3);

  grid_.Rows().Remove(3);  // the edited row itself: the editor closes without an event
  EXPECT_FALSE(grid_.Editor().IsOpen());
  // Two rows are left, so a cursor on row 3 is pulled back to the last one.
  EXPECT_EQ(grid_.Rows().Current(), 2);  // kept inside the grid
  EXPECT_THAT(log_, IsEmpty());
}

TEST_F(GridTest, DroppingTheEditedRowClosesTheEditorWithoutAnEvent) {
  // The editor stands on the row that the smaller count drops; the cursor ends on row 3, the new
  // last one.
  grid_.Editor().BeginEdit(4, 3);
  log_.clear();
  grid_.Rows().SetCount(3);
  EXPECT_FALSE(grid_.Editor().IsOpen());
  EXPECT_EQ(grid_.Rows().Current(), 3);
  EXPECT_THAT(log_, IsEmpty());
}

TEST_F(GridTest, CellTextReadsBackAsTheGridShowsIt) {
  struct Case {
    Variant value;
    std::string text;
  };
  // Null and an empty Variant both read back as an empty text, True is written as a word, and a
  // trailing blank is kept.
  const std::vector<Case> cases = {
      {Variant(int32_t{1}), "1"},      {Variant(int16_t{-3}), "-3"},
      {Variant(507.5), "507.5"},       {Variant(2.0), "2"},
      {Variant(true), "True"},         {Variant("条码 "), "条码 "},
      {Variant::Null(), ""},           {Variant(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An old text goes in first, so that a write without effect would be seen, also where the
    // expected text is empty.
    Put(2, 3, "old");
    grid_.Cell(2, 3).SetText(c.value);
    EXPECT_EQ(Text(2, 3), c.text);
    Put(2, 3, "old");
    grid_.Cell(2, 3).SetValue(c.value);
    // SetValue stores what the grid shows: 507.5 goes in as a number and comes back as the text
    // "507.5".
    EXPECT_EQ(grid_.Cell(2, 3).Value(), Variant(c.text));
  }
  Put(2, 3, "kept");
  // The object has no text, so the write is refused before the cell is touched.
  EXPECT_THAT([&] { Put(2, 3, Variant(std::make_shared<Thing>())); }, ErrorIs(kErrTypeMismatch));
  EXPECT_EQ(Text(2, 3), "kept");
}

TEST_F(GridTest, CountTrimmedFollowsEveryWayATextChanges) {
  // Writes to column 3, the one that is counted.
  auto text = [this](int32_t row, const char* value) { grid_.Cell(row, 3).SetText(value); };
  text(2, "A");
  text(3, " A ");
  // Rows 2 and 3 match once their blanks are cut. Asking before the later changes means that a
  // tally kept from this call has to follow each of them.
  EXPECT_EQ(grid_.CountTrimmed(3, "A"), 2);
  EXPECT_EQ(grid_.CountTrimmed(3, "  A"), 2) << "the text asked about is trimmed too";
  EXPECT_EQ(grid_.CountTrimmed(3, ""), 2) << "rows 1 and 4";
  EXPECT_EQ(grid_.CountTrimmed(2, "A"), 0);

  // Written by code, by the editor, and by rows that come and go.
  text(3, "B");
  EXPECT_EQ(grid_.CountTrimmed(3, "A"), 1);
  grid_.Editor().BeginEdit(4, 3);
  grid_.UserSetEditorText("A ");
  grid_.Editor().EndEdit(true);
  // The editor wrote "A " to row 4, which counts beside row 2.
  EXPECT_EQ(grid_.CountTrimmed(3, "A"), 2);
  grid_.Editor().BeginEdit(4, 3);
  grid_.UserSetEditorText("C");
  grid_.Editor().EndEdit(false);
  EXPECT_EQ(grid_.CountTrimmed(3, "C"), 0) << "an edit not committed changes nothing";

  grid_.Rows().Remove(2);  // "A", "B", "A " -> "B", "A "
  EXPECT_EQ(grid_.CountTrimmed(3, "A"), 1);
  EXPECT_EQ(grid_.CountTrimmed(3, "B"), 1) << "the removed row's text went, not another's";
  grid_.Rows().SetCount(6);
  // The rows now read "", "B", "A " and three new empty ones: rows 1, 4, 5 and 6 are the four.
  EXPECT_EQ(grid_.CountTrimmed(3, ""), 4);
  text(5, "B");
  grid_.Rows().SetCount(3);  // drops rows 4 to 6, "B" among them
  EXPECT_EQ(grid_.CountTrimmed(3, "A"), 1);
  EXPECT_EQ(grid_.CountTrimmed(3, "B"), 1);
  // Rows 1 to 3 remain with "", "B" and "A ", so each text is there once; the "B" of row 5 left
  // the count with its row.
  EXPECT_EQ(grid_.CountTrimmed(3, ""), 1);

  grid_.Columns().SetCount(2);
  grid_.Columns().SetCount(6);
  EXPECT_EQ(grid_.CountTrimmed(3, "B"), 0) << "the dropped column came back empty";
  // All three rows are empty in the column that came back.
  EXPECT_EQ(grid_.CountTrimmed(3, ""), 3);
  EXPECT_THAT([&] { grid_.CountTrimmed(7, "A"); }, ErrorIs(kErrSubscriptOutOfRange));
}

TEST_F(GridTest, CellAttributesStartEmpty) {
  GridCell cell = grid_.Cell(3, 4);
  EXPECT_EQ(cell.Text(), "");
  EXPECT_TRUE(cell.Tag().IsEmpty());
  EXPECT_FALSE(cell.Locked());
  EXPECT_EQ(cell.CellTypeKind(), 0);
  EXPECT_EQ(cell.EditFormatMaxLength(), 0);
  // Set through one cell object and read below through new ones, which shows that the attributes
  // are kept by the grid and not by the object.
  cell.SetTag(int32_t{1});
  cell.SetCellTypeKind(1);
  cell.SetEditFormatMaxLength(100);
  EXPECT_EQ(grid_.Cell(3, 4).Tag(), Variant(int32_t{1}));
  EXPECT_EQ(grid_.Cell(3, 4).CellTypeKind(), 1);
  EXPECT_EQ(grid_.Cell(3, 4).EditFormatMaxLength(), 100);
  // The neighbour in the same row stays empty.
  EXPECT_TRUE(grid_.Cell(3, 3).Tag().IsEmpty());
  // Rows and columns count from 1, so 0 is out of range, as is column 7 of 6.
  EXPECT_THAT([&] { grid_.Cell(0, 1); }, ErrorIs(kErrSubscriptOutOfRange));
  EXPECT_THAT([&] { grid_.Cell(1, 7); }, ErrorIs(kErrSubscriptOutOfRange));
}

TEST_F(GridTest, HiddenRowsAreNotEditableAndArrowsPassThem) {
  grid_.Rows().Item(3).SetVisible(false);
  EXPECT_FALSE(grid_.Rows().Item(3).Visible());
  EXPECT_FALSE(grid_.IsEditable(3, 3));
  EXPECT_TRUE(grid_.IsEditable(2, 3));
  EXPECT_FALSE(grid_.IsEditable(1, 3));  // header row
  EXPECT_FALSE(grid_.IsEditable(2, 1));  // fixed column
  grid_.Cell(2, 4).SetLocked(true);
  // A locked cell refuses editing although its row is visible and not fixed.
  EXPECT_FALSE(grid_.IsEditable(2, 4));

  // Puts the cursor on row 2 without a click, next to the hidden row 3.
  grid_.SelectRange(2, 3, 2, 3);
  log_.clear();
  grid_.UserPressKey(kKeyDown);
  EXPECT_EQ(grid_.Rows().Current(), 4);
  grid_.UserPressKey(kKeyDown);  // no row below: stays
  grid_.UserPressKey(kKeyUp);
  EXPECT_EQ(grid_.Rows().Current(), 2);
  // The second Down finds no row and enters no cell, but its key-up is still raised, after any
  // move.
  EXPECT_THAT(log_, ElementsAre("entered 4,3", "keyup 40", "keyup 40", "entered 2,3", "keyup 38"));
}

TEST_F(GridTest, TabMovesOverVisibleColumnsAndWraps) {
  // Columns 2 to 4 stay visible for data, so 4 is the last stop in a row.
  grid_.Columns().Item(5).SetWidth(0);
  grid_.Columns().Item(6).SetWidth(0);
  grid_.SelectRange(2, 3, 2, 3);
  grid_.UserPressKey(kKeyTab);
  EXPECT_EQ(grid_.CurrentCol(), 4);
  grid_.UserPressKey(kKeyTab);  // columns 5 and 6 are hidden: next row, first column
  EXPECT_EQ(grid_.Rows().Current(), 3);
  EXPECT_EQ(grid_.CurrentCol(), 2);
  // Shift+Tab from the first visible column goes back to the last visible one of the row above.
  grid_.UserPressKey(kKeyTab, kShiftMask);
  EXPECT_EQ(grid_.Rows().Current(), 2);
  EXPECT_EQ(grid_.CurrentCol(), 4);
  // Moving by key leaves a selection of just the current cell.
  EXPECT_EQ(grid_.Selection(), (GridRange{2, 4, 2, 4}));
}

// ---- the editor and its events ---------------------------------------------

TEST_F(GridTest, EndEditRaisesEditEndBeforeReturningWithTheTextInTheCell) {
  std::string text_seen;
  // Starts with the opposite of what is expected, so a handler that is not called fails the test.
  bool open_seen = true;
  OnEdit([&](int32_t action, int32_t row, int32_t col) {
    if (action == kEditEnd) {
      // Read while EditEnd is raised: the text must already be in the cell and the editor closed,
      // since handlers judge the value there.
      text_seen = Text(row, col);
      open_seen = grid_.Editor().IsOpen();
    }
  });
  grid_.Editor().BeginEdit(2, 3);
  ASSERT_TRUE(grid_.Editor().IsOpen());
  EXPECT_EQ(grid_.Editor().Row(), 2);
  EXPECT_EQ(grid_.Editor().Col(), 3);
  grid_.UserSetEditorText("6901234");
  grid_.Editor().EndEdit(true);

  EXPECT_EQ(text_seen, "6901234");
  EXPECT_FALSE(open_seen);
  EXPECT_FALSE(grid_.Editor().IsOpen());
  // Row 0 means that no cell is being edited; real rows start at 1.
  EXPECT_EQ(grid_.Editor().Row(), 0);
  EXPECT_EQ(Text(2, 3), "6901234");
  // EditEnd comes before CellChange, so a handler can react to the value before the change is
  // announced.
  EXPECT_THAT(log_, ElementsAre("entered 2,3", "begin 2,3", "end 2,3", "change 2,3"));

  log_.clear();
  grid_.Editor().EndEdit(true);  // nothing open: nothing happens
  EXPECT_THAT(log_, IsEmpty());
}

TEST_F(GridTest, EndEditWithoutCommitKeepsTheOldText) {
  Put(2, 3, "old");
  grid_.Editor().BeginEdit(2, 3);
  EXPECT_EQ(grid_.Editor().Text(), "old");  // BeginEdit keeps the cell's text
  grid_.UserType("er");
  EXPECT_EQ(grid_.Editor().Text(), "older");
  grid_.Editor().EndEdit(false);
  EXPECT_EQ(Text(2, 3), "old");
  // A cancelled edit still raises EditEnd; only the change is missing.
  EXPECT_THAT(log_, ElementsAre("entered 2,3", "begin 2,3", "end 2,3"));
}

TEST_F(GridTest, CellChangeOnlyAfterACommittedChange) {
  // The change is announced only when the edit is committed and the text differs. Committing
  // "same" over "same" raises just EditEnd.
  struct Case {
    std::string name;
    std::string editor_text;  // what the editor holds when the edit ends
    bool commit;
    bool change;
  };
  const std::vector<Case> cases = {
      {"committed change", "new", true, true},
      {"committed, same text", "same", true, false},
      {"cancelled change", "new", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the starting text back, because the committed row before it left "new" in the cell.
    Put(2, 3, "same");
    grid_.Editor().BeginEdit(2, 3);
    grid_.UserSetEditorText(c.editor_text);
    // Drops the events of opening, which differ between rows: the cursor enters the cell only the
    // first time.
    log_.clear();
    grid_.Editor().EndEdit(c.commit);
    if (c.change) {
      EXPECT_THAT(log_, ElementsAre("end 2,3", "change 2,3"));
    } else {
      EXPECT_THAT(log_, ElementsAre("end 2,3"));
    }
  }
}

TEST_F(GridTest, BeginEditOnTheEditedCellRaisesEditBeginAgainAndKeepsTheText) {
  grid_.Editor().BeginEdit(2, 3);
  grid_.UserType("12");
  // The same cell again: the event is repeated, but no EditEnd comes between and the uncommitted
  // "12" stays.
  grid_.Editor().BeginEdit(2, 3);
  EXPECT_EQ(grid_.Editor().Text(), "12");
  EXPECT_THAT(log_, ElementsAre("entered 2,3", "begin 2,3", "begin 2,3"));
}

TEST_F(GridTest, BeginEditOnAnotherCellCommitsTheOpenEditFirst) {
  grid_.Editor().BeginEdit(2, 3);
  grid_.UserType("a");
  grid_.Editor().BeginEdit(3, 4);
  EXPECT_EQ(Text(2, 3), "a");
  EXPECT_EQ(grid_.Editor().Row(), 3);
  EXPECT_EQ(grid_.Editor().Col(), 4);
  // The old cell is finished, its change included, before the cursor enters the new one.
  EXPECT_THAT(log_, ElementsAre("entered 2,3", "begin 2,3", "end 2,3", "change 2,3",
                                "entered 3,4", "begin 3,4"));
}

TEST_F(GridTest, BeginEditOnALockedOrFixedCellOnlyMovesTheCursor) {
  grid_.Cell(3, 2).SetLocked(true);
  grid_.Editor().BeginEdit(3, 2);
  EXPECT_FALSE(grid_.Editor().IsOpen());
  EXPECT_EQ(grid_.Rows().Current(), 3);
  grid_.Editor().BeginEdit(1, 3);
  EXPECT_FALSE(grid_.Editor().IsOpen());
  // Neither cell raises EditBegin, but the cursor moves to both, even into the header row.
  EXPECT_THAT(log_, ElementsAre("entered 3,2", "entered 1,3"));
  // Row 5 does not exist, which is an error and not a quiet refusal.
  EXPECT_THAT([&] { grid_.Editor().BeginEdit(5, 3); }, ErrorIs(kErrSubscriptOutOfRange));
}

// The barcode window's entry row: typing into any cell of the last row makes
// the EditBegin handler append a row and move the editor to the barcode
// cell; the typed character lands there, and the cell first typed into keeps
// its text.
TEST_F(GridTest, HandlerMovesTheEditorWhileEditBeginIsRaised) {
  Put(4, 4, "keep me");
  OnEdit([&](int32_t action, int32_t row, int32_t) {
    // True only for the last row. The row is appended before the editor moves, so the nested
    // EditBegin reports row 4 of 5 and this test fails for it; the other way round the handler
    // would call itself again and again.
    if (action == kEditBegin && row == grid_.Rows().Count()) {
      grid_.Rows().SetCount(row + 1);
      grid_.Editor().BeginEdit(row, 3);
      grid_.SelectRange(row, 3, row, 3);
    }
  });
  grid_.UserClickCell(4, 4);
  grid_.UserType("6");
  EXPECT_EQ(grid_.Rows().Count(), 5);
  ASSERT_TRUE(grid_.Editor().IsOpen());
  EXPECT_EQ(grid_.Editor().Row(), 4);
  EXPECT_EQ(grid_.Editor().Col(), 3);
  // The character is entered after EditBegin has been handled, into whichever editor is open by
  // then.
  EXPECT_EQ(grid_.Editor().Text(), "6");
  EXPECT_EQ(Text(4, 4), "keep me");
  // The first edit ends without a change: its cell was left before anything was typed into it.
  EXPECT_THAT(log_, ElementsAre("entered 4,4", "clicked 4,4", "begin 4,4", "end 4,4",
                                "entered 4,3", "begin 4,3"));
}

// A refused value: the EditEnd handler erases the cell and reopens the
// editor on it; the editor is open when EndEdit returns.
TEST_F(GridTest, HandlerReopensTheEditorWhileEditEndIsRaised) {
  OnEdit([&](int32_t action, int32_t row, int32_t col) {
    // Erasing the text makes this false for the next EditEnd, so the handler acts once for each
    // refused value.
    if (action == kEditEnd && col == 3 && Text(row, col) == "dup") {
      grid_.Cell(row, col).SetText("");
      grid_.Editor().BeginEdit(row, col);
    }
  });
  grid_.Editor().BeginEdit(2, 3);
  grid_.UserSetEditorText("dup");
  grid_.Editor().EndEdit(true);
  ASSERT_TRUE(grid_.Editor().IsOpen());
  EXPECT_EQ(grid_.Editor().Row(), 2);
  EXPECT_EQ(grid_.Editor().Col(), 3);
  EXPECT_EQ(grid_.Editor().Text(), "");
  EXPECT_EQ(Text(2, 3), "");
  // CellChange follows EditEnd and all that its handler did, so it comes after the second begin.
  // It still reports the committed change, though the cell has been erased meanwhile.
  EXPECT_THAT(log_, ElementsAre("entered 2,3", "begin 2,3", "end 2,3", "begin 2,3", "change 2,3"));

  // A click elsewhere while the value is refused again goes no further.
  grid_.UserSetEditorText("dup");
  log_.clear();
  // The click commits the open edit first. The editor is open again afterwards, so the click is
  // dropped: the cursor stays and neither "entered" nor "clicked" is logged.
  grid_.UserClickCell(3, 4);
  EXPECT_TRUE(grid_.Editor().IsOpen());
  EXPECT_EQ(grid_.Rows().Current(), 2);
  EXPECT_EQ(grid_.CurrentCol(), 3);
  EXPECT_THAT(log_, ElementsAre("end 2,3", "begin 2,3", "change 2,3"));
}

TEST_F(GridTest, HandlersMayRemoveTheRowTheyAreNotifiedAbout) {
  Put(3, 3, "x");
  OnEdit([&](int32_t action, int32_t row, int32_t) {
    // The row number is valid while the event is raised; once the handler returns, the grid has to
    // check it again before using it.
    if (action == kEditEnd) grid_.Rows().Remove(row);
  });
  // The last row is edited, so after the removal its number points past the end of the grid.
  grid_.Editor().BeginEdit(4, 3);
  grid_.UserSetEditorText("gone");
  grid_.Editor().EndEdit(true);
  EXPECT_EQ(grid_.Rows().Count(), 3);
  EXPECT_EQ(Text(3, 3), "x");
  // The row went away in EditEnd: no CellChange for a cell that is not there.
  EXPECT_THAT(log_, ElementsAre("entered 4,3", "begin 4,3", "end 4,3"));
}

// ---- typing and keys -------------------------------------------------------

TEST_F(GridTest, TypingOpensTheEditorAndReplacesTheText) {
  Put(2, 3, "old");
  grid_.UserClickCell(2, 3);
  // A marker that is neither the old text nor the typed one, to tell an empty editor from a
  // handler that did not run.
  std::string editor_at_begin = "unset";
  OnEdit([&](int32_t action, int32_t, int32_t) {
    if (action == kEditBegin) editor_at_begin = grid_.Editor().Text();
  });
  grid_.UserType("ab");
  // With typing, the editor opens empty and the first character follows after EditBegin; the old
  // text is not offered as BeginEdit would.
  EXPECT_EQ(editor_at_begin, "");
  EXPECT_EQ(grid_.Editor().Text(), "ab");
  EXPECT_EQ(Text(2, 3), "old");  // not yet committed

  log_.clear();
  // True says that the grid used the key, so the window should not act on it as well.
  EXPECT_TRUE(grid_.HandleKey(kKeyReturn, 0));
  EXPECT_EQ(Text(2, 3), "ab");
  EXPECT_EQ(grid_.Rows().Current(), 2);  // Enter does not move
  EXPECT_EQ(grid_.CurrentCol(), 3);
  // The key-up comes last, when the edit it ended is already finished.
  EXPECT_THAT(log_, ElementsAre("end 2,3", "change 2,3", "keyup 13"));
}

TEST_F(GridTest, TypingIntoANonEditableCellDoesNothing) {
  grid_.Cell(2, 3).SetLocked(true);
  grid_.UserClickCell(2, 3);
  grid_.UserType("a");
  EXPECT_FALSE(grid_.Editor().IsOpen());
  EXPECT_EQ(Text(2, 3), "");

  grid_.Cell(2, 3).SetLocked(false);
  // The cursor still stands on the row when it is hidden, so the typing has to be refused on
  // account of the row.
  grid_.Rows().Item(2).SetVisible(false);
  grid_.UserType("a");
  EXPECT_FALSE(grid_.Editor().IsOpen());
}

TEST_F(GridTest, EditorLimitCountsCharacters) {
  grid_.Cell(2, 3).SetEditFormatMaxLength(4);
  grid_.UserClickCell(2, 3);
  // Five characters in eleven bytes: the first four go in and "b" is dropped. A limit in bytes
  // would cut inside the second character.
  grid_.UserType("条形码ab");
  EXPECT_EQ(grid_.Editor().Text(), "条形码a");
  grid_.UserSetEditorText("123456");
  EXPECT_EQ(grid_.Editor().Text(), "1234");
  // Takes away the 4 and so makes room for one character of three bytes.
  grid_.HandleKey(kKeyBack, 0);
  grid_.UserType("条");
  EXPECT_EQ(grid_.Editor().Text(), "123条");
}

TEST_F(GridTest, PasteTypesTheClipboardUpToItsFirstControlCharacter) {
  struct Case {
    const char* clipboard;
    const char* editor_text;
  };
  const Case cases[] = {
      {"6901", "ab6901"},
      {"6901\r\n second line\nthird", "ab6901"},
      {"69\r01", "ab69"},
      {"6901\tnote\n6902\tother", "ab6901"},  // a copied row: its first cell
      {"\tnote", "ab"},
      {"\nonly later lines", "ab"},
      {"条形码条形码码", "ab条形码条形码"},  // cut to the cell's limit, in characters
      {"", "ab"},
  };
  // With "ab" already in the editor there is room for six more, so the seventh character of the
  // long case is dropped.
  grid_.Cell(2, 3).SetEditFormatMaxLength(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipboard);
    grid_.Editor().BeginEdit(2, 3);
    grid_.UserSetEditorText("ab");
    grid_.UserPaste(c.clipboard);
    EXPECT_EQ(grid_.Editor().Text(), c.editor_text);
    // Cancelled, so the cell stays empty and each row of the table starts alike.
    grid_.Editor().EndEdit(false);
  }
  // Each pasted character passes KeyPress as a typed one does; with no
  // editor open the paste types over the current cell.
  grid_.on_key_press = [](int16_t& key_ascii) {
    if (key_ascii == '(') key_ascii = 0;
  };
  grid_.UserClickCell(2, 3);
  ASSERT_FALSE(grid_.Editor().IsOpen());
  // "69" goes in, "(" is discarded by the handler without ending the paste, "02" follows, and the
  // line break stops it.
  grid_.UserPaste("69(02\nlater");
  ASSERT_TRUE(grid_.Editor().IsOpen());
  EXPECT_EQ(grid_.Editor().Text(), "6902");
}

TEST(InputGrid, TheFocusedGridElseTheFirst) {
  TestForm form;
  TextBox box(form, "txt");
  // A form with a text box but no grid has none to offer.
  EXPECT_EQ(InputGrid(form), nullptr);
  Grid first(form, "first");
  Grid second(form, "second");
  first.Columns().SetCount(2);
  second.Columns().SetCount(2);
  EXPECT_EQ(InputGrid(form), &first);
  // The focus is on a control that is not a grid, so the choice falls back to the first one.
  box.SetFocus();
  EXPECT_EQ(InputGrid(form), &first);
  second.SetFocus();
  EXPECT_EQ(InputGrid(form), &second);
}

TEST_F(GridTest, KeyPressCanDiscardOrReplaceACharacter) {
  std::vector<int> seen;
  grid_.on_key_press = [&](int16_t& key_ascii) {
    seen.push_back(key_ascii);
    // The handler changes the character through the reference: 0 drops it, another value takes its
    // place.
    if (key_ascii == 40) key_ascii = 0;      // '(' is discarded
    if (key_ascii == 'a') key_ascii = 'A';   // 'a' becomes 'A'
  };
  grid_.UserClickCell(2, 3);
  // 0x6761 fits the signed 16-bit key and passes as it is. 가 (0xAC00) and the emoji lie above
  // 0x7FFF and are reported as 63, a question mark, but the editor gets the real characters.
  grid_.UserType("(a)条가😀");
  EXPECT_EQ(grid_.Editor().Text(), "A)条가😀");
  // Characters above 0x7FFF reach KeyPress as 63 and are entered unchanged.
  EXPECT_THAT(seen, ElementsAre(40, 'a', ')', 0x6761, 63, 63));
}

// An input method's text passes KeyPress as typed text does; a control
// character (a scanner's tab) goes in as given, and the cell's limit
// counts what went in.
TEST_F(GridTest, EditorTextPassesKeyPressExceptControlCharacters) {
  std::vector<int> seen;
  grid_.on_key_press = [&](int16_t& key_ascii) {
    seen.push_back(key_ascii);
    if (key_ascii == '(') key_ascii = 0;
    if (key_ascii == 'a') key_ascii = 'A';
  };
  // A, the tab, 条, the emoji and x fill the five places. The discarded "(" takes none.
  grid_.Cell(2, 3).SetEditFormatMaxLength(5);
  grid_.Editor().BeginEdit(2, 3);
  grid_.UserSetEditorText("(a\t条😀xyz");
  EXPECT_EQ(grid_.Editor().Text(), "A\t条😀x");
  // The tab is missing, as control characters skip the handler. y and z were offered to it
  // although the limit then kept them out.
  EXPECT_THAT(seen, ElementsAre('(', 'a', 0x6761, 63, 'x', 'y', 'z'));
}

TEST_F(GridTest, DiscardedFirstCharacterOpensNoEditor) {
  grid_.on_key_press = [](int16_t& key_ascii) { key_ascii = 0; };
  Put(2, 3, "old");
  grid_.UserClickCell(2, 3);
  // Nothing is left to enter, so the old text must not be replaced by an empty editor.
  grid_.UserType("(");
  EXPECT_FALSE(grid_.Editor().IsOpen());
  EXPECT_EQ(Text(2, 3), "old");
}

TEST_F(GridTest, KeysTheGridHandlesAndKeysItLeavesToTheWindow) {
  Put(2, 3, "abc");
  grid_.UserClickCell(2, 3);
  log_.clear();
  EXPECT_FALSE(grid_.HandleKey(kKeyEscape, 0));  // no editor: the window's cancel button
  EXPECT_TRUE(grid_.HandleKey(kKeyF2, 0));
  EXPECT_EQ(grid_.Editor().Text(), "abc");  // F2 keeps the text
  // Backspace is used while the editor is open and takes off its last character.
  EXPECT_TRUE(grid_.HandleKey(kKeyBack, 0));
  EXPECT_EQ(grid_.Editor().Text(), "ab");
  // With an editor open, Escape belongs to the grid and cancels the edit, so the cell keeps "abc".
  EXPECT_TRUE(grid_.HandleKey(kKeyEscape, 0));
  EXPECT_FALSE(grid_.Editor().IsOpen());
  EXPECT_EQ(Text(2, 3), "abc");
  EXPECT_FALSE(grid_.HandleKey(kKeyDelete, 0));
  EXPECT_FALSE(grid_.HandleKey(kKeyF1, 0));
  // A key-up is raised for each key, those left to the window included.
  EXPECT_THAT(log_, ElementsAre("keyup 27", "begin 2,3", "keyup 113", "keyup 8", "end 2,3",
                                "keyup 27", "keyup 46", "keyup 112"));
}

TEST_F(GridTest, PageAndEdgeKeysMoveOverVisibleRowsAndColumns) {
  grid_.Rows().SetCount(30);  // data rows 2 .. 30
  grid_.Columns().Item(5).SetWidth(0);
  grid_.Columns().Item(6).SetWidth(0);  // visible columns 2 .. 4
  grid_.Rows().Item(5).SetVisible(false);
  // A page is ten visible rows, whatever the size of a window.
  grid_.SetPageRows(10);
  struct Step {
    int16_t key;
    int16_t shift;
    int32_t row;
    int32_t col;
  } steps[] = {
      // From no current cell: the first visible, then a page of visible
      // rows on (row 5 is hidden and not counted).
      {kKeyPageDown, 0, 13, 2},
      {kKeyPageDown, 0, 23, 2},
      {kKeyPageDown, 0, 30, 2},   // fewer than a page left: the last row
      {kKeyPageUp, 0, 20, 2},
      {kKeyPageUp, 0, 10, 2},
      {kKeyPageUp, 0, 2, 2},
      {kKeyEnd, 0, 2, 4},
      {kKeyHome, 0, 2, 2},
      {kKeyEnd, kCtrlMask, 30, 4},
      {kKeyHome, kCtrlMask, 2, 2},
  };
  // The steps build on each other. From row 2, ten visible rows on are 3, 4, 6 and so on to 13, as
  // row 5 does not count. From 23 only seven rows are left, so the cursor stops at 30; going up
  // from 10 it stops at 2, below the header.
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.key) + " " + std::to_string(step.shift));
    grid_.UserPressKey(step.key, step.shift);
    EXPECT_EQ(grid_.Rows().Current(), step.row);
    EXPECT_EQ(grid_.CurrentCol(), step.col);
  }

  // An open edit: Home and End leave it open; a page key commits it and
  // moves, as the arrows do.
  grid_.UserClickCell(3, 3);
  grid_.UserType("x");
  log_.clear();
  grid_.UserPressKey(kKeyHome);
  grid_.UserPressKey(kKeyEnd);
  EXPECT_TRUE(grid_.Editor().IsOpen());
  grid_.UserPressKey(kKeyPageDown);
  EXPECT_FALSE(grid_.Editor().IsOpen());
  EXPECT_EQ(Text(3, 3), "x");
  // From row 3, ten visible rows on: 4, then 6 to 14. The column is kept.
  EXPECT_EQ(grid_.Rows().Current(), 14);
  // Home and End raise just their key-ups here; the page key finishes the edit before it enters
  // the new cell.
  EXPECT_THAT(log_, ElementsAre("keyup 36", "keyup 35", "end 3,3", "change 3,3", "entered 14,3",
                                "keyup 34"));
}

TEST_F(GridTest, ArrowsCommitThenMove) {
  grid_.UserClickCell(2, 3);
  grid_.UserType("x");
  log_.clear();
  grid_.UserPressKey(kKeyRight);
  EXPECT_EQ(Text(2, 3), "x");
  EXPECT_EQ(grid_.CurrentCol(), 4);
  // The commit is complete before the cursor enters the next cell, so a handler of either event
  // sees the text in place.
  EXPECT_THAT(log_, ElementsAre("end 2,3", "change 2,3", "entered 2,4", "keyup 39"));
}

// ---- clicks and the current cell ------------------------------------------

TEST_F(GridTest, HeaderClickRaisesOnlyCellClicked) {
  grid_.UserClickCell(3, 3);
  log_.clear();
  grid_.UserClickHeader(3);
  // The click is reported with the header's row, 1, while the current cell stays where it was.
  EXPECT_THAT(log_, ElementsAre("clicked 1,3"));
  EXPECT_EQ(grid_.Rows().Current(), 3);
  EXPECT_TRUE(grid_.HasFocus());

  grid_.UserType("7");  // an open editor is committed first
  log_.clear();
  grid_.UserClickHeader(4);
  EXPECT_THAT(log_, ElementsAre("end 3,3", "change 3,3", "clicked 1,4"));
}

TEST_F(GridTest, CellEnteredOnlyWhenTheCurrentCellChanges) {
  grid_.UserClickCell(2, 3);
  grid_.UserClickCell(2, 3);
  // The first corner, 2,3, is already the current cell, so the wider selection enters nothing.
  grid_.SelectRange(2, 3, 3, 4);
  EXPECT_EQ(grid_.Selection(), (GridRange{2, 3, 3, 4}));
  grid_.SelectRange(3, 3, 3, 3);
  grid_.UserClickCell(4, 1);  // fixed column: the row's first scrolling column
  // Clicking the same cell twice gives two clicks but one entry. For the fixed column the cursor
  // goes to 4,2, while the click still names the cell that was hit, 4,1.
  EXPECT_THAT(log_, ElementsAre("entered 2,3", "clicked 2,3", "clicked 2,3", "entered 3,3",
                                "entered 4,2", "clicked 4,1"));
  EXPECT_EQ(grid_.Rows().Current(), 4);
  EXPECT_EQ(grid_.CurrentCol(), 2);
}

TEST_F(GridTest, ShiftClickExtendsTheSelectionAndKeepsTheCurrentCell) {
  grid_.UserExtendSelection(3, 3);  // no current cell yet: a plain click
  EXPECT_THAT(log_, ElementsAre("entered 3,3", "clicked 3,3"));
  log_.clear();
  grid_.UserExtendSelection(2, 4);  // upwards
  // The range starts at the current cell and is not sorted, so its end may lie above its start.
  EXPECT_EQ(grid_.Selection(), (GridRange{3, 3, 2, 4}));
  grid_.UserExtendSelection(4, 1);  // the mark column: the first scrolling one
  EXPECT_EQ(grid_.Selection(), (GridRange{3, 3, 4, 2}));
  grid_.UserExtendSelection(1, 3);  // a header cell selects nothing
  EXPECT_EQ(grid_.Selection(), (GridRange{3, 3, 4, 2}));
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_EQ(grid_.Rows().Current(), 3);

  // An open editor is committed first; one that a handler reopens stops it.
  grid_.UserType("7");
  // The typed 7 is committed to 3,3 before the range grows; the current cell does not move, so
  // nothing is entered.
  grid_.UserExtendSelection(4, 3);
  EXPECT_THAT(log_, ElementsAre("begin 3,3", "end 3,3", "change 3,3"));
  EXPECT_EQ(grid_.Selection(), (GridRange{3, 3, 4, 3}));
  OnEdit([this](int32_t action, int32_t row, int32_t col) {
    if (action == kEditEnd) grid_.Editor().BeginEdit(row, col);
  });
  grid_.UserType("8");
  // The handler reopens the editor during the commit, so the selection stays as the call before
  // left it.
  grid_.UserExtendSelection(2, 3);
  EXPECT_EQ(grid_.Selection(), (GridRange{3, 3, 4, 3}));
  EXPECT_TRUE(grid_.Editor().IsOpen());
}

TEST_F(GridTest, ViewsAreToldOfChanges) {
  std::vector<std::string> seen;
  grid_.on_cell_changed = [&](int32_t row, int32_t col) {
    seen.push_back("cell " + std::to_string(row) + "," + std::to_string(col));
  };
  grid_.on_structure_changed = [&](const GridShapeChange& change) {
    // Indexed by the kind's number, so the names have to follow the order of the enumerators.
    const char* kinds[] = {"inserted", "removed", "layout", "reset"};
    seen.push_back(std::string(kinds[static_cast<int>(change.kind)]) + " " +
                   std::to_string(change.first) + "-" + std::to_string(change.last));
  };
  int cursor = 0;
  grid_.on_cursor_changed = [&] { ++cursor; };
  Put(2, 3, "a");
  grid_.Rows().SetCount(7);                   // rows 5 to 7 are new
  grid_.Rows().Item(5).SetVisible(false);
  grid_.Rows().Item(5).SetVisible(false);     // no change, no notice
  grid_.Columns().Item(2).SetWidth(900);
  grid_.Rows().Remove(3);                     // row 3 as it was numbered
  grid_.Rows().SetCount(3);                   // rows 4 to 6 go
  grid_.SelectRange(3, 3, 3, 3);
  // Inserted and removed rows come as one range in the numbering of that moment: after row 3 goes
  // six rows are left, and cutting to three removes 4-6. Visibility and width are layout changes
  // and carry no rows.
  EXPECT_THAT(seen, ElementsAre("cell 2,3", "inserted 5-7", "layout 0-0", "layout 0-0",
                                "removed 3-3", "removed 4-6"));
  // Only that the cursor was reported is checked, not how often.
  EXPECT_GT(cursor, 0);

  // What touches the fixed rows or the columns changes the whole shape.
  seen.clear();
  grid_.Rows().Remove(1);
  grid_.Columns().SetCount(7);
  grid_.Columns().SetFixedCount(2);
  grid_.Rows().SetFixedCount(2);
  // Two rows are left and both are fixed by now, so going to one row cuts into the header: a
  // reset, not a removed row.
  grid_.Rows().SetCount(1);  // cuts a fixed row
  EXPECT_THAT(seen, ElementsAre("reset 0-0", "reset 0-0", "reset 0-0", "reset 0-0", "reset 0-0"));
}

// A load tells views one reset at its end, whatever it changed; hints,
// events and the counts of CountTrimmed go on as ever.
TEST_F(GridTest, ALoadTellsViewsOneResetAtItsEnd) {
  std::vector<std::string> seen;
  grid_.on_cell_changed = [&](int32_t row, int32_t col) {
    seen.push_back("cell " + std::to_string(row) + "," + std::to_string(col));
  };
  grid_.on_structure_changed = [&](const GridShapeChange& change) {
    seen.push_back(change.kind == GridShapeChange::Kind::kReset ? "reset" : "other");
  };
  grid_.on_hint_changed = [&](int32_t row, int32_t col) {
    seen.push_back("hint " + std::to_string(row) + "," + std::to_string(col));
  };
  // Asked once before the load, so that a count kept from here has to take in the changes made
  // while views hear nothing.
  EXPECT_EQ(grid_.CountTrimmed(3, "x"), 0);
  {
    GridLoad load(grid_);
    grid_.Rows().SetCount(9);
    {
      // A load inside a load: its end comes first and must stay silent, because the outer one is
      // still running.
      GridLoad inner(grid_);
      Put(8, 3, " x ");
      grid_.Cell(8, 3).SetLocked(true);
    }
    // Neither the new rows nor the text and lock written so far have been reported.
    EXPECT_THAT(seen, ElementsAre()) << "an inner load ends nothing";
    grid_.Cell(9, 3).SetHint("why");
    grid_.Rows().Item(9).SetVisible(false);
    // Moves the filled row from 8 to 7 and the hidden one with the hint from 9 to 8, which the
    // checks after the load rely on.
    grid_.Rows().Remove(2);
    EXPECT_EQ(grid_.CountTrimmed(3, "x"), 1);
  }
  // The hint is told during the load, under the number its row had then; the cell notices are
  // replaced by the one reset.
  EXPECT_THAT(seen, ElementsAre("hint 9,3", "reset"));
  EXPECT_EQ(Text(7, 3), " x ");
  EXPECT_TRUE(grid_.Cell(7, 3).Locked());
  EXPECT_EQ(grid_.Cell(8, 3).Hint(), "why");
  EXPECT_FALSE(grid_.Rows().Item(8).Visible());

  seen.clear();
  { GridLoad nothing(grid_); }
  Put(7, 3, "y");
  // Cell notices work again after a load, and the empty load added no reset before this one.
  EXPECT_THAT(seen, ElementsAre("cell 7,3")) << "a load that changed nothing says nothing";
}

TEST_F(GridTest, HintsBelongToTheirCellAndAreAnnounced) {
  std::vector<std::string> seen;
  grid_.on_cell_changed = [&](int32_t row, int32_t col) {
    seen.push_back("cell " + std::to_string(row) + "," + std::to_string(col));
  };
  grid_.on_hint_changed = [&](int32_t row, int32_t col) {
    // Reads the hint back inside the notice, so the log shows that it is stored before it is
    // announced.
    seen.push_back("hint " + std::to_string(row) + "," + std::to_string(col) + " " +
                   grid_.Cell(row, col).Hint());
  };
  EXPECT_EQ(grid_.Cell(3, 3).Hint(), "");
  grid_.Cell(3, 3).SetHint("why");
  grid_.Cell(3, 3).SetHint("why");  // no change, no notice
  grid_.Cell(3, 3).SetHint("");
  grid_.Cell(4, 3).SetHint("later");
  // Each real change gives a cell notice and then a hint notice, taking a hint away included.
  EXPECT_THAT(seen, ElementsAre("cell 3,3", "hint 3,3 why", "cell 3,3", "hint 3,3 ",
                                "cell 4,3", "hint 4,3 later"));
  EXPECT_EQ(grid_.Cell(4, 4).Hint(), "") << "only the cell it was given";

  // Row 4 becomes row 3, and its hint has to be found there.
  grid_.Rows().Remove(2);
  EXPECT_EQ(grid_.Cell(3, 3).Hint(), "later") << "moved up with its row";
  grid_.Rows().SetCount(2);
  grid_.Rows().SetCount(4);
  EXPECT_EQ(grid_.Cell(3, 3).Hint(), "") << "a row appended again starts without one";
}

// A loader's rows: an existing row replaced whole, new rows built with
// their content; views hear of the rows once, hints after every row.
TEST_F(GridTest, FillRowsReplacesAndAppendsRowsWithTheirCells) {
  std::vector<std::string> seen;
  grid_.on_cell_changed = [&](int32_t row, int32_t col) {
    seen.push_back("cell " + std::to_string(row) + "," + std::to_string(col));
  };
  grid_.on_structure_changed = [&](const GridShapeChange& change) {
    seen.push_back(change.kind == GridShapeChange::Kind::kRowsInserted
                       ? "inserted " + std::to_string(change.first) + "-" +
                             std::to_string(change.last)
                       : "other");
  };
  grid_.on_hint_changed = [&](int32_t row, int32_t col) {
    // Logs the row count with each hint, which shows whether all rows were in place when it was
    // told.
    seen.push_back("hint " + std::to_string(row) + "," + std::to_string(col) + " " +
                   std::to_string(grid_.Rows().Count()));
  };
  EXPECT_EQ(grid_.CountTrimmed(3, "b"), 0);
  Put(4, 3, "old");
  // The row to be replaced gets a hint, a tag and a hidden state, to see which of them outlive the
  // fill.
  grid_.Cell(4, 3).SetHint("old hint");
  grid_.Cell(4, 5).SetTag(7);
  grid_.Rows().Item(4).SetVisible(false);
  seen.clear();

  // Three rows from row 4 on: the first exists and is replaced, 5 and 6 are appended. The callback
  // runs for each row and adds its cells from column 1 rightwards, giving text, cell type, length
  // limit and lock.
  grid_.FillRows(4, 3, [&](int32_t row, GridRowCells& cells) {
    cells.Add("m").Add(std::to_string(row), 0, 0, true).Add(" b ", 1, 128);
    // A hint goes to the cell added last, here column 3 of row 6.
    if (row == 6) cells.Hint("why");
  });

  EXPECT_EQ(grid_.Rows().Count(), 6);
  for (int32_t row = 4; row <= 6; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Text(row, 1), "m");
    EXPECT_EQ(Text(row, 2), std::to_string(row));
    EXPECT_TRUE(grid_.Cell(row, 2).Locked());
    EXPECT_EQ(Text(row, 3), " b ");
    EXPECT_EQ(grid_.Cell(row, 3).CellTypeKind(), 1);
    EXPECT_EQ(grid_.Cell(row, 3).EditFormatMaxLength(), 128);
    EXPECT_FALSE(grid_.Cell(row, 3).Locked());
    EXPECT_EQ(Text(row, 4), "") << "columns not given are empty";
  }
  EXPECT_EQ(grid_.Cell(4, 3).Hint(), "");
  EXPECT_TRUE(grid_.Cell(4, 5).Tag().IsEmpty()) << "a replaced row is replaced whole";
  EXPECT_FALSE(grid_.Rows().Item(4).Visible()) << "but keeps its visibility";
  EXPECT_TRUE(grid_.Rows().Item(5).Visible());
  EXPECT_EQ(grid_.Cell(6, 3).Hint(), "why");
  // All three rows count in column 3, and the replaced "old" no longer does.
  EXPECT_EQ(grid_.CountTrimmed(3, "b"), 3);
  EXPECT_EQ(grid_.CountTrimmed(3, "old"), 0);
  // The replaced row is reported cell by cell, all six columns, and the new rows as one range.
  // Losing the old hint is a change too, so 4,3 is announced; both hints see the final six rows.
  EXPECT_THAT(seen, ElementsAre("cell 4,1", "cell 4,2", "cell 4,3", "cell 4,4", "cell 4,5",
                                "cell 4,6", "inserted 5-6", "hint 4,3 6", "hint 6,3 6"));

  // The grid has six rows, so a fill may start at 7 at the latest.
  EXPECT_THAT([&] { grid_.FillRows(8, 1, [](int32_t, GridRowCells&) {}); },
              ErrorIs(kErrSubscriptOutOfRange))
      << "no gap before the rows";
  EXPECT_THAT([&] {
    grid_.FillRows(7, 1, [](int32_t, GridRowCells& cells) {
      // Six cells fit the six columns, the seventh raises the error.
      for (int i = 0; i < 7; ++i) cells.Add("x");
    });
  }, ErrorIs(kErrSubscriptOutOfRange)) << "more cells than columns";
  // The appended row stays although the fill failed, so the next free row is 8, where the call
  // below starts.
  EXPECT_EQ(grid_.Rows().Count(), 7);
  EXPECT_EQ(Text(7, 6), "x") << "the failing row keeps what it was given";
  EXPECT_THAT([&] { grid_.FillRows(8, 1, [](int32_t, GridRowCells& c) { c.Hint("x"); }); },
              ErrorIs(kErrSubscriptOutOfRange))
      << "a hint before any cell";
}

// A fill that fails leaves its row with what it gave and the rows still to
// come empty, after the notices of what was written.
TEST_F(GridTest, FillRowsThatFailsKeepsTheRowsWrittenBefore) {
  std::vector<std::string> seen;
  grid_.on_hint_changed = [&](int32_t row, int32_t col) {
    seen.push_back("hint " + std::to_string(row) + "," + std::to_string(col));
  };
  Put(3, 3, "kept");
  EXPECT_THAT([&] {
    // Rows 2 to 7 are asked for: three exist, three are new, and the callback fails in the fourth
    // of them, row 5.
    grid_.FillRows(2, 6, [](int32_t row, GridRowCells& cells) {
      cells.Add("").Add(std::to_string(row)).Hint("h");
      // Raised after two cells and a hint but before the third cell, which leaves a row half
      // filled.
      if (row == 5) RaiseInternal(kErrTypeMismatch, "Type mismatch");
      cells.Add("code");
    });
  }, ErrorIs(kErrTypeMismatch));
  // The rows after the failing one are there as well, but empty.
  EXPECT_EQ(grid_.Rows().Count(), 7);
  EXPECT_EQ(Text(4, 3), "code");
  EXPECT_EQ(Text(5, 2), "5");
  EXPECT_EQ(Text(5, 3), "") << "what the failing row was not given";
  EXPECT_EQ(Text(6, 2), "");
  EXPECT_EQ(Text(7, 2), "");
  // The hints of the rows written are still told when the fill fails, that of the failing row
  // among them; rows 6 and 7 had none.
  EXPECT_THAT(seen, ElementsAre("hint 2,2", "hint 3,2", "hint 4,2", "hint 5,2"));
}

TEST_F(GridTest, OptionsAndStyle) {
  EXPECT_FALSE(grid_.Option(8));
  // Options are kept one by one under their number: turning 8 on and 2 off must not affect each
  // other.
  grid_.SetOption(8, true);
  grid_.SetOption(2, false);
  EXPECT_TRUE(grid_.Option(8));
  EXPECT_FALSE(grid_.Option(2));
  grid_.SetSettingsStyle(4);
  EXPECT_EQ(grid_.SettingsStyle(), 4);
}

}  // namespace
}  // namespace tolvane
