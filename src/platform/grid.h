// grid.h
//
// Grid is the model of the editable grid control: rows and columns numbered
// from 1 (fixed header rows at the top, fixed columns at the left), cells
// with text, lock, tag, cell kind and editor length limit, one in-cell
// editor, a current cell and a selected block, and the events KeyPress,
// KeyUp, CellNotify, EditNotify and CellChange.
//
// When events are raised (the grid's contract; handlers may change rows and
// texts, open or close the editor and show modal boxes while an event is
// being raised, and events raised again from inside a handler run in full):
//  - CellNotify kCellEntered: whenever the current cell changes, by the user
//    (a click, an arrow key, Tab) or by code (Editor().BeginEdit, SelectRange
//    onto another cell). Not raised when the current cell stays where it is,
//    nor when dropping or removing rows moves it (it moves with its row, or
//    is kept inside the grid). There is no current cell (0, 0) until one of
//    these sets it.
//  - CellNotify kCellClicked: after every click on a cell, header and fixed
//    cells included, after any kCellEntered that the click caused.
//  - EditNotify kEditBegin: each time the editor opens on a cell, also when
//    BeginEdit is called for the cell that is already being edited (the
//    editor then keeps its text).
//  - EditNotify kEditEnd: from EndEdit, before it returns, committed or not;
//    when committed, the typed text is already the cell's Text.
//  - CellChange: after kEditEnd of a committed edit whose text differs from
//    the cell's text before the edit.
//  - KeyPress: for every typed character, before it reaches the editor;
//    KeyUp: after the grid's own handling of every key.
//
// User input (User* methods and HandleKey/HandleText, which the window
// routes to the grid when it has the focus):
//  - A click on a cell gives the grid the focus, first commits an open
//    editor, then moves the current cell (a click on a fixed column cell
//    selects that row's first scrolling column; a click on a header row cell
//    does not move). When a handler of that commit opened the editor again
//    (it refused the value), the click goes no further: no move, no
//    kCellClicked. A double click is a click, then F2 on the clicked cell.
//  - Typing a character while no editor is open opens the editor on the
//    current cell (when it is editable: not fixed, not locked, its row
//    visible) with an empty text, as typing over a cell replaces it; the
//    character is then entered into whatever cell the editor is on once the
//    EditBegin handlers returned (when a handler moved the editor to another
//    cell before the character arrived, the first cell keeps its text).
//    Characters beyond the cell's EditFormatMaxLength are refused.
//  - Enter commits an open editor and does not move; Escape closes it
//    without committing; F2 opens it keeping the cell's text; Backspace
//    removes the editor's last character; arrows and Tab commit, then move
//    over visible rows and columns (width > 0) of the scrolling part (Tab
//    wraps to the next row, Shift+Tab back; a handler that reopened the
//    editor keeps the cursor where it is). HandleKey answers true for
//    Enter, arrows, Tab and F2 always, for Escape and Backspace while the
//    editor is open; other keys (Delete, F1 ...) are left to the window.
//
// Per-thread (the UI thread). Owned by its window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/control.h"
#include "platform/variant.h"

namespace tolvane {

inline constexpr int32_t kCellClicked = 2;
inline constexpr int32_t kCellEntered = 4;
inline constexpr int32_t kEditBegin = 257;
inline constexpr int32_t kEditEnd = 513;

class Grid;

// A handle on one cell; cheap to copy, valid while the cell exists.
class GridCell {
 public:
  GridCell(Grid& grid, int32_t row, int32_t col) : grid_(&grid), row_(row), col_(col) {}

