// cli.h
//
// The command line of `tolvane`, the host program of the barcode component:
//
//   tolvane [--store PATH] [--user NAME] [--lang chs|cht|en] COMMAND ...
//
//   init [--demo]                     create or upgrade the store (and seed a demo)
//   edit TYPE ITEM [--mode N] [--in FILE] [--out FILE] [--script FILE|-]
//   browse [--filter TEXT] [--script FILE|-]
//   delete TYPE ITEM
//   lookup TYPE BARCODE
//   save FILE                         store a change-set file
//   import FILE.csv --type TYPE       barcodes in: item code, barcode, remark
//   export [--type TYPE] [--filter TEXT]
//   label TYPE ITEM [--barcode B ...] --out FILE.png|svg|pdf [sizes]  (label_cli.h)
//
// Exit status: 0 done; 1 a call raised to the host (one line on standard
// error: number, source, description) or the data was refused; 2 a usage
// error (the command line, or a file that is not in its format).
#pragma once

namespace tolvane::app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRaised = 1;
inline constexpr int kExitUsage = 2;

// Parses the command line and runs the command, on standard input, output
// and error. Answers the exit status.
int RunTolvane(int argc, char** argv);

}  // namespace tolvane::app
