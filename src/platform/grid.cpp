#include "platform/grid.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/form.h"
#include "platform/keys.h"
#include "platform/text.h"

namespace tolvane {
namespace {

constexpr double kDefaultColumnWidth = 1200;  // twips

// Handlers may replace themselves while they run; call a copy so that the
// function being executed stays alive until it returns.
template <class Fn, class... Args>
void RaiseEvent(const Fn& handler, Args&&... args) {
  if (!handler) return;
  Fn copy = handler;
  copy(std::forward<Args>(args)...);
}

std::string CellTextOf(const Variant& value) {
  if (value.IsNull()) return {};
  return value.ToText();  // an object raises 13
}

[[noreturn]] void RaiseOutOfRange() {
  RaiseInternal(kErrSubscriptOutOfRange, "Subscript out of range");
}

[[noreturn]] void RaiseInvalidValue() {
  RaiseInternal(kErrInvalidPropertyValue, "Invalid property value");
}

bool IsControlChar(char32_t ch) { return ch < 0x20 || ch == 0x7F; }

}  // namespace

void Grid::RaiseOutOfRange() { tolvane::RaiseOutOfRange(); }

void Grid::RaiseInvalidValue() { tolvane::RaiseInvalidValue(); }

// ---- GridCell, GridRow, GridColumn ---------------------------------------
// Every accessor goes back to the grid: handles stay valid while rows are
// added or removed, and a handle on a cell that has gone raises 9.

void GridCell::SetText(const Variant& value) { SetString(CellTextOf(value)); }

Variant GridCell::Value() const { return Variant(Text()); }

void GridCell::SetValue(const Variant& value) { SetText(value); }

bool GridCell::Locked() const { return grid_->Data(row_, col_).locked; }

void GridCell::SetLocked(bool locked) {
  Grid::CellData& data = grid_->Data(row_, col_);
  if (data.locked == locked) return;
  data.locked = locked;
  grid_->CellChanged(row_, col_);
}

Variant GridCell::Tag() const {
  const Grid::CellData& data = grid_->Data(row_, col_);
  return data.extra ? data.extra->tag : Variant();
}

void GridCell::SetTag(const Variant& tag) {
  Grid::CellData& data = grid_->Data(row_, col_);
  if (!data.extra && tag.IsEmpty()) return;
  data.Extra().tag = tag;
}

int32_t GridCell::CellTypeKind() const { return grid_->Data(row_, col_).kind; }

void GridCell::SetCellTypeKind(int32_t kind) { grid_->Data(row_, col_).kind = kind; }

int32_t GridCell::EditFormatMaxLength() const { return grid_->Data(row_, col_).max_length; }

void GridCell::SetEditFormatMaxLength(int32_t length) {
  if (length < 0) RaiseInvalidValue();
  grid_->Data(row_, col_).max_length = length;
}

std::string GridCell::Hint() const {
  const Grid::CellData& data = grid_->Data(row_, col_);
  return data.extra ? data.extra->hint : std::string();
}

void GridCell::SetHint(std::string hint) {
  Grid::CellData& data = grid_->Data(row_, col_);
  static const std::string kNoHint;
  if ((data.extra ? data.extra->hint : kNoHint) == hint) return;
  data.Extra().hint = std::move(hint);
  grid_->CellChanged(row_, col_);
  RaiseEvent(grid_->on_hint_changed, row_, col_);
}

bool GridRow::Visible() const {
  grid_->CheckRow(index_);
  return grid_->visible_[static_cast<std::size_t>(index_ - 1)] != 0;
}

void GridRow::SetVisible(bool visible) {
  grid_->CheckRow(index_);
  char& current = grid_->visible_[static_cast<std::size_t>(index_ - 1)];
  if ((current != 0) == visible) return;
  // A hidden row takes no edits: an editor open on it goes, its text
  // unsaved and no EditEnd raised, as when the row is removed.
  if (!visible && grid_->editor_open_ && grid_->editor_row_ == index_) grid_->CloseEditorSilently();
  current = visible ? 1 : 0;
  grid_->StructureChanged({GridShapeChange::Kind::kLayout});
}

double GridColumn::Width() const {
  if (index_ < 1 || index_ > grid_->Columns().Count()) RaiseOutOfRange();
  return grid_->col_widths_[static_cast<std::size_t>(index_ - 1)];
}

void GridColumn::SetWidth(double width) {
  if (index_ < 1 || index_ > grid_->Columns().Count()) RaiseOutOfRange();
  if (width < 0) RaiseInvalidValue();
  grid_->col_widths_[static_cast<std::size_t>(index_ - 1)] = width;
  grid_->StructureChanged({GridShapeChange::Kind::kLayout});
}

// ---- GridRows, GridColumns -------------------------------------------------

void GridRows::SetCount(int32_t count) { grid_.SetRowCount(count); }

int32_t GridRows::FixedCount() const { return grid_.fixed_rows_; }

void GridRows::SetFixedCount(int32_t count) {
  if (count < 0 || count > Count()) RaiseInvalidValue();
  grid_.fixed_rows_ = count;
  grid_.StructureChanged({GridShapeChange::Kind::kReset});
}

int32_t GridRows::Current() const { return grid_.current_row_; }

GridRow GridRows::Item(int32_t index) const {
  grid_.CheckRow(index);
  return GridRow(grid_, index);
}

bool GridRows::AnyHidden() const {
  const std::vector<char>& visible = grid_.visible_;
  return !visible.empty() && std::memchr(visible.data(), 0, visible.size()) != nullptr;
}

void GridRows::Remove(int32_t index) { grid_.RemoveRow(index); }

void GridColumns::SetCount(int32_t count) { grid_.SetColCount(count); }

int32_t GridColumns::FixedCount() const { return grid_.fixed_cols_; }

void GridColumns::SetFixedCount(int32_t count) {
  if (count < 0 || count > Count()) RaiseInvalidValue();
  grid_.fixed_cols_ = count;
  grid_.StructureChanged({GridShapeChange::Kind::kReset});
}

GridColumn GridColumns::Item(int32_t index) const {
  if (index < 1 || index > Count()) RaiseOutOfRange();
  return GridColumn(grid_, index);
}

// ---- GridEditor --------------------------------------------------------------

void GridEditor::BeginEdit(int32_t row, int32_t col) { grid_.BeginEditAt(row, col); }

void GridEditor::EndEdit(bool commit) { grid_.EndEditor(commit); }

bool GridEditor::IsOpen() const { return grid_.editor_open_; }

int32_t GridEditor::Row() const { return grid_.editor_open_ ? grid_.editor_row_ : 0; }

int32_t GridEditor::Col() const { return grid_.editor_open_ ? grid_.editor_col_ : 0; }

const std::string& GridEditor::Text() const { return grid_.editor_text_; }

// ---- Grid ------------------------------------------------------------------

Grid::Grid(Form& form, std::string name)
    : Control(form, std::move(name)), rows_(*this), columns_(*this), editor_(*this) {}

Grid::~Grid() = default;

bool Grid::IsEditable(int32_t row, int32_t col) const {
  if (row < 1 || row > rows_.Count() || col < 1 || col > columns_.Count()) return false;
  if (row <= fixed_rows_ || col <= fixed_cols_) return false;
  return visible_[static_cast<std::size_t>(row - 1)] != 0 && !Data(row, col).locked;
}

bool Grid::Option(int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= options_.size()) return false;
  return options_[static_cast<std::size_t>(index)];
}

