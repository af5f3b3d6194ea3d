#include "app/script_target.h"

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
  throw ScriptError("there is no cell at row " + std::to_string(row) + ", column " +
                    std::to_string(col) + ": the grid of " + form.Name() + " has " +
                    std::to_string(rows) + " rows and " + std::to_string(cols) + " columns");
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
    throw ScriptError("there is no column " + std::to_string(header->col) + ": the grid of " +
                      form.Name() + " has " + std::to_string(grid->Columns().Count()) + " columns");
  } else if (const auto* choose = std::get_if<script::Choose>(&action)) {
    auto* box = dynamic_cast<ComboBox*>(form.FindControl(choose->control));
    if (!box || choose->index < box->ListCount()) return;
    throw ScriptError("the combo box " + choose->control + " has no entry " +
                      std::to_string(choose->index) + ": its entries are 0 to " +
                      std::to_string(box->ListCount() - 1));
  } else if (const auto* column = std::get_if<script::ColumnClick>(&action)) {
    auto* list = dynamic_cast<ListView*>(form.FindControl(column->control));
    if (!list || column->column <= list->ColumnCount()) return;
    throw ScriptError("the list view " + column->control + " has no column " +
                      std::to_string(column->column) + ": it has " +
                      std::to_string(list->ColumnCount()) + " columns");
  }
}

}  // namespace tolvane::app
