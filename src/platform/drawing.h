// drawing.h
//
// Drawing is one page of a vector drawing, in millimetres from the top left
// corner: filled black rectangles and single lines of text. It is what a UI
// host prints or saves (ui_host.h) and what the file writers of labels write:
// everything is laid out before; whoever draws it only draws, in this order,
// rectangles first.
//
// Plain values; copy freely.
#pragma once

#include <string>
#include <vector>

namespace tolvane {

struct DrawingRect {
  double x = 0, y = 0, width = 0, height = 0;
};

enum class TextAlign { kLeft, kCenter, kRight };

// One line of text. `x` is its left edge, centre or right edge as `align`
// says; `baseline` is the y of its baseline; `size` is the font's em size.
// A text that is wider than `max_width` in its font is drawn smaller, at
// the size that makes it `max_width` wide (0: no limit). `family` names
// the font family to draw it in (the drawer falls back to one it has).
struct DrawingText {
  double x = 0;
  double baseline = 0;
  double size = 0;
  TextAlign align = TextAlign::kLeft;
  double max_width = 0;
  std::string text;  // UTF-8
  std::string family;
};

struct Drawing {
  double width = 0;
  double height = 0;
  std::vector<DrawingRect> rects;
  std::vector<DrawingText> texts;
};

}  // namespace tolvane
