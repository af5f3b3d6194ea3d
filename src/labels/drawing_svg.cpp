#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "labels/drawing_files.h"
#include "labels/font_faces.h"
#include "labels/label_error.h"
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

// The characters of `text` that an SVG text holds: what it measures and
// what it writes.
std::u32string Kept(std::string_view text) {
  std::u32string out;
  for (char32_t c : DecodeUtf8(text)) {
    if (XmlAllows(c) && c >= 0x20) out.push_back(c);
  }
  return out;
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (char32_t c : Kept(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: AppendUtf8(out, c);
    }
  }
  return out;
}

// The widths of texts in ems, measured in the installed font that a viewer
// on this machine would use for the text's family, as the PNG writer
// measures them. Where no font is installed, a character is taken to be an
// em wide, which no glyph of the label fonts exceeds: a text then shrinks
// more than it needs, but never runs past its room.
class TextWidths {
 public:
  double Ems(const std::string& family, std::string_view text) {
    const std::u32string chars = Kept(text);
    auto at = fonts_.find(family);
    if (at == fonts_.end()) {
      std::unique_ptr<FontFaces> faces;
      try {
        faces = std::make_unique<FontFaces>(family.empty() ? "sans-serif" : family);
      } catch (const LabelError&) {
      }
      at = fonts_.emplace(family, std::move(faces)).first;
    }
    return at->second ? at->second->Ems(chars) : static_cast<double>(chars.size());
  }

 private:
  std::map<std::string, std::unique_ptr<FontFaces>> fonts_;
};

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
  TextWidths widths;
  for (const DrawingText& text : drawing.texts) {
    double size = text.size;
    if (text.max_width > 0) {
      const double width = widths.Ems(text.family, text.text) * size;
      // Rounded down, as the file writes three decimals.
      if (width > text.max_width) size = std::floor(size * text.max_width / width * 1000) / 1000;
    }
    out += "<text x=\"" + Number(text.x) + "\" y=\"" + Number(text.baseline) + "\" font-size=\"" +
           Number(size) + "\" font-family=\"" + Escaped(text.family) +
           ", sans-serif\" text-anchor=\"" + Anchor(text.align) + "\">" + Escaped(text.text) +
           "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace tolvane::labels