  // The cell's text; "" when never set.
  std::string Text() const;
  // Puts a value as text: numbers as decimal text, Boolean as True/False,
  // Empty and Null as "". Raises 13 for an object.
  void SetText(const Variant& value);
  // Puts `text` as it is (SetText of a String, without the Variant).
  void SetString(std::string text);
  // The value as the cell shows it (its text, as a String).
  Variant Value() const;
  // Puts a value; a Null shows as empty.
  void SetValue(const Variant& value);
  bool Locked() const;
  void SetLocked(bool locked);
  // A value kept per cell; Empty until set.
  Variant Tag() const;
  void SetTag(const Variant& tag);
  // CellType.Kind: 0 until set; 1 is typed text.
  int32_t CellTypeKind() const;
  void SetCellTypeKind(int32_t kind);
  // EditFormat.MaxLength: the longest text (characters) the editor accepts;
  // 0 means no limit.
  int32_t EditFormatMaxLength() const;
  void SetEditFormatMaxLength(int32_t length);
  // A hint on the cell's content (UTF-8), "" for none, which is where every
  // cell starts. Views mark a cell that has one and show the text as its
  // tooltip; it changes nothing else the grid does. It belongs to the cell
  // and moves with its row. A new hint raises on_cell_changed, then
  // on_hint_changed.
  std::string Hint() const;
  void SetHint(std::string hint);

  int32_t Row() const { return row_; }
  int32_t Col() const { return col_; }

 private:
  Grid* grid_;
  int32_t row_;
  int32_t col_;
};

class GridRow {
 public:
  GridRow(Grid& grid, int32_t index) : grid_(&grid), index_(index) {}
  bool Visible() const;
  // Hiding the row that holds the open editor closes the editor without
  // keeping its text or raising kEditEnd.
  void SetVisible(bool visible);

 private:
  Grid* grid_;
  int32_t index_;
};

class GridColumn {
 public:
  GridColumn(Grid& grid, int32_t index) : grid_(&grid), index_(index) {}
  // Width in twips; 0 hides the column.
  double Width() const;
  void SetWidth(double width);

 private:
  Grid* grid_;
  int32_t index_;
};

class GridRows {
 public:
  explicit GridRows(Grid& grid) : grid_(grid) {}
  int32_t Count() const;
  // A larger count appends empty rows, a smaller one drops rows at the end
  // (an editor on a dropped row closes without an event).
  void SetCount(int32_t count);
  int32_t FixedCount() const;
  void SetFixedCount(int32_t count);
  // The row of the current cell.
  int32_t Current() const;
  // Raises kErrSubscriptOutOfRange outside 1..Count.
  GridRow Item(int32_t index) const;
  // True when any row is hidden (GridRow::Visible false).
  bool AnyHidden() const;
  // Removes row `index`; later rows move up (an editor on the removed row
  // closes without an event). Raises 9 outside 1..Count.
  void Remove(int32_t index);

 private:
  Grid& grid_;
};

class GridColumns {
 public:
  explicit GridColumns(Grid& grid) : grid_(grid) {}
  int32_t Count() const;
  void SetCount(int32_t count);
  int32_t FixedCount() const;
  void SetFixedCount(int32_t count);
  GridColumn Item(int32_t index) const;

 private:
  Grid& grid_;
};

class GridEditor {
 public:
  explicit GridEditor(Grid& grid) : grid_(grid) {}
  // Makes (row, col) current and opens the editor on it, raising kEditBegin.
  // An editor open on another cell is committed first. A locked or fixed
  // cell, or one in a hidden row, becomes current but gets no editor.
  // Raises 9 outside the grid.
  void BeginEdit(int32_t row, int32_t col);
  // Closes an open editor, keeping its text when `commit`, and raises
  // kEditEnd before it returns. Does nothing when no editor is open.
  void EndEdit(bool commit);
  bool IsOpen() const;
  int32_t Row() const;  // 0 when closed
  int32_t Col() const;  // 0 when closed
  // The editor's text while it is open.
  const std::string& Text() const;

 private:
  Grid& grid_;
};

// How the grid's shape changed, as its views are told.
struct GridShapeChange {
  enum class Kind {
    kRowsInserted,  // rows first..last are new (their numbers after the change)
    kRowsRemoved,   // rows first..last have gone (their numbers before it)
    kLayout,        // row visibility or column widths; no count changed
    kReset,         // anything else: the column count, the fixed rows or columns
  };
  Kind kind = Kind::kReset;
  int32_t first = 0;
  int32_t last = 0;
  friend bool operator==(const GridShapeChange&, const GridShapeChange&) = default;
};

// A block of selected cells; the first cell is the current one.
struct GridRange {
  int32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  friend bool operator==(const GridRange&, const GridRange&) = default;
};

class GridRowCells;

// The grid that a grid action aimed at `form` reaches (a click on a cell
// or a header, the editor's text): the focused control when it is a grid,
// else the window's first grid; nullptr when the window has none.
Grid* InputGrid(Form& form);

class Grid : public Control {
 public:
  Grid(Form& form, std::string name);
  ~Grid() override;

