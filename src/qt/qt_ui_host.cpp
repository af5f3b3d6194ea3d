/*
 * Serves the program's user interface through Qt: modal forms, message boxes, the mouse pointer,
 * help and printing, with factories that create the QApplication along with the host. Whatever
 * opens a window first runs PrepareLanguage, which settles language, font and Qt's own
 * translations once. dialogs_ is a stack of the open forms. When a screenshot path is set, the
 * first window shown is saved there and message boxes answer themselves.
 */
#include "qt/qt_ui_host.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTranslator>
#include <cstdlib>
#include <cstring>

#include "platform/drawing.h"
#include "platform/error.h"
#include "platform/form.h"
#include "platform/forwarding_ui_host.h"
#include "platform/resource_folder.h"
#include "qt/drawing_painter.h"
#include "qt/font_map.h"
#include "qt/form_dialog.h"
#include "qt/help_window.h"
#include "qt/message_box.h"
#include "qt/qt_texts.h"
#include "qt/window_icons.h"

namespace tolvane {
namespace {

constexpr int32_t kErrFileNotFound = 53;
constexpr int32_t kErrPathFileAccess = 75;

// Values 5 and 15 share one shape, and a number without a case gets the plain arrow.
Qt::CursorShape ShapeOf(int32_t pointer) {
  switch (pointer) {
    case 2:
      return Qt::CrossCursor;
    case 3:
      return Qt::IBeamCursor;
    case 5:
      return Qt::SizeAllCursor;
    case 6:
      return Qt::SizeBDiagCursor;
    case 7:
      return Qt::SizeVerCursor;
    case 8:
      return Qt::SizeFDiagCursor;
    case 9:
      return Qt::SizeHorCursor;
    case 10:
      return Qt::UpArrowCursor;
    case kPointerHourglass:
      return Qt::WaitCursor;
    case 12:
      return Qt::ForbiddenCursor;
    case 13:
      return Qt::BusyCursor;
    case 14:
      return Qt::WhatsThisCursor;
    case 15:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

// Qt deletes a child window together with its parent; the QPointer then turns null, so Help and
// the destructor do not meet a dangling pointer.
struct QtUiHost::HelpHolder {
  QPointer<HelpWindow> window;
};

QtUiHost::QtUiHost(QtOptions options)
    : options_(std::move(options)), help_(std::make_unique<HelpHolder>()) {
  if (!QApplication::instance()) {
    RaiseInternal(kErrNotSupported, "The Qt front end needs a QApplication");
  }
  // Boxes and the help window carry the program's icon, unless the host
  // program has given the application one of its own.
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(WindowIcon(kIconProgram));
}

QtUiHost::~QtUiHost() {
  // The override cursor belongs to the whole application and would otherwise outlast this host.
  if (cursor_pushed_) QGuiApplication::restoreOverrideCursor();
  delete help_->window.data();
}

HelpWindow* QtUiHost::Help() const { return help_->window.data(); }

const std::string& QtUiHost::LanguageId() {
  PrepareLanguage();
  return language_id_;
}

void QtUiHost::PrepareLanguage() {
  if (language_ready_) return;
  // Set before the work, so a call that comes back here from options_.language returns at once. It
  // also means that a later change of language is not picked up.
  language_ready_ = true;
  language_id_ = options_.language_id;
  // The callback is asked only when no fixed id was given; "chs" stands in when both come out
  // empty.
  if (language_id_.empty() && options_.language) language_id_ = options_.language();
  if (language_id_.empty()) language_id_ = "chs";
  // Boxes and help take the language's fonts, so that Chinese texts get
  // the glyph forms of their script.
  QApplication::setFont(QtFontForLanguage(language_id_));
  const char* catalogue = language_id_ == "chs"   ? "qtbase_zh_CN"
                          : language_id_ == "cht" ? "qtbase_zh_TW"
                                                  : nullptr;
  // In other languages Qt's own texts, such as standard button labels, get no catalogue from here.
  if (!catalogue) return;
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(QLatin1String(catalogue),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    // installTranslator does not take ownership, so the member keeps the object alive. A catalogue
    // that fails to load is simply dropped.
    translator_ = std::move(translator);
  }
}

void QtUiHost::ShowModal(Form& form) {
  PrepareLanguage();
  QWidget* parent = TopDialog();
  if (!parent) parent = QApplication::activeModalWidget();
  auto dialog = std::make_unique<FormDialog>(form, parent);
  dialogs_.push_back(dialog.get());
  // Takes the entry off again even when Run throws. Modal calls nest, so the last entry is the one
  // pushed here.
  struct Pop {
    std::vector<FormDialog*>& dialogs;
    ~Pop() { dialogs.pop_back(); }
  } pop{dialogs_};
  dialog->Run([this, &form](FormDialog& shown) { OnShown(form, shown); });
  // The dialog goes before its parent is activated, because a modal window still open would keep
  // the input from the parent.
  dialog.reset();
  if (parent) parent->activateWindow();
}

void QtUiHost::OnShown(Form& form, FormDialog& dialog) {
  dialog.activateWindow();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) dialog.raise();
  if (options_.on_window_shown) options_.on_window_shown(form, dialog);
  if (options_.screenshot_path.empty() || screenshot_taken_ || !form.IsLoaded()) return;
  // Set before events are processed, because these may show another window, which must not be
  // captured as well.
  screenshot_taken_ = true;
  // Layout that waits for the window's first showing settles first.
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  screenshot_saved_ = SaveWindowImage(dialog, options_.screenshot_path);
  dialog.Forward([&form] {
    // The form is first asked to close as a user would; one that refuses and is still loaded is
    // unloaded by force, so an unattended run is not left waiting.
    if (!form.UserClose() && form.IsLoaded()) form.ForceUnload();
  });
}

int32_t QtUiHost::MessageBox(const std::string& text, int32_t flags, const std::string& title) {
  PrepareLanguage();
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = TopDialog();
  std::unique_ptr<QMessageBox> box(NewMessageBox(parent, text, flags, title));
  // This holds for each box of such a run, also after the picture has been taken, so none of them
  // blocks.
  if (!options_.screenshot_path.empty()) return AnswerUnattended(*box, flags);
  // The keys of the next scan must not answer the box unseen.
  GuardAgainstTypeAhead(*box, kBoxTypeAheadGuard, options_.dropped_key_signal);
  const int32_t answer = RunMessageBox(*box);
  box.reset();
  // The window under the box takes the keyboard again (a platform without a
  // window manager does not hand it back by itself).
  if (parent) parent->activateWindow();
  return answer;
}

int32_t QtUiHost::AnswerUnattended(QMessageBox& box, int32_t flags) {
  // Nobody is at the screen to answer: the box is shown, saved when it is
  // the first window of the run, and given its default button.
  box.show();
  for (int pass = 0; pass < 3; ++pass) {
    // Lets pending show and layout events through while keys and clicks stay queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  if (!screenshot_taken_) {
    screenshot_taken_ = true;
    screenshot_saved_ = SaveWindowImage(box, options_.screenshot_path);
  }
  box.hide();
  // No button was clicked, so the answer comes from the flags and not from the box.
  return DecodeMessageBoxButtons(flags).default_answer;
}

// Keeps at most one entry of its own on Qt's cursor stack. The first shape pushes it, later ones
// change it and the default pops it: hourglass, 2, default makes one push, one change and one pop.
void QtUiHost::SetMousePointer(int32_t pointer) {
  pointer_ = pointer;
  if (pointer == kPointerDefault) {
    if (cursor_pushed_) QGuiApplication::restoreOverrideCursor();
    cursor_pushed_ = false;
    return;
  }
  const QCursor cursor(ShapeOf(pointer));
  if (cursor_pushed_) {
    QGuiApplication::changeOverrideCursor(cursor);
  } else {
    QGuiApplication::setOverrideCursor(cursor);
    cursor_pushed_ = true;
  }
}

void QtUiHost::ShowHelp(const std::string& help_file, int32_t topic) {
  (void)help_file;
  PrepareLanguage();
  const std::filesystem::path dir =
      (options_.resource_dir.empty() ? ResourceFolder() : options_.resource_dir) / "help";
  // language_id_ is read directly here, which is why PrepareLanguage has to run first.
  const std::filesystem::path page = FindHelpPage(dir, topic, language_id_);
  if (page.empty()) {
    Raise(kErrFileNotFound, kLibrarySource,
          QtText("找不到文件：主题 {topic} 没有帮助页", {{"topic", std::to_string(topic)}}));
  }
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = TopDialog();
  HelpWindow* window = help_->window.data();
  // A modal dialog blocks windows that are not its children, so a help window under another parent
  // could not be used; it is made anew under the current one.
  if (!window || window->parentWidget() != parent) {
    delete window;
    window = new HelpWindow(parent);
    help_->window = window;
  }
  window->setFont(QtFontForLanguage(language_id_));
  window->ShowPage(page);
}

// Answers false when there are no pages or the user cancels; a failure to write or paint raises an
// error instead.
bool QtUiHost::PrintDrawings(const std::vector<Drawing>& pages, PrintTarget target,
                             const std::string& title) {
  PrepareLanguage();
  if (pages.empty()) return false;
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = TopDialog();
  const QString name = QString::fromStdString(title);
  QString why_not;
  if (target == PrintTarget::kPdfFile) {
    QString suggested = name;
    // A slash would be read as a folder separator: the title "A/B" suggests "A_B.pdf".
    suggested.replace(QLatin1Char('/'), QLatin1Char('_'));
    QString file = QFileDialog::getSaveFileName(
        parent, name, QDir::home().filePath(suggested + QStringLiteral(".pdf")),
        QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty()) return false;
    // "report" becomes "report.pdf", while "REPORT.PDF" stays as typed because case is ignored.
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) file += QStringLiteral(".pdf");
    if (!WriteDrawingsPdf(pages, file, name, why_not)) {
      RaiseInternal(kErrPathFileAccess, why_not.toStdString());
    }
    return true;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(name);
  // Puts the origin at the corner of the paper instead of the corner of the printable area.
  printer.setFullPage(true);
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(name);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (!PaintPages(printer, pages, why_not)) {
    RaiseInternal(kErrPathFileAccess, why_not.toStdString());
  }
  return true;
}

bool QtDisplayAvailable() {
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform != nullptr) {
    // Only the beginning is compared, so a name followed by options, as in "offscreen:size",
    // matches too. Other platform names still need a display variable below.
    if (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0) {
      return false;
    }
  }
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

namespace {

// The QApplication first, then the host that needs it; destroyed the other
// way round. The calls go on to the host (bound before it is made, used
// only after).
class OwningQtUiHost : public ForwardingUiHost {
 public:
  OwningQtUiHost(int& argc, char** argv, const QtOptions& options)
      : ForwardingUiHost(host_),
        app_(QApplication::instance() ? nullptr : NewApplication(argc, argv)),
        host_(options) {}

 private:
  static QApplication* NewApplication(int& argc, char** argv) {
    auto* app = new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvane"));
    return app;
  }

  // Null when the program already had a QApplication, which this object then neither owns nor
  // destroys.
  std::unique_ptr<QApplication> app_;
  QtUiHost host_;
};

}  // namespace

// QApplication keeps referring to argc and argv, so both must stay valid as long as the returned
// host.
std::unique_ptr<UiHost> MakeQtUiHost(int& argc, char** argv, const QtOptions& options) {
  return std::make_unique<OwningQtUiHost>(argc, argv, options);
}

int RunWithQt(int& argc, char** argv, const std::function<int()>& body, const QtOptions& options) {
  std::unique_ptr<UiHost> host = MakeQtUiHost(argc, argv, options);
  // Declared after the host, so the scope ends before the host is destroyed, also when body
  // throws.
  ScopedUiHost scope(*host);
  return body();
}

bool SaveWindowImage(QWidget& window, const std::filesystem::path& file) {
  const QPixmap image = window.grab();
  // The image format follows the file's suffix; an unknown suffix or an unwritable path answers
  // false.
  return !image.isNull() && image.save(QString::fromStdString(file.string()));
}

}  // namespace tolvane
