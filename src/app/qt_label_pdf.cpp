// Registers the Qt front end's PDF writer for the sheets of `tolvane label`
// (app/label_pdf.h). Part of the program, built only with the front end,
// which needs no display to write a PDF file.
#include "app/label_pdf.h"
#include "qt/drawing_painter.h"

namespace tolvane {
namespace {

[[maybe_unused]] const bool registered = app::RegisterLabelPdfWriter(&WriteDrawingsPdfFile);

}  // namespace
}  // namespace tolvane