  GridRows& Rows() { return rows_; }
  GridColumns& Columns() { return columns_; }
  GridEditor& Editor() { return editor_; }
  const GridRows& Rows() const { return rows_; }
  const GridColumns& Columns() const { return columns_; }
  const GridEditor& Editor() const { return editor_; }
  // Raises kErrSubscriptOutOfRange outside the grid.
  GridCell Cell(int32_t row, int32_t col);

  // Selects the block and makes (row1, col1) the current cell.
  void SelectRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2);
  GridRange Selection() const { return selection_; }
  int32_t CurrentCol() const { return current_col_; }

  // Indexed Boolean settings, False until set.
  bool Option(int32_t index) const;
  void SetOption(int32_t index, bool value);
  int32_t SettingsStyle() const { return style_; }
  void SetSettingsStyle(int32_t style) { style_ = style; }

  // Events.
  std::function<void(int16_t& key_ascii)> on_key_press;
  std::function<void(int16_t& key_code, int16_t shift)> on_key_up;
  std::function<void(int32_t action, int32_t row, int32_t col)> on_cell_notify;
  std::function<void(int32_t action, int32_t row, int32_t col, int32_t reserved)> on_edit_notify;
  std::function<void(int32_t reserved1, int32_t row, int32_t col, int32_t reserved2)> on_cell_change;

  // A load of many rows and cells at once (a window filling its grid):
  // from BeginLoad to the matching EndLoad the grid raises neither
  // on_cell_changed nor on_structure_changed, and EndLoad raises one kReset
  // when anything changed meanwhile, so that views take every row and cell
  // anew rather than one notice a cell. The events, on_cursor_changed and
  // on_hint_changed are raised as ever. Loads nest; GridLoad (below) is the
  // scope of one.
  void BeginLoad() { ++load_depth_; }
  void EndLoad();

  // Notifications for views: a cell's content or attributes changed; the
  // shape changed; the current cell, selection or editor changed. Rows are
  // inserted and removed only below the fixed rows: a change that touches
  // a fixed row is a kReset. Raised after the change, once per change.
  std::function<void(int32_t row, int32_t col)> on_cell_changed;
  std::function<void(const GridShapeChange& change)> on_structure_changed;
  std::function<void()> on_cursor_changed;
  // A cell's hint changed (given or cleared), after its on_cell_changed;
  // for observers of the hints, such as the printer of a scripted run.
  std::function<void(int32_t row, int32_t col)> on_hint_changed;

  // User input.
  void UserClickCell(int32_t row, int32_t col);
  void UserClickHeader(int32_t col) { UserClickCell(1, col); }
  void UserDoubleClickCell(int32_t row, int32_t col);
  // A click with Shift held: commits an open editor as a click does (and
  // goes no further when a handler reopened it), then selects the block from
  // the current cell to (row, col), keeping the current cell; no event is
  // raised. A header row cell selects nothing; with no current cell yet it
  // is a plain click.
  void UserExtendSelection(int32_t row, int32_t col);
  // Types each character of `text` (UTF-8).
  void UserType(const std::string& text);
  // Replaces the open editor's text (cut to the cell's limit); what an input
  // method does. Each character passes KeyPress as a typed one does (a
  // discarded one is left out, a replaced one replaced), except control
  // characters, which go in as given. Does nothing when no editor is open,
  // and stops, changing nothing, when a KeyPress handler closes it.
  void UserSetEditorText(const std::string& text);
  // Pastes `clipboard`: its text up to the first control character (a line
  // break ends the first line, a tab the first cell of a copied row) is
  // typed, character by character, as UserType types it: it goes to the
  // end of the open editor's text, or types over the current cell when no
  // editor is open; cut to the cell's limit.
  void UserPaste(const std::string& clipboard);
  void UserPressKey(int16_t key_code, int16_t shift = 0);
  void UserCommitEdit() { editor_.EndEdit(true); }
  void UserCancelEdit() { editor_.EndEdit(false); }

