// Commands::Edit and Commands::Browse: the calls that show windows, run on
// a display or from a script.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
#include "app/field_visibility.h"
#include "app/input_error.h"
#include "app/output_text.h"
#include "app/program_text.h"
#include "app/save_watch.h"
#include "app/window_watch.h"
#include "app/script_parser.h"
#include "app/script_target.h"
#include "app/user_filter.h"
#include "barcode_window/frm_bar_code.h"
#include "component/cls_client_bar_code.h"
#include "platform/headless_host.h"
#include "platform/grid.h"
#include "platform/object_registry.h"
#include "platform/text.h"
#include "platform/ui_host.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"
#include "ui_support/show_error_box.h"

namespace tolvane::app {
namespace {

// Whether a write to `path` can go through, found out without leaving
// anything behind: 0, or the errno of the refusal, with `made` the file a
// write would make. A file that is there (through a link) is opened to
// append; where there is none, the file a write would make (for a
// dangling link, the link's target) is made, following no link, and
// removed again: so only what the probe made goes.
int WriteRefusal(const std::filesystem::path& path, std::filesystem::path& made) {
  made = path;
  for (int links = 0; links < 40; ++links) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(made, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
      const int fd =
          ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) return errno;
      ::close(fd);
      ::unlink(made.c_str());
      return 0;
    }
    if (ec || status.type() != std::filesystem::file_type::symlink) break;
    std::filesystem::path target = std::filesystem::read_symlink(made, ec);
    if (ec) break;
    made = target.is_absolute() ? target : made.parent_path() / target;
  }
  made = path;
  if (std::ofstream(path, std::ios::binary | std::ios::app)) return 0;
  return errno != 0 ? errno : EACCES;
}

}  // namespace

// Runs one call of the component while its windows are shown: by the
// headless host from a script, printing what they show, or by the display
// front end when no script is given.
class Commands::WindowRun {
 public:
  using Call = std::function<void(clsClientBarCode&, EventPrinter*)>;

  // `stores`: the window saves through the store itself (the direct mode),
  // so rows it closes with unsaved after a refused save were lost. `look`:
  // a browse window opened to look only, whose changes are dropped.
  // `hands_back`: a confirmed window hands its change set back (mode 0),
  // so rows it held when the host had to shut it after a refused OK were
  // lost.
  WindowRun(Commands& commands, std::string command, bool stores, bool look = false,
            bool hands_back = false)
      : c_(commands),
        command_(std::move(command)),
        stores_(stores),
        look_(look),
        hands_back_(hands_back) {}

