/*
 * Turns a command line into one call on Commands and an exit status. The language is settled first
 * by a scan of its own, because the parser's help and option texts are translated while the parser
 * is being built. CLI11 then fills option structures that live on the stack of RunTolvane; its
 * errors are reworded in the program's language, and those that may repeat the user's words are
 * stripped of passwords before they are printed. After a successful parse the one chosen command
 * runs, exceptions become exit statuses, and standard output is flushed and checked last.
 */
#include "app/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_numbers.h"
#include "app/commands.h"
#include "app/host_session.h"
#include "app/label_cli.h"
#include "app/program_text.h"
#include "app/redactor.h"
#include "platform/headless_host.h"
#include "platform/text.h"
#include "services/session.h"

#ifndef TOLVANE_VERSION
// A build that does not define the version still compiles and reports 0.
#define TOLVANE_VERSION "0"
#endif

namespace tolvane::app {
namespace {

// A message of the parser, which may repeat words of a mistyped command
// line, made safe to print: store locations lose their passwords, and the
// password of the environment is masked.
std::string SafeParserText(std::string text, int argc, char** argv) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again. An empty `from` would match everywhere and the loop would not end; the
  // check on `location` below rules that out.
  auto replace_all = [&text](const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  // Each argument is tried whole and, if it has an equals sign, also from behind the first one.
  // Only a candidate that redaction changes is replaced in the message, so ordinary words stay as
  // typed.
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
  // The password of the environment is masked last, over the whole text, wherever it occurs.
  // Without the variable the redactor gets no secret from here.
  Redactor redactor;
  if (const char* password = std::getenv("TOLVANE_PASSWORD")) redactor.AddSecret(password);
  return redactor.Apply(std::move(text));
}

// Each of these takes a value, and the scans below rely on that when they skip the word after a
// bare name. A flag without a value listed here would make them skip the command. The list must
// agree with the options added to the parser in RunTolvane.
constexpr const char* kGlobalOptions[] = {"--store", "--user", "--lang"};
// Repeats the names given to AddCommand in RunTolvane. A command missing here would be left out of
// the list in the unknown-command message, and GlobalOptionAfterCommand would not recognise it.
constexpr const char* kCommands[] = {"init",   "edit",   "browse", "delete",  "lookup", "save",
                                     "import", "export", "label",  "history", "option", "recover"};

std::string kMoreHelp() { return Tr("Run with --help for more information."); }

// `status`, unless what was printed did not reach standard output (a full
// disk, a closed pipe): a run whose answer was lost did not succeed.
int AnswerReached(int status) {
  // Output may still sit in the buffer, so a failed write can show only after the flush. A status
  // that already tells of a failure is kept and no second message is printed.
  std::cout.flush();
  if (!std::cout && status == kExitOk) {
    std::cerr << "tolvane: "
              << Tr("cannot write to standard output: {reason}", {{"reason", std::strerror(errno)}})
              << '\n';
    return kExitRaised;
  }
  return status;
}

// The commands, joined by the language's list separator (", " in English,
// "、" in Chinese).
std::string CommandList() {
  std::string out;
  for (const char* command : kCommands) {
    if (!out.empty()) out += Tr(", ");
    out += command;
  }
  return out;
}

// The global option that `arg` names, alone or as --name=VALUE, or "".
std::string GlobalOptionName(std::string_view arg) {
  // The character after the name must be an equals sign: --store=a.db gives --store, while
  // --stores gives the empty string. Callers compare the result with the argument to learn whether
  // the value is in the same word or in the next one.
  for (const char* name : kGlobalOptions) {
    std::string_view option = name;
    if (arg == option || (arg.size() > option.size() && arg.substr(0, option.size()) == option &&
                          arg[option.size()] == '=')) {
      return std::string(option);
    }
  }
  return "";
}

// The language that --lang names before the command, when it names one of
// the three; otherwise the locale's, as for the session.
std::string LanguageOfCommandLine(int argc, char** argv) {
  // Runs before CLI11 sees the arguments. For --store a.db --lang en edit, the first pass skips
  // a.db as the value of --store, and the next one finds en. The scan stops at the first word that
  // is not an option, so a --lang after the command has no effect here.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    if (arg == "--lang" && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.substr(0, 7) == "--lang=") {
      value = arg.substr(7);
    } else if (arg == GlobalOptionName(arg)) {
      ++i;  // its value
      continue;
    } else if (arg.substr(0, 1) != "-" || arg == "-" || arg == "--") {
      break;  // the command, or the words after it
    }
    // An option of another kind leaves `value` empty and the scan goes on. A language outside the
    // three is passed over as well; the parser's own check on --lang reports it later.
    if (value == "chs" || value == "cht" || value == "en") return std::string(value);
  }
  return DefaultLanguage();
}

