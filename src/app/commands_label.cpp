// tolvane label: the item's barcodes as labels (labels/).
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands.h"
#include "app/field_visibility.h"
#include "app/host_session.h"
#include "app/label_pdf.h"
#include "app/program_text.h"
#include "labels/drawing_files.h"
#include "labels/item_labels.h"
#include "labels/label_error.h"
#include "labels/label_layout.h"
#include "labels/symbol.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "platform/text.h"
#include "services/messages.h"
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

// kPng and kSvg hold exactly one label, kPdf a sheet of one or more; the count checks in Label()
// rest on this split.
enum class LabelFormat { kPng, kSvg, kPdf };

// The last extension alone decides, in any letter case: "a.svg.PDF" is a PDF. A name without one,
// or a bare ".png", which std::filesystem takes as a name with no extension, is refused.
LabelFormat FormatOf(const std::string& file) {
  const std::string extension = ToLowerAscii(std::filesystem::path(file).extension().string());
  if (extension == ".png") return LabelFormat::kPng;
  if (extension == ".svg") return LabelFormat::kSvg;
  if (extension == ".pdf") return LabelFormat::kPdf;
  throw UsageError(
      Tr("--out {file}: the file name must end in .png or .svg (one label) or .pdf (a sheet)",
         {{"file", file}}));
}

// A label's refusal in the program's language: its text is keyed as the
// windows' texts are (labels/label_error.h).
std::string LabelErrorText(const labels::LabelError& error) {
  return error.Text(services::Messages(ProgramLanguage()).Text("", error.Key()));
}

}  // namespace

