#include "qt/list_view_widget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "qt/cut_off_text_delegate.h"
#include "qt/form_dialog.h"

namespace tolvane {

ListViewTableModel::ListViewTableModel(ListView& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  Reload();
}

void ListViewTableModel::Reload() {
  if (rows_ == list_.ItemCount() && cols_ == list_.ColumnCount()) {
    // Same shape: the view keeps its current row, scroll position and
    // section sizes (a header being dragged among them).
    if (rows_ > 0 && cols_ > 0) {
      emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1), {Qt::DisplayRole});
    }
    if (cols_ > 0) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
    return;
  }
  beginResetModel();
  rows_ = list_.ItemCount();
  cols_ = list_.ColumnCount();
  endResetModel();
}

int ListViewTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int ListViewTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cols_;
}

QVariant ListViewTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  if (index.row() >= list_.ItemCount()) return {};
  return QString::fromStdString(list_.Item(index.row() + 1).Column(index.column() + 1));
}

QVariant ListViewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= list_.ColumnCount()) return {};
  return QString::fromStdString(list_.Header(section + 1).text);
}

ListViewWidget::ListViewWidget(ListView& list, FormDialog& dialog, QWidget* parent)
    : QTreeView(parent), list_(list), dialog_(dialog), table_(new ListViewTableModel(list, this)) {
  setModel(table_);
  setItemDelegate(new CutOffTextDelegate(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  QHeaderView* top = header();
  top->setSectionsClickable(true);
  top->setSectionsMovable(false);
  top->setStretchLastSection(false);
  top->setMinimumSectionSize(0);
  top->setSectionResizeMode(QHeaderView::Interactive);
  connect(top, &QHeaderView::sectionClicked, this, [this](int section) {
    // Qt flips its own sort indicator on a click; the model's order is shown
    // again whatever the click did.
    dirty_ = true;
    dialog_.Forward([this, section] { list_.UserColumnClick(section + 1); });
  });
  connect(top, &QHeaderView::sectionResized, this,
          [this](int section, int, int size) { ReportColumnWidth(section, size); });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    dialog_.Forward([this, index] { list_.UserClickItem(index.row() + 1); });
  });
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    dialog_.Forward([this, index] { list_.UserDoubleClickItem(index.row() + 1); });
  });
}

void ListViewWidget::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  QTreeView::keyPressEvent(event);
  const QModelIndex after = currentIndex();
  if (!after.isValid() || (before.isValid() && after.row() == before.row())) return;
  dialog_.Forward([this, row = after.row()] {
    if (row < list_.ItemCount()) list_.UserClickItem(row + 1);
  });
}

void ListViewWidget::ReportColumnWidth(int section, int size) {
  if (showing_widths_ || section < 0 || section >= list_.ColumnCount()) return;
  // The width that puts the column's right edge on the pixel the user left
  // it at, the way Flush places edges.
  const TwipsScale& scale = dialog_.Scale();
  double left = 0;
  for (int32_t index = 1; index <= section; ++index) left += list_.Header(index).width;
  const double width = std::max(0.0, scale.ToTwipsX(scale.ToPixelsX(left) + size) - left);
  dialog_.Forward([this, section, width] { list_.SetColumnWidth(section + 1, width); });
}

void ListViewWidget::MarkDirty() {
  dirty_ = true;
  // Items go away only all at once: an empty list means they were cleared,
  // whatever the list holds again by the next Flush.
  if (list_.ItemCount() == 0) cleared_ = true;
  dialog_.RequestFlush();
}

void ListViewWidget::Flush() {
  if (!dirty_) return;
  dirty_ = false;
  showing_widths_ = true;
  table_->Reload();
  // New items (a new search) are read from the top; a model reset and a
  // change in place both keep the old scroll position otherwise.
  if (cleared_) scrollToTop();
  cleared_ = false;
  const TwipsScale& scale = dialog_.Scale();
  double x = 0;
  for (int32_t index = 1; index <= list_.ColumnCount(); ++index) {
    const double width = list_.Header(index).width;
    header()->resizeSection(index - 1, scale.ToPixelsX(x + width) - scale.ToPixelsX(x));
    x += width;
  }
  showing_widths_ = false;
  const bool sorted =
      list_.Sorted() && list_.SortKey() >= 0 && list_.SortKey() < list_.ColumnCount();
  header()->setSortIndicatorShown(sorted);
  if (sorted) {
    header()->setSortIndicator(list_.SortKey(), list_.SortOrder() == kSortDescending
                                                    ? Qt::DescendingOrder
                                                    : Qt::AscendingOrder);
  }
  const int32_t selected = list_.SelectedItem();
  if (selected >= 1 && selected <= list_.ItemCount()) {
    setCurrentIndex(table_->index(selected - 1, 0));
  } else {
    // Nothing chosen (a new search): no row is current either, so that the
    // keys start from the top again.
    clearSelection();
    selectionModel()->clearCurrentIndex();
  }
}

QRect ListViewWidget::HeaderRect(int32_t index) const {
  const int section = index - 1;
  return QRect(header()->sectionViewportPosition(section), 0, header()->sectionSize(section),
               header()->height());
}

}  // namespace tolvane
