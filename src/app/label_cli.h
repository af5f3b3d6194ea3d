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

// Adds the `label` subcommand to `app`, its values parsed into `options`.
CLI::App* AddLabelCommand(CLI::App& app, LabelCommandOptions& options);

}  // namespace tolvane::app
