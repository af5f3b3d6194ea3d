// label_pdf.h
//
// The seam through which the Qt front end writes the PDF sheets of
// `tolvane label`: the program registers a writer when it is built with
// the front end (qt_label_pdf.cpp); without one, `label` writes PNG and SVG
// files only and says so for a PDF.
//
// Process-wide; register before any command runs.
#pragma once

#include <string>
#include <vector>

#include "platform/drawing.h"

namespace tolvane::app {

// Writes `pages` (one page each) to the PDF file `file` titled `title`.
// Answers false, with `why_not` saying why, when the file cannot be made.
using LabelPdfWriter = bool (*)(const std::vector<Drawing>& pages, const std::string& file,
                                const std::string& title, std::string& why_not);

// Registers the writer (the last registration wins); answers true, for a
// static initializer.
bool RegisterLabelPdfWriter(LabelPdfWriter writer);

// The registered writer, or nullptr.
LabelPdfWriter RegisteredLabelPdfWriter();

}  // namespace tolvane::app