void Grid::SetOption(int32_t index, bool value) {
  if (index < 0) RaiseInvalidValue();
  if (static_cast<std::size_t>(index) >= options_.size()) {
    options_.resize(static_cast<std::size_t>(index) + 1, false);
  }
  options_[static_cast<std::size_t>(index)] = value;
}

void Grid::SetRowCount(int32_t count) {
  if (count < 0) RaiseInvalidValue();
  const int32_t before = rows_.Count();
  if (count == before) return;
  if (editor_open_ && editor_row_ > count) CloseEditorSilently();
  for (int32_t row = count + 1; row <= before; ++row) CountRow(row, -1);
  if (count > before) {
    for (auto& [col, counts] : trimmed_counts_) counts[std::string()] += count - before;
  }
  cells_.resize(static_cast<std::size_t>(count) * Cols());
  visible_.resize(static_cast<std::size_t>(count), 1);
  const bool fixed_cut = fixed_rows_ > count;
  if (fixed_cut) fixed_rows_ = count;
  ClampCurrent();
  if (fixed_cut) {
    StructureChanged({GridShapeChange::Kind::kReset});
  } else if (count > before) {
    StructureChanged({GridShapeChange::Kind::kRowsInserted, before + 1, count});
  } else {
    StructureChanged({GridShapeChange::Kind::kRowsRemoved, count + 1, before});
  }
}