// The words of CLI11's help in the program's language (the option names,
// commands and metavariables stay).
void TranslateHelp(CLI::App& app) {
  // The first argument of each label is the key under which CLI11 looks the word up, so it has to
  // stay in CLI11's English; the second is what the user reads.
  std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
  formatter->label("Usage", Tr("Usage"));
  formatter->label("OPTIONS", Tr("OPTIONS"));
  formatter->label("SUBCOMMAND", Tr("COMMAND"));
  formatter->label("SUBCOMMANDS", Tr("COMMANDS"));
  formatter->label("Positionals", Tr("Arguments"));
  formatter->label("REQUIRED", Tr("REQUIRED"));
  formatter->label("Excludes", Tr("Excludes"));
  formatter->label("Needs", Tr("Needs"));
  // Options and commands made from now on take these.
  app.option_defaults()->group(Tr("Options"));
  app.set_help_flag("-h,--help", Tr("Print this help message and exit"));
}

// A command added to `app`, listed under the translated group name.
CLI::App* AddCommand(CLI::App& app, const std::string& name, const std::string& description) {
  CLI::App* command = app.add_subcommand(name, description)->group(Tr("Commands"));
  // A command takes its help flag from `app` before it takes the option
  // defaults: the flag would stand alone under CLI11's own group name.
  if (CLI::Option* help = command->get_help_ptr()) help->group(Tr("Options"));
  return command;
}

// The parser's message in the program's language: CLI11's texts for the
// usual mistakes are the program's own; any other stays as CLI11 wrote it.
std::string ParserText(const std::string& what) {
  // The patterns are compiled once, on the first call, and must match a message from end to end.
  // They depend on the exact wording of the parser and its validators: a text worded differently
  // matches none and is shown untranslated.
  static const std::regex kRequiredCommand("^A subcommand is required$");
  static const std::regex kRequired("^(.+) is required$");
  static const std::regex kNotConverted("^Could not convert: (.+) = (.*)$");
  static const std::regex kNotAmong("^(.+): (.*) not in \\{(.*)\\}$");
  static const std::regex kExtras("^The following arguments? (?:was|were) not expected: (.*)$");
  static const std::regex kExcludes("^(\\S+) excludes (\\S+)$");
  static const std::regex kRequires("^(\\S+) requires (\\S+)$");
  static const std::regex kValueMissing("^(.+): [0-9]+ required (.+) missing$");
  static const std::regex kTwice("^(.+): At Most 1 required but received [0-9]+$");
  static const std::regex kNotDecimal("^(.+): not a decimal number: (.*)$");
  static const std::regex kBeyond32Bits("^(.+): beyond 32 bits: (.*)$");
  static const std::regex kNotAboveZero("^(.+): not above 0: (.*)$");
  static const std::regex kBelowZero("^(.+): below 0: (.*)$");
  // Holds positions inside `what` rather than copies, so `what` must stay alive and unchanged
  // while the groups are used.
  std::smatch m;
  // Must come before the general "is required" pattern, which would match this text too and take
  // "A subcommand" for the name of an argument.
  if (std::regex_match(what, kRequiredCommand)) return Tr("a command is required");
  if (std::regex_match(what, m, kRequired)) return Tr("{name} is required", {{"name", m[1]}});
  if (std::regex_match(what, m, kNotConverted)) {
    return Tr("{name} must be a number, not {value}", {{"name", m[1]}, {"value", m[2]}});
  }
  if (std::regex_match(what, m, kTwice)) return Tr("{name} is given more than once", {{"name", m[1]}});
  if (std::regex_match(what, m, kNotDecimal)) {
    return Tr("{name} must be a number, not {value}", {{"name", m[1]}, {"value", m[2]}});
  }
  // For example "TYPE: beyond 32 bits: 3000000000" becomes "TYPE must be a whole number from
  // -2147483648 to 2147483647, not 3000000000".
  if (std::regex_match(what, m, kBeyond32Bits)) {
    return Tr("{name} must be a whole number from -2147483648 to 2147483647, not {value}",
              {{"name", m[1]}, {"value", m[2]}});
  }
  if (std::regex_match(what, m, kNotAboveZero)) {
    return Tr("{name} must be more than 0, not {value}", {{"name", m[1]}, {"value", m[2]}});
  }
  if (std::regex_match(what, m, kBelowZero)) {
    return Tr("{name} must be 0 or more, not {value}", {{"name", m[1]}, {"value", m[2]}});
  }
  // For example "--lang: fr not in {chs,cht,en}" becomes, in English, "--lang must be one of chs,
  // cht, en, not fr".
  if (std::regex_match(what, m, kNotAmong)) {
    // The parser lists the choices joined by bare commas.
    return Tr("{name} must be one of {choices}, not {value}",
              {{"name", m[1]}, {"choices", ReplaceAll(m[3].str(), ",", Tr(", "))}, {"value", m[2]}});
  }
  if (std::regex_match(what, m, kExtras)) {
    return Tr("unexpected arguments: {arguments}", {{"arguments", m[1]}});
  }
  if (std::regex_match(what, m, kExcludes)) {
    return Tr("{name} cannot be used with {other}", {{"name", m[1]}, {"other", m[2]}});
  }
  if (std::regex_match(what, m, kRequires)) {
    return Tr("{name} needs {other}", {{"name", m[1]}, {"other", m[2]}});
  }
  // The number of missing values is dropped and the type name kept: "--user: 1 required NAME
  // missing" becomes "--user needs a value (NAME)".
  if (std::regex_match(what, m, kValueMissing)) {
    return Tr("{name} needs a value ({kind})", {{"name", m[1]}, {"kind", m[2]}});
  }
  return what;
}

