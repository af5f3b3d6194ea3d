/*
 * Keeps the writer in a function-local static, so that a static initializer in another file can
 * already register one.
 */
#include "app/label_pdf.h"

namespace tolvane::app {
namespace {

LabelPdfWriter& Slot() {
  static LabelPdfWriter writer = nullptr;
  return writer;
}

}  // namespace

bool RegisterLabelPdfWriter(LabelPdfWriter writer) {
  Slot() = writer;
  return true;
}

LabelPdfWriter RegisteredLabelPdfWriter() { return Slot(); }

}  // namespace tolvane::app
