/*
 * Paints two icons from shapes given as fractions of the pixmap's side, so one set of drawing code
 * serves each size. The label is painted first and the magnifier, for the search icon, goes over
 * it. Both icons are built on the first request and then shared.
 */
#include "qt/window_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <array>

#include "platform/form.h"

namespace tolvane {
namespace {

constexpr std::array<int, 7> kSizes = {16, 24, 32, 48, 64, 128, 256};

// Widths of the bars and gaps of the label, alternating from a bar, in
// modules.
constexpr std::array<int, 17> kPattern = {2, 1, 1, 1, 3, 2, 1, 1, 1, 3, 2, 1, 1, 2, 3, 1, 2};

void DrawLabel(QPainter& painter, double s) {
  const QColor ink(0x1d, 0x2b, 0x3a);
  const QColor frame(0x1d, 0x4f, 0x91);
  // The floor of one pixel keeps the frame visible at small sizes, where s / 20 would be 0.8 at
  // 16.
  const double pen = std::max(1.0, s / 20);
  const QRectF card(0.06 * s, 0.16 * s, 0.88 * s, 0.68 * s);
  painter.setPen(QPen(frame, pen));
  painter.setBrush(Qt::white);
  // A pen is centred on its path, so moving the path in by half the pen keeps the stroke inside
  // the card.
  painter.drawRoundedRect(card.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 0.08 * s, 0.08 * s);

  int modules = 0;
  for (int width : kPattern) modules += width;
  const double left = 0.17 * s;
  // The pattern adds up to 28 modules, so at 256 pixels a module is about 6 pixels wide.
  const double module = 0.66 * s / modules;
  const double top = 0.27 * s;
  // Below 32 pixels the digit line is left out and the bars reach down into its space.
  const double bottom = s < 32 ? 0.73 * s : 0.64 * s;
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  double x = left;
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    const double width = kPattern[i] * module;
    if (i % 2 == 0) painter.drawRect(QRectF(x, top, width, bottom - top));
    x += width;
  }
  if (s >= 32) {
    // The digits under the bars, as a grey line.
    painter.setBrush(QColor(0x6b, 0x77, 0x85));
    painter.drawRect(QRectF(left, 0.68 * s, 0.66 * s, 0.06 * s));
  }
}

void DrawMagnifier(QPainter& painter, double s) {
  const QColor rim(0xc8, 0x6a, 0x12);
  const QPointF centre(0.60 * s, 0.56 * s);
  const double radius = 0.23 * s;
  const double rim_width = std::max(1.5, s / 11);
  // The handle, then the glass over the label.
  QPen handle(rim, std::max(2.0, s / 7), Qt::SolidLine, Qt::RoundCap);
  painter.setPen(handle);
  // Dividing by the square root of 2 gives the rim's point at 45 degrees, where the handle starts.
  const double edge = radius / 1.4142;
  painter.drawLine(centre + QPointF(edge, edge), QPointF(0.92 * s, 0.92 * s));
  painter.setPen(QPen(rim, rim_width));
  // The glass is partly transparent, so the bars show through it.
  painter.setBrush(QColor(0xe8, 0xf1, 0xfb, 0xc0));
  painter.drawEllipse(centre, radius, radius);
}

QPixmap Paint(bool search, int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's content is undefined until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawLabel(painter, size);
  if (search) DrawMagnifier(painter, size);
  return pixmap;
}

QIcon Make(bool search) {
  QIcon icon;
  for (int size : kSizes) icon.addPixmap(Paint(search, size));
  return icon;
}

}  // namespace

QIcon WindowIcon(const std::string& name) {
  static const QIcon program = Make(false);
  static const QIcon search = Make(true);
  return name == kIconSearch ? search : program;
}

}  // namespace tolvane