  // Reads the script before anything runs; a malformed one is a usage error.
  void LoadScript(const std::string& file) {
    if (file.empty()) return;
    script_file_ = file;
    std::string text = c_.ReadInput(file, Tr("script"));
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
      throw UsageError(Tr("this program was built without a display front end, so it cannot "
                          "show the window; drive the window from a script with --script FILE "
                          "(- for standard input), see `tolvane {command} --help`",
                          {{"command", command_}}));
    }
    std::string why_not;
    std::unique_ptr<UiHost> host = factory(c_.argc_, c_.argv_, why_not);
    if (!host) {
      throw UsageError(Tr("cannot show the window here ({reason}); drive it from a script with "
                          "--script FILE",
                          {{"reason", why_not}}));
    }
    ClosingWatch watch(*host);
    ScopedUiHost scope(watch);
    c_.Start();
    try {
      auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
      call(*component, nullptr);
    } catch (const Error& error) {
      c_.ReportError(error);
      // A clerk who opened the window from a desktop reads no terminal: the
      // error is shown in the standard box as well, with secrets masked.
      ShowErrorBox(Error(error.Number(), c_.redactor_.Apply(error.Source()),
                         c_.redactor_.Apply(error.Description())));
      return kExitRaised;
    }
    return Verdict(watch, false, false);
  }

  int RunScript(const Call& call) {
    HeadlessHost host;
    EventPrinter printer(c_.io_.out, c_.redactor_);
    // Each action is preceded by a marker that remembers its line, for the
    // messages about actions that cannot run, and refuses an action aimed
    // outside its control. Answers get none: an answer must stand right
    // after the action whose box it answers. The host takes the answers in
    // the script's order, so the boxes answered so far tell the line of an
    // answer that a box refused.
    int current_line = 0;
    std::vector<int> answer_lines;
    std::size_t answers_taken = 0;
    // The maintenance window's OK was clicked, and found still open by the
    // marker after it: its OK was refused.
    bool ok_clicked = false;
    bool ok_refused = false;
    auto after_ok = [&ok_clicked, &ok_refused](Form& form) {
      if (ok_clicked && dynamic_cast<frmBarCode*>(&form)) ok_refused = true;
      ok_clicked = false;
    };
    std::vector<int> action_lines;
    for (ScriptLine& line : *script_) {
      if (std::holds_alternative<script::Answer>(line.action)) {
        answer_lines.push_back(line.line);
      } else {
        action_lines.push_back(line.line);
        host.Add(script::Call{[&, n = line.line, action = line.action](Form& form) {
          after_ok(form);
          current_line = n;
          CheckScriptTarget(form, action);
          const auto* press = std::get_if<script::Press>(&action);
          ok_clicked = press && press->control == "cmdOK" && dynamic_cast<frmBarCode*>(&form);
        }});
      }
      host.Add(std::move(line.action));
    }
    // A last marker: it runs only when the window outlived the whole script,
    // so a window that closes after it was shut by the host.
    bool ran_dry = false;
    host.Add(script::Call{[&](Form& form) {
      after_ok(form);
      ran_dry = true;
    }});
    bool forced = false;
    host.on_event = [&](const HostEvent& event, Form* window) {
      if (const auto* closed = std::get_if<WindowRecord>(&event)) forced = forced || closed->forced;
      if (const auto* box = std::get_if<MessageBoxRecord>(&event)) {
        if (box->answered_by_script) ++answers_taken;
      }
      printer.OnHostEvent(event, window);
    };
    ClosingWatch watch(host);
    ScopedUiHost scope(watch);
    c_.Start();
    try {
      auto component = CreateObject<clsClientBarCode>(kProgIdClientBarCode);
      call(*component, &printer);
    } catch (const Error& error) {
      printer.PrintError(error);
      c_.ReportError(error);
      return kExitRaised;
    } catch (const ScriptError& error) {
      int line = current_line;
      if (error.details().fault == ScriptError::Fault::kButtonMissing &&
          answers_taken < answer_lines.size()) {
        line = answer_lines[answers_taken];
      }
      c_.io_.err << c_.redactor_.Apply(OneLine("tolvane: " + InputName(script_file_) + ":" +
                                               std::to_string(line) + ": " +
                                               ScriptErrorText(error)))
                 << '\n';
      return kExitUsage;
    }
    // When the window closed before the last marker, what was left: an
    // action whose marker never ran, or an answer after the last action
    // run that no box took (boxes take the answers in order, so then the
    // last one is untaken).
    const bool left_over =
        !ran_dry && (std::any_of(action_lines.begin(), action_lines.end(),
                                 [&](int n) { return n > current_line; }) ||
                     (answers_taken < answer_lines.size() && answer_lines.back() > current_line));
    if (left_over) {
      c_.io_.err << "tolvane: "
                 << Tr("note: the window closed after line {line} of {file}; the actions after "
                       "it were not run",
                       {{"line", std::to_string(current_line)}, {"file", InputName(script_file_)}})
                 << '\n';
    }
    return Verdict(watch, forced, ok_refused && ran_dry);
  }

  // The exit status of a window run that returned: 1 when rows the clerk
  // confirmed were not stored (the store refused them, or the script ended
  // while the window kept them after a refused save and the host had to
  // shut it), or in mode 0 not handed back (`shut_after_refused_ok`: its
  // OK was refused, and the host shut it when the script ended), said on
  // standard error with how many rows and why.
  int Verdict(const ClosingWatch& watch, bool forced, bool shut_after_refused_ok) {
    const RowCounts& left = watch.Unsaved();
    if (!watch.Closed() || left.Total() == 0) return kExitOk;
    const std::string rows = left.DescribeRows();
    const auto count = static_cast<uint64_t>(left.Total());
    if (look_) {
      c_.io_.err << "tolvane: "
                 << Tr("note: nothing was stored: the window was opened to look only, so its "
                       "changes to {rows} were dropped",
                       {{"rows", rows}})
                 << '\n';
      return kExitOk;
    }
    if (hands_back_) {
      // Cancel, the close box or a confirmed window: the clerk's choice.
      if (!shut_after_refused_ok) return kExitOk;
      const std::string reason =
          watch.LastBox().empty()
              ? Tr("the window refused its OK and was shut when the script ended")
              : Tr("the window refused its OK ({box}) and was shut when the script ended",
                   {{"box", watch.LastBox()}});
      c_.io_.err << c_.redactor_.Apply(OneLine(
                        "tolvane: " + TrN("{rows} of the window was not handed back: {reason}",
                                          "{rows} of the window were not handed back: {reason}",
                                          count, {{"rows", rows}, {"reason", reason}})))
                 << '\n';
      return kExitRaised;
    }
    if (!stores_) return kExitOk;
    std::optional<SaveOutcome> last = c_.save_watch_->Last();
    std::string reason;
    if (last && !last->stored) {
      reason = last->reason;
    } else if (forced) {
      reason = watch.LastBox().empty()
                   ? TrN("the window refused to save it and was shut when the script ended",
                         "the window refused to save them and was shut when the script ended",
                         count)
                   : TrN("the window refused to save it ({box}) and was shut when the script "
                         "ended",
                         "the window refused to save them ({box}) and was shut when the script "
                         "ended",
                         count, {{"box", watch.LastBox()}});
    } else {
      return kExitOk;  // the clerk chose not to save
    }
    c_.io_.err << c_.redactor_.Apply(OneLine(
                      "tolvane: " + TrN("{rows} of the window was not stored: {reason}",
                                        "{rows} of the window were not stored: {reason}", count,
                                        {{"rows", rows}, {"reason", reason}})))
               << '\n';
    return kExitRaised;
  }

  Commands& c_;
  std::string command_;
  bool stores_;
  bool look_;
  bool hands_back_;
  std::string script_file_;
  std::optional<std::vector<ScriptLine>> script_;
};

