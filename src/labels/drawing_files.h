// drawing_files.h
//
// Writes a drawing (platform/drawing.h) as an image file of its own size:
// SVG (vector, millimetres; the texts stay text in their font family, a
// long one made small enough by its width in the font installed for that
// family) or PNG (grey, rendered here with FreeType in the installed font
// that fontconfig matches best to the family of the drawing's first text,
// and that font's fallbacks for characters it lacks).
//
// Functions; call them from one thread at a time (FreeType and fontconfig
// state is made per call).
#pragma once

#include <filesystem>
#include <string>

#include "platform/drawing.h"

namespace tolvane::labels {

// The drawing as an SVG document. Characters that XML cannot hold (control
// characters) are left out of the texts.
std::string DrawingSvg(const Drawing& drawing);

// Renders the drawing at `pixels_per_mm` and writes it as a PNG file, its
// resolution recorded in the file. Raises LabelError when no font is
// found, the image would be unreasonably large or the file cannot be
// written.
void WriteDrawingPng(const Drawing& drawing, double pixels_per_mm,
                     const std::filesystem::path& file);

}  // namespace tolvane::labels
