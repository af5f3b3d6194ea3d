#include "qt/grid_view.h"

#include <QColor>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "platform/error.h"
#include "qt/font_map.h"
#include "qt/form_dialog.h"

namespace tolvane {
namespace {

// A fixed column wide enough for nothing still shows its edge.
constexpr int kMinMarkWidth = 4;
// Room above and below a row's text.
constexpr int kRowPadding = 6;

// The mark of a cell with a hint: a soft amber behind dark text, readable
// in light and dark palettes alike.
const QColor kHintBackground(255, 224, 130);
const QColor kHintText(32, 32, 32);

// Every role that a cell's data answers.
const QList<int> kCellRoles = {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole,
                               Qt::BackgroundRole, Qt::ForegroundRole};

bool InRange(int32_t value, int32_t a, int32_t b) {
  return value >= std::min(a, b) && value <= std::max(a, b);
}

// The header of the grid's fixed columns (the mark column). The view gives
// it a fixed width, that of the fixed columns; its size hint is that width
// rather than a measure of its sections' texts, which Qt takes again over
// up to 200 rows whenever the rows change, and which the fixed width would
// overrule anyway.
class FixedColumnsHeader : public QHeaderView {
 public:
  explicit FixedColumnsHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

  QSize sizeHint() const override {
    if (minimumWidth() != maximumWidth()) return QHeaderView::sizeHint();
    return {minimumWidth(), defaultSectionSize()};
  }

  // The keys held for the click that sectionClicked reports (Shift
  // extends the selection, as on the cells).
  Qt::KeyboardModifiers ClickModifiers() const { return click_modifiers_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    click_modifiers_ = event->modifiers();
    QHeaderView::mouseReleaseEvent(event);
  }

 private:
  Qt::KeyboardModifiers click_modifiers_;
};

}  // namespace

// ---- GridTableModel ----------------------------------------------------------

GridTableModel::GridTableModel(Grid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {}

void GridTableModel::Reshape() {
  beginResetModel();
  rows_ = grid_.Rows().Count();
  cols_ = grid_.Columns().Count();
  fixed_rows_ = grid_.Rows().FixedCount();
  fixed_cols_ = grid_.Columns().FixedCount();
  endResetModel();
}

void GridTableModel::Empty() {
  beginResetModel();
  rows_ = 0;
  endResetModel();
}

void GridTableModel::RowsInserted(int32_t first, int32_t last) {
  const int section = first - fixed_rows_ - 1;
  beginInsertRows(QModelIndex(), section, section + (last - first));
  rows_ += last - first + 1;
  endInsertRows();
}

void GridTableModel::RowsRemoved(int32_t first, int32_t last) {
  const int section = first - fixed_rows_ - 1;
  beginRemoveRows(QModelIndex(), section, section + (last - first));
  rows_ -= last - first + 1;
  endRemoveRows();
}

void GridTableModel::AllCellsChanged() {
  if (rowCount() > 0 && columnCount() > 0) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), kCellRoles);
  }
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

bool GridTableModel::InGrid(int32_t row, int32_t col) const {
  return row >= 1 && col >= 1 && row <= grid_.Rows().Count() && col <= grid_.Columns().Count();
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(0, rows_ - fixed_rows_);
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(0, cols_ - fixed_cols_);
}

int GridTableModel::SectionOf(int32_t row) const {
  const int section = row - fixed_rows_ - 1;
  return section >= 0 && section < rowCount() ? section : -1;
}

int GridTableModel::ColumnOf(int32_t col) const {
  const int column = col - fixed_cols_ - 1;
  return column >= 0 && column < columnCount() ? column : -1;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int32_t row = GridRow(index.row());
  const int32_t col = GridCol(index.column());
  // Between a change of the grid's shape and the view's next flush the view
  // may ask for cells that have gone.
  if (!InGrid(row, col)) return {};
  GridCell cell = grid_.Cell(row, col);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(cell.Text());
    case Qt::ToolTipRole:
      if (cell.Hint().empty()) return {};
      return QString::fromStdString(cell.Hint());
    case Qt::BackgroundRole:
      if (cell.Hint().empty()) return {};
      return kHintBackground;
    case Qt::ForegroundRole:
      if (cell.Hint().empty()) return {};
      return kHintText;
    default:
      return {};
  }
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  QString text;
  if (orientation == Qt::Horizontal) {
    // The text of the header row (the last fixed row when there are more).
    const int32_t col = GridCol(section);
    if (fixed_rows_ < 1 || !InGrid(fixed_rows_, col)) return {};
    text = QString::fromStdString(grid_.Cell(fixed_rows_, col).Text());
  } else {
    const int32_t row = GridRow(section);
    for (int32_t col = 1; col <= fixed_cols_; ++col) {
      if (!InGrid(row, col)) return {};
      text += QString::fromStdString(grid_.Cell(row, col).Text());
    }
  }
  return text;
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (grid_.IsEditable(GridRow(index.row()), GridCol(index.column()))) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