void Grid::SetColCount(int32_t count) {
  if (count < 0) RaiseInvalidValue();
  if (count == columns_.Count()) return;
  if (editor_open_ && editor_col_ > count) CloseEditorSilently();
  std::erase_if(trimmed_counts_, [count](const auto& entry) { return entry.first > count; });
  {
    const std::size_t old_cols = Cols();
    const auto new_cols = static_cast<std::size_t>(count);
    std::vector<CellData> cells(visible_.size() * new_cols);
    for (std::size_t row = 0; row < visible_.size(); ++row) {
      for (std::size_t col = 0; col < std::min(old_cols, new_cols); ++col) {
        cells[row * new_cols + col] = std::move(cells_[row * old_cols + col]);
      }
    }
    cells_ = std::move(cells);
  }
  col_widths_.resize(static_cast<std::size_t>(count), kDefaultColumnWidth);
  if (fixed_cols_ > count) fixed_cols_ = count;
  ClampCurrent();
  StructureChanged({GridShapeChange::Kind::kReset});
}

void Grid::RemoveRow(int32_t index) {
  CheckRow(index);
  if (editor_open_) {
    if (editor_row_ == index) {
      CloseEditorSilently();
    } else if (editor_row_ > index) {
      --editor_row_;
    }
  }
  // Removing a fixed row changes what the fixed rows hold.
  const bool fixed_row = index <= fixed_rows_;
  CountRow(index, -1);
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index - 1) * Cols());
  cells_.erase(first, first + static_cast<std::ptrdiff_t>(Cols()));
  visible_.erase(visible_.begin() + (index - 1));
  if (fixed_rows_ > rows_.Count()) fixed_rows_ = rows_.Count();
  // The cells below move up with their rows; so do the current cell and
  // the selection when they lie below the removed row.
  if (current_row_ > index) --current_row_;
  if (selection_.row1 > index) --selection_.row1;
  if (selection_.row2 > index) --selection_.row2;
  ClampCurrent();
  if (fixed_row) {
    StructureChanged({GridShapeChange::Kind::kReset});
  } else {
    StructureChanged({GridShapeChange::Kind::kRowsRemoved, index, index});
  }
  CursorChanged();
}

// Keeps the current cell, the selection and the editor inside the grid
// after rows or columns were dropped. Moves silently: the cell the user was
// on has gone, nobody entered another one.
void Grid::ClampCurrent() {
  const int32_t rows = rows_.Count();
  const int32_t cols = columns_.Count();
  auto clamp = [](int32_t value, int32_t max) { return value > max ? max : value; };
  if (rows == 0 || cols == 0) {
    current_row_ = current_col_ = 0;
    selection_ = GridRange{};
  } else {
    current_row_ = clamp(current_row_, rows);
    current_col_ = clamp(current_col_, cols);
    selection_.row1 = current_row_;
    selection_.col1 = current_col_;
    selection_.row2 = clamp(selection_.row2, rows);
    selection_.col2 = clamp(selection_.col2, cols);
  }
  CursorChanged();
}

