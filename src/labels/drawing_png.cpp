/*
 * Turns a drawing measured in millimetres into a grey bitmap and then into PNG bytes.
 * WriteDrawingPng checks the pixel size before it allocates a white Canvas, fills the bars solid
 * black, draws the texts over them and hands the canvas to WritePng. Lengths are all multiplied by
 * the same pixels-per-millimetre factor, so bars and glyphs keep their places relative to each
 * other. One FontFaces serves the texts of a drawing, and the glyph size is set again for each
 * character because the faces are shared.
 */
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "labels/drawing_files.h"
#include "labels/font_faces.h"
#include "labels/label_error.h"
#include "platform/file_write.h"
#include "platform/text.h"

namespace tolvane::labels {
namespace {

// A label is a few thousand pixels across at most; this bounds a mistaken
// size or resolution.
constexpr double kMaxPixels = 64e6;

// A grey image, 0 black to 255 white.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  // Scales what is already there instead of overwriting it, so glyph boxes that overlap don't
  // erase each other: coverage 128 on white leaves 127, and a second 128 leaves 63. Pixels outside
  // the canvas are ignored, so callers may pass partly clipped glyphs.
  void Darken(int x, int y, int coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
    std::uint8_t& p = pixels[static_cast<std::size_t>(y) * width + x];
    p = static_cast<std::uint8_t>(p * (255 - std::min(coverage, 255)) / 255);
  }
};

std::u32string Printable(std::string_view text) {
  std::u32string out;
  for (char32_t c : DecodeUtf8(text)) {
    // Tabs and line breaks go too, as a text is drawn on one baseline.
    if (c >= 0x20 && c != 0x7F) out.push_back(c);
  }
  return out;
}

// The advance of `text` at `pixels` per em, in pixels.
double Measure(FontFaces& fonts, const std::u32string& text, double pixels) {
  double width = 0;
  for (char32_t c : text) {
    FT_Face face = fonts.FaceFor(c, pixels);
    if (face && FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) {
      // FreeType gives advances in 64ths of a pixel, so 640 is 10 pixels.
      width += static_cast<double>(face->glyph->advance.x) / 64;
    }
  }
  return width;
}

void DrawText(Canvas& canvas, FontFaces& fonts, const DrawingText& text, double scale) {
  const std::u32string chars = Printable(text.text);
  if (chars.empty() || text.size <= 0) return;
  double pixels = text.size * scale;
  double width = Measure(fonts, chars, pixels);
  const double max_width = text.max_width * scale;
  // A text 600 pixels wide with room for 400 goes from 30 to 20 pixels per em. It is measured
  // again because hinted advances need not shrink in exact proportion, and the alignment below
  // needs the new width.
  if (max_width > 0 && width > max_width) {
    pixels *= max_width / width;
    width = Measure(fonts, chars, pixels);
  }
  double pen = text.x * scale;
  if (text.align == TextAlign::kCenter) pen -= width / 2;
  if (text.align == TextAlign::kRight) pen -= width;
  const int baseline = static_cast<int>(std::lround(text.baseline * scale));
  for (char32_t c : chars) {
    FT_Face face = fonts.FaceFor(c, pixels);
    if (!face || FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int left = static_cast<int>(std::lround(pen)) + glyph->bitmap_left;
    // bitmap_top counts upwards from the baseline while canvas rows count downwards, hence the
    // subtraction.
    const int top = baseline - glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      // The signed cast matters: pitch may be negative, and an unsigned product would wrap.
      const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        int coverage = 0;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
          coverage = line[col];
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
          // Eight pixels share a byte, the leftmost in the highest bit: column 10 is bit 0x20 of
          // byte 1.
          coverage = (line[col / 8] & (0x80 >> (col % 8))) ? 255 : 0;
        }
        canvas.Darken(left + static_cast<int>(col), top + static_cast<int>(row), coverage);
      }
    }
    // The pen keeps its fraction and only the drawing position is rounded, so rounding errors
    // don't add up along the text.
    pen += static_cast<double>(glyph->advance.x) / 64;
  }
}

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

// The PNG is made in memory, then put into the file whole, so that a write
// cut short leaves the file as it was.
void WritePng(const Canvas& canvas, double pixels_per_mm, const std::filesystem::path& file) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    throw LabelError(kNoMemoryToWrite, {{"file", file.string()}});
  }
  // libpng reports an error in the calls below by jumping back here, where its structures are
  // freed before the throw.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw LabelError(kNoMemoryToWrite, {{"file", file.string()}});
  }
  png_set_write_fn(png, &bytes, AppendToString, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.width),
               static_cast<png_uint_32>(canvas.height), 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // PNG stores the resolution per metre: 20 pixels per mm becomes 20000.
  const auto per_metre = static_cast<png_uint_32>(std::lround(pixels_per_mm * 1000));
  png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < canvas.height; ++y) {
    png_write_row(png, canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (const int error = WriteFileWhole(file.string(), bytes); error != 0) {
    throw LabelError(kFileNotWritten, {{"file", file.string()}, {"reason", std::strerror(error)}});
  }
}

// A count of pixels: whole up to a trillion, in powers of ten beyond.
std::string PixelsText(long double pixels) {
  char text[48];
  std::snprintf(text, sizeof text, pixels < 1e12L ? "%.0Lf" : "%.3Lg", pixels);
  return text;
}

}  // namespace

void WriteDrawingPng(const Drawing& drawing, double pixels_per_mm,
                     const std::filesystem::path& file) {
  // In long double, so that no size a clerk can type overflows here.
  const long double width = std::ceil(static_cast<long double>(drawing.width) * pixels_per_mm);
  const long double height = std::ceil(static_cast<long double>(drawing.height) * pixels_per_mm);
  // Written as a negation so that NaN is refused as well. The check must come before the casts to
  // int and the allocation.
  if (!(width >= 1 && height >= 1) || width * height > kMaxPixels) {
    throw LabelError("不生成 {width} x {height} 像素的图片；请选择较小的标签",
                     {{"width", PixelsText(width)}, {"height", PixelsText(height)}});
  }
  Canvas canvas;
  canvas.width = static_cast<int>(width);
  canvas.height = static_cast<int>(height);
  canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height, 255);
  // Bar edges round to whole pixels: bars of one width stay one width.
  for (const DrawingRect& rect : drawing.rects) {
    // Both edges are rounded, not the width, so rectangles that share an edge meet without a gap
    // or overlap. At 12 pixels per mm, x 10 and width 0.33 fill columns 120 to 123.
    const int x0 = static_cast<int>(std::lround(rect.x * pixels_per_mm));
    const int x1 = static_cast<int>(std::lround((rect.x + rect.width) * pixels_per_mm));
    const int y0 = static_cast<int>(std::lround(rect.y * pixels_per_mm));
    const int y1 = static_cast<int>(std::lround((rect.y + rect.height) * pixels_per_mm));
    for (int y = std::max(y0, 0); y < std::min(y1, canvas.height); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, canvas.width); ++x) {
        canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x] = 0;
      }
    }
  }
  // Without texts no font is looked up, so a drawing of bars alone doesn't fail for want of one.
  if (!drawing.texts.empty()) {
    std::string family = drawing.texts.front().family;
    FontFaces fonts(family.empty() ? "sans-serif" : family);
    for (const DrawingText& text : drawing.texts) DrawText(canvas, fonts, text, pixels_per_mm);
  }
  WritePng(canvas, pixels_per_mm, file);
}

}  // namespace tolvane::labels
