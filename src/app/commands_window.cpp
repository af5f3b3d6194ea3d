// Commands::Edit and Commands::Browse: the calls that show windows, run on
// a display or from a script.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/change_set_json.h"
#include "app/cli.h"
#include "app/commands.h"
#include "app/display_host.h"
#include "app/event_printer.h"
#include "app/input_error.h"
#include "app/output_text.h"
#include "app/script_parser.h"
#include "app/script_target.h"
#include "app/user_filter.h"
#include "component/cls_client_bar_code.h"
#include "platform/headless_host.h"
#include "platform/object_registry.h"
#include "platform/ui_host.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"

namespace tolvane::app {

// Runs one call of the component while its windows are shown: by the
// headless host from a script, printing what they show, or by the display
// front end when no script is given.
class Commands::WindowRun {
 public:
  using Call = std::function<void(clsClientBarCode&, EventPrinter*)>;

  WindowRun(Commands& commands, std::string command) : c_(commands), command_(std::move(command)) {}

  // Reads the script before anything runs; a malformed one is a usage error.
  void LoadScript(const std::string& file) {
    if (file.empty()) return;
    script_file_ = file;
    std::string text = c_.ReadInput(file, "script");
    try {
      script_ = ParseScript(text);
    } catch (const InputError& error) {
      throw UsageError(DescribeInputError(InputName(file), error));
    }
  }

  int Run(const Call& call) { return script_ ? RunScript(call) : RunOnDisplay(call); }

 private:
  int RunOnDisplay(const Call& call) {
    DisplayHostFactory factory = RegisteredDisplayHostFactory();
    if (!factory) {
      throw UsageError("this program was built without a display front end, so it cannot show "
                       "the window; drive the window from a script with --script FILE (- for "
                       "standard input), see `tolvane " + command_ + " --help`");
    }
    std::string why_not;
    std::unique_ptr<UiHost> host = factory(c_.argc_, c_.argv_, why_not);
    if (!host) {
      throw UsageError("cannot show the window here (" + why_not +
                       "); drive it from a script with --script FILE");
    }
    ScopedUiHost scope(*host);
    c_.Start();
    try {
      auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
      call(*component, nullptr);
    } catch (const Error& error) {
      c_.ReportError(error);
      return kExitRaised;
    }
    return kExitOk;
  }

  int RunScript(const Call& call) {
    HeadlessHost host;
    EventPrinter printer(c_.io_.out, c_.redactor_);
    host.on_event = [&printer](const HostEvent& event, Form* window) {
      printer.OnHostEvent(event, window);
    };
    // Each action is preceded by a marker that remembers its line, for the
    // messages about actions that cannot run, and refuses an action aimed
    // outside its control. Answers get none: an answer must stand right
    // after the action whose box it answers.
    int current_line = 0;
    for (ScriptLine& line : *script_) {
      if (!std::holds_alternative<script::Answer>(line.action)) {
        host.Add(script::Call{[&current_line, n = line.line, action = line.action](Form& form) {
          current_line = n;
          CheckScriptTarget(form, action);
        }});
      }
      host.Add(std::move(line.action));
    }
    ScopedUiHost scope(host);
    c_.Start();
    try {
      auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
      call(*component, &printer);
    } catch (const Error& error) {
      printer.PrintError(error);
      c_.ReportError(error);
      return kExitRaised;
    } catch (const ScriptError& error) {
      c_.io_.err << c_.redactor_.Apply(OneLine("tolvane: " + InputName(script_file_) + ":" +
                                               std::to_string(current_line) + ": " + error.what()))
                 << '\n';
      return kExitUsage;
    }
    if (!host.ScriptEmpty()) {
      c_.io_.err << "tolvane: note: the window closed after line " << current_line << " of "
                 << InputName(script_file_) << "; the actions after it were not run\n";
    }
    return kExitOk;
  }

  Commands& c_;
  std::string command_;
  std::string script_file_;
  std::optional<std::vector<ScriptLine>> script_;
};

int Commands::Edit(const EditOptions& o) {
  const bool direct = o.mode == kModeDirect;
  if (direct && (!o.in_file.empty() || !o.out_file.empty())) {
    throw UsageError("--in and --out belong to the vector modes (--mode other than 1); the "
                     "direct mode reads and writes the store itself");
  }
  if (!direct && o.in_file.empty()) {
    throw UsageError("the vector mode (--mode " + std::to_string(o.mode) +
                     ") shows the host's vector: give it with --in FILE (a change-set file; [] "
                     "for none)");
  }
  if (o.in_file == "-" && o.script_file == "-") {
    throw UsageError("--in and --script cannot both read standard input");
  }
  if (!o.out_file.empty() && o.out_file != "-") {
    std::filesystem::path folder = std::filesystem::path(o.out_file).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      throw UsageError("cannot write " + o.out_file + ": there is no folder " + folder.string());
    }
    if (std::filesystem::is_directory(o.out_file, ec)) {
      throw UsageError("cannot write " + o.out_file + ": it is a folder");
    }
    // Found out now, not after the clerk confirmed the window: a change set
    // that cannot be written would be lost.
    const bool existed = std::filesystem::exists(o.out_file, ec);
    if (!std::ofstream(o.out_file, std::ios::binary | std::ios::app)) {
      throw UsageError("cannot write " + o.out_file + ": permission denied or read-only");
    }
    if (!existed) std::filesystem::remove(o.out_file, ec);
  }
  std::shared_ptr<RecordVector> vecBarCode;
  if (!o.in_file.empty()) {
    std::string text = ReadInput(o.in_file, "change-set file");
    try {
      vecBarCode = ParseChangeSet(text);
    } catch (const InputError& error) {
      throw UsageError(DescribeInputError(InputName(o.in_file), error));
    }
  }
  WindowRun run(*this, "edit");
  run.LoadScript(o.script_file);
  return run.Run([&](clsClientBarCode& component, EventPrinter* printer) {
    std::shared_ptr<RecordVector> passed = vecBarCode;
    component.DisplayIDs(o.type_id, o.item_id, o.mode, vecBarCode);
    // With mode 0 a confirmed window replaces the host's vector by its
    // change set; the --out file holds that change set, or none.
    const bool handed_back = o.mode == kModeVectorReturn && vecBarCode && vecBarCode != passed;
    if (handed_back && printer) printer->PrintResult(*vecBarCode);
    if (!o.out_file.empty()) {
      WriteOutput(o.out_file, handed_back ? WriteChangeSet(*vecBarCode) : "[]\n");
    }
  });
}

int Commands::Browse(const BrowseOptions& o) {
  const services::Filter filter = CompileUserFilter(o.filter);
  WindowRun run(*this, "browse");
  run.LoadScript(o.script_file);
  return run.Run([&](clsClientBarCode& component, EventPrinter*) {
    CheckFilterRights(filter, session_.user, "nothing was shown");
    component.DisplayAllID(o.filter);
  });
}

}  // namespace tolvane::app
