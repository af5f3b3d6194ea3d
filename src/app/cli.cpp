#include "app/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/commands.h"
#include "app/label_cli.h"
#include "app/redactor.h"
#include "platform/headless_host.h"
#include "platform/text.h"
#include "services/session.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "0"
#endif

namespace tolvane::app {
namespace {

constexpr const char* kFooter = R"(Exit status: 0 done; 1 a call raised to the host (one line on standard error:
number, source, description) or the data was refused; 2 a usage error (the
command line, or a file that is not in its format).

The store is a SQLite file, by default $XDG_DATA_HOME/tolvane/store.db
(~/.local/share/tolvane/store.db), or a database on a PostgreSQL server:
--store postgresql://[user@]host[:port]/dbname[?...]. TOLVANE_PASSWORD, or
libpq's password or service file, gives the password of a store on a
server; it is never printed.)";

constexpr const char* kScriptHelp =
    "run the window from a script of user actions (- for standard input) and print what it "
    "shows as JSON lines; see the README for the actions";

// A message of the parser, which may repeat words of a mistyped command
// line, made safe to print: store locations lose their passwords, and the
// password of the environment is masked.
std::string SafeParserText(std::string text, int argc, char** argv) {
  auto replace_all = [&text](const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::vector<std::string_view> candidates{arg};
    if (std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      candidates.push_back(arg.substr(equals + 1));  // --store=LOCATION
    }
    for (std::string_view candidate : candidates) {
      std::string location(TrimSpaces(candidate));
      std::string safe = services::RedactStoreLocation(location);
      if (!location.empty() && safe != location) replace_all(location, safe);
    }
  }
  Redactor redactor;
  if (const char* password = std::getenv("TOLVANE_PASSWORD")) redactor.AddSecret(password);
  return redactor.Apply(std::move(text));
}

constexpr const char* kGlobalOptions[] = {"--store", "--user", "--lang"};
constexpr const char* kCommands[] = {"init",   "edit", "browse", "delete", "lookup",
                                     "save",   "import", "export", "label"};

// The global option written after the command on this command line, or ""
// when there is none.
std::string GlobalOptionAfterCommand(int argc, char** argv) {
  auto global_name = [](std::string_view arg) -> std::string {
    for (const char* name : kGlobalOptions) {
      std::string_view option = name;
      if (arg == option || (arg.size() > option.size() && arg.substr(0, option.size()) == option &&
                            arg[option.size()] == '=')) {
        return std::string(option);
      }
    }
    return "";
  };
  bool after_command = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") return "";
    std::string global = global_name(arg);
    if (after_command && !global.empty()) return global;
    if (!after_command) {
      if (!global.empty()) {
        if (arg == global) ++i;  // its value
        continue;
      }
      for (const char* command : kCommands) after_command = after_command || arg == command;
    }
  }
  return "";
}

}  // namespace

