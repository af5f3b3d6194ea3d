#include "app/label_cli.h"

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "app/cli_numbers.h"
#include "app/program_text.h"

namespace tolvane::app {
namespace {

// A check for a size in millimetres: decimal digits with a fraction at most,
// as a clerk writes a length (left to itself the parser would also take
// "0x10", "1e3" or "nan"), above 0 or, where `zero_allowed`, 0 or above. A
// refusal reads "not a decimal number: TEXT", "not above 0: TEXT" or
// "below 0: TEXT" after the option's name, which the program words anew for
// the clerk; the check has no name, so the help shows none.
CLI::Validator Millimetres(bool zero_allowed) {
  return CLI::Validator(
      [zero_allowed](const std::string& value) -> std::string {
        static const std::regex kDecimal(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)$)");
        // A run of digits too long for a double is no length either.
        const double mm = std::strtod(value.c_str(), nullptr);
        if (!std::regex_match(value, kDecimal) || !std::isfinite(mm)) {
          return "not a decimal number: " + value;
        }
        if (!zero_allowed && mm <= 0) return "not above 0: " + value;
        if (mm < 0) return "below 0: " + value;
        return "";
      },
      "", "");
}

}  // namespace

void AddLabelOptions(CLI::App* label, LabelCommandOptions& o) {
  label->add_option("TYPE", o.type_id, Tr("the item class id"))
      ->transform(WholeNumber())
      ->required();
  label->add_option("ITEM", o.item_id, Tr("the item id"))->transform(WholeNumber())->required();
  label
      ->add_option("--barcode", o.barcodes,
                   Tr("a barcode of the item to print (repeat for more; default: all of them)"))
      ->type_name("B")
      ->take_all();
  label
      ->add_option("--out", o.out_file,
                   Tr("the file: .png or .svg for one label, .pdf for a sheet of A4 pages"))
      ->type_name("FILE")
      ->required();
  label->add_option("--label-width", o.label_width_mm, Tr("the width of a label (default 50)"))
      ->type_name("MM")
      ->check(Millimetres(false));
  label->add_option("--label-height", o.label_height_mm, Tr("the height of a label (default 30)"))
      ->type_name("MM")
      ->check(Millimetres(false));
  label
      ->add_option("--margin", o.margin_mm,
                   Tr("PDF: the margin on every side of a page (default 10)"))
      ->type_name("MM")
      ->check(Millimetres(true));
  label->add_option("--gap", o.gap_mm, Tr("PDF: the space between labels (default 2)"))
      ->type_name("MM")
      ->check(Millimetres(true));
}

}  // namespace tolvane::app
