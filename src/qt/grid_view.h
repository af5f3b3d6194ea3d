// grid_view.h
//
// The Qt face of the grid model (platform/grid.h): GridTableModel, a thin
// QAbstractTableModel that reads every cell from the Grid, and GridView, a
// QTableView over it that shows the grid and hands what the user does to
// the Grid's input API. The grid's fixed header row is the horizontal
// header, its fixed mark column the vertical header; hidden rows and
// zero-width columns are hidden; column widths come from the model in
// twips. The current cell, the selected block and the in-cell editor are
// drawn from the model: the view never edits, selects or moves by itself
// (a click moves the model's current cell, Shift+click extends its block,
// a right click outside the block first clicks the cell, then the model's
// context menu opens). The view scrolls to the current cell when it moves,
// and to the far end of a block extended from it, so that Shift+click
// keeps the clicked cell in view.
// The editor widget shows the Grid editor's text and limit; keys, typed
// characters and input-method text reach the Grid through the window
// (FormDialog), so the window's key preview and the grid's KeyPress rule
// see them.
// Changes are shown at the window's next flush: rows that the grid inserts
// or removes as row insertions and removals (an open editor moves with its
// row), a new shape (columns, fixed rows or columns) as a model reset.
//
// GUI thread only. The Grid must outlive the view; the view hooks the
// grid's view notifications while attached and puts back what was there.
#pragma once

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/grid.h"
#include "qt/cut_off_text_delegate.h"

namespace tolvane {

class FormDialog;

class GridTableModel : public QAbstractTableModel {
 public:
  // Shows nothing until the first Reshape, which the view's first flush
  // makes: a grid loaded before its window opens is taken once.
  explicit GridTableModel(Grid& grid, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Takes the grid's shape again (a model reset).
  void Reshape();
  // Shows no rows until the next Reshape (a model reset).
  void Empty();
  // Grid rows first..last (below the fixed rows) were inserted or removed,
  // numbered as GridShapeChange numbers them; the fixed counts are as the
  // model knows them.
  void RowsInserted(int32_t first, int32_t last);
  void RowsRemoved(int32_t first, int32_t last);
  // A cell changed its text, lock or hint. Cells answer their text, and
  // for a hint the tooltip, background and text colour that mark it.
  void CellChanged(int32_t row, int32_t col);
  // Every cell and header may have changed.
  void AllCellsChanged();

  // Grid rows and columns of view sections, and back (-1 outside).
  int32_t GridRow(int section) const { return section + fixed_rows_ + 1; }
  int32_t GridCol(int column) const { return column + fixed_cols_ + 1; }
  int SectionOf(int32_t row) const;
  int ColumnOf(int32_t col) const;
  int32_t FixedRows() const { return fixed_rows_; }
  int32_t FixedCols() const { return fixed_cols_; }

 private:
  bool InGrid(int32_t row, int32_t col) const;

  Grid& grid_;
  // The shape the view knows, taken at the last Reshape.
  int32_t rows_ = 0;
  int32_t cols_ = 0;
  int32_t fixed_rows_ = 0;
  int32_t fixed_cols_ = 0;
};

class GridView : public QTableView {
 public:
  GridView(Grid& grid, FormDialog& dialog, QWidget* parent);
  ~GridView() override;

  Grid& Model() const { return grid_; }
  GridTableModel& TableModel() const { return *table_; }

  void Attach();
  void Detach();
  // Shows what changed in the grid since the last call.
  void Flush();

  // The widget that takes the keyboard when the grid has the focus: the
  // editor while it is open, else the view.
  QWidget* FocusTarget();
  // The open editor widget, or nullptr.
  QLineEdit* EditorWidget() const { return editor_; }
  // Where grid cell (row, col) is, in viewport coordinates (empty when it
  // is a header or hidden).
  QRect CellRect(int32_t row, int32_t col) const;

  // Called by the delegate.
  void EditorCreated(QLineEdit* editor);

 protected:
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The grid's context menu (Control::ContextMenu), when it has one.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  void ShapeChanged(const GridShapeChange& change);
  void MarkCursorDirty();
  void ApplyStructure();
  void ApplyRowChanges();
  void ApplyRowVisibility();
  int RowHeight() const;
  void ApplyRowHeight();
  // Tells the grid how many rows a page is (Grid::SetPageRows).
  void ApplyPageRows();
  // Shows the header of the first `fixed_cols` columns, as wide as they
  // are; answers their width in twips.
  double ApplyFixedColumnsWidth(int32_t fixed_cols);
  void ApplyColumnWidths();
  void ApplyCursor();
  void KeepFocusOffEditor();

  Grid& grid_;
  FormDialog& dialog_;
  GridTableModel* table_;
  QPointer<QLineEdit> editor_;
  // Moves with its row when rows above it are inserted or removed.
  QPersistentModelIndex editor_index_;
  // What the view has not shown yet: a whole new shape; or row insertions
  // and removals in order (adjacent ones merged), with row visibility or
  // widths and cell contents to take again after them.
  bool structure_dirty_ = true;
  std::vector<GridShapeChange> pending_rows_;
  bool layout_dirty_ = false;
  bool cells_dirty_ = false;
  bool cursor_dirty_ = true;
  // The current cell at the last ApplyCursor.
  int32_t followed_row_ = 0;
  int32_t followed_col_ = 0;
  bool attached_ = false;
  std::function<void(int32_t, int32_t)> saved_cell_changed_;
  std::function<void(const GridShapeChange&)> saved_structure_changed_;
  std::function<void()> saved_cursor_changed_;
};

// Draws the model's current cell and selection, and makes the editor
// widget; it commits nothing, the Grid keeps the editor's text. A cell cut
// off by its column shows its whole text as a tooltip; a cell with a hint
// (GridCell::Hint) is marked and shows the hint as its tooltip.
class GridItemDelegate : public CutOffTextDelegate {
 public:
  explicit GridItemDelegate(GridView& view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  GridView& view_;
};

}  // namespace tolvane
