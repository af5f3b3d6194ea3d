#include "qt/drawing_painter.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <memory>
#include <string>

#include "qt/qt_texts.h"

namespace tolvane {
namespace {

// The resolution of written PDF files: bars of a 0.19 mm module are still
// more than eight device pixels wide.
constexpr int kPdfDpi = 1200;

QFont FontFor(const DrawingText& text, double pixels) {
  QFont font(QString::fromStdString(text.family));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  return font;
}

QPageLayout LayoutOf(const Drawing& page) {
  const QPageSize size(QSizeF(page.width, page.height), QPageSize::Millimeter, QString(),
                       QPageSize::ExactMatch);
  const QPageLayout::Orientation orientation =
      page.width > page.height ? QPageLayout::Landscape : QPageLayout::Portrait;
  return QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

void PaintDrawing(QPainter& painter, const Drawing& drawing, double pixels_per_mm) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  for (const DrawingRect& rect : drawing.rects) {
    painter.drawRect(QRectF(rect.x * pixels_per_mm, rect.y * pixels_per_mm,
                            rect.width * pixels_per_mm, rect.height * pixels_per_mm));
  }
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(Qt::black);
  QPaintDevice* device = painter.device();
  for (const DrawingText& text : drawing.texts) {
    const QString line = QString::fromStdString(text.text);
    if (line.isEmpty() || text.size <= 0) continue;
    QFont font = FontFor(text, text.size * pixels_per_mm);
    double width = QFontMetricsF(font, device).horizontalAdvance(line);
    const double max_width = text.max_width * pixels_per_mm;
    if (max_width > 0 && width > max_width) {
      font = FontFor(text, text.size * pixels_per_mm * max_width / width);
      width = QFontMetricsF(font, device).horizontalAdvance(line);
    }
    double x = text.x * pixels_per_mm;
    if (text.align == TextAlign::kCenter) x -= width / 2;
    if (text.align == TextAlign::kRight) x -= width;
    painter.setFont(font);
    painter.drawText(QPointF(x, text.baseline * pixels_per_mm), line);
  }
  painter.restore();
}

bool PaintPages(QPagedPaintDevice& device, const std::vector<Drawing>& pages, QString& why_not) {
  if (pages.empty()) {
    why_not = QString::fromStdString(QtText("没有可打印的内容"));
    return false;
  }
  device.setPageLayout(LayoutOf(pages.front()));
  QPainter painter;
  if (!painter.begin(&device)) {
    why_not = QString::fromStdString(QtText("打印机或文件不接受这些页面"));
    return false;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) {
      device.setPageLayout(LayoutOf(pages[i]));
      if (!device.newPage()) {
        why_not = QString::fromStdString(
            QtText("设备拒绝了第 {page} 页", {{"page", std::to_string(i + 1)}}));
        painter.end();
        return false;
      }
    }
    // The page's full rectangle in device pixels: the layout has no margins.
    const double pixels_per_mm = device.logicalDpiX() / 25.4;
    PaintDrawing(painter, pages[i], pixels_per_mm);
  }
  if (!painter.end()) {
    why_not = QString::fromStdString(QtText("无法完成这些页面"));
    return false;
  }
  return true;
}

bool WriteDrawingsPdf(const std::vector<Drawing>& pages, const QString& file,
                      const QString& title, QString& why_not) {
  {
    QFile probe(file);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      why_not = QString::fromStdString(
          QtText("无法写入 {file}：{reason}",
                 {{"file", file.toStdString()}, {"reason", probe.errorString().toStdString()}}));
      return false;
    }
  }
  bool written = false;
  {
    QPdfWriter writer(file);
    writer.setResolution(kPdfDpi);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("tolvane"));
    written = PaintPages(writer, pages, why_not);
  }
  if (!written) QFile::remove(file);
  return written;
}

bool WriteDrawingsPdfFile(const std::vector<Drawing>& pages, const std::string& file,
                          const std::string& title, std::string& why_not) {
  std::unique_ptr<QGuiApplication> own;
  if (!QCoreApplication::instance()) {
    static int argc = 3;
    static char name[] = "tolvane";
    static char platform_option[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platform_option, platform, nullptr};
    own = std::make_unique<QGuiApplication>(argc, argv);
  }
  QString why;
  if (WriteDrawingsPdf(pages, QString::fromStdString(file), QString::fromStdString(title), why)) {
    return true;
  }
  why_not = why.toStdString();
  return false;
}

}  // namespace tolvane