void Grid::SelectRange(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
  CheckCell(row1, col1);
  CheckCell(row2, col2);
  selection_ = GridRange{row1, col1, row2, col2};
  CursorChanged();
  MoveCurrent(row1, col1);
}

void Grid::MoveCurrent(int32_t row, int32_t col) {
  if (row == current_row_ && col == current_col_) return;
  current_row_ = row;
  current_col_ = col;
  if (selection_.row1 != row || selection_.col1 != col) selection_ = GridRange{row, col, row, col};
  CursorChanged();
  RaiseEvent(on_cell_notify, kCellEntered, row, col);
}

void Grid::BeginEditAt(int32_t row, int32_t col) {
  CheckCell(row, col);
  auto on_other_cell = [&] {
    return editor_open_ && (editor_row_ != row || editor_col_ != col);
  };
  auto still_there = [&] {
    return row <= rows_.Count() && col <= columns_.Count();
  };
  if (on_other_cell()) {
    EndEditor(true);
    if (!still_there()) return;
  }
  MoveCurrent(row, col);
  if (!IsEditable(row, col)) return;
  // A handler of the events above may have opened the editor elsewhere:
  // this call goes on with its own cell, so that edit is committed too,
  // once; the caller asked for (row, col).
  if (on_other_cell()) {
    EndEditor(true);
    if (!still_there() || !IsEditable(row, col) || editor_open_) return;
  }
  if (!editor_open_) {
    editor_open_ = true;
    editor_row_ = row;
    editor_col_ = col;
    editor_text_ = Data(row, col).text;
    editor_untouched_ = false;
    CursorChanged();
  }
  RaiseEvent(on_edit_notify, kEditBegin, row, col, 0);
}

void Grid::EndEditor(bool commit) {
  if (!editor_open_) return;
  const int32_t row = editor_row_;
  const int32_t col = editor_col_;
  std::string text = std::move(editor_text_);
  const bool untouched = editor_untouched_;
  editor_open_ = false;
  editor_untouched_ = false;
  editor_row_ = editor_col_ = 0;
  editor_text_.clear();
  bool changed = false;
  if (commit && !untouched) {
    CellData& data = Data(row, col);
    changed = data.text != text;
    if (changed) {
      SetText(data, col, std::move(text));
      CellChanged(row, col);
    }
  }
  CursorChanged();
  // Everything above is settled before the handlers run: they may reopen the
  // editor, change rows or raise events of their own.
  RaiseEvent(on_edit_notify, kEditEnd, row, col, 0);
  if (changed && row <= rows_.Count() && col <= columns_.Count()) {
    RaiseEvent(on_cell_change, 0, row, col, 0);
  }
}

void Grid::CloseEditorSilently() {
  editor_open_ = false;
  editor_untouched_ = false;
  editor_row_ = editor_col_ = 0;
  editor_text_.clear();
  CursorChanged();
}

char32_t Grid::PassKeyPress(char32_t ch) {
  // KeyPress carries a 16-bit code: characters beyond it reach the handler
  // as '?' and go in unchanged unless the handler replaced them.
  int16_t key_ascii = ch <= 0x7FFF ? static_cast<int16_t>(ch) : int16_t{63};
  const int16_t raised = key_ascii;
  RaiseEvent(on_key_press, key_ascii);
  if (key_ascii == 0) return 0;
  if (key_ascii != raised) return static_cast<char32_t>(static_cast<uint16_t>(key_ascii));
  return ch;
}

void Grid::TypeChar(char32_t ch) {
  ch = PassKeyPress(ch);
  if (IsControlChar(ch)) return;  // control characters are keys, not text

  if (!editor_open_) {
    if (!IsEditable(current_row_, current_col_)) return;
    // Typing over a cell replaces its text.
    editor_open_ = true;
    editor_row_ = current_row_;
    editor_col_ = current_col_;
    editor_text_.clear();
    editor_untouched_ = true;
    CursorChanged();
    RaiseEvent(on_edit_notify, kEditBegin, editor_row_, editor_col_, 0);
    if (!editor_open_) return;
  }
  editor_untouched_ = false;
  const int32_t limit = Data(editor_row_, editor_col_).max_length;
  if (limit > 0 && Utf8Length(editor_text_) >= static_cast<std::size_t>(limit)) return;
  AppendUtf8(editor_text_, ch);
  CursorChanged();
}

