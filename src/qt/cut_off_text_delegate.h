// cut_off_text_delegate.h
//
// CutOffTextDelegate is an item delegate whose cells show their whole text
// as a tooltip when the view shows it cut off (too long for its column, so
// elided or clipped), and show no tooltip when it fits. The grid's and the
// list view's delegates are such delegates.
//
// GUI thread only.
#pragma once

#include <QStyledItemDelegate>

namespace tolvane {

class CutOffTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // True when the text of `index` does not fit the room that the style
  // gives it in `option` (its rectangle, font and margins): some line of it
  // is wider than the text area.
  bool IsCutOff(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace tolvane
