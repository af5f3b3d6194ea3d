#include "qt/drawing_painter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_write.h"
#include "qt/qt_texts.h"

namespace tolvane {
namespace {

// The resolution of written PDF files: bars of a 0.19 mm module are still
// more than eight device pixels wide.
constexpr int kPdfDpi = 1200;

QFont FontFor(const DrawingText& text, double pixels) {
  QFont font(QString::fromStdString(text.family));
  font.setStyleHint(QFont::SansSerif, QFont::PreferNoShaping);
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

// Characters that a font may map to the glyph of another, and that come
// before it: the control characters (a tab has the glyph of the space) and
// the Kangxi radicals and CJK radical supplement (力 and U+2F12 share one).
bool MayBorrowGlyph(char32_t c) {
  return (c >= 0x0001 && c <= 0x001F) || (c >= 0x2E80 && c <= 0x2FDF);
}

// For each such character that shares its glyph with a character the pages
// draw (in the same font), that character; none for one the pages draw
// themselves, nor for one whose glyph two drawn characters of different
// fonts share.
std::map<char32_t, char32_t> DrawnCharactersOfBorrowers(const std::vector<Drawing>& pages) {
  std::map<std::string, const DrawingText*> families;
  std::set<char32_t> drawn;
  for (const Drawing& page : pages) {
    for (const DrawingText& text : page.texts) {
      families.emplace(text.family, &text);
      for (const char32_t c : QString::fromStdString(text.text).toUcs4()) drawn.insert(c);
    }
  }
  auto glyph_of = [](const QRawFont& font, char32_t c) -> quint32 {
    const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return glyphs.size() == 1 ? glyphs.front() : 0;
  };
  std::map<char32_t, char32_t> found;
  for (const auto& [family, text] : families) {
    const QRawFont font = QRawFont::fromFont(FontFor(*text, 16));
    std::map<quint32, char32_t> drawn_glyphs;
    for (const char32_t c : drawn) {
      if (const quint32 glyph = glyph_of(font, c); glyph != 0 && !MayBorrowGlyph(c)) {
        drawn_glyphs.emplace(glyph, c);
      }
    }
    for (char32_t borrower = 0x0001; borrower <= 0x2FDF; ++borrower) {
      if (!MayBorrowGlyph(borrower) || drawn.count(borrower) != 0) continue;
      const auto same = drawn_glyphs.find(glyph_of(font, borrower));
      if (same == drawn_glyphs.end()) continue;
      const auto [at, added] = found.emplace(borrower, same->second);
      if (!added && at->second != same->second) at->second = 0;
    }
  }
  std::erase_if(found,
                [](const auto& entry) { return entry.second == 0 || entry.second > 0xFFFF; });
  return found;
}

// Qt's PDF writer maps each glyph back to text (the ToUnicode CMap of its
// font) through the first code point that has the glyph, so a Han character
// that shares its glyph with a radical is copied or searched as the radical
// (力 as U+2F12), and a space as a tab. Those maps are written uncompressed,
// with destinations of four hex digits: each such borrower is put back, in
// place, as the drawn character, so no offset in the file moves. Only the
// destinations of bfchar entries and of bfrange arrays are mended; a linear
// bfrange, which takes ten glyphs in a row with consecutive code points, is
// left as it is.
void MendBorrowersInTextMaps(QByteArray& pdf, const std::vector<Drawing>& pages) {
  const std::map<char32_t, char32_t> drawn = DrawnCharactersOfBorrowers(pages);
  if (drawn.empty()) return;
  char* const bytes = pdf.data();
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto mend = [&](qsizetype from, qsizetype to) {
    if (to - from != 4) return;
    bool ok = false;
    const uint code = QByteArray(bytes + from, 4).toUInt(&ok, 16);
    const auto found = drawn.find(code);
    if (!ok || found == drawn.end()) return;
    const QByteArray hex = QByteArray::number(found->second, 16).toUpper().rightJustified(4, '0');
    std::copy(hex.begin(), hex.end(), bytes + from);
  };
  for (qsizetype at = pdf.indexOf("begincmap"); at >= 0; at = pdf.indexOf("begincmap", at)) {
    const qsizetype end = pdf.indexOf("endcmap", at);
    if (end < 0) return;
    enum class Section { kOther, kChars, kRanges } section = Section::kOther;
    int field = 0;  // of the current entry: source (or low, high), destination
    bool in_array = false;
    for (qsizetype i = at; i < end;) {
      const char c = bytes[i];
      if (c == '<') {
        const qsizetype close = pdf.indexOf('>', i);
        if (close < 0 || close > end) break;
        if (section == Section::kChars) {
          if (field++ % 2 == 1) mend(i + 1, close);
        } else if (section == Section::kRanges) {
          if (in_array) {
            mend(i + 1, close);
          } else if (++field == 3) {
            field = 0;  // a linear range
          }
        }
        i = close + 1;
      } else if (c == '[' || c == ']') {
        in_array = c == '[';
        if (!in_array) field = 0;
        ++i;
      } else if (is_letter(c)) {
        qsizetype word_end = i;
        while (word_end < end && is_letter(bytes[word_end])) ++word_end;
        const QByteArray word(bytes + i, word_end - i);
        if (word == "beginbfchar") section = Section::kChars;
        if (word == "beginbfrange") section = Section::kRanges;
        if (word == "endbfchar" || word == "endbfrange") section = Section::kOther;
        field = 0;
        in_array = false;
        i = word_end;
      } else {
        ++i;
      }
    }
    at = end;
  }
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
  auto refuse = [&file, &why_not](const QString& reason) {
    why_not = QString::fromStdString(
        QtText("无法写入 {file}：{reason}",
               {{"file", file.toStdString()}, {"reason", reason.toStdString()}}));
    return false;
  };
  // Written in memory first, for the text maps to be mended, and only
  // then to the file.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfDpi);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("tolvane"));
    if (!PaintPages(writer, pages, why_not)) return false;
  }
  QByteArray pdf = buffer.data();
  MendBorrowersInTextMaps(pdf, pages);
  if (const int error =
          WriteFileWhole(file.toStdString(), std::string_view(pdf.constData(), pdf.size()))) {
    return refuse(QString::fromLocal8Bit(std::strerror(error)));
  }
  return true;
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