void Grid::UserType(const std::string& text) {
  for (char32_t ch : DecodeUtf8(text)) TypeChar(ch);
}

void Grid::HandleText(const std::string& text) { UserType(text); }

void Grid::UserSetEditorText(const std::string& text) {
  if (!editor_open_) return;
  // What an input method commits is typed text: each character passes the
  // KeyPress handler as a typed one does, so a window that keeps a
  // character out of its cells keeps it out here too. Control characters
  // are keys to typing; here they go in as given (a scanner's tab).
  std::u32string chars;
  for (char32_t ch : DecodeUtf8(text)) {
    if (IsControlChar(ch)) {
      chars.push_back(ch);
      continue;
    }
    ch = PassKeyPress(ch);
    if (!editor_open_) return;  // the handler closed the editor: nothing to replace
    // Discarded, or replaced by a key, which typing would not enter.
    if (IsControlChar(ch)) continue;
    chars.push_back(ch);
  }
  editor_untouched_ = false;
  const int32_t limit = Data(editor_row_, editor_col_).max_length;
  if (limit > 0 && chars.size() > static_cast<std::size_t>(limit)) {
    chars.resize(static_cast<std::size_t>(limit));
  }
  editor_text_ = EncodeUtf8(chars);
  CursorChanged();
}

void Grid::UserPaste(const std::string& clipboard) {
  // Pasted text is typed: each character passes the KeyPress handler that
  // a typed one passes (a window that keeps a character out of its cells
  // keeps it out of a paste too), and on a cell with no editor open the
  // paste types over it. Only the first cell of the clipboard goes in: a
  // tab ends it as a line break does, where typing would drop the tab and
  // run two cells of a copied row together into one value.
  for (char32_t ch : DecodeUtf8(clipboard)) {
    if (IsControlChar(ch)) break;
    TypeChar(ch);
  }
}

void Grid::UserClickCell(int32_t row, int32_t col) {
  CheckCell(row, col);
  SetFocus();
  if (editor_open_) {
    EndEditor(true);
    // A handler that reopened the editor (a refused value) keeps the user
    // where he was; so does one that took the clicked cell away.
    if (editor_open_ || row > rows_.Count() || col > columns_.Count()) return;
  }
  if (row > fixed_rows_) {
    int32_t target = col;
    if (col <= fixed_cols_) {
      target = 0;
      for (int32_t c = fixed_cols_ + 1; c <= columns_.Count(); ++c) {
        if (col_widths_[static_cast<std::size_t>(c - 1)] > 0) {
          target = c;
          break;
        }
      }
    }
    if (target != 0) {
      selection_ = GridRange{row, target, row, target};
      CursorChanged();
      MoveCurrent(row, target);
    }
  }
  RaiseEvent(on_cell_notify, kCellClicked, row, col);
}

void Grid::UserExtendSelection(int32_t row, int32_t col) {
  CheckCell(row, col);
  if (current_row_ == 0) return UserClickCell(row, col);
  SetFocus();
  if (editor_open_) {
    EndEditor(true);
    if (editor_open_ || row > rows_.Count() || col > columns_.Count()) return;
    if (current_row_ > rows_.Count()) return;
  }
  if (row <= fixed_rows_) return;
  selection_ = GridRange{current_row_, current_col_, row, std::max(col, fixed_cols_ + 1)};
  CursorChanged();
}

void Grid::UserDoubleClickCell(int32_t row, int32_t col) {
  UserClickCell(row, col);
  if (editor_open_ || current_row_ != row || current_col_ != col) return;
  if (IsEditable(row, col)) BeginEditAt(row, col);
}

