// label_layout.h
//
// Lays labels out as drawings (platform/drawing.h), in millimetres: one
// label on a drawing of its own size (for a PNG or SVG file), or many in a
// grid on A4 pages (for a PDF file or a printer). A label shows the item's
// code and, under it, the item's name, each on one line that shrinks to fit
// the label's width, and below them the barcode symbol with its text, as
// wide as the label allows up to the nominal module of 0.33 mm.
//
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <vector>

#include "labels/barcode_label.h"
#include "platform/drawing.h"

namespace tolvane::labels {

// The narrowest module a label is printed with; a barcode that would need
// a narrower one on the label is refused.
inline constexpr double kMinModuleMm = 0.19;
// The module a label uses when its width allows.
inline constexpr double kNominalModuleMm = 0.33;

struct LabelOptions {
  double width_mm = 50;
  double height_mm = 30;
  // The font family of the texts (LabelFontFamily gives the one of a
  // language).
  std::string family = "Noto Sans CJK SC";
};

struct SheetOptions {
  LabelOptions label;
  double page_width_mm = 210;  // A4
  double page_height_mm = 297;
  double margin_mm = 10;  // on every side of the page
  double gap_mm = 2;      // between labels, across and down
};

// The family that shows a language's glyph forms: "Noto Sans CJK TC" for
// "cht", "Noto Sans CJK SC" for every other language id.
std::string LabelFontFamily(const std::string& language_id);

struct LaidOutLabel {
  Drawing drawing;
  double module_mm = 0;  // the symbol's module
};

// One label on a drawing of the label's size. Raises LabelError when the
// label is too small for its texts and barcode or the barcode cannot be
// encoded (symbol.h), naming the barcode.
LaidOutLabel LayOutLabel(const BarcodeLabel& label, const LabelOptions& options);

// How many labels fit on a page: columns across, rows down. Raises
// LabelError when not even one fits.
struct SheetGrid {
  int columns = 0;
  int rows = 0;
};
SheetGrid SheetGridOf(const SheetOptions& options);

// The labels in order, left to right and top to bottom, on as many pages
// as they need (none for no labels). Raises what LayOutLabel and
// SheetGridOf raise, before any page is made.
std::vector<Drawing> LayOutSheet(const std::vector<BarcodeLabel>& labels,
                                 const SheetOptions& options);

}  // namespace tolvane::labels
