// drawing_painter.h
//
// Draws drawings (platform/drawing.h) with Qt: on any paint device, into a
// PDF file (QPdfWriter, one page per drawing, the fonts of the texts
// embedded) or on a printer the user picked. The drawings are laid out
// already; this only draws them: rectangles, then each text in its family
// (Qt falls back to an installed font that has the glyphs), made smaller
// where it is wider than its max_width.
//
// Functions; GUI thread only (they need a QGuiApplication).
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "platform/drawing.h"

class QPainter;
class QPagedPaintDevice;

namespace tolvane {

// Paints `drawing` with `painter`, whose device has `pixels_per_mm`
// device pixels to a millimetre, its top left corner at the device's.
void PaintDrawing(QPainter& painter, const Drawing& drawing, double pixels_per_mm);

// Paints `pages` on `device`, one page each, each page sized to its
// drawing. Answers false (with `why_not`) when the device cannot be
// painted on or refuses a page.
bool PaintPages(QPagedPaintDevice& device, const std::vector<Drawing>& pages, QString& why_not);

// Writes `pages` to the PDF file `file` with `title` as the document's
// title; a reader that copies or searches its text gets the characters
// drawn. A file is replaced whole, through a new file beside it; a device
// or a link is written as it is. Answers false (with `why_not`) when the
// file cannot be written, also when a write is cut short, which leaves a
// file as it was.
bool WriteDrawingsPdf(const std::vector<Drawing>& pages, const QString& file,
                      const QString& title, QString& why_not);

// The same for a program that may have no QGuiApplication (a command-line
// run): makes one for the call, on Qt's offscreen platform, when the
// process has none, so that no display is needed.
bool WriteDrawingsPdfFile(const std::vector<Drawing>& pages, const std::string& file,
                          const std::string& title, std::string& why_not);

}  // namespace tolvane