void Grid::UserPressKey(int16_t key_code, int16_t shift) { HandleKey(key_code, shift); }

bool Grid::HandleKey(int16_t key_code, int16_t shift) {
  bool handled = false;
  switch (key_code) {
    case kKeyReturn:
      EndEditor(true);
      handled = true;
      break;
    case kKeyEscape:
      handled = editor_open_;
      EndEditor(false);
      break;
    case kKeyF2:
      if (!editor_open_ && IsEditable(current_row_, current_col_)) {
        BeginEditAt(current_row_, current_col_);
      }
      handled = true;
      break;
    case kKeyBack:
      if (editor_open_) {
        editor_untouched_ = false;
        std::u32string chars = DecodeUtf8(editor_text_);
        if (!chars.empty()) {
          chars.pop_back();
          editor_text_ = EncodeUtf8(chars);
          CursorChanged();
        }
        handled = true;
      }
      break;
    case kKeyUp: MoveBy(-1, 0); handled = true; break;
    case kKeyDown: MoveBy(1, 0); handled = true; break;
    case kKeyLeft: MoveBy(0, -1); handled = true; break;
    case kKeyRight: MoveBy(0, 1); handled = true; break;
    case kKeyTab: MoveBy(0, (shift & kShiftMask) ? -2 : 2); handled = true; break;
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyHome:
    case kKeyEnd:
      MoveByPageOrToEdge(key_code, (shift & kCtrlMask) != 0);
      handled = true;
      break;
    default: break;
  }
  RaiseEvent(on_key_up, key_code, shift);
  return handled;
}

bool Grid::ColShown(int32_t col) const {
  return col > fixed_cols_ && col <= columns_.Count() &&
         col_widths_[static_cast<std::size_t>(col - 1)] > 0;
}

int32_t Grid::NextShownRow(int32_t from, int32_t step) const {
  const int32_t rows = rows_.Count();
  for (int32_t r = from + step; r > fixed_rows_ && r <= rows; r += step) {
    if (visible_[static_cast<std::size_t>(r - 1)] != 0) return r;
  }
  return 0;
}

int32_t Grid::FirstShownCol(int32_t step) const {
  const int32_t cols = columns_.Count();
  for (int32_t c = step > 0 ? fixed_cols_ + 1 : cols; c > fixed_cols_ && c <= cols; c += step) {
    if (ColShown(c)) return c;
  }
  return 0;
}

// Moves over visible rows and columns of the scrolling part. A d_col of ±2
// is Tab: one column, wrapping to the next (previous) visible row at the end.
void Grid::MoveBy(int32_t d_row, int32_t d_col) {
  if (editor_open_) {
    EndEditor(true);
    if (editor_open_) return;  // a handler refused the value and reopened the editor
  }
  const int32_t rows = rows_.Count();
  const int32_t cols = columns_.Count();

  int32_t row = current_row_;
  int32_t col = current_col_;
  if (row <= fixed_rows_ || row > rows || col <= fixed_cols_ || col > cols) {
    // No current cell in the scrolling part yet: a move starts on the first
    // visible one.
    int32_t r = NextShownRow(fixed_rows_, 1);
    int32_t c = FirstShownCol(1);
    if (r == 0 || c == 0) return;
    selection_ = GridRange{r, c, r, c};
    CursorChanged();
    MoveCurrent(r, c);
    return;
  }
  if (d_row != 0) {
    int32_t r = NextShownRow(row, d_row);
    if (r != 0) row = r;
  } else {
    const int32_t step = d_col > 0 ? 1 : -1;
    int32_t c = 0;
    for (int32_t k = col + step; k > fixed_cols_ && k <= cols; k += step) {
      if (ColShown(k)) {
        c = k;
        break;
      }
    }
    if (c != 0) {
      col = c;
    } else if (d_col == 2 || d_col == -2) {
      int32_t r = NextShownRow(row, step);
      int32_t wrapped = FirstShownCol(step);
      if (r != 0 && wrapped != 0) {
        row = r;
        col = wrapped;
      }
    }
  }
  selection_ = GridRange{row, col, row, col};
  CursorChanged();
  MoveCurrent(row, col);
}