  bool HandleKey(int16_t key_code, int16_t shift) override;
  void HandleText(const std::string& text) override;

  // True when the user could edit (row, col): inside the grid, not fixed,
  // not locked, its row visible.
  bool IsEditable(int32_t row, int32_t col) const;

  // How many visible rows PageUp and PageDown move: the rows the view
  // shows (a view sets it as it is sized); 10 until one does.
  void SetPageRows(int32_t rows) { page_rows_ = rows > 0 ? rows : 1; }
  int32_t PageRows() const { return page_rows_; }

  // Writes rows first .. first + count - 1 for a loader of many rows, each
  // by `fill(row, cells)`, row after row: a row's cells are replaced whole
  // by those `fill` gives (tags and hints included; the row keeps its
  // visibility), and rows past the last are appended, as
  // Rows().SetCount would append them, built once with their content.
  // `first` is at most Rows().Count() + 1. Notices: on_cell_changed for
  // each cell of a replaced row, one kRowsInserted for the appended rows,
  // then on_hint_changed for each cell whose hint changed, in order, all
  // once every row is written. `fill` must not change the grid. When it raises, its row
  // keeps the cells given so far, the rows after it keep what they held,
  // those still to be appended are appended empty, and the error goes on
  // (after the notices).
  void FillRows(int32_t first, int32_t count,
                const std::function<void(int32_t row, GridRowCells& cells)>& fill);

  // How many rows (every row: fixed, hidden and the last included) hold in
  // column `col` a text that, with the spaces around it removed, equals
  // `text`. The first call for a column counts its rows once; from then on
  // the counts are kept as texts, rows and columns change, so a call costs
  // one lookup. Raises kErrSubscriptOutOfRange outside 1..column count.
  int32_t CountTrimmed(int32_t col, std::string_view text);

 private:
  friend class GridCell;
  friend class GridRow;
  friend class GridColumn;
  friend class GridRows;
  friend class GridColumns;
  friend class GridEditor;
  friend class GridRowCells;

  // What few cells hold, apart, so that a row of plain cells stays small
  // (a window may hold tens of thousands of rows).
  struct CellExtra {
    Variant tag;
    std::string hint;
  };
  struct CellData {
    std::string text;
    std::unique_ptr<CellExtra> extra;  // nullptr: no tag, no hint
    int32_t kind = 0;
    int32_t max_length = 0;
    bool locked = false;

    CellData() = default;
    CellData(std::string&& text_in, int32_t kind_in, int32_t max_length_in, bool locked_in)
        : text(std::move(text_in)), kind(kind_in), max_length(max_length_in), locked(locked_in) {}
    CellData(std::string_view text_in, int32_t kind_in, int32_t max_length_in, bool locked_in)
        : text(text_in), kind(kind_in), max_length(max_length_in), locked(locked_in) {}
    CellData(CellData&&) noexcept = default;
    CellData& operator=(CellData&&) noexcept = default;
    CellData(const CellData& other)
        : text(other.text),
          extra(other.extra ? std::make_unique<CellExtra>(*other.extra) : nullptr),
          kind(other.kind),
          max_length(other.max_length),
          locked(other.locked) {}
    CellData& operator=(const CellData& other) {
      if (this != &other) *this = CellData(other);
      return *this;
    }
    CellExtra& Extra() {
      if (!extra) extra = std::make_unique<CellExtra>();
      return *extra;
    }
  };

