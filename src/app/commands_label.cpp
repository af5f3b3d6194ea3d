// tolvane label: the item's barcodes as labels (labels/).
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands.h"
#include "app/label_pdf.h"
#include "labels/drawing_files.h"
#include "labels/item_labels.h"
#include "labels/label_error.h"
#include "labels/label_layout.h"
#include "labels/symbol.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "suite/barcode_text.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "ui_support/mdl_language.h"

namespace tolvane::app {
namespace {

// Pixels of a PNG label to a module of its symbol: sharp bars, and texts
// of a size that reads well (about 300 dpi at the nominal module).
constexpr double kPngPixelsPerModule = 4;

enum class LabelFormat { kPng, kSvg, kPdf };

LabelFormat FormatOf(const std::string& file) {
  const std::string extension = ToLowerAscii(std::filesystem::path(file).extension().string());
  if (extension == ".png") return LabelFormat::kPng;
  if (extension == ".svg") return LabelFormat::kSvg;
  if (extension == ".pdf") return LabelFormat::kPdf;
  throw UsageError("--out " + file +
                   ": the file name must end in .png or .svg (one label) or .pdf (a sheet)");
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

int Commands::Label(const LabelCommandOptions& o) {
  const LabelFormat format = FormatOf(o.out_file);
  const LabelPdfWriter pdf_writer = RegisteredLabelPdfWriter();
  if (format == LabelFormat::kPdf && !pdf_writer) {
    throw UsageError("this program was built without the Qt front end, which writes PDF sheets; "
                     "write one label as .png or .svg instead");
  }
  {
    const std::filesystem::path folder = std::filesystem::path(o.out_file).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      throw UsageError("cannot write " + o.out_file + ": there is no folder " + folder.string());
    }
  }
  Start();
  const std::string item_text = "item " + std::to_string(o.item_id) + " of item class " +
                                std::to_string(o.type_id);
  labels::ItemCaption caption;
  std::vector<std::string> stored;
  try {
    caption = labels::ReadItemCaption(o.type_id, o.item_id);
    if (caption.found) {
      auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
      int32_t type_id = o.type_id;
      int32_t item_id = o.item_id;
      std::string order = "0FBarCode";
      std::shared_ptr<Recordset> rows = info->GetIDSet(GetPropsString(), type_id, item_id, order);
      for (; rows && !rows->Eof(); rows->MoveNext()) {
        stored.push_back(rows->Field("FBarCode").ToText());
      }
    }
  } catch (const Error& error) {
    ReportError(error);
    return kExitRaised;
  }
  if (!caption.found) throw Refused("there is no " + item_text);

  // A --barcode is read as any barcode that enters: full-width forms folded,
  // spaces around it dropped.
  std::vector<std::string> asked;
  for (const std::string& barcode : o.barcodes) asked.push_back(NormalBarcode(barcode));
  std::vector<std::string> barcodes = asked.empty() ? stored : asked;
  for (const std::string& barcode : asked) {
    if (std::find(stored.begin(), stored.end(), barcode) == stored.end()) {
      throw Refused("the " + item_text + " has no barcode " + barcode + "; nothing was written");
    }
  }
  if (barcodes.empty()) throw Refused("the " + item_text + " has no barcodes; nothing was written");
  if (format != LabelFormat::kPdf && barcodes.size() > 1) {
    throw UsageError("a PNG or SVG file holds one label, and the " + item_text + " has " +
                     Plural(barcodes.size(), "barcode") +
                     ": choose one with --barcode, or write a PDF sheet");
  }

  const std::vector<labels::BarcodeLabel> wanted = labels::LabelsOf(caption, barcodes);
  labels::SheetOptions sheet;
  sheet.label.width_mm = o.label_width_mm;
  sheet.label.height_mm = o.label_height_mm;
  sheet.label.family = labels::LabelFontFamily(GetLanguageID());
  sheet.margin_mm = o.margin_mm;
  sheet.gap_mm = o.gap_mm;
  try {
    if (format == LabelFormat::kPdf) {
      const std::vector<Drawing> pages = labels::LayOutSheet(wanted, sheet);
      std::string why_not;
      if (!pdf_writer(pages, o.out_file, "Labels of the " + item_text, why_not)) throw UsageError(why_not);
      io_.out << redactor_.Apply("Wrote " + Plural(wanted.size(), "label") + " on " +
                                 Plural(pages.size(), "page") + " to " + o.out_file + ".")
              << '\n';
      return kExitOk;
    }
    const labels::LaidOutLabel label = labels::LayOutLabel(wanted.front(), sheet.label);
    if (format == LabelFormat::kSvg) {
      WriteOutput(o.out_file, labels::DrawingSvg(label.drawing));
    } else {
      try {
        labels::WriteDrawingPng(label.drawing, kPngPixelsPerModule / label.module_mm,
                                o.out_file);
      } catch (const labels::LabelError& error) {
        throw UsageError(error.what());
      }
    }
    io_.out << redactor_.Apply(
                   "Wrote the label of " +
                   std::string(labels::SymbologyName(labels::ChooseSymbology(barcodes.front()))) +
                   " " + barcodes.front() + " to " + o.out_file + ".")
            << '\n';
  } catch (const labels::LabelError& error) {
    throw Refused(std::string(error.what()) + "; nothing was written");
  }
  return kExitOk;
}

}  // namespace tolvane::app
