/*
 * Shows a cell's full text as a tooltip when it is wider than the room the style leaves for it.
 * helpEvent takes the view's tooltip requests, asks IsCutOff for the cell, and either shows the
 * text or hides the tooltip; other help events go to the base class.
 */
#include "qt/cut_off_text_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace tolvane {

bool CutOffTextDelegate::IsCutOff(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  // Worked on as a copy, because initStyleOption fills in the cell's own text, font and icon, on
  // which the text rectangle and the measuring depend.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  if (opt.text.isEmpty()) return false;
  const QWidget* widget = opt.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
  // The styles draw an item's text inside a margin on both sides.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  // The margin comes off both sides: a rectangle 100 pixels wide with a margin of 3 leaves 94 for
  // the text.
  const int room = text_rect.width() - 2 * margin;
  for (const QString& line : opt.text.split(QChar::LineFeed)) {
    if (opt.fontMetrics.horizontalAdvance(line) > room) return true;
  }
  return false;
}

bool CutOffTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  if (!index.isValid() || !IsCutOff(option, index)) {
    // Takes away a tooltip still showing from another cell, which would otherwise stay while the
    // pointer rests on this one.
    QToolTip::hideText();
    event->ignore();
    return false;
  }
  // option.rect is in viewport coordinates, hence the viewport as the widget. Qt hides the tooltip
  // once the pointer leaves that rectangle, so each cell gets its own.
  QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view->viewport(),
                     option.rect);
  return true;
}

}  // namespace tolvane