  [[noreturn]] static void RaiseOutOfRange();
  [[noreturn]] static void RaiseInvalidValue();
  // The cell accessors below are inline: a loader calls them for every
  // cell of tens of thousands of rows.
  CellData& Data(int32_t row, int32_t col);
  const CellData& Data(int32_t row, int32_t col) const;
  void CheckRow(int32_t row) const;
  void CheckCell(int32_t row, int32_t col) const;
  void SetRowCount(int32_t count);
  void SetColCount(int32_t count);
  void RemoveRow(int32_t index);
  void MoveCurrent(int32_t row, int32_t col);  // raises kCellEntered on a change
  void ClampCurrent();
  void BeginEditAt(int32_t row, int32_t col);
  void EndEditor(bool commit);
  void CloseEditorSilently();
  // Raises KeyPress for `ch` and answers what the handler left: 0 for a
  // discarded character, else the character or its replacement.
  char32_t PassKeyPress(char32_t ch);
  void TypeChar(char32_t ch);
  void MoveBy(int32_t d_row, int32_t d_col);
  void MoveByPageOrToEdge(int16_t key_code, bool ctrl);
  // The scrolling part's visible rows and columns: the next visible row
  // after `from` going by `step` (±1), the first visible column from the
  // left (step 1) or the right (-1); 0 where there is none.
  int32_t NextShownRow(int32_t from, int32_t step) const;
  int32_t FirstShownCol(int32_t step) const;
  bool ColShown(int32_t col) const;
  void CellChanged(int32_t row, int32_t col);
  void RaiseCellChanged(int32_t row, int32_t col);
  // Keeps the trimmed-text counts of CountTrimmed: `delta` rows more (or
  // fewer) hold `text` in `col`.
  void CountText(int32_t col, const std::string& text, int32_t delta);
  void CountRow(int32_t row, int32_t delta);
  std::size_t Cols() const { return col_widths_.size(); }
  void SetText(CellData& data, int32_t col, std::string text);
  void StructureChanged(GridShapeChange change);
  void CursorChanged();

  GridRows rows_;
  GridColumns columns_;
  GridEditor editor_;
  // The cells row by row, Cols() a row: one block however many rows, so
  // that a load of many rows costs no allocation a row.
  std::vector<CellData> cells_;
  std::vector<char> visible_;      // visible_[row - 1]: the row is shown
  std::vector<double> col_widths_;  // col_widths_[col - 1]
  int32_t fixed_rows_ = 0;
  int32_t fixed_cols_ = 0;
  int32_t current_row_ = 0;
  int32_t current_col_ = 0;
  int32_t page_rows_ = 10;
  GridRange selection_;
  bool editor_open_ = false;
  int32_t editor_row_ = 0;
  int32_t editor_col_ = 0;
  std::string editor_text_;
  // The editor was opened by typing and nothing has been entered yet: its
  // empty text replaces the cell's only once a character arrives.
  bool editor_untouched_ = false;
  std::vector<bool> options_;
  int32_t style_ = 0;
  int32_t load_depth_ = 0;
  bool load_changed_ = false;  // a notice was held back during the load
  // Column -> trimmed text -> rows holding it, for the columns asked about.
  std::unordered_map<int32_t, std::unordered_map<std::string, int32_t>> trimmed_counts_;
};

// The cells of one row as a loader writes them (Grid::FillRows): given
// from the first column on, in order; the columns not given are empty
// cells. Valid only while the loader's fill of its row runs.
class GridRowCells {
 public:
  // The next column's cell: its text, cell kind (SetCellTypeKind), most
  // characters (SetEditFormatMaxLength) and whether it is locked. Raises
  // kErrSubscriptOutOfRange past the last column, kErrInvalidPropertyValue
  // for a negative `max_length`.
  GridRowCells& Add(std::string&& text, int32_t kind = 0, int32_t max_length = 0,
                    bool locked = false);
  // The same with a copy of `text`, made in the cell itself.
  GridRowCells& Add(std::string_view text, int32_t kind = 0, int32_t max_length = 0,
                    bool locked = false);
  GridRowCells& Add(const char* text, int32_t kind = 0, int32_t max_length = 0,
                    bool locked = false) {
    return Add(std::string_view(text), kind, max_length, locked);
  }
  // The hint (GridCell::SetHint) of the cell given last; "" for none.
  // Raises kErrSubscriptOutOfRange before any cell was given.
  GridRowCells& Hint(std::string hint);

