#include "app/label_cli.h"

#include "app/cli_numbers.h"
#include "app/program_text.h"

namespace tolvane::app {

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
      ->check(CLI::PositiveNumber);
  label->add_option("--label-height", o.label_height_mm, Tr("the height of a label (default 30)"))
      ->type_name("MM")
      ->check(CLI::PositiveNumber);
  label
      ->add_option("--margin", o.margin_mm,
                   Tr("PDF: the margin on every side of a page (default 10)"))
      ->type_name("MM")
      ->check(CLI::NonNegativeNumber);
  label->add_option("--gap", o.gap_mm, Tr("PDF: the space between labels (default 2)"))
      ->type_name("MM")
      ->check(CLI::NonNegativeNumber);
}

}  // namespace tolvane::app