// PageDown and PageUp move a page of visible rows (to the last or first
// one where fewer are left); Home and End go to the first or last visible
// column of the row, with Ctrl also to the first or last visible row. An
// open edit is committed first, as the arrows commit it; Home and End
// without Ctrl leave an open editor as it is, since its text has no caret
// to move.
void Grid::MoveByPageOrToEdge(int16_t key_code, bool ctrl) {
  const bool edge = key_code == kKeyHome || key_code == kKeyEnd;
  if (editor_open_) {
    if (edge && !ctrl) return;
    EndEditor(true);
    if (editor_open_) return;  // a handler refused the value and reopened the editor
  }
  int32_t row = current_row_;
  int32_t col = current_col_;
  if (row <= fixed_rows_ || row > rows_.Count() || col <= fixed_cols_ || col > columns_.Count()) {
    row = NextShownRow(fixed_rows_, 1);
    col = FirstShownCol(1);
  }
  if (row == 0 || col == 0) return;
  switch (key_code) {
    case kKeyPageDown:
    case kKeyPageUp: {
      const int32_t step = key_code == kKeyPageDown ? 1 : -1;
      for (int32_t moved = 0; moved < page_rows_; ++moved) {
        const int32_t r = NextShownRow(row, step);
        if (r == 0) break;
        row = r;
      }
      break;
    }
    case kKeyHome:
      col = FirstShownCol(1);
      if (ctrl) row = NextShownRow(fixed_rows_, 1);
      break;
    default:  // kKeyEnd
      col = FirstShownCol(-1);
      if (ctrl) row = NextShownRow(rows_.Count() + 1, -1);
      break;
  }
  if (row == 0 || col == 0) return;
  selection_ = GridRange{row, col, row, col};
  CursorChanged();
  MoveCurrent(row, col);
}

void Grid::RaiseCellChanged(int32_t row, int32_t col) { RaiseEvent(on_cell_changed, row, col); }

void Grid::EndLoad() {
  if (load_depth_ == 0 || --load_depth_ > 0 || !load_changed_) return;
  load_changed_ = false;
  StructureChanged({GridShapeChange::Kind::kReset});
}

// ---- Loading rows --------------------------------------------------------------

Grid::CellData& GridRowCells::Last() {
  if (given_ == 0) RaiseOutOfRange();
  if (append_) return grid_.cells_.back();
  return grid_.cells_[static_cast<std::size_t>(row_ - 1) * cols_ + given_ - 1];
}

GridRowCells& GridRowCells::Hint(std::string hint) {
  Grid::CellData& cell = Last();
  if (!hint.empty()) {
    cell.Extra().hint = std::move(hint);
    hinted_ = true;
  }
  return *this;
}

void GridRowCells::Finish() {
  while (given_ < cols_) Add(std::string_view());
}

