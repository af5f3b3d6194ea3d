/*
 * Conversion divides by a twips-per-pixel factor that the constructor fixes for each axis, so a
 * scale keeps the DPI it was made with even if its widget later moves to another screen.
 */
#include "qt/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tolvane {

TwipsScale::TwipsScale(double dpi_x, double dpi_y)
    : twips_per_pixel_x_(kTwipsPerInch / (dpi_x > 0 ? dpi_x : 96)),
      twips_per_pixel_y_(kTwipsPerInch / (dpi_y > 0 ? dpi_y : 96)) {}

TwipsScale TwipsScale::For(const QWidget* widget) {
  const QScreen* screen = widget ? widget->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return TwipsScale(96, 96);
  return TwipsScale(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

int TwipsScale::ToPixelsX(double twips) const {
  return static_cast<int>(std::lround(twips / twips_per_pixel_x_));
}

int TwipsScale::ToPixelsY(double twips) const {
  return static_cast<int>(std::lround(twips / twips_per_pixel_y_));
}

// At 96 DPI a pixel is 15 twips: neighbours 22 twips wide at 0 and 22 get edges 0, 1 and 3, so
// they touch at 1 with widths 1 and 2.
QRect TwipsScale::ToPixels(double left, double top, double width, double height) const {
  const int x1 = ToPixelsX(left);
  const int y1 = ToPixelsY(top);
  const int x2 = ToPixelsX(left + width);
  const int y2 = ToPixelsY(top + height);
  return QRect(x1, y1, x2 - x1, y2 - y1);
}

QSize TwipsScale::ToPixelSize(double width, double height) const {
  return QSize(ToPixelsX(width), ToPixelsY(height));
}

}  // namespace tolvane