int RunTolvane(int argc, char** argv) {
  CLI::App app{"tolvane maintains the barcodes of master-data items: it opens a store, sets up "
               "the session and calls the barcode component as any host of the suite does.",
               "tolvane"};
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("tolvane ") + TOLVANE_VERSION);
  app.require_subcommand(1, 1);

  GlobalOptions global;
  app.add_option("--store", global.store,
                 "the store: a SQLite file (see below for the default) or a postgresql:// URL")
      ->type_name("PATH");
  app.add_option("--user", global.user,
                 "the user of the session (default: the login name; on a server store the "
                 "database login, and no other)")
      ->type_name("NAME");
  app.add_option("--lang", global.lang,
                 "the language of the windows: chs, cht or en (default: the locale's)")
      ->type_name("LANG")
      ->check(CLI::IsMember({"chs", "cht", "en"}));

  bool demo = false;
  CLI::App* init = app.add_subcommand("init", "create the store, or upgrade it in place");
  init->add_flag("--demo", demo,
                 "also seed a demo: item classes, items, barcodes, a deleted and a checked item, "
                 "users with masked codes and names");

  EditOptions edit_options;
  CLI::App* edit = app.add_subcommand(
      "edit", "maintain the barcodes of one item in the window (DisplayIDs)");
  edit->add_option("TYPE", edit_options.type_id, "the item class id")->required();
  edit->add_option("ITEM", edit_options.item_id, "the item id")->required();
  edit->add_option("--mode", edit_options.mode,
                   "1 direct: load and save through the store (default); 0 vector: show --in and "
                   "hand the confirmed change set back to --out; any other: vector, nothing handed "
                   "back")
      ->type_name("N");
  edit->add_option("--in", edit_options.in_file,
                   "vector mode: the host's vector, a change-set file (- for standard input)")
      ->type_name("FILE");
  edit->add_option("--out", edit_options.out_file,
                   "vector mode: where the handed-back change set goes ([] when none)")
      ->type_name("FILE");
  edit->add_option("--script", edit_options.script_file, kScriptHelp)->type_name("FILE");

  BrowseOptions browse_options;
  CLI::App* browse = app.add_subcommand(
      "browse",
      "browse every barcode that a filter admits in the window and change or delete them "
      "(DisplayAllID)");
  browse->add_option("--filter", browse_options.filter,
                     "a condition such as \"FTypeID=4 and FBarCode like '69%'\" (default: all)")
      ->type_name("TEXT");
  browse->add_option("--script", browse_options.script_file, kScriptHelp)->type_name("FILE");
  CLI::Option* browse_mode =
      browse->add_option("--mode", browse_options.mode,
                         "1 (default): what is confirmed in the window is stored, as the "
                         "clerk's edits and deletions of stored barcodes; any other: look only, "
                         "nothing is stored")
          ->type_name("N");
  browse->add_flag("--look", browse_options.look, "look only (--mode 0): nothing is stored")
      ->excludes(browse_mode);

  int32_t type_id = 0;
  int32_t item_id = 0;
  CLI::App* del = app.add_subcommand("delete", "delete every barcode of an item (DeleteIDs)");
  del->add_option("TYPE", type_id, "the item class id")->required();
  del->add_option("ITEM", item_id, "the item id")->required();

  std::string barcode;
  CLI::App* lookup = app.add_subcommand(
      "lookup", "print the item that owns a barcode, or say that none does (GetItemID)");
  lookup->add_option("TYPE", type_id, "the item class id")->required();
  lookup->add_option("BARCODE", barcode, "the barcode")->required();

  std::string file;
  CLI::App* save = app.add_subcommand("save", "store a change-set file (saveIDs)");
  save->add_option("FILE", file, "a change-set file, as edit --out writes it (- for standard input)")
      ->required();

  ImportOptions import_options;
  CLI::App* import = app.add_subcommand(
      "import",
      "store the barcodes of a CSV file ([item class,] item code, barcode, remark), all or none");
  import->add_option("FILE", import_options.file, "the CSV file (- for standard input)")
      ->required();
  CLI::Option* import_type =
      import->add_option("--type", import_options.type_id,
                         "the item class of the items, for a file without a type column")
          ->type_name("TYPE");

  ExportOptions export_options;
  CLI::App* exp = app.add_subcommand(
      "export",
      "print the barcodes that a filter admits as CSV (item class, unless --type is given, item "
      "code, barcode, remark)");
  exp->add_option("--filter", export_options.filter, "a condition, as for browse (default: all)")
      ->type_name("TEXT");
  CLI::Option* type_option =
      exp->add_option("--type", export_options.type_id, "only this item class")->type_name("TYPE");

  LabelCommandOptions label_options;
  CLI::App* label = AddLabelCommand(app, label_options);

  HistoryOptions history_options;
  std::string history_barcode;
  CLI::App* history = app.add_subcommand(
      "history", "print the stored changes of an item's barcodes, or of one barcode (--csv: CSV)");
  CLI::Option* history_type =
      history->add_option("TYPE", history_options.type_id, "the item class id");
  CLI::Option* history_item = history->add_option("ITEM", history_options.item_id, "the item id");
  CLI::Option* history_barcode_option =
      history->add_option("--barcode", history_barcode, "the changes of this barcode instead")
          ->type_name("BARCODE");
  history->add_flag("--csv", history_options.csv, "print CSV instead of a table");
  history_barcode_option->excludes(history_type)->excludes(history_item);
  history_item->needs(history_type);
  history_type->needs(history_item);

  std::string recover_file;
  CLI::App* recover = app.add_subcommand(
      "recover", "copy what a damaged store (--store) still holds into a new store file");
  recover->add_option("NEW-FILE", recover_file, "the new store file (it must not exist yet)")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A first word that names no command reads better as such than as a
    // missing command.
    std::vector<std::string> rest = app.remaining();
    if (dynamic_cast<const CLI::RequiredError*>(&error) && !rest.empty() &&
        app.get_subcommands().empty()) {
      std::cerr << SafeParserText("tolvane: unknown command " + rest.front(), argc, argv)
                << "; the commands are init, edit, browse, delete, lookup, save, import, export, "
                   "label, history, recover\n"
                << "Run with --help for more information.\n";
      return kExitUsage;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
      if (std::string misplaced = GlobalOptionAfterCommand(argc, argv); !misplaced.empty()) {
        std::cerr << "tolvane: " << misplaced << " is a global option and goes before the command, "
                  << "as in: tolvane " << misplaced << " VALUE COMMAND ...\n"
                  << "Run with --help for more information.\n";
        return kExitUsage;
      }
    }
    std::ostringstream messages;
    int status = app.exit(error, std::cout, messages);
    std::string text = messages.str();
    if (status != 0 && !text.empty()) text = "tolvane: " + text;
    std::cerr << SafeParserText(std::move(text), argc, argv) << std::flush;
    return status == 0 ? kExitOk : kExitUsage;
  }
  export_options.has_type = type_option->count() > 0;
  import_options.has_type = import_type->count() > 0;
  if (history->parsed()) {
    if (history_barcode_option->count() > 0) {
      history_options.barcode = history_barcode;
    } else if (history_type->count() == 0) {
      std::cerr << "tolvane: history needs TYPE ITEM or --barcode BARCODE\n"
                << "Run with --help for more information.\n";
      return kExitUsage;
    }
  }

  Streams streams{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  Commands commands(streams, global, argc, argv);
  auto run = [&]() -> int {
    try {
      if (init->parsed()) return commands.Init(demo);
      if (edit->parsed()) return commands.Edit(edit_options);
      if (browse->parsed()) return commands.Browse(browse_options);
      if (del->parsed()) return commands.Delete(type_id, item_id);
      if (lookup->parsed()) return commands.Lookup(type_id, barcode);
      if (save->parsed()) return commands.Save(file);
      if (import->parsed()) return commands.Import(import_options);
      if (exp->parsed()) return commands.Export(export_options);
      if (label->parsed()) return commands.Label(label_options);
      if (history->parsed()) return commands.History(history_options);
      if (recover->parsed()) return commands.Recover(recover_file);
    } catch (const UsageError& error) {
      std::cerr << commands.redactor().Apply(std::string("tolvane: ") + error.what()) << '\n';
      return kExitUsage;
    } catch (const Refused& error) {
      std::cerr << commands.redactor().Apply(std::string("tolvane: ") + error.what()) << '\n';
      return kExitRaised;
    } catch (const Error& error) {
      commands.ReportError(error);
      return kExitRaised;
    }
    return kExitUsage;
  };
  const int status = run();
  // What was printed must have reached standard output (a full disk, a
  // closed pipe): a run whose answer was lost did not succeed.
  std::cout.flush();
  if (!std::cout && status == kExitOk) {
    std::cerr << "tolvane: cannot write to standard output: " << std::strerror(errno) << '\n';
    return kExitRaised;
  }
  return status;
}

}  // namespace tolvane::app