 private:
  friend class Grid;
  GridRowCells(Grid& grid, int32_t row, bool append)
      : grid_(grid), row_(row), cols_(grid.Cols()), append_(append) {}
  Grid::CellData& Last();
  // Gives the columns not given yet as empty cells.
  void Finish();
  // Add, from a text of any kind a cell's text is made of.
  template <class Text>
  GridRowCells& Put(Text&& text, int32_t kind, int32_t max_length, bool locked);

  Grid& grid_;
  int32_t row_;
  std::size_t cols_;
  bool append_;  // the row is new: its cells go after the grid's last
  bool hinted_ = false;  // a hint was given
  std::size_t given_ = 0;
};

template <class Text>
inline GridRowCells& GridRowCells::Put(Text&& text, int32_t kind, int32_t max_length,
                                       bool locked) {
  if (given_ >= cols_) Grid::RaiseOutOfRange();
  if (max_length < 0) Grid::RaiseInvalidValue();
  if (append_) {
    grid_.cells_.emplace_back(std::forward<Text>(text), kind, max_length, locked);
  } else {
    grid_.cells_[static_cast<std::size_t>(row_ - 1) * cols_ + given_] =
        Grid::CellData(std::forward<Text>(text), kind, max_length, locked);
  }
  ++given_;
  return *this;
}

inline GridRowCells& GridRowCells::Add(std::string&& text, int32_t kind, int32_t max_length,
                                       bool locked) {
  return Put(std::move(text), kind, max_length, locked);
}

inline GridRowCells& GridRowCells::Add(std::string_view text, int32_t kind, int32_t max_length,
                                       bool locked) {
  return Put(text, kind, max_length, locked);
}

inline int32_t GridRows::Count() const { return static_cast<int32_t>(grid_.visible_.size()); }

inline int32_t GridColumns::Count() const {
  return static_cast<int32_t>(grid_.col_widths_.size());
}

inline void Grid::CheckRow(int32_t row) const {
  if (row < 1 || row > rows_.Count()) RaiseOutOfRange();
}

inline void Grid::CheckCell(int32_t row, int32_t col) const {
  CheckRow(row);
  if (col < 1 || col > columns_.Count()) RaiseOutOfRange();
}

inline Grid::CellData& Grid::Data(int32_t row, int32_t col) {
  CheckCell(row, col);
  return cells_[static_cast<std::size_t>(row - 1) * Cols() + static_cast<std::size_t>(col - 1)];
}

inline const Grid::CellData& Grid::Data(int32_t row, int32_t col) const {
  CheckCell(row, col);
  return cells_[static_cast<std::size_t>(row - 1) * Cols() + static_cast<std::size_t>(col - 1)];
}

inline GridCell Grid::Cell(int32_t row, int32_t col) {
  CheckCell(row, col);
  return GridCell(*this, row, col);
}

inline void Grid::CellChanged(int32_t row, int32_t col) {
  if (load_depth_ > 0) {
    load_changed_ = true;
    return;
  }
  RaiseCellChanged(row, col);
}

inline void Grid::SetText(CellData& data, int32_t col, std::string text) {
  if (!trimmed_counts_.empty()) {
    CountText(col, data.text, -1);
    CountText(col, text, +1);
  }
  data.text = std::move(text);
}

inline std::string GridCell::Text() const { return grid_->Data(row_, col_).text; }

inline void GridCell::SetString(std::string text) {
  Grid::CellData& data = grid_->Data(row_, col_);
  if (data.text == text) return;
  grid_->SetText(data, col_, std::move(text));
  grid_->CellChanged(row_, col_);
}

// The scope of one load of `grid` (Grid::BeginLoad .. EndLoad).
class GridLoad {
 public:
  explicit GridLoad(Grid& grid) : grid_(grid) { grid_.BeginLoad(); }
  ~GridLoad() { grid_.EndLoad(); }
  GridLoad(const GridLoad&) = delete;
  GridLoad& operator=(const GridLoad&) = delete;

 private:
  Grid& grid_;
};

}  // namespace tolvane