int Commands::Edit(const EditOptions& o) {
  const bool direct = o.mode == kModeDirect;
  if (direct && (!o.in_file.empty() || !o.out_file.empty())) {
    throw UsageError(Tr("--in and --out belong to the vector modes (--mode other than 1); the "
                        "direct mode reads and writes the store itself"));
  }
  if (!direct && o.in_file.empty()) {
    throw UsageError(Tr("the vector mode (--mode {mode}) shows the host's vector: give it with "
                        "--in FILE (a change-set file; [] for none)",
                        {{"mode", std::to_string(o.mode)}}));
  }
  // A real window run in mode 0 hands the confirmed change set back to the
  // program alone (a scripted run prints it as an event): without --out
  // what the clerk typed and confirmed would be dropped.
  if (o.mode == kModeVectorReturn && o.out_file.empty() && o.script_file.empty()) {
    throw UsageError(Tr("the vector mode (--mode 0) hands the confirmed change set back: give "
                        "--out FILE (- for standard output) to keep it"));
  }
  if (o.in_file == "-" && o.script_file == "-") {
    throw UsageError(Tr("--in and --script cannot both read standard input"));
  }
  // A scripted run's standard output is one JSON object a line; the change
  // set is among them already.
  if (o.out_file == "-" && !o.script_file.empty()) {
    throw UsageError(Tr("a scripted run prints its events on standard output, the change set "
                        "among them (its result event): give --out a file, not -"));
  }
  if (!o.out_file.empty() && o.out_file != "-") {
    std::filesystem::path folder = std::filesystem::path(o.out_file).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      throw UsageError(Tr("cannot write {file}: there is no folder {folder}",
                          {{"file", o.out_file}, {"folder", folder.string()}}));
    }
    if (std::filesystem::is_directory(o.out_file, ec)) {
      throw UsageError(Tr("cannot write {file}: it is a folder", {{"file", o.out_file}}));
    }
    // Found out now, not after the clerk confirmed the window: a change set
    // that cannot be written would be lost.
    std::filesystem::path made;
    if (const int refusal = WriteRefusal(o.out_file, made); refusal != 0) {
      if (refusal == ENOENT || refusal == ENOTDIR) {
        // A link into a folder that is not there.
        throw UsageError(Tr("cannot write {file}: there is no folder {folder}",
                            {{"file", o.out_file}, {"folder", made.parent_path().string()}}));
      }
      throw UsageError(
          Tr("cannot write {file}: permission denied or read-only", {{"file", o.out_file}}));
    }
  }
  std::shared_ptr<RecordVector> vecBarCode;
  if (!o.in_file.empty()) {
    std::string text = ReadInput(o.in_file, Tr("change-set file"));
    try {
      vecBarCode = ParseChangeSet(text);
    } catch (const InputError& error) {
      throw UsageError(DescribeInputError(InputName(o.in_file), error));
    }
  }
  WindowRun run(*this, "edit", direct, false, o.mode == kModeVectorReturn);
  run.LoadScript(o.script_file);
  return run.Run([&](clsClientBarCode& component, EventPrinter* printer) {
    std::shared_ptr<RecordVector> passed = vecBarCode;
    component.DisplayIDs(o.type_id, o.item_id, o.mode, vecBarCode);
    // With mode 0 a confirmed window replaces the host's vector by its
    // change set; the --out file holds that change set, or none. When
    // --out is the file of --in and nothing came back, the file is left as
    // it is: it holds the host's vector, which is what the call leaves.
    const bool handed_back = o.mode == kModeVectorReturn && vecBarCode && vecBarCode != passed;
    if (handed_back && printer) printer->PrintResult(*vecBarCode);
    if (!o.out_file.empty()) {
      std::error_code same_ec;
      const bool in_place = !o.in_file.empty() && o.in_file != "-" && o.out_file != "-" &&
                            std::filesystem::equivalent(o.in_file, o.out_file, same_ec);
      if (handed_back) {
        WriteOutput(o.out_file, WriteChangeSet(*vecBarCode));
      } else if (!in_place) {
        WriteOutput(o.out_file, "[]\n");
      }
    }
  });
}

int Commands::Browse(const BrowseOptions& o) {
  const services::Filter filter = [&] {
    // Before the session starts, a refusal speaks the session's language.
    const SessionTexts language(session_);
    return CompileUserFilter(o.filter);
  }();
  const int32_t mode = o.look ? kModeVectorReturn : o.mode;
  const bool direct = mode == kModeDirect;
  WindowRun run(*this, "browse", direct, !direct);
  run.LoadScript(o.script_file);
  return run.Run([&](clsClientBarCode& component, EventPrinter*) {
    CheckFilterRights(filter, RightsUserName(session_), Tr("nothing was shown"));
    // A host that opens the browse window for a clerk to work in sets the
    // direct mode first, so that what is confirmed there is stored. The
    // window runs with no item: stored rows are matched by their FID, and
    // it refuses rows typed anew.
    g_lMode = mode;
    component.DisplayAllID(o.filter);
  });
}

}  // namespace tolvane::app
