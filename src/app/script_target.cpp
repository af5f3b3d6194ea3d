#include "app/script_target.h"
#include "app/program_text.h"

#include <string>
#include <variant>

#include "platform/control.h"
#include "platform/grid.h"
#include "platform/list_view.h"

namespace tolvane::app {
namespace {

void CheckCell(Form& form, int32_t row, int32_t col) {
  Grid* grid = InputGrid(form);
  if (!grid) return;
  const int32_t rows = grid->Rows().Count();
  const int32_t cols = grid->Columns().Count();
  if (row <= rows && col <= cols) return;
  throw ScriptError(Tr("there is no cell at row {row}, column {col}: the grid of {window} has "
                       "{rows} rows and {cols} columns",
                       {{"row", std::to_string(row)},
                        {"col", std::to_string(col)},
                        {"window", form.Name()},
                        {"rows", std::to_string(rows)},
                        {"cols", std::to_string(cols)}}));
}

}  // namespace

void CheckScriptTarget(Form& form, const ScriptAction& action) {
  if (const auto* click = std::get_if<script::ClickCell>(&action)) {
    CheckCell(form, click->row, click->col);
  } else if (const auto* double_click = std::get_if<script::DoubleClickCell>(&action)) {
    CheckCell(form, double_click->row, double_click->col);
  } else if (const auto* header = std::get_if<script::Header>(&action)) {
    Grid* grid = InputGrid(form);
    if (!grid || header->col <= grid->Columns().Count()) return;
    throw ScriptError(Tr("there is no column {col}: the grid of {window} has {cols} columns",
                         {{"col", std::to_string(header->col)},
                          {"window", form.Name()},
                          {"cols", std::to_string(grid->Columns().Count())}}));
  } else if (const auto* choose = std::get_if<script::Choose>(&action)) {
    auto* box = dynamic_cast<ComboBox*>(form.FindControl(choose->control));
    if (!box || choose->index < box->ListCount()) return;
    throw ScriptError(Tr("the combo box {control} has no entry {index}: its entries are 0 to {last}",
                         {{"control", choose->control},
                          {"index", std::to_string(choose->index)},
                          {"last", std::to_string(box->ListCount() - 1)}}));
  } else if (const auto* column = std::get_if<script::ColumnClick>(&action)) {
    auto* list = dynamic_cast<ListView*>(form.FindControl(column->control));
    if (!list || column->column <= list->ColumnCount()) return;
    throw ScriptError(Tr("the list view {control} has no column {column}: it has {count} columns",
                         {{"control", column->control},
                          {"column", std::to_string(column->column)},
                          {"count", std::to_string(list->ColumnCount())}}));
  }
}

}  // namespace tolvane::app