void GridTableModel::CellChanged(int32_t row, int32_t col) {
  if (row > rows_ || col > cols_) return;  // the new shape is on its way
  if (row <= fixed_rows_) {
    if (col > fixed_cols_) emit headerDataChanged(Qt::Horizontal, ColumnOf(col), ColumnOf(col));
    return;
  }
  const int section = SectionOf(row);
  if (col <= fixed_cols_) {
    emit headerDataChanged(Qt::Vertical, section, section);
    return;
  }
  const QModelIndex cell = index(section, ColumnOf(col));
  emit dataChanged(cell, cell, kCellRoles);
}

// ---- GridItemDelegate --------------------------------------------------------

GridItemDelegate::GridItemDelegate(GridView& view) : CutOffTextDelegate(&view), view_(view) {}

void GridItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const Grid& grid = view_.Model();
  const int32_t row = view_.TableModel().GridRow(index.row());
  const int32_t col = view_.TableModel().GridCol(index.column());
  const GridRange sel = grid.Selection();
  const bool current = row == grid.Rows().Current() && col == grid.CurrentCol();
  const bool block = sel.row1 != 0 && !(sel.row1 == sel.row2 && sel.col1 == sel.col2);
  opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
  if (block && InRange(row, sel.row1, sel.row2) && InRange(col, sel.col1, sel.col2)) {
    opt.state |= QStyle::State_Selected;
  }
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : nullptr;
  if (!style) return QStyledItemDelegate::paint(painter, opt, index);
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (current) {
    // The current cell: a frame in the highlight colour, also while another
    // control has the focus.
    painter->save();
    QPen pen(opt.palette.color(QPalette::Active, QPalette::Highlight));
    pen.setWidth(2);
    painter->setPen(pen);
    painter->drawRect(opt.rect.adjusted(1, 1, -1, -1));
    painter->restore();
  }
}

bool GridItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
  const QString hint = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip || hint.isEmpty()) {
    return CutOffTextDelegate::helpEvent(event, view, option, index);
  }
  // A cell with a hint says why; when its text is cut off, the whole text
  // comes first.
  const QString tip =
      IsCutOff(option, index) ? index.data(Qt::DisplayRole).toString() + '\n' + hint : hint;
  QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
  return true;
}

QWidget* GridItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const {
  auto* editor = new QLineEdit(parent);
  editor->setFrame(false);
  view_.EditorCreated(editor);
  return editor;
}

void GridItemDelegate::setEditorData(QWidget* editor, const QModelIndex&) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  const Grid& grid = view_.Model();
  if (!line || !grid.Editor().IsOpen()) return;
  const int32_t limit =
      const_cast<Grid&>(grid).Cell(grid.Editor().Row(), grid.Editor().Col()).EditFormatMaxLength();
  line->setMaxLength(limit > 0 ? limit : 32767);
  const QString text = QString::fromStdString(grid.Editor().Text());
  if (line->text() != text) line->setText(text);
  line->setCursorPosition(static_cast<int>(text.size()));
}

void GridItemDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {
  // The Grid holds the editor's text and commits it itself.
}

bool GridItemDelegate::eventFilter(QObject*, QEvent*) {
  // Enter, Esc, Tab and focus changes belong to the Grid, not to Qt's
  // editing machinery.
  return false;
}

// ---- GridView ----------------------------------------------------------------

