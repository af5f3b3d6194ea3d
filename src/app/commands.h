// commands.h
//
// The subcommands of `tolvane` (cli.h), each a call of the public class
// clsClientBarCode, made as any host makes it: the session is started (the
// services and the component registered, the property string set), the
// class is created by its ProgID, called, and dropped.
//
// What each command prints, and its exit status, is in cli.h and the
// README. Errors raised to the host are printed as one line on standard
// error; in scripted runs they are also printed as an "error" event.
//
// Not thread-safe: one Commands per run, on the main (UI) thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/host_session.h"
#include "app/redactor.h"
#include "platform/error.h"

namespace tolvane::app {

// The command line or a file the user named is wrong: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A request that was refused after the checks ran (import lines, a change
// set that was not stored), already reported: exit status 1.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EditOptions {
  int32_t type_id = 0;
  int32_t item_id = 0;
  int32_t mode = 1;
  std::string in_file;
  std::string out_file;
  std::string script_file;
};

struct BrowseOptions {
  std::string filter;
  std::string script_file;
  int32_t mode = 1;   // 1 stores what is confirmed; any other looks only
  bool look = false;  // --look: mode 0
};

struct ImportOptions {
  std::string file;
  bool has_type = false;  // --type given: the class of a file without a type column
  int32_t type_id = 0;
};

struct ExportOptions {
  std::string filter;
  bool has_type = false;
  int32_t type_id = 0;
};

// `tolvane label` (commands_label.cpp, label_cli.h).
struct LabelCommandOptions {
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::vector<std::string> barcodes;  // empty: every barcode of the item
  std::string out_file;               // .png, .svg or .pdf
  double label_width_mm = 50;
  double label_height_mm = 30;
  double margin_mm = 10;  // PDF sheets
  double gap_mm = 2;
};

// `tolvane history` (commands_history.cpp): the audit trail of one item,
// or of one barcode in every item class.
struct HistoryOptions {
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::optional<std::string> barcode;
  bool csv = false;
};

// `tolvane option` (commands_option.cpp): every option, one, or one set.
struct OptionOptions {
  std::optional<std::string> name;   // repeats, check-digits, gtin-equivalence
  std::optional<std::string> value;  // "on" or "off": set it
};

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
};

class SaveWatch;

class Commands {
 public:
  // `argc` and `argv` are handed to a display front end, if one is linked.
  Commands(Streams streams, GlobalOptions options, int& argc, char** argv);
  ~Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  // Each answers the exit status; UsageError and Error pass to the caller
  // when they arise outside a call of the component.
  int Init(bool demo);
  int Edit(const EditOptions& options);
  int Browse(const BrowseOptions& options);
  int Delete(int32_t type_id, int32_t item_id);
  int Lookup(int32_t type_id, const std::string& barcode);
  int Save(const std::string& file);
  int Import(const ImportOptions& options);
  int Export(const ExportOptions& options);
  int Label(const LabelCommandOptions& options);
  int History(const HistoryOptions& options);
  // Prints every system option of the store with its value, or one
  // option's value, or sets one (a refusal of the store: Refused).
  int Option(const OptionOptions& options);
  // Copies what the damaged store still holds into the new store file
  // `file` (services::RecoverStore) and says what was copied and lost.
  int Recover(const std::string& file);

  // "tolvane: error NUMBER, source SOURCE: DESCRIPTION" on standard error.
  void ReportError(const Error& error);
  const Redactor& redactor() const { return redactor_; }

 private:
  // One call of the component with its windows shown, on a display or
  // from a script (commands_window.cpp).
  class WindowRun;

  // Refuses (UsageError) a store location that is neither a file path nor
  // a server URL, before anything is opened or created.
  void CheckLocation();
  // Starts the session for a store that must exist already, with the
  // update service watched. On a server store, a --user that names
  // another login than the store's is refused here (an Error).
  void Start();
  // Refuses (UsageError, in the session's language) a barcode given on the
  // command line that holds what no barcode may hold (FindBarcodeFlaw),
  // naming it. After Start.
  void RefuseFlawedBarcode(const std::string& barcode);
  // `what` names the file's kind in the refusal ("change-set file").
  std::string ReadInput(const std::string& file, const std::string& what);
  // Writes `text` to `file` ("-": standard output). A file is replaced
  // whole, through a new file beside it that takes its name, and keeps its
  // mode; a device, pipe or link is written as it is. Raises Refused
  // (status 1), the file left as it was where it could be, when the text
  // cannot be written.
  void WriteOutput(const std::string& file, const std::string& text);

  Streams io_;
  GlobalOptions options_;
  int& argc_;
  char** argv_;
  Redactor redactor_;
  services::Session session_;
  std::unique_ptr<SaveWatch> save_watch_;  // from Start() on
};

}  // namespace tolvane::app
