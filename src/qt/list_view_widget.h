// list_view_widget.h
//
// The Qt face of the list view model (platform/list_view.h) in report
// layout: ListViewTableModel, a thin QAbstractTableModel that reads items
// and headers from the ListView, and ListViewWidget, a QTreeView over it.
// A click on a column header goes to ListView::UserColumnClick (the model
// sorts; the widget only shows the model's order and its sort indicator),
// clicks on items to UserClickItem and UserDoubleClickItem. Qt's own
// navigation keys (arrows, PageUp, PageDown, Home, End) move the highlight;
// the item they move it to goes to UserClickItem as well, a change of the
// selected item, so that the model's selection is the one shown. Column
// widths come from the model in twips; a column the user resizes by its
// header sets the model's width (ListView::SetColumnWidth), so it keeps that
// width when the list is shown again. An item cut off by its column shows
// its whole text as a tooltip. A list whose items were cleared since the
// last Flush (a new search) is shown from its first row; items changed in
// place keep the scroll position.
//
// GUI thread only. The ListView must outlive the widget.
#pragma once

#include <QAbstractTableModel>
#include <QTreeView>

#include "platform/list_view.h"

namespace tolvane {

class FormDialog;

class ListViewTableModel : public QAbstractTableModel {
 public:
  explicit ListViewTableModel(ListView& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Takes the list's items and headers again: a model reset when the
  // number of rows or columns changed, else a change of every cell.
  void Reload();

 private:
  ListView& list_;
  int rows_ = 0;
  int cols_ = 0;
};

class ListViewWidget : public QTreeView {
 public:
  ListViewWidget(ListView& list, FormDialog& dialog, QWidget* parent);

  ListView& Model() const { return list_; }
  // The list changed; it is shown again at the next Flush.
  void MarkDirty();
  void Flush();

  // The header section rectangle of column `index` (1-based), in header
  // coordinates, for tests and tools.
  QRect HeaderRect(int32_t index) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Section `section` (0-based) was resized to `size` pixels.
  void ReportColumnWidth(int section, int size);

  ListView& list_;
  FormDialog& dialog_;
  ListViewTableModel* table_;
  bool dirty_ = true;
  bool cleared_ = false;         // the list was empty at a change since the last Flush
  bool showing_widths_ = false;  // Flush sizes the sections: no user's resize
};

}  // namespace tolvane