GridView::GridView(Grid& grid, FormDialog& dialog, QWidget* parent)
    : QTableView(parent), grid_(grid), dialog_(dialog), table_(new GridTableModel(grid, this)) {
  auto* marker_column = new FixedColumnsHeader(this);
  setVerticalHeader(marker_column);
  setModel(table_);
  setItemDelegate(new GridItemDelegate(*this));
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setCornerButtonEnabled(false);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  QHeaderView* top = horizontalHeader();
  top->setSectionsClickable(true);
  top->setHighlightSections(false);
  top->setSectionResizeMode(QHeaderView::Fixed);
  top->setStretchLastSection(false);
  top->setMinimumSectionSize(0);
  QHeaderView* side = verticalHeader();
  side->setSectionsClickable(true);
  side->setHighlightSections(false);
  side->setSectionResizeMode(QHeaderView::Fixed);
  side->setDefaultAlignment(Qt::AlignCenter);
  connect(top, &QHeaderView::sectionClicked, this, [this](int section) {
    dialog_.Forward([this, section] { grid_.UserClickHeader(table_->GridCol(section)); });
  });
  connect(side, &QHeaderView::sectionClicked, this, [this, marker_column](int section) {
    if (table_->FixedCols() < 1) return;
    const bool extend = marker_column->ClickModifiers() & Qt::ShiftModifier;
    dialog_.Forward([this, section, extend] {
      const int32_t row = table_->GridRow(section);
      if (extend) {
        grid_.UserExtendSelection(row, 1);
      } else {
        grid_.UserClickCell(row, 1);
      }
    });
  });
}

GridView::~GridView() { Detach(); }

void GridView::Attach() {
  if (attached_) return;
  attached_ = true;
  saved_cell_changed_ = grid_.on_cell_changed;
  saved_structure_changed_ = grid_.on_structure_changed;
  saved_cursor_changed_ = grid_.on_cursor_changed;
  grid_.on_cell_changed = [this](int32_t row, int32_t col) {
    // While rows wait to be inserted or removed the model's rows are not
    // the grid's: the flush takes every cell again.
    if (!structure_dirty_ && pending_rows_.empty()) {
      table_->CellChanged(row, col);
    } else {
      cells_dirty_ = true;
    }
    viewport()->update();
  };
  grid_.on_structure_changed = [this](const GridShapeChange& change) { ShapeChanged(change); };
  grid_.on_cursor_changed = [this] { MarkCursorDirty(); };
  structure_dirty_ = true;
  cursor_dirty_ = true;
}

void GridView::Detach() {
  if (!attached_) return;
  attached_ = false;
  grid_.on_cell_changed = std::move(saved_cell_changed_);
  grid_.on_structure_changed = std::move(saved_structure_changed_);
  grid_.on_cursor_changed = std::move(saved_cursor_changed_);
}

void GridView::ShapeChanged(const GridShapeChange& change) {
  using Kind = GridShapeChange::Kind;
  switch (change.kind) {
    case Kind::kReset:
      structure_dirty_ = true;
      pending_rows_.clear();
      break;
    case Kind::kLayout:
      layout_dirty_ = true;
      break;
    case Kind::kRowsInserted:
    case Kind::kRowsRemoved: {
      if (structure_dirty_) break;  // the reset takes the rows as they are
      GridShapeChange* last = pending_rows_.empty() ? nullptr : &pending_rows_.back();
      const int32_t count = change.last - change.first + 1;
      if (last && last->kind == change.kind && change.kind == Kind::kRowsInserted &&
          change.first == last->last + 1) {
        last->last = change.last;  // appended after the rows just inserted
      } else if (last && last->kind == change.kind && change.kind == Kind::kRowsRemoved &&
                 change.first == last->first) {
        last->last += count;  // the rows that moved up into the gap
      } else {
        pending_rows_.push_back(change);
      }
      break;
    }
  }
  dialog_.RequestFlush();
}

void GridView::MarkCursorDirty() {
  cursor_dirty_ = true;
  dialog_.RequestFlush();
}

void GridView::Flush() {
  if (structure_dirty_) {
    structure_dirty_ = false;
    pending_rows_.clear();
    layout_dirty_ = false;
    cells_dirty_ = false;
    cursor_dirty_ = true;
    ApplyStructure();
  }
  if (!pending_rows_.empty()) {
    cursor_dirty_ = true;
    ApplyRowChanges();
  }
  if (layout_dirty_) {
    layout_dirty_ = false;
    ApplyRowVisibility();
    ApplyColumnWidths();
  }
  if (cells_dirty_) {
    cells_dirty_ = false;
    table_->AllCellsChanged();
  }
  if (cursor_dirty_) {
    cursor_dirty_ = false;
    ApplyCursor();
  }
}

