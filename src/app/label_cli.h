// label_cli.h
//
// The command line of `tolvane label`:
//
//   label TYPE ITEM [--barcode B ...] --out FILE [--label-width MM]
//         [--label-height MM] [--margin MM] [--gap MM]
#pragma once

#include <CLI/CLI.hpp>

#include "app/commands.h"

namespace tolvane::app {

// Adds the arguments and options of the `label` command to `label`, their
// values parsed into `options`.
void AddLabelOptions(CLI::App* label, LabelCommandOptions& options);

}  // namespace tolvane::app
