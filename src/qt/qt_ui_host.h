// qt_ui_host.h
//
// The Qt 6 front end. QtUiHost is the UI host (platform/ui_host.h) that a
// person sees: every form is shown as a real modal dialog rendered from its
// model (form_dialog.h), message boxes are QMessageBoxes, the screen
// pointer is the application's override cursor and help topics open the
// product's help pages in a help window. RunWithQt is the entry for a host
// program: it makes the QApplication, installs a QtUiHost for the calling
// thread and runs the host's body; every window the body opens is then a
// Qt window.
//
// The language of the standard buttons, of the fonts of boxes and of the
// help pages comes from the options: a fixed one, or one asked the first
// time the host shows anything (a host program passes the language of its
// session, which is known only once the session has started).
//
// Everything here runs on the thread that owns the QApplication (the
// process's main thread). Not copyable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_host.h"

class QWidget;
class QMessageBox;
class QTranslator;

namespace tolvane {

class Form;
class FormDialog;
class HelpWindow;

struct QtOptions {
  // "chs", "cht" or "en"; empty: the answer of `language`.
  std::string language_id;
  // Asked once, the first time the host shows anything, when `language_id`
  // is empty. Neither set: "chs", the language of the windows' literals.
  std::function<std::string()> language;
  // The folder of the product's resources (help pages in its "help"
  // folder); empty: TOLVANE_RESOURCE_DIR, else the build tree's or the
  // installed folder.
  std::filesystem::path resource_dir;
  // Called for every window once it is on the screen, inside its modal
  // loop, with the form and its dialog (a FormDialog).
  std::function<void(Form& form, QWidget& window)> on_window_shown;
  // When set: the first window shown is saved as an image to this file (the
  // format from its extension, PNG by default) as soon as it is on the
  // screen, and then closed with its close box. Used to make screenshots
  // and for a run without a person at the screen, in which every message
  // box is shown and given its default answer (the first one shown, when it
  // comes before any window, is the image saved).
  std::filesystem::path screenshot_path;
  // Sounds when a message box drops keys typed in its first moments
  // (message_box.h); empty: QApplication::beep.
  std::function<void()> dropped_key_signal;
};

class QtUiHost : public UiHost {
 public:
  // Needs a QApplication.
  explicit QtUiHost(QtOptions options = {});
  ~QtUiHost() override;

  void ShowModal(Form& form) override;
  int32_t MessageBox(const std::string& text, int32_t flags, const std::string& title) override;
  int32_t MousePointer() const override { return pointer_; }
  // 0 restores the pointer of the windows; 11 is the hourglass
  // (Qt::WaitCursor); the other standard pointer codes map to their Qt
  // shapes.
  void SetMousePointer(int32_t pointer) override;
  // Opens the page of `topic` in the host's language (help_window.h) in the
  // help window, in front of the innermost modal window. Raises
  // kErrFileNotFound (53) when the topic has no page. `help_file` is not
  // used: the product's pages are found by topic.
  void ShowHelp(const std::string& help_file, int32_t topic) override;
  // kPrinter: the system's print dialog (QPrintDialog), then the pages on
  // the printer chosen there; kPdfFile: a save dialog, then the pages as a
  // PDF file (drawing_painter.h). Each page is printed on paper of its
  // drawing's size. Answers false when the user cancels the dialog; raises
  // kErrPathFileAccess (75) when the file or the printer refuses the pages.
  bool PrintDrawings(const std::vector<Drawing>& pages, PrintTarget target,
                     const std::string& title) override;

  // Windows shown modally right now, innermost last.
  const std::vector<FormDialog*>& OpenDialogs() const { return dialogs_; }
  FormDialog* TopDialog() const { return dialogs_.empty() ? nullptr : dialogs_.back(); }
  // The help window, or nullptr before the first help request.
  HelpWindow* Help() const;
  // The language of boxes and help ("chs", "cht", "en"), decided on first use.
  const std::string& LanguageId();
  // True once the screenshot of QtOptions::screenshot_path was written.
  bool ScreenshotSaved() const { return screenshot_saved_; }

 private:
  void PrepareLanguage();
  void OnShown(Form& form, FormDialog& dialog);
  int32_t AnswerUnattended(QMessageBox& box, int32_t flags);

  QtOptions options_;
  std::vector<FormDialog*> dialogs_;
  struct HelpHolder;
  std::unique_ptr<HelpHolder> help_;
  std::unique_ptr<QTranslator> translator_;
  std::string language_id_;
  bool language_ready_ = false;
  int32_t pointer_ = kPointerDefault;
  bool cursor_pushed_ = false;
  bool screenshot_taken_ = false;
  bool screenshot_saved_ = false;
};

// True when a person can see windows here: an X11 or Wayland display is
// named (DISPLAY or WAYLAND_DISPLAY) and QT_QPA_PLATFORM does not ask for
// a platform without a screen ("offscreen", "minimal").
bool QtDisplayAvailable();

// A UI host for a host program that runs its own calls: it makes the
// QApplication (unless one exists; `argc` and `argv` must live as long as
// the host) and owns it, and shows everything as QtUiHost does. Install it
// with ScopedUiHost on the main thread; destroy it on that thread.
std::unique_ptr<UiHost> MakeQtUiHost(int& argc, char** argv, const QtOptions& options = {});

// Makes the QApplication (unless one exists; `argc` and `argv` must live
// as long as it), installs a QtUiHost with `options` for the calling thread,
// runs `body` and answers what it answers. Errors and exceptions of `body`
// pass through, after the host has been removed. Call it on the main
// thread, when QtDisplayAvailable() or QT_QPA_PLATFORM names a platform.
int RunWithQt(int& argc, char** argv, const std::function<int()>& body,
              const QtOptions& options = {});

// Renders `window` (without the frame the window manager draws) into an
// image file; false when the file cannot be written.
bool SaveWindowImage(QWidget& window, const std::filesystem::path& file);

}  // namespace tolvane