void GridView::ApplyStructure() {
  // A reset closes every editor; ApplyCursor opens the Grid's again.
  KeepFocusOffEditor();
  editor_index_ = QModelIndex();
  // A new row height resizes every row the header holds: it is set while
  // the model shows none, and the reset then makes every row at it.
  if (verticalHeader()->defaultSectionSize() != RowHeight()) {
    table_->Empty();
    ApplyRowHeight();
  }
  // The fixed columns' header takes its width before the rows come, so
  // that the rows are not measured for it.
  ApplyFixedColumnsWidth(grid_.Columns().FixedCount());
  table_->Reshape();
  ApplyRowVisibility();
  ApplyColumnWidths();
  horizontalHeader()->setVisible(table_->FixedRows() > 0);
}

void GridView::ApplyRowChanges() {
  // Qt hides a removed editor; the focus stays on the grid.
  KeepFocusOffEditor();
  std::vector<GridShapeChange> changes;
  changes.swap(pending_rows_);
  for (const GridShapeChange& change : changes) {
    if (change.kind == GridShapeChange::Kind::kRowsInserted) {
      table_->RowsInserted(change.first, change.last);
    } else {
      table_->RowsRemoved(change.first, change.last);
    }
  }
}

void GridView::ApplyRowVisibility() {
  // A grid that hides no row, shown by a header that hides none, is shown
  // as it is: a load of many rows need not visit each.
  if (verticalHeader()->hiddenSectionCount() == 0 && !grid_.Rows().AnyHidden()) return;
  const int32_t rows = std::min(grid_.Rows().Count(), table_->FixedRows() + table_->rowCount());
  // Only the rows whose state differs: a header asked to show a shown row
  // still does work for it.
  for (int32_t row = table_->FixedRows() + 1; row <= rows; ++row) {
    const int section = table_->SectionOf(row);
    const bool hidden = !grid_.Rows().Item(row).Visible();
    if (isRowHidden(section) != hidden) setRowHidden(section, hidden);
  }
}

int GridView::RowHeight() const { return fontMetrics().height() + kRowPadding; }

void GridView::ApplyRowHeight() {
  const int height = RowHeight();
  if (verticalHeader()->defaultSectionSize() != height) {
    verticalHeader()->setDefaultSectionSize(height);
  }
  ApplyPageRows();
}

void GridView::ApplyPageRows() {
  // A page of the page keys is the rows the view shows whole.
  grid_.SetPageRows(viewport()->height() / std::max(1, RowHeight()));
}

double GridView::ApplyFixedColumnsWidth(int32_t fixed_cols) {
  const int32_t cols = std::min(fixed_cols, grid_.Columns().Count());
  double x = 0;
  for (int32_t col = 1; col <= cols; ++col) x += grid_.Columns().Item(col).Width();
  QHeaderView* side = verticalHeader();
  side->setVisible(fixed_cols > 0);
  side->setFixedWidth(std::max(kMinMarkWidth, dialog_.Scale().ToPixelsX(x)));
  return x;
}

void GridView::ApplyColumnWidths() {
  const TwipsScale& scale = dialog_.Scale();
  const int32_t cols =
      std::min(grid_.Columns().Count(), table_->FixedCols() + table_->columnCount());
  double x = ApplyFixedColumnsWidth(table_->FixedCols());
  ApplyRowHeight();
  // The viewport's margins follow the headers now, so that its width below
  // is the one the columns get.
  updateGeometries();
  int used = 0;
  int last_column = -1;
  for (int32_t col = table_->FixedCols() + 1; col <= cols; ++col) {
    const double width = grid_.Columns().Item(col).Width();
    const int column = table_->ColumnOf(col);
    if (width <= 0) {
      setColumnHidden(column, true);
      continue;
    }
    setColumnHidden(column, false);
    const int pixels = scale.ToPixelsX(x + width) - scale.ToPixelsX(x);
    setColumnWidth(column, pixels);
    used += pixels;
    last_column = column;
    x += width;
  }
  // The columns fill the grid's width; the view's frame and a scroll bar
  // come out of the last one rather than pushing it out of sight.
  const int overflow = used - viewport()->width();
  if (last_column >= 0 && overflow > 0 && overflow < columnWidth(last_column)) {
    setColumnWidth(last_column, columnWidth(last_column) - overflow);
  }
}

bool GridView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    ApplyPageRows();
    // The room for the columns changed (the view was resized, a scroll bar
    // came or went): fit them again once the layout has settled.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!structure_dirty_) ApplyColumnWidths();
        },
        Qt::QueuedConnection);
  }
  return QTableView::viewportEvent(event);
}

