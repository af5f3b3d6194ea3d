#include <cstdio>
#include <string>

#include "labels/drawing_files.h"
#include "platform/text.h"

namespace tolvane::labels {
namespace {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

// True for code points that an XML 1.0 document may hold.
bool XmlAllows(char32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (char32_t c : DecodeUtf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (XmlAllows(c) && c >= 0x20) AppendUtf8(out, c);
    }
  }
  return out;
}

// The width of `text` in ems, estimated without the font: wide CJK
// characters one em, others a little over half of one. An SVG file cannot
// measure its texts, so this decides how far a long text shrinks.
double EstimatedEms(std::string_view text) {
  double ems = 0;
  for (char32_t c : DecodeUtf8(text)) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    ems += wide ? 1.0 : 0.6;
  }
  return ems;
}

const char* Anchor(TextAlign align) {
  switch (align) {
    case TextAlign::kCenter: return "middle";
    case TextAlign::kRight: return "end";
    case TextAlign::kLeft: break;
  }
  return "start";
}

}  // namespace

std::string DrawingSvg(const Drawing& drawing) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         Number(drawing.width) + "mm\" height=\"" + Number(drawing.height) +
         "mm\" viewBox=\"0 0 " + Number(drawing.width) + " " + Number(drawing.height) + "\">\n";
  out += "<rect width=\"" + Number(drawing.width) + "\" height=\"" + Number(drawing.height) +
         "\" fill=\"#ffffff\"/>\n<g fill=\"#000000\">\n";
  for (const DrawingRect& rect : drawing.rects) {
    out += "<rect x=\"" + Number(rect.x) + "\" y=\"" + Number(rect.y) + "\" width=\"" +
           Number(rect.width) + "\" height=\"" + Number(rect.height) + "\"/>\n";
  }
  for (const DrawingText& text : drawing.texts) {
    double size = text.size;
    const double estimate = EstimatedEms(text.text) * size;
    if (text.max_width > 0 && estimate > text.max_width) size *= text.max_width / estimate;
    out += "<text x=\"" + Number(text.x) + "\" y=\"" + Number(text.baseline) + "\" font-size=\"" +
           Number(size) + "\" font-family=\"" + Escaped(text.family) +
           ", sans-serif\" text-anchor=\"" + Anchor(text.align) + "\">" + Escaped(text.text) +
           "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace tolvane::labels
