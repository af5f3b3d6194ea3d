/*
 * Compares a script action with what the window holds at that moment, throws ScriptError when its
 * target is out of reach, and puts such errors into the program's language. CheckScriptTarget
 * chooses the check by the action's type; cell and header actions share the test for hidden
 * columns. Only upper bounds are tested, as the parser has already refused numbers below the
 * first. The counts are read anew on each call, so a result holds only until the window changes.
 */
#include "app/script_target.h"
#include "app/program_text.h"

#include <string>
#include <variant>

#include "platform/control.h"
#include "platform/grid.h"
#include "platform/list_view.h"

namespace tolvane::app {
namespace {

// No clerk reaches a column of width 0 (the window keeps the record's id
// and state there). A fixed column is left to the grid: a click there
// selects the row.
void CheckColumnShown(Form& form, Grid& grid, int32_t col) {
  // Item(col) needs an existing column, so callers compare with the column count first. In the
  // barcode window, with one fixed column, column 1 passes at any width, while the state column of
  // width 0 is refused.
  if (col <= grid.Columns().FixedCount() || grid.Columns().Item(col).Width() > 0) return;
  throw ScriptError(Tr("column {col} of the grid of {window} is hidden: no user can reach it",
                       {{"col", std::to_string(col)}, {"window", form.Name()}}));
}

void CheckCell(Form& form, int32_t row, int32_t col) {
  Grid* grid = InputGrid(form);
  if (!grid) return;
  const int32_t rows = grid->Rows().Count();
  const int32_t cols = grid->Columns().Count();
  // Rows and columns count from 1, so the count itself is valid: in a grid of 2 rows, row 2 passes
  // and row 3 throws.
  if (row > rows || col > cols) {
    throw ScriptError(
        Tr("there is no cell at row {row}, column {col}: the grid of {window} has "
           "{rows} rows and {cols} columns",
           {{"row", std::to_string(row)},
            {"col", std::to_string(col)},
            {"window", form.Name()},
            {"rows", std::to_string(rows)},
            {"cols", std::to_string(cols)}}));
  }
  CheckColumnShown(form, *grid, col);
}

}  // namespace

void CheckScriptTarget(Form& form, const ScriptAction& action) {
  if (const auto* click = std::get_if<script::ClickCell>(&action)) {
    CheckCell(form, click->row, click->col);
  } else if (const auto* double_click = std::get_if<script::DoubleClickCell>(&action)) {
    CheckCell(form, double_click->row, double_click->col);
  } else if (const auto* header = std::get_if<script::Header>(&action)) {
    Grid* grid = InputGrid(form);
    if (!grid) return;
    if (header->col > grid->Columns().Count()) {
      throw ScriptError(Tr("there is no column {col}: the grid of {window} has {cols} columns",
                           {{"col", std::to_string(header->col)},
                            {"window", form.Name()},
                            {"cols", std::to_string(grid->Columns().Count())}}));
    }
    CheckColumnShown(form, *grid, header->col);
  } else if (std::holds_alternative<script::EditorText>(action)) {
    Grid* grid = InputGrid(form);
    if (!grid || grid->Editor().IsOpen()) return;
    throw ScriptError(
        Tr("'input' replaces the text of an open editor, and the grid of {window} "
           "has none open: open it first (dblclick, key F2, or type)",
           {{"window", form.Name()}}));
  } else if (const auto* choose = std::get_if<script::Choose>(&action)) {
    // The cast gives null both for a missing control and for one of another kind; either way the
    // action passes on to the host.
    auto* box = dynamic_cast<ComboBox*>(form.FindControl(choose->control));
    // Entries count from 0: with 3 entries, index 2 passes and 3 throws, naming 0 to 2.
    if (!box || choose->index < box->ListCount()) return;
    throw ScriptError(Tr("the combo box {control} has no entry {index}: its entries are 0 to {last}",
                         {{"control", choose->control},
                          {"index", std::to_string(choose->index)},
                          {"last", std::to_string(box->ListCount() - 1)}}));
  } else if (const auto* column = std::get_if<script::ColumnClick>(&action)) {
    auto* list = dynamic_cast<ListView*>(form.FindControl(column->control));
    // Columns count from 1, hence <= here where the combo box needs <.
    if (!list || column->column <= list->ColumnCount()) return;
    throw ScriptError(Tr("the list view {control} has no column {column}: it has {count} columns",
                         {{"control", column->control},
                          {"column", std::to_string(column->column)},
                          {"count", std::to_string(list->ColumnCount())}}));
  }
}

std::string ScriptErrorText(const ScriptError& error) {
  const ScriptError::Details& d = error.details();
  switch (d.fault) {
    case ScriptError::Fault::kNoGrid:
      return Tr("the window {window} has no grid", {{"window", d.window}});
    case ScriptError::Fault::kNoControl:
      // The kinds are matched by their exact spelling, and each has a whole sentence of its own to
      // translate. A kind not listed leaves the switch and gets the error's own text.
      if (d.kind == "button") {
        return Tr("the window {window} has no button named {name}",
                  {{"window", d.window}, {"name", d.name}});
      }
      if (d.kind == "text box") {
        return Tr("the window {window} has no text box named {name}",
                  {{"window", d.window}, {"name", d.name}});
      }
      if (d.kind == "combo box") {
        return Tr("the window {window} has no combo box named {name}",
                  {{"window", d.window}, {"name", d.name}});
      }
      if (d.kind == "list view") {
        return Tr("the window {window} has no list view named {name}",
                  {{"window", d.window}, {"name", d.name}});
      }
      break;
    case ScriptError::Fault::kButtonMissing:
      return Tr("the script answers a message box with a button it does not have: {text}",
                {{"text", d.text}});
    case ScriptError::Fault::kOther:
      break;
  }
  // Reached for kOther and for an unlisted kind of control: the text is the one the error carries.
  return error.what();
}

}  // namespace tolvane::app