void GridView::ApplyCursor() {
  const int32_t row = grid_.Rows().Current();
  const int32_t col = grid_.CurrentCol();
  const GridEditor& editor = grid_.Editor();
  // The view follows the current cell when it moves. While it stays and no
  // editor is open, a block extended from it (Shift+click) is followed at
  // its other end, the one the user moved: scrolling back to the anchor
  // would hide the cell just clicked.
  const GridRange block = grid_.Selection();
  const bool extended = row == followed_row_ && col == followed_col_ && !editor.IsOpen() &&
                        block.row1 == row && block.col1 == col &&
                        (block.row2 != row || block.col2 != col);
  followed_row_ = row;
  followed_col_ = col;
  const int section = table_->SectionOf(extended ? block.row2 : row);
  const int column = table_->ColumnOf(extended ? block.col2 : col);
  if (section >= 0 && column >= 0) {
    const QModelIndex followed = table_->index(section, column);
    if (!isRowHidden(section) && !isColumnHidden(column)) scrollTo(followed);
  }

  QModelIndex wanted;
  if (editor.IsOpen()) {
    const int s = table_->SectionOf(editor.Row());
    const int c = table_->ColumnOf(editor.Col());
    if (s >= 0 && c >= 0) wanted = table_->index(s, c);
  }
  if (editor_index_.isValid() && editor_index_ != wanted) {
    KeepFocusOffEditor();
    closePersistentEditor(editor_index_);
    editor_index_ = QModelIndex();
  }
  if (wanted.isValid() && !editor_) editor_index_ = QModelIndex();
  if (wanted.isValid() && !editor_index_.isValid()) {
    editor_index_ = wanted;
    scrollTo(wanted);
    openPersistentEditor(wanted);
  }
  if (editor_ && editor_index_.isValid()) itemDelegate()->setEditorData(editor_, editor_index_);
  if (grid_.HasFocus() && isVisible()) {
    QWidget* target = FocusTarget();
    if (!target->hasFocus()) target->setFocus(Qt::OtherFocusReason);
  }
  viewport()->update();
}

void GridView::KeepFocusOffEditor() {
  // Qt hands the focus of a widget that goes away to the next widget of the
  // window, and so to another control; the grid keeps it.
  if (editor_ && editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
}

void GridView::EditorCreated(QLineEdit* editor) {
  editor_ = editor;
  editor->setFont(font());
  dialog_.Watch(editor, &grid_);
}

QWidget* GridView::FocusTarget() {
  if (editor_ && editor_index_.isValid()) return editor_;
  return this;
}

QRect GridView::CellRect(int32_t row, int32_t col) const {
  const int section = table_->SectionOf(row);
  const int column = table_->ColumnOf(col);
  if (section < 0 || column < 0) return {};
  return visualRect(table_->index(section, column));
}

void GridView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const bool right = event->button() == Qt::RightButton;
  if (event->button() != Qt::LeftButton && !right) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) {
    dialog_.Forward([this] { grid_.SetFocus(); });
    return;
  }
  const int32_t row = table_->GridRow(index.row());
  const int32_t col = table_->GridCol(index.column());
  if (right) {
    // A right click on a selected row keeps the selection for the menu,
    // also outside the highlighted cells: the menu acts on whole rows.
    const GridRange sel = grid_.Selection();
    if (sel.row1 != 0 && InRange(row, sel.row1, sel.row2)) return;
  } else if (event->modifiers() & Qt::ShiftModifier) {
    dialog_.Forward([this, row, col] { grid_.UserExtendSelection(row, col); });
    return;
  }
  dialog_.Forward([this, row, col] { grid_.UserClickCell(row, col); });
}

void GridView::contextMenuEvent(QContextMenuEvent* event) {
  const std::vector<MenuEntry> entries = grid_.ContextMenu();
  if (entries.empty()) {
    event->ignore();
    return;
  }
  event->accept();
  QMenu menu(this);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    QAction* action = menu.addAction(QString::fromStdString(entries[i].caption));
    action->setEnabled(entries[i].enabled);
    action->setData(static_cast<int>(i));
  }
  QAction* chosen = menu.exec(event->globalPos());
  if (!chosen) return;
  const int index = chosen->data().toInt();
  dialog_.Forward([this, index] { grid_.UserChooseMenuEntry(index); });
}

void GridView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void GridView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  const int32_t row = table_->GridRow(index.row());
  const int32_t col = table_->GridCol(index.column());
  dialog_.Forward([this, row, col] { grid_.UserDoubleClickCell(row, col); });
}

void GridView::commitData(QWidget*) {}

void GridView::closeEditor(QWidget*, QAbstractItemDelegate::EndEditHint) {}

}  // namespace tolvane