// The global option written after the command on this command line, or ""
// when there is none.
std::string GlobalOptionAfterCommand(int argc, char** argv) {
  // The scan has two phases. Before the command, global options are in their place and are
  // skipped; after it, the first one found is the answer. In edit --lang en 4 1001 the word edit
  // switches the phase and --lang is returned.
  bool after_command = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A bare double dash ends the options, so whatever follows is an argument even if it looks
    // like a global option.
    if (arg == "--") return "";
    std::string global = GlobalOptionName(arg);
    if (after_command && !global.empty()) return global;
    if (!after_command) {
      if (!global.empty()) {
        // Skipping the value matters when it equals a command name: in --user edit browse the
        // command is browse, not edit. With --user=edit the value is in the same word and nothing
        // more is skipped.
        if (arg == global) ++i;  // its value
        continue;
      }
      for (const char* command : kCommands) after_command = after_command || arg == command;
    }
  }
  return "";
}

}  // namespace

// Returns the exit status of the process. Commands is constructed only after a successful parse,
// so a request for help or a usage error found by the parser ends before it exists.
int RunTolvane(int argc, char** argv) {
  // The program's texts, --help included, speak the clerk's language.
  SetProgramLanguage(LanguageOfCommandLine(argc, argv));
  CLI::App app{Tr("tolvane maintains the barcodes of master-data items: it opens a store, sets up "
                  "the session and calls the barcode component as any host of the suite does."),
               "tolvane"};
  // Must come before the first option or command is added, because CLI11 copies the option
  // defaults into each one when it is created.
  TranslateHelp(app);
  app.footer(
      Tr("Exit status: 0 done; 1 a call raised to the host (one line on standard error:\n"
         "number, source, description) or the data was refused; 2 a usage error (the\n"
         "command line, or a file that is not in its format).\n"
         "\n"
         "The store is a SQLite file, by default $XDG_DATA_HOME/tolvane/store.db\n"
         "(~/.local/share/tolvane/store.db), or a database on a PostgreSQL server:\n"
         "--store postgresql://[user@]host[:port]/dbname[?...]. TOLVANE_PASSWORD, or\n"
         "libpq's password or service file, gives the password of a store on a\n"
         "server; it is never printed."));
  app.set_version_flag("--version", std::string("tolvane ") + TOLVANE_VERSION,
                       Tr("Display program version information and exit"));
  // Exactly one command per run. The dispatch at the end relies on this, and the error raised when
  // the command is missing is what the catch block below tells apart from other mistakes.
  app.require_subcommand(1, 1);
  const std::string script_help =
      Tr("run the window from a script of user actions (- for standard input) and print what it "
         "shows as JSON lines; see the README for the actions");

  // The parser keeps references to this and the other option variables and writes to them during
  // parse, so they must outlive that call. An option that is not given leaves its variable at the
  // initial value.
  GlobalOptions global;
  app.add_option("--store", global.store,
                 Tr("the store: a SQLite file (see below for the default) or a postgresql:// URL"))
      ->type_name("PATH");
  app.add_option("--user", global.user,
                 Tr("the user of the session (default: the login name; on a server store the "
                    "database login, and no other)"))
      ->type_name("NAME");
  // LanguageOfCommandLine has already read this option for the texts. Here it is stored for the
  // session and checked, so a value that the scan passed over becomes a usage error.
  app.add_option("--lang", global.lang,
                 Tr("the language of the windows and messages: chs, cht or en (default: the locale's)"))
      ->type_name("LANG")
      ->check(CLI::IsMember({"chs", "cht", "en"}));

  bool demo = false;
  CLI::App* init = AddCommand(app, "init", Tr("create the store, or upgrade it in place"));
  init->add_flag(
      "--demo", demo,
      Tr("also seed a demo: item classes, items, barcodes, a deleted and a checked item, "
         "users with masked codes and names"));

  EditOptions edit_options;
  CLI::App* edit =
      AddCommand(app, "edit", Tr("maintain the barcodes of one item in the window (DisplayIDs)"));
  // The transform hands the word to WholeNumber before CLI11 converts it to the type of the field.
  edit->add_option("TYPE", edit_options.type_id, Tr("the item class id"))
      ->transform(WholeNumber())
      ->required();
  edit->add_option("ITEM", edit_options.item_id, Tr("the item id"))
      ->transform(WholeNumber())
      ->required();
  edit->add_option(
          "--mode", edit_options.mode,
          Tr("1 direct: load and save through the store (default); 0 vector: show --in and "
             "hand the confirmed change set back to --out; any other: vector, nothing handed "
             "back"))->transform(WholeNumber())
      ->type_name("N");
  // Nothing in the parser ties --in and --out to a value of --mode; the combination is passed on
  // to Commands::Edit as it was given.
  edit->add_option("--in", edit_options.in_file,
                   Tr("vector mode: the host's vector, a change-set file (- for standard input)"))
      ->type_name("FILE");
  edit->add_option("--out", edit_options.out_file,
                   Tr("vector mode: where the handed-back change set goes ([] when none)"))
      ->type_name("FILE");
  edit->add_option("--script", edit_options.script_file, script_help)->type_name("FILE");

  BrowseOptions browse_options;
  CLI::App* browse = AddCommand(
      app, "browse",
      Tr("browse every barcode that a filter admits in the window and change or delete them "
         "(DisplayAllID)"));
  browse
      ->add_option("--filter", browse_options.filter,
                   Tr("a condition such as \"FTypeID=4 and FBarCode like '69%'\" (default: all)"))
      ->type_name("TEXT");
  browse->add_option("--script", browse_options.script_file, script_help)->type_name("FILE");
  CLI::Option* browse_mode =
      browse
          ->add_option("--mode", browse_options.mode,
                       Tr("1 (default): what is confirmed in the window is stored, as the "
                          "clerk's edits and deletions of stored barcodes; any other: look only, "
                          "nothing is stored"))->transform(WholeNumber())
          ->type_name("N");
  // Giving both --look and --mode is a usage error, so neither has to win over the other. The
  // option pointer of --mode is kept above for this rule.
  browse->add_flag("--look", browse_options.look, Tr("look only (--mode 0): nothing is stored"))
      ->excludes(browse_mode);

  // Shared between commands: delete and lookup both write type_id. That works because only one
  // command is parsed in a run.
  int32_t type_id = 0;
  int32_t item_id = 0;
  CLI::App* del = AddCommand(app, "delete", Tr("delete every barcode of an item (DeleteIDs)"));
  del->add_option("TYPE", type_id, Tr("the item class id"))->transform(WholeNumber())->required();
  del->add_option("ITEM", item_id, Tr("the item id"))->transform(WholeNumber())->required();

  std::string barcode;
  CLI::App* lookup = AddCommand(
      app, "lookup", Tr("print the item that owns a barcode, or say that none does (GetItemID)"));
  lookup->add_option("TYPE", type_id, Tr("the item class id"))
      ->transform(WholeNumber())
      ->required();
  lookup->add_option("BARCODE", barcode, Tr("the barcode"))->required();

  std::string file;
  CLI::App* save = AddCommand(app, "save", Tr("store a change-set file (saveIDs)"));
  save->add_option("FILE", file,
                   Tr("a change-set file, as edit --out writes it (- for standard input)"))
      ->required();

  ImportOptions import_options;
  CLI::App* import = AddCommand(app, "import",
                                Tr("store the barcodes of a CSV file ([item class,] item code, "
                                   "barcode, remark), all or none"));
  import->add_option("FILE", import_options.file, Tr("the CSV file (- for standard input)"))
      ->required();
  // The option pointer is kept because the id alone cannot tell whether --type was given: after
  // the parse its count separates an explicit --type 0 from no --type at all. The export command
  // does the same.
  CLI::Option* import_type =
      import
          ->add_option("--type", import_options.type_id,
                       Tr("the item class of the items, for a file without a type column"))
          ->transform(WholeNumber())
          ->type_name("TYPE");

  ExportOptions export_options;
  CLI::App* exp = AddCommand(
      app, "export",
      Tr("print the barcodes that a filter admits as CSV (item class, unless --type is given, item "
         "code, barcode, remark)"));
  exp->add_option("--filter", export_options.filter,
                  Tr("a condition, as for browse (default: all)"))
      ->type_name("TEXT");
  CLI::Option* type_option =
      exp->add_option("--type", export_options.type_id, Tr("only this item class"))
          ->transform(WholeNumber())
          ->type_name("TYPE");

  LabelCommandOptions label_options;
  CLI::App* label = AddCommand(
      app, "label",
      Tr("render the item's barcodes as labels: one label as PNG or SVG, a sheet as PDF"));
  AddLabelOptions(label, label_options);

  HistoryOptions history_options;
  std::string history_barcode;
  CLI::App* history = AddCommand(
      app, "history",
      Tr("print the stored changes of an item's barcodes, or of one barcode (--csv: CSV)"));
  // TYPE and ITEM are not marked as required, since --barcode can stand in for them.
  CLI::Option* history_type =
      history->add_option("TYPE", history_options.type_id, Tr("the item class id"))
          ->transform(WholeNumber());
  CLI::Option* history_item =
      history->add_option("ITEM", history_options.item_id, Tr("the item id"))
          ->transform(WholeNumber());
  CLI::Option* history_barcode_option =
      history->add_option("--barcode", history_barcode, Tr("the changes of this barcode instead"))
          ->type_name("BARCODE");
  history->add_flag("--csv", history_options.csv, Tr("print CSV instead of a table"));
  // --barcode cannot be combined with the pair, and the two needs rules make TYPE and ITEM come
  // together or not at all. Having none of the three breaks no rule of the parser and is caught
  // after the parse.
  history_barcode_option->excludes(history_type)->excludes(history_item);
  history_item->needs(history_type);
  history_type->needs(history_item);

  OptionOptions option_options;
  std::string option_name;
  std::string option_value;
  CLI::App* option = AddCommand(
      app, "option",
      Tr("print the store's options (repeats, check-digits, gtin-equivalence) or one of them, "
         "or set one on or off"));
  // NAME is not checked against the known options here, while VALUE is limited to on and off.
  // Positionals fill in order, so a single word is taken as NAME: option on asks for an option
  // called "on".
  CLI::Option* option_name_arg =
      option->add_option("NAME", option_name,
                         Tr("repeats: a barcode may be stored more than once in an item class; "
                            "check-digits: a wrong check digit of an EAN-8, UPC-A, EAN-13 or "
                            "GTIN-14 code is refused, not only hinted; gtin-equivalence: the "
                            "UPC-A, EAN-13 and GTIN-14 forms of one code are one barcode"));
  CLI::Option* option_value_arg =
      option->add_option("VALUE", option_value, Tr("on or off: set the option"))
          ->check(CLI::IsMember({"on", "off"}));
  option_value_arg->needs(option_name_arg);

  std::string recover_file;
  CLI::App* recover = AddCommand(
      app, "recover", Tr("copy what a damaged store (--store) still holds into a new store file"));
  recover->add_option("NEW-FILE", recover_file, Tr("the new store file (it must not exist yet)"))
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A first word that names no command reads better as such than as a
    // missing command.
    std::vector<std::string> rest = app.remaining();
    // In edti 4 1001 no command is recognised, the three words are left over and the first is
    // reported. When a command was found but lacks an argument, get_subcommands is not empty and
    // the error goes on to the texts below.
    if (dynamic_cast<const CLI::RequiredError*>(&error) && !rest.empty() &&
        app.get_subcommands().empty()) {
      // The word is repeated from the command line and could be a store location with a password,
      // hence the redaction.
      std::cerr << SafeParserText(
                       "tolvane: " + Tr("unknown command {command}; the commands are {commands}",
                                        {{"command", rest.front()},
                                         {"commands", CommandList()}}),
                       argc, argv)
                << '\n'
                << kMoreHelp() << '\n';
      return kExitUsage;
    }
    // A global option after the command leaves the command's own words to
    // be misread (--lang en: en taken for TYPE): it is the mistake to name.
    if (error.get_exit_code() != 0) {
      // Asked only for real errors, as help and version requests also arrive as exceptions but
      // with exit code 0. The message names the option without its value, so it needs no
      // redaction.
      if (std::string misplaced = GlobalOptionAfterCommand(argc, argv); !misplaced.empty()) {
        std::cerr << "tolvane: "
                  << Tr("{option} is a global option and goes before the command, as in: "
                        "tolvane {option} VALUE COMMAND ...",
                        {{"option", misplaced}})
                  << '\n'
                  << kMoreHelp() << '\n';
        return kExitUsage;
      }
    }
    if (error.get_exit_code() == 0) {  // --help, --version
      // CLI11 prints the help or version text to the first stream; the second, for errors, is a
      // throwaway. The result still passes AnswerReached, so help that could not be written does
      // not count as success.
      std::ostringstream ignored;
      app.exit(error, std::cout, ignored);
      return AnswerReached(kExitOk);
    }
    std::cerr << SafeParserText("tolvane: " + ParserText(error.what()), argc, argv) << '\n'
              << kMoreHelp() << '\n'
              << std::flush;
    return kExitUsage;
  }
  // Counts are meaningful only once parse has returned, which is why these fields are filled here
  // and not where the options are declared.
  export_options.has_type = type_option->count() > 0;
  import_options.has_type = import_type->count() > 0;
  // Assigned only when given, so that Commands::Option can tell printing all options, printing one
  // and setting one apart.
  if (option_name_arg->count() > 0) option_options.name = option_name;
  if (option_value_arg->count() > 0) option_options.value = option_value;
  // Looking at TYPE is enough, because the parser has already refused TYPE without ITEM and ITEM
  // without TYPE.
  if (history->parsed()) {
    if (history_barcode_option->count() > 0) {
      history_options.barcode = history_barcode;
    } else if (history_type->count() == 0) {
      std::cerr << "tolvane: " << Tr("history needs TYPE ITEM or --barcode BARCODE") << '\n'
                << kMoreHelp() << '\n';
      return kExitUsage;
    }
  }

  // The terminal test is made on standard error, so redirecting standard output to a file or a
  // pipe does not change its result.
  Streams streams{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  // Declared outside the lambda because the catch blocks still need its redactor and ReportError
  // after a command has thrown.
  Commands commands(streams, global, argc, argv);
  // Runs the parsed command and turns the exceptions named here into a message and a status: 2 for
  // a usage error, 1 for refused data or a raised call. Catch clauses are tried in order, so the
  // more specific types stand before Error. An exception of another type leaves the function.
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
      if (option->parsed()) return commands.Option(option_options);
      if (recover->parsed()) return commands.Recover(recover_file);
    } catch (const UsageError& error) {
      // The message may repeat words of the user or of a file, so it passes the redactor before it
      // is printed.
      std::cerr << commands.redactor().Apply(std::string("tolvane: ") + error.what()) << '\n';
      return kExitUsage;
    } catch (const Refused& error) {
      std::cerr << commands.redactor().Apply(std::string("tolvane: ") + error.what()) << '\n';
      return kExitRaised;
    } catch (const Error& error) {
      commands.ReportError(error);
      return kExitRaised;
    }
    // Reached only when a parsed command has no line above, so a new command needs one there as
    // well as its AddCommand.
    return kExitUsage;
  };
  // The check comes after the command has finished: a success whose output was lost becomes a
  // failure, while a failed command keeps its own status.
  return AnswerReached(run());
}

}  // namespace tolvane::app
