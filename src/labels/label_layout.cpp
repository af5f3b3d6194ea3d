#include "labels/label_layout.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <string>

#include "labels/label_error.h"
#include "labels/symbol.h"

namespace tolvane::labels {
namespace {

// Ascent and descent of the label fonts, in ems.
constexpr double kAscent = 0.88;
constexpr double kDescent = 0.12;
// The highest bars a label gets, however tall it is.
constexpr double kMaxBarHeightMm = 25;
// The lowest bars a scanner still reads comfortably.
constexpr double kMinBarHeightMm = 5;
// The bar height (modules) of the probe that measures the text under the bars.
constexpr double kProbeBarHeight = 50;

// A size as it was given: the shortest text that reads back as the same
// number, so that a size refused is never shown as one that would fit.
std::string Mm(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

std::string SizeText(const LabelOptions& options) {
  return Mm(options.width_mm) + " x " + Mm(options.height_mm) + " mm";
}

// The blank edge of a label, which grows with the label up to a limit.
double PaddingOf(double width, double height) {
  return std::clamp(std::min(width, height) * 0.06, 0.5, 3.0);
}

// The module of a symbol `symbol_width` modules wide across the label.
double ModuleOf(double width, double height, double symbol_width) {
  return std::min(kNominalModuleMm, (width - 2 * PaddingOf(width, height)) / symbol_width);
}

// The narrowest label of `height`, in whole tenths of a millimetre, on which
// a symbol `symbol_width` modules wide gets the smallest module. The padding
// grows with the width, so the answer is sought rather than worked out from
// the padding of a narrower label.
double MinWidthFor(double height, double symbol_width) {
  const double bars = symbol_width * kMinModuleMm;
  double low = bars;       // no padding at all
  double high = bars + 6;  // the largest padding on both sides
  for (int i = 0; i < 60; ++i) {
    const double middle = (low + high) / 2;
    (ModuleOf(middle, height, symbol_width) < kMinModuleMm ? low : high) = middle;
  }
  auto tenths = static_cast<long long>(std::ceil(high * 10));
  while (ModuleOf(tenths / 10.0, height, symbol_width) < kMinModuleMm) ++tenths;
  return tenths / 10.0;
}

void Translate(Drawing& into, const Drawing& from, double dx, double dy) {
  for (DrawingRect rect : from.rects) {
    rect.x += dx;
    rect.y += dy;
    into.rects.push_back(rect);
  }
  for (DrawingText text : from.texts) {
    text.x += dx;
    text.baseline += dy;
    into.texts.push_back(std::move(text));
  }
}

}  // namespace

std::string LabelFontFamily(const std::string& language_id) {
  return language_id == "cht" ? "Noto Sans CJK TC" : "Noto Sans CJK SC";
}

LaidOutLabel LayOutLabel(const BarcodeLabel& label, const LabelOptions& options) {
  const double width = options.width_mm;
  const double height = options.height_mm;
  if (!(width > 0) || !(height > 0)) {
    throw LabelError("标签的宽度和高度必须大于 0 mm，而不是 {size}", {{"size", SizeText(options)}});
  }
  const double padding = PaddingOf(width, height);
  const double text_size = std::clamp(height * 0.11, 2.0, 5.0);
  const double line = text_size * (kAscent + kDescent) * 1.1;
  const double inner_width = width - 2 * padding;

  LaidOutLabel out;
  out.drawing.width = width;
  out.drawing.height = height;
  double y = padding;
  for (const std::string* text : {&label.item_code, &label.item_name}) {
    if (text->empty()) continue;
    DrawingText t;
    t.x = width / 2;
    t.baseline = y + text_size * kAscent;
    t.size = text_size;
    t.align = TextAlign::kCenter;
    t.max_width = inner_width;
    t.text = *text;
    t.family = options.family;
    out.drawing.texts.push_back(std::move(t));
    y += line;
  }
  if (y > padding) y += text_size * 0.25;

  // The symbol: as wide as the label allows, at most the nominal module;
  // the bars take the height that is left below the texts.
  const Symbol probe = EncodeSymbol(label.barcode, kProbeBarHeight);
  const double module = ModuleOf(width, height, probe.width);
  if (module < kMinModuleMm) {
    throw LabelError(
        "条码 {barcode} 作为 {symbology} 需要至少 {width} mm 宽的标签；此标签为 {size}",
        {{"barcode", label.barcode},
         {"width", Mm(MinWidthFor(height, probe.width))},
         {"symbology", SymbologyName(probe.symbology)},
         {"size", SizeText(options)}});
  }
  const double text_zone = probe.height - kProbeBarHeight;  // modules
  const double room = height - padding - y;                 // mm
  const double bar_height_mm = std::min(room - text_zone * module, kMaxBarHeightMm);
  if (bar_height_mm < kMinBarHeightMm) {
    throw LabelError("标签太矮，核算项目的代码和名称下方放不下条码 {barcode}：{size}",
                     {{"barcode", label.barcode}, {"size", SizeText(options)}});
  }
  const Symbol symbol = EncodeSymbol(label.barcode, bar_height_mm / module);
  out.module_mm = module;
  const double left = (width - symbol.width * module) / 2;
  const double top = y + (room - symbol.height * module) / 2;
  for (const DrawingRect& bar : symbol.bars) {
    out.drawing.rects.push_back({left + bar.x * module, top + bar.y * module, bar.width * module,
                                 bar.height * module});
  }
  for (const DrawingText& text : symbol.texts) {
    DrawingText t = text;
    t.x = left + text.x * module;
    t.baseline = top + text.baseline * module;
    t.size = text.size * module;
    t.max_width = std::min(text.max_width * module, inner_width);
    t.family = options.family;
    out.drawing.texts.push_back(std::move(t));
  }
  return out;
}

SheetGrid SheetGridOf(const SheetOptions& options) {
  const LabelOptions& label = options.label;
  const double across = options.page_width_mm - 2 * options.margin_mm;
  const double down = options.page_height_mm - 2 * options.margin_mm;
  SheetGrid grid;
  if (label.width_mm > 0 && label.height_mm > 0 && options.gap_mm >= 0) {
    grid.columns = static_cast<int>(std::floor((across + options.gap_mm) /
                                               (label.width_mm + options.gap_mm) + 1e-9));
    grid.rows = static_cast<int>(std::floor((down + options.gap_mm) /
                                            (label.height_mm + options.gap_mm) + 1e-9));
  }
  if (grid.columns < 1 || grid.rows < 1) {
    throw LabelError("{size} 的标签放不进边距为 {margin} mm 的 {page} mm 页面",
                     {{"size", SizeText(label)},
                      {"page", Mm(options.page_width_mm) + " x " + Mm(options.page_height_mm)},
                      {"margin", Mm(options.margin_mm)}});
  }
  return grid;
}

std::vector<Drawing> LayOutSheet(const std::vector<BarcodeLabel>& labels,
                                 const SheetOptions& options) {
  const SheetGrid grid = SheetGridOf(options);
  std::vector<Drawing> laid_out;
  laid_out.reserve(labels.size());
  for (const BarcodeLabel& label : labels) {
    laid_out.push_back(LayOutLabel(label, options.label).drawing);
  }
  const std::size_t per_page = static_cast<std::size_t>(grid.columns) * grid.rows;
  std::vector<Drawing> pages;
  for (std::size_t i = 0; i < laid_out.size(); ++i) {
    if (i % per_page == 0) {
      pages.emplace_back();
      pages.back().width = options.page_width_mm;
      pages.back().height = options.page_height_mm;
    }
    const std::size_t slot = i % per_page;
    const std::size_t column = slot % grid.columns;
    const std::size_t row = slot / grid.columns;
    const double x = options.margin_mm +
                     static_cast<double>(column) * (options.label.width_mm + options.gap_mm);
    const double y = options.margin_mm +
                     static_cast<double>(row) * (options.label.height_mm + options.gap_mm);
    Translate(pages.back(), laid_out[i], x, y);
  }
  return pages;
}

}  // namespace tolvane::labels
