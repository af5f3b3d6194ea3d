// twips.h
//
// TwipsScale converts the models' twips (1/1440 inch) to the pixels of a
// screen and back, at the screen's logical DPI. Edges are rounded, not
// sizes, so that controls laid side by side in twips stay side by side in
// pixels. Values; thread-compatible.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace tolvane {

inline constexpr double kTwipsPerInch = 1440;

class TwipsScale {
 public:
  // `dpi_x` and `dpi_y` are logical dots per inch; values <= 0 count as 96.
  TwipsScale(double dpi_x, double dpi_y);
  // The scale of the screen that `widget` is on (the primary screen when it
  // has none yet).
  static TwipsScale For(const QWidget* widget);

  int ToPixelsX(double twips) const;
  int ToPixelsY(double twips) const;
  double ToTwipsX(int pixels) const { return pixels * twips_per_pixel_x_; }
  double ToTwipsY(int pixels) const { return pixels * twips_per_pixel_y_; }
  // The pixel rectangle whose edges are nearest to the twips rectangle.
  QRect ToPixels(double left, double top, double width, double height) const;
  QSize ToPixelSize(double width, double height) const;
  double TwipsPerPixelX() const { return twips_per_pixel_x_; }
  double TwipsPerPixelY() const { return twips_per_pixel_y_; }

 private:
  double twips_per_pixel_x_;
  double twips_per_pixel_y_;
};

}  // namespace tolvane