// Mistakes that the command line alone can show are thrown before Start(); the item and its
// barcodes are read next, and the file is written only once every barcode asked for is known to
// belong to the item.
int Commands::Label(const LabelCommandOptions& o) {
  const LabelFormat format = FormatOf(o.out_file);
  const LabelPdfWriter pdf_writer = RegisteredLabelPdfWriter();
  // The PDF writer is registered at run time and may be absent; PNG and SVG do without it.
  if (format == LabelFormat::kPdf && !pdf_writer) {
    throw UsageError(Tr("this program was built without the Qt front end, which writes PDF "
                        "sheets; write one label as .png or .svg instead"));
  }
  {
    const std::filesystem::path folder = std::filesystem::path(o.out_file).parent_path();
    std::error_code ec;
    // A bare file name such as "label.png" has an empty parent path and goes to the current
    // folder, so only a named folder is checked. With the error code overload a folder that cannot
    // be examined counts as missing instead of throwing.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      throw UsageError(Tr("cannot write {file}: there is no folder {folder}",
                          {{"file", o.out_file}, {"folder", folder.string()}}));
    }
    if (std::filesystem::is_directory(o.out_file, ec)) {
      throw UsageError(Tr("cannot write {file}: it is a folder", {{"file", o.out_file}}));
    }
  }
  // A --barcode is read as any barcode that enters: full-width forms folded,
  // spaces around it dropped.
  std::vector<std::string> asked;
  // Order and repeats are kept: the same barcode given twice counts as two in the checks below.
  for (const std::string& barcode : o.barcodes) {
    asked.push_back(NormalBarcode(barcode));
    if (asked.back().empty()) throw UsageError(Tr("the barcode to print is empty"));
  }
  if (format != LabelFormat::kPdf && asked.size() > 1) {
    throw UsageError(Tr("a PNG or SVG file holds one label, and --barcode asks for {count}: "
                        "write a PDF sheet for more than one",
                        {{"count", std::to_string(asked.size())}}));
  }
  Start();
  for (const std::string& barcode : asked) RefuseFlawedBarcode(barcode);
  const std::initializer_list<services::MessageField> item = {
      {"item", std::to_string(o.item_id)}, {"type", std::to_string(o.type_id)}};
  labels::ItemCaption caption;
  std::vector<std::string> stored;
  try {
    CheckFieldRightsUser(session_);
    caption = labels::ReadItemCaption(o.type_id, o.item_id);
    // For an unknown item the list is not read; the refusal follows after the try block.
    if (caption.found) {
      auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
      int32_t type_id = o.type_id;
      int32_t item_id = o.item_id;
      std::string order = "0FBarCode";
      std::shared_ptr<Recordset> rows = info->GetIDSet(GetPropsString(), type_id, item_id, order);
      // A null recordset counts as an empty one and leaves stored empty.
      for (; rows && !rows->Eof(); rows->MoveNext()) {
        stored.push_back(rows->Field("FBarCode").ToText());
      }
    }
  } catch (const Error& error) {
    // An Error raised while reading is reported here and becomes the exit code, whereas refusals
    // and usage mistakes leave this method as exceptions.
    ReportError(error);
    return kExitRaised;
  }
  if (!caption.found) throw Refused(Tr("there is no item {item} of item class {type}", item));

  // Without --barcode every stored barcode is printed, in the order of the query; otherwise those
  // asked for, in command line order.
  std::vector<std::string> barcodes = asked.empty() ? stored : asked;
  for (const std::string& barcode : asked) {
    // The texts must match exactly: if the item holds "012345", asking for "12345" is refused.
    if (std::find(stored.begin(), stored.end(), barcode) == stored.end()) {
      throw Refused(Tr("the item {item} of item class {type} has no barcode {barcode}; nothing "
                       "was written",
                       {{"item", std::to_string(o.item_id)},
                        {"type", std::to_string(o.type_id)},
                        {"barcode", barcode}}));
    }
  }
  // Only a run without --barcode gets here with an empty list, as the loop above refuses any
  // barcode the item lacks.
  if (barcodes.empty()) {
    throw Refused(
        Tr("the item {item} of item class {type} has no barcodes; nothing was written", item));
  }
  // More than one asked for was refused before Start(), so this catches an item with several
  // stored barcodes and no --barcode: three of them pass for .pdf but not for .png.
  if (format != LabelFormat::kPdf && barcodes.size() > 1) {
    throw UsageError(Tr("a PNG or SVG file holds one label, and the item {item} of item class "
                        "{type} has {count} barcodes: choose one with --barcode, or write a PDF "
                        "sheet",
                        {{"item", std::to_string(o.item_id)},
                         {"type", std::to_string(o.type_id)},
                         {"count", std::to_string(barcodes.size())}}));
  }

  const std::vector<labels::BarcodeLabel> wanted = labels::LabelsOf(caption, barcodes);
  // The margin and gap matter to the PDF sheet alone; a single label is laid out from sheet.label.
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
      if (!pdf_writer(pages, o.out_file,
                      Tr("Labels of the item {item} of item class {type}", item), why_not)) {
        throw Refused(why_not);  // a file that could not be written, as WriteOutput says
      }
      const std::string labels = TrN("{count} label", "{count} labels", wanted.size(),
                                     {{"count", std::to_string(wanted.size())}});
      const std::string pages_text = TrN("{count} page", "{count} pages", pages.size(),
                                         {{"count", std::to_string(pages.size())}});
      io_.out << redactor_.Apply(Tr("Wrote {labels} on {pages} to {file}.",
                                    {{"labels", labels}, {"pages", pages_text}, {"file", o.out_file}}))
              << '\n';
      return kExitOk;
    }
    // The checks above leave exactly one barcode for PNG and SVG, so front() is the whole request.
    const labels::LaidOutLabel label = labels::LayOutLabel(wanted.front(), sheet.label);
    if (format == LabelFormat::kSvg) {
      WriteOutput(o.out_file, labels::DrawingSvg(label.drawing));
    } else {
      // Caught here because the outer handler would turn every LabelError into Refused, and a
      // picture too large has to end as a UsageError.
      try {
        // Pixels per module divided by millimetres per module gives pixels per millimetre: a
        // module of 0.25 mm gives 4 / 0.25 = 16, so a label 40 mm wide becomes 640 pixels wide.
        labels::WriteDrawingPng(label.drawing, kPngPixelsPerModule / label.module_mm,
                                o.out_file);
      } catch (const labels::LabelError& error) {
        // A file that could not be written fails as output does; a picture
        // too large to make is a mistake of the command line.
        if (error.IsWriteFailure()) throw Refused(LabelErrorText(error));
        throw UsageError(LabelErrorText(error));
      }
    }
    io_.out << redactor_.Apply(Tr(
                   "Wrote the label of {symbology} {barcode} to {file}.",
                   {{"symbology", labels::SymbologyName(labels::ChooseSymbology(barcodes.front()))},
                    {"barcode", barcodes.front()},
                    {"file", o.out_file}}))
            << '\n';
  } catch (const labels::LabelError& error) {
    // Takes the label errors the inner handler does not see, such as those of laying out a sheet
    // or a single label.
    throw Refused(Tr("{reason}; nothing was written", {{"reason", LabelErrorText(error)}}));
  }
  return kExitOk;
}

}  // namespace tolvane::app
