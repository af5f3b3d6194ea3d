/*
 * Feeds scripted user input to forms. ShowModal takes actions one at a time from the front of
 * script_, and Run dispatches each by its type to the form or a control. A ShowModal or MessageBox
 * called while an action runs draws on the same queue before the outer loop goes on, so actions
 * meant for an inner window must stand directly after the one that opens it. Requests to the host
 * pass through Record, and the typed getters later pick them out of events_.
 */
#include "platform/headless_host.h"

#include <type_traits>
#include <utility>

#include "platform/form.h"
#include "platform/grid.h"
#include "platform/list_view.h"

namespace tolvane {
namespace {

// Joins the lambdas into one callable, so that std::visit picks one by overload resolution. A new
// alternative of ScriptAction needs its own lambda in Run, or the visit does not compile.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

Grid& GridOf(Form& form) {
  if (Grid* grid = InputGrid(form)) return *grid;
  throw ScriptError("the window " + form.Name() + " has no grid",
                    {ScriptError::Fault::kNoGrid, form.Name(), "", "", ""});
}

// The cast yields null for a control of another type as well as for a null pointer, so a text box
// addressed as a button is also reported as kNoControl.
template <class T>
T& ControlOf(Form& form, const std::string& name, const char* kind) {
  auto* control = dynamic_cast<T*>(form.FindControl(name));
  if (!control) {
    throw ScriptError("the window " + form.Name() + " has no " + kind + " named " + name,
                      {ScriptError::Fault::kNoControl, form.Name(), kind, name, ""});
  }
  return *control;
}

}  // namespace

HeadlessHost::HeadlessHost() = default;
HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::AddAll(std::vector<ScriptAction> actions) {
  for (ScriptAction& action : actions) script_.push_back(std::move(action));
}

int32_t HeadlessHost::DefaultAnswer(int32_t flags) {
  return DecodeMessageBoxButtons(flags).default_answer;
}

// on_event gets a reference: into events_ when events are kept, good until the next event is
// recorded or the list is cleared, otherwise to the parameter, which ends with this call. A
// callback that keeps the event must copy it.
void HeadlessHost::Record(HostEvent event, Form* window) {
  if (!keep_events) {
    if (on_event) on_event(event, window);
    return;
  }
  events_.push_back(std::move(event));
  if (on_event) on_event(events_.back(), window);
}

void HeadlessHost::ShowModal(Form& form) {
  // Undoes the push on each way out, also when an action throws. The pop checks the top entry
  // first, so that it cannot remove another window's entry.
  struct Guard {
    HeadlessHost& host;
    Form& form;
    ~Guard() {
      if (!host.open_windows_.empty() && host.open_windows_.back() == &form) {
        host.open_windows_.pop_back();
      }
      form.NotifyHidden();
    }
  };
  open_windows_.push_back(&form);
  Guard guard{*this, form};
  // Recorded before NotifyShown, so that events caused by showing the window come after its
  // opening. The window is already on open_windows_, so a box raised there is attributed to it.
  Record(WindowRecord{form.Name(), true, false}, &form);
  form.NotifyShown();
  // Tested before each action: once an action unloads the form, the rest of the script stays
  // queued for the window beneath or the next one shown.
  while (form.IsLoaded()) {
    if (script_.empty()) {
      // Force is used only when UserClose answers false and the form is still loaded. The return
      // then skips the ordinary closing record, so the closing is recorded once.
      if (!form.UserClose() && form.IsLoaded()) {
        form.ForceUnload();
        Record(WindowRecord{form.Name(), false, true}, &form);
        return;
      }
      break;
    }
    // Taken off the queue before it runs, because a nested ShowModal or MessageBox reads the same
    // queue and would otherwise meet this action again.
    ScriptAction action = std::move(script_.front());
    script_.pop_front();
    Run(form, action);
  }
  Record(WindowRecord{form.Name(), false, false}, &form);
}

void HeadlessHost::Run(Form& form, const ScriptAction& action) {
  std::visit(
      Overloaded{
          [&](const script::ClickCell& a) {
            Grid& grid = GridOf(form);
            // Focus moves before the click arrives, so whatever the focus change triggers happens
            // first. The double click and header click keep the same order.
            grid.SetFocus();
            grid.UserClickCell(a.row, a.col);
          },
          [&](const script::DoubleClickCell& a) {
            Grid& grid = GridOf(form);
            grid.SetFocus();
            grid.UserDoubleClickCell(a.row, a.col);
          },
          [&](const script::Header& a) {
            Grid& grid = GridOf(form);
            grid.SetFocus();
            grid.UserClickHeader(a.col);
          },
          [&](const script::Type& a) { form.UserType(a.text); },
          [&](const script::EditorText& a) { GridOf(form).UserSetEditorText(a.text); },
          [&](const script::Key& a) { form.UserPressKey(a.code, a.shift); },
          [&](const script::Press& a) { ControlOf<Button>(form, a.control, "button").UserClick(); },
          [&](const script::Close&) { form.UserClose(); },
          [&](const script::Answer& a) { pending_answers_.push_back(a.answer); },
          [&](const script::SetText& a) {
            auto& box = ControlOf<TextBox>(form, a.control, "text box");
            box.SetFocus();
            box.UserSetText(a.text);
          },
          [&](const script::Choose& a) {
            ControlOf<ComboBox>(form, a.control, "combo box").UserChoose(a.index);
          },
          [&](const script::Resize& a) { form.UserResize(a.width, a.height); },
          [&](const script::Minimize&) { form.UserMinimize(); },
          [&](const script::Restore&) { form.UserRestore(); },
          [&](const script::Dump&) { Record(DumpRecord{form.Name()}, &form); },
          [&](const script::ColumnClick& a) {
            ControlOf<ListView>(form, a.control, "list view").UserColumnClick(a.column);
          },
          [&](const script::Call& a) { a.fn(form); },
      },
      action);
}

int32_t HeadlessHost::MessageBox(const std::string& text, int32_t flags, const std::string& title) {
  MessageBoxRecord record{text, flags, title, 0, false};
  // Looks ahead only when no earlier answer is pending, so answers are used in script order. If
  // one action raises two boxes and the script goes on with Answer(kAnswerYes), Press, the first
  // box gets Yes; the second finds Press in front, leaves it there and gets its default.
  if (pending_answers_.empty() && !script_.empty() &&
      std::holds_alternative<script::Answer>(script_.front())) {
    pending_answers_.push_back(std::get<script::Answer>(script_.front()).answer);
    script_.pop_front();
  }
  if (!pending_answers_.empty()) {
    record.answer = pending_answers_.front();
    pending_answers_.pop_front();
    record.answered_by_script = true;
    // The answer has already left the queue here, and the throw comes before Record, so a rejected
    // answer is used up and leaves no record of the box.
    if (!DecodeMessageBoxButtons(flags).Has(record.answer)) {
      throw ScriptError("the script answers a message box with a button it does not have: " + text,
                        {ScriptError::Fault::kButtonMissing, "", "", "", text});
    }
  } else {
    record.answer = DefaultAnswer(flags);
  }
  Record(record, open_windows_.empty() ? nullptr : open_windows_.back());
  return record.answer;
}

// Records each call, even one that sets the same pointer again, and passes no window to on_event.
void HeadlessHost::SetMousePointer(int32_t pointer) {
  pointer_ = pointer;
  Record(PointerRecord{pointer});
}

void HeadlessHost::ShowHelp(const std::string& help_file, int32_t topic) {
  Record(HelpRecord{help_file, topic});
}

// The record holds its own copy of the pages and the answer given now; changing print_answer later
// does not alter it.
bool HeadlessHost::PrintDrawings(const std::vector<Drawing>& pages, PrintTarget target,
                                 const std::string& title) {
  Record(PrintRecord{pages, target, title, print_answer},
         open_windows_.empty() ? nullptr : open_windows_.back());
  return print_answer;
}

// Answers copies in the order recorded, which stay usable after ClearEvents. Events that came
// while keep_events was false are absent. The getters below work the same way.
std::vector<MessageBoxRecord> HeadlessHost::MessageBoxes() const {
  std::vector<MessageBoxRecord> out;
  for (const HostEvent& event : events_) {
    if (auto* box = std::get_if<MessageBoxRecord>(&event)) out.push_back(*box);
  }
  return out;
}

std::vector<HelpRecord> HeadlessHost::HelpRequests() const {
  std::vector<HelpRecord> out;
  for (const HostEvent& event : events_) {
    if (auto* help = std::get_if<HelpRecord>(&event)) out.push_back(*help);
  }
  return out;
}

std::vector<int32_t> HeadlessHost::PointerChanges() const {
  std::vector<int32_t> out;
  for (const HostEvent& event : events_) {
    if (auto* pointer = std::get_if<PointerRecord>(&event)) out.push_back(pointer->pointer);
  }
  return out;
}

std::vector<PrintRecord> HeadlessHost::PrintRequests() const {
  std::vector<PrintRecord> out;
  for (const HostEvent& event : events_) {
    if (auto* print = std::get_if<PrintRecord>(&event)) out.push_back(*print);
  }
  return out;
}

}  // namespace tolvane