void Grid::FillRows(int32_t first, int32_t count,
                    const std::function<void(int32_t row, GridRowCells& cells)>& fill) {
  const int32_t before = rows_.Count();
  if (first < 1 || first > before + 1) RaiseOutOfRange();
  if (count < 0) RaiseInvalidValue();
  const int32_t last = first - 1 + count;
  const std::size_t cols = Cols();
  if (last > before) {
    // Room for the rows at once, growing as appending one by one would.
    const auto rows = static_cast<std::size_t>(last);
    if (rows * cols > cells_.capacity()) {
      cells_.reserve(std::max(rows * cols, 2 * cells_.capacity()));
    }
    if (rows > visible_.capacity()) visible_.reserve(std::max(rows, 2 * visible_.capacity()));
  }
  auto hint_of = [](const CellData& cell) -> std::string_view {
    return cell.extra ? std::string_view(cell.extra->hint) : std::string_view();
  };
  // The cells whose hint changed, told once every row is written.
  std::vector<std::pair<int32_t, int32_t>> hinted;
  std::vector<std::string> old_hints;
  std::exception_ptr failure;
  int32_t row = first;
  for (; row <= last && !failure; ++row) {
    const bool append = row > before;
    if (!append) {
      old_hints.clear();
      for (int32_t col = 1; col <= static_cast<int32_t>(cols); ++col) {
        old_hints.emplace_back(hint_of(Data(row, col)));
      }
      CountRow(row, -1);
    }
    GridRowCells cells(*this, row, append);
    try {
      fill(row, cells);
    } catch (...) {
      failure = std::current_exception();
    }
    cells.Finish();
    if (append) visible_.push_back(1);
    if (!trimmed_counts_.empty()) CountRow(row, +1);
    if (cells.hinted_ || !append) {
      for (int32_t col = 1; col <= static_cast<int32_t>(cols); ++col) {
        const std::string_view old_hint =
            append ? std::string_view()
                   : std::string_view(old_hints[static_cast<std::size_t>(col - 1)]);
        if (hint_of(Data(row, col)) != old_hint) hinted.emplace_back(row, col);
      }
    }
  }
  if (last > before && rows_.Count() < last) {
    // What the failing fill left to append: empty rows.
    const int32_t from = rows_.Count();
    cells_.resize(static_cast<std::size_t>(last) * cols);
    visible_.resize(static_cast<std::size_t>(last), 1);
    for (auto& [col, counts] : trimmed_counts_) counts[std::string()] += last - from;
  }

  for (int32_t r = first; r <= std::min(before, last); ++r) {
    for (int32_t col = 1; col <= static_cast<int32_t>(cols); ++col) CellChanged(r, col);
  }
  if (last > before) {
    ClampCurrent();
    StructureChanged({GridShapeChange::Kind::kRowsInserted, before + 1, last});
  }
  for (const auto& [r, col] : hinted) {
    if (r <= rows_.Count() && col <= columns_.Count()) RaiseEvent(on_hint_changed, r, col);
  }
  if (failure) std::rethrow_exception(failure);
}

int32_t Grid::CountTrimmed(int32_t col, std::string_view text) {
  if (col < 1 || col > columns_.Count()) RaiseOutOfRange();
  auto found = trimmed_counts_.find(col);
  if (found == trimmed_counts_.end()) {
    std::unordered_map<std::string, int32_t> counts;
    for (int32_t row = 1; row <= rows_.Count(); ++row) {
      ++counts[std::string(TrimSpaces(Data(row, col).text))];
    }
    found = trimmed_counts_.emplace(col, std::move(counts)).first;
  }
  auto count = found->second.find(std::string(TrimSpaces(text)));
  return count == found->second.end() ? 0 : count->second;
}

void Grid::CountText(int32_t col, const std::string& text, int32_t delta) {
  auto found = trimmed_counts_.find(col);
  if (found == trimmed_counts_.end()) return;
  std::string key(TrimSpaces(text));
  auto count = found->second.find(key);
  if (count == found->second.end()) {
    found->second.emplace(std::move(key), delta);
  } else if ((count->second += delta) == 0) {
    found->second.erase(count);
  }
}

void Grid::CountRow(int32_t row, int32_t delta) {
  for (const auto& [col, counts] : trimmed_counts_) CountText(col, Data(row, col).text, delta);
}

void Grid::StructureChanged(GridShapeChange change) {
  if (load_depth_ > 0) {
    load_changed_ = true;
    return;
  }
  RaiseEvent(on_structure_changed, change);
}

void Grid::CursorChanged() { RaiseEvent(on_cursor_changed); }

Grid* InputGrid(Form& form) {
  if (auto* grid = dynamic_cast<Grid*>(form.ActiveControl())) return grid;
  for (Control* control : form.Controls()) {
    if (auto* grid = dynamic_cast<Grid*>(control)) return grid;
  }
  return nullptr;
}

}  // namespace tolvane
