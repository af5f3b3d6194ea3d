// headless_host.h
//
// HeadlessHost is the UI host without a screen: it shows a window modally by
// running a script of user actions against the topmost window, through the
// same user-input API the Qt widgets call, answers message boxes from the
// script, and records everything it was asked to show (boxes, help, pointer
// changes, windows opened and closed, pages sent to print). Used by tests
// and by scripted runs.
//
// A modal window stays open while actions remain; when the script runs dry
// with the window still open, the host presses the close box, and unloads
// the window by force (recorded) when a handler keeps it open.
//
// Message boxes: an `Answer` action that is pending (queued before the box)
// or that stands next in the script answers the box; otherwise the box gets
// its default button and the record says so.
//
// Per-thread; install it with ScopedUiHost.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/drawing.h"
#include "platform/export.h"
#include "platform/ui_host.h"

namespace tolvane {

class Form;

// A script that cannot be run: an action names no such control, or answers
// a box with a button it does not have. Not an Error: it is the script's
// fault, not the window's, and no handler of the windows should catch it.
class TOLVANE_EXPORT ScriptError : public std::runtime_error {
 public:
  // What the headless host found wrong, with what a program needs to say
  // it in its own words; what() says it in English.
  enum class Fault {
    kOther,
    kNoGrid,         // `window` has no grid
    kNoControl,      // `window` has no `kind` ("button", "text box", ...) named `name`
    kButtonMissing,  // the answer is not a button of the box that reads `text`
  };
  struct Details {
    Fault fault = Fault::kOther;
    std::string window;
    std::string kind;
    std::string name;
    std::string text;
  };

  using std::runtime_error::runtime_error;
  ScriptError(const std::string& what, Details details)
      : std::runtime_error(what), details_(std::move(details)) {}

  const Details& details() const { return details_; }

 private:
  Details details_;
};

namespace script {
struct ClickCell { int32_t row; int32_t col; };
struct DoubleClickCell { int32_t row; int32_t col; };
struct Header { int32_t col; };
struct Type { std::string text; };          // into the focused control
struct EditorText { std::string text; };    // replaces the grid editor's text
struct Key { int16_t code; int16_t shift = 0; };
struct Press { std::string control; };      // a button's click
struct Close {};                            // the close box
struct Answer { int32_t answer; };          // kAnswerOk, kAnswerYes, kAnswerNo, ...
struct SetText { std::string control; std::string text; };
struct Choose { std::string control; int32_t index; };
struct Resize { double width; double height; };  // outer size, twips
struct Minimize {};
struct Restore {};
struct Dump {};                             // records the topmost window's content
struct ColumnClick { std::string control; int32_t column; };  // list-view header, 1-based
struct Call { std::function<void(Form&)> fn; };  // test hook, run on the topmost window
}  // namespace script

using ScriptAction =
    std::variant<script::ClickCell, script::DoubleClickCell, script::Header, script::Type,
                 script::EditorText, script::Key, script::Press, script::Close, script::Answer,
                 script::SetText, script::Choose, script::Resize, script::Minimize,
                 script::Restore, script::Dump, script::ColumnClick, script::Call>;

struct MessageBoxRecord {
  std::string text;
  int32_t flags = 0;
  std::string title;
  int32_t answer = 0;
  bool answered_by_script = false;
};
struct HelpRecord {
  std::string help_file;
  int32_t topic = 0;
};
struct PointerRecord {
  int32_t pointer = 0;
};
struct WindowRecord {
  std::string form;
  bool opened = true;  // false: closed
  bool forced = false; // closed by force after the script ran dry
};
struct DumpRecord {
  std::string form;
};
struct PrintRecord {
  std::vector<Drawing> pages;
  PrintTarget target = PrintTarget::kPrinter;
  std::string title;
  bool printed = true;  // what the host answered
};
using HostEvent = std::variant<MessageBoxRecord, HelpRecord, PointerRecord, WindowRecord,
                               DumpRecord, PrintRecord>;

class TOLVANE_EXPORT HeadlessHost : public UiHost {
 public:
  HeadlessHost();
  ~HeadlessHost() override;

  // Appends actions to the script.
  void Add(ScriptAction action) { script_.push_back(std::move(action)); }
  void AddAll(std::vector<ScriptAction> actions);
  bool ScriptEmpty() const { return script_.empty(); }

  void ShowModal(Form& form) override;
  int32_t MessageBox(const std::string& text, int32_t flags, const std::string& title) override;
  int32_t MousePointer() const override { return pointer_; }
  void SetMousePointer(int32_t pointer) override;
  void ShowHelp(const std::string& help_file, int32_t topic) override;
  // Records the pages and answers `print_answer`; nothing is printed.
  bool PrintDrawings(const std::vector<Drawing>& pages, PrintTarget target,
                     const std::string& title) override;
  bool print_answer = true;

  // False: events go to on_event and are not kept (for a host that runs
  // long and reads none of them, as the one a thread gets by default).
  bool keep_events = true;
  const std::vector<HostEvent>& Events() const { return events_; }
  std::vector<MessageBoxRecord> MessageBoxes() const;
  std::vector<HelpRecord> HelpRequests() const;
  std::vector<int32_t> PointerChanges() const;
  std::vector<PrintRecord> PrintRequests() const;
  void ClearEvents() { events_.clear(); }

  // Windows shown modally right now, innermost last.
  const std::vector<Form*>& OpenWindows() const { return open_windows_; }

  // Called for each recorded event as it happens (the scripted runs of the
  // host program print them at once) and for every Dump, with the window.
  std::function<void(const HostEvent&, Form* window)> on_event;

  // The default answer of a box with these flags.
  static int32_t DefaultAnswer(int32_t flags);

 private:
  void Run(Form& form, const ScriptAction& action);
  void Record(HostEvent event, Form* window = nullptr);

  std::deque<ScriptAction> script_;
  std::deque<int32_t> pending_answers_;
  std::vector<HostEvent> events_;
  std::vector<Form*> open_windows_;
  int32_t pointer_ = kPointerDefault;
};

}  // namespace tolvane
