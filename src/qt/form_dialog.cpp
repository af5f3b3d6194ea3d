/*
 * Shows a Form as a modal Qt dialog and keeps the two in step both ways. The constructor makes one
 * widget per control; Run() then hooks the model's on_changed callbacks, copies the model's state
 * into the widgets and starts the event loop. Model changes arrive through ApplyForm and
 * ApplyControl, while user input goes from signals and the event filter through Forward(), which
 * calls the model and then flushes the views. The flags attached_, finished_ and failure_ decide
 * whether input still reaches the form. An exception from a forwarded call is kept until the loop
 * has ended and leaves through Run().
 */
#include "qt/form_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "platform/control.h"
#include "platform/error.h"
#include "platform/grid.h"
#include "platform/keys.h"
#include "platform/list_view.h"
#include "qt/font_map.h"
#include "qt/grid_view.h"
#include "qt/key_map.h"
#include "qt/list_view_widget.h"
#include "qt/window_icons.h"

namespace tolvane {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A control of a kind the front end has no widget for still takes its
// place and its focus.
class PlaceholderWidget : public QWidget {
 public:
  explicit PlaceholderWidget(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
};

void SetFontIfDifferent(QWidget& widget, const FontSpec& spec) {
  const QFont font = QtFontFor(spec);
  if (widget.font() != font) widget.setFont(font);
}

}  // namespace

// Only builds the widgets. The model's callbacks stay untouched until Run() attaches, so a dialog
// that is never run changes nothing in how the form reports.
FormDialog::FormDialog(Form& form, QWidget* parent)
    : QDialog(parent), form_(form), scale_(TwipsScale::For(parent)) {
  setObjectName(Q(form.Name()));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  setWindowIcon(WindowIcon(form.Icon()));
  BuildWidgets();
}

FormDialog::~FormDialog() {
  // The callbacks set by Attach() capture this dialog, so the model must get its own back before
  // anything here is destroyed. After a completed Run() this does nothing.
  Detach();
  // The widgets go while the members they report to are still there.
  const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  qDeleteAll(children);
}

// ---- Widgets -----------------------------------------------------------------

void FormDialog::BuildWidgets() {
  for (Control* control : form_.Controls()) {
    QWidget* widget = NewWidgetFor(*control);
    widget->setObjectName(Q(control->Name()));
    bindings_.push_back(Binding{control, widget, {}});
    Watch(widget, control);
  }
  // Controls inside a frame are placed relative to it.
  for (const Binding& binding : bindings_) {
    // A second pass, because a frame may come later in the list than the controls inside it.
    // setParent() also hides the widget; ApplyControl shows it again through setVisible().
    if (Control* container = binding.control->Container()) {
      if (QWidget* parent = WidgetFor(*container)) binding.widget->setParent(parent);
    }
  }
}

QWidget* FormDialog::NewWidgetFor(Control& control) {
  if (auto* grid = dynamic_cast<Grid*>(&control)) return new GridView(*grid, *this, this);
  if (auto* list = dynamic_cast<ListView*>(&control)) return new ListViewWidget(*list, *this, this);
  if (auto* button = dynamic_cast<Button*>(&control)) {
    auto* widget = new QPushButton(this);
    // Qt makes the buttons of a dialog auto-default, so the focused one would become the default
    // button. Here only the model's IsDefault() decides that, in ApplyControl.
    widget->setAutoDefault(false);
    widget->setFocusPolicy(Qt::StrongFocus);
    connect(widget, &QPushButton::clicked, this,
            [this, button] { Forward([button] { button->UserClick(); }); });
    return widget;
  }
  if (dynamic_cast<Label*>(&control)) {
    auto* widget = new QLabel(this);
    // Without this QLabel guesses the format, and a caption that looks like markup would be
    // rendered instead of shown as written.
    widget->setTextFormat(Qt::PlainText);
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
  }
  if (dynamic_cast<Frame*>(&control)) {
    auto* widget = new QGroupBox(this);
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
  }
  if (auto* box = dynamic_cast<TextBox*>(&control)) {
    auto* widget = new QLineEdit(this);
    // textEdited comes only from the user's editing, not from setText(), so text that ApplyControl
    // writes into the line does not return to the model as input.
    connect(widget, &QLineEdit::textEdited, this, [this, box](const QString& text) {
      Forward([box, value = text.toStdString()] { box->UserSetText(value); });
    });
    return widget;
  }
  if (auto* combo = dynamic_cast<ComboBox*>(&control)) {
    auto* widget = new QComboBox(this);
    widget->setEditable(false);
    // activated is emitted only when the user picks an entry, also when it is the current one
    // again; setCurrentIndex() in ApplyControl does not trigger it.
    connect(widget, &QComboBox::activated, this,
            [this, combo](int index) { Forward([combo, index] { combo->UserChoose(index); }); });
    return widget;
  }
  return new PlaceholderWidget(this);
}

QWidget* FormDialog::WidgetFor(const Control& control) const {
  for (const Binding& binding : bindings_) {
    if (binding.control == &control) return binding.widget;
  }
  return nullptr;
}

GridView* FormDialog::GridViewFor(const Grid& grid) const { return WidgetAs<GridView>(grid); }

ListViewWidget* FormDialog::ListViewFor(const ListView& list) const {
  return WidgetAs<ListViewWidget>(list);
}

void FormDialog::Watch(QWidget* widget, Control* control) {
  watched_[widget] = control;
  widget->installEventFilter(this);
  // The signal comes from the QObject destructor, when the widget part is already gone, so the
  // pointer serves only as the key to erase. A stale key could otherwise match a new object at the
  // same address.
  connect(widget, &QObject::destroyed, this, [this](QObject* object) { watched_.erase(object); });
}

// Climbs from the object to its nearest watched ancestor, so an editor inside a grid view answers
// with the Grid, while a text box in a frame answers with itself and not the frame. The dialog
// itself, or an object outside any control, gives nullptr.
Control* FormDialog::ControlOf(QObject* watched) const {
  for (QObject* object = watched; object && object != this; object = object->parent()) {
    auto it = watched_.find(object);
    if (it != watched_.end()) return it->second;
  }
  return nullptr;
}

// ---- Model to widgets ----------------------------------------------------------

void FormDialog::Attach() {
  // A second call must not go on: it would save this dialog's own callbacks as the model's, and
  // Detach() could then never restore the real ones.
  if (attached_) return;
  attached_ = true;
  saved_form_on_changed_ = form_.on_changed;
  form_.on_changed = [this](Form&) { ApplyForm(); };
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    Binding& binding = bindings_[i];
    binding.saved_on_changed = binding.control->on_changed;
    // While attached, this replaces the control's callback and does not call the saved one. The
    // binding is looked up by index at each call, so no pointer into the vector is held.
    binding.control->on_changed = [this, i](Control&) {
      ApplyControl(bindings_[i]);
      SyncFocusFromModel();
    };
    if (auto* grid_view = dynamic_cast<GridView*>(binding.widget)) grid_view->Attach();
  }
}

void FormDialog::Detach() {
  if (!attached_) return;
  attached_ = false;
  form_.on_changed = std::move(saved_form_on_changed_);
  for (Binding& binding : bindings_) {
    binding.control->on_changed = std::move(binding.saved_on_changed);
    if (auto* grid_view = dynamic_cast<GridView*>(binding.widget)) grid_view->Detach();
  }
}

void FormDialog::ApplyControl(const Binding& binding) {
  Control& control = *binding.control;
  QWidget* widget = binding.widget;
  // The font goes first because the label's size hint below is measured with it.
  SetFontIfDifferent(*widget, control.Font());
  QRect rect = scale_.ToPixels(control.Left(), control.Top(), control.Width(), control.Height());
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    auto& model = static_cast<Button&>(control);
    button->setText(Q(model.Caption()));
    button->setDefault(model.IsDefault());
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(Q(control.Caption()));
    // A label is as large as its text: it never cuts a caption off.
    const QSize hint = label->sizeHint();
    // The model's size is a minimum: with a rectangle of 60 by 20 pixels and a hint of 72 by 16,
    // the label becomes 72 by 20.
    rect.setWidth(std::max(rect.width(), hint.width()));
    rect.setHeight(std::max(rect.height(), hint.height()));
  } else if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
    frame->setTitle(Q(control.Caption()));
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    auto& model = static_cast<TextBox&>(control);
    // A limit of 0 or less means none from the model and gives 32767, QLineEdit's default. It is
    // set before the text, since setText() cuts to the limit in force.
    line->setMaxLength(model.MaxLength() > 0 ? model.MaxLength() : 32767);
    const QString text = Q(model.Text());
    // setText() moves the cursor to the end, so equal text is left alone; otherwise each typed
    // character would throw the cursor there. For changed text the old position is clamped: cursor
    // 7 with a new text of 4 characters gives 4.
    if (line->text() != text) {
      const int cursor = line->cursorPosition();
      line->setText(text);
      line->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    auto& model = static_cast<ComboBox&>(control);
    const QSignalBlocker blocker(combo);
    QStringList items;
    for (const std::string& item : model.Items()) items << Q(item);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    if (items != shown) {
      combo->clear();
      combo->addItems(items);
    }
    // Comes after the refill, because filling an empty combo box selects its first entry. An index
    // of -1 clears the selection.
    if (combo->currentIndex() != model.ListIndex()) combo->setCurrentIndex(model.ListIndex());
  } else if (auto* list = dynamic_cast<ListViewWidget*>(widget)) {
    // Only marks the list; its contents are brought up to date by its own Flush(), which Flush()
    // below calls.
    list->MarkDirty();
  }
  if (widget->geometry() != rect) widget->setGeometry(rect);
  widget->setEnabled(control.Enabled());
  widget->setVisible(control.Visible());
}

void FormDialog::ApplyForm() {
  const QString title = Q(form_.Caption());
  if (windowTitle() != title) setWindowTitle(title);
  SetFontIfDifferent(*this, form_.Font());
  if (!form_.IsLoaded()) {
    // The form has been unloaded: the modal window ends.
    finished_ = true;
    // If the form unloads before the window is visible, there is no loop to end; Run() sees
    // finished_ and does not start one.
    if (isVisible()) done(0);
    return;
  }
  if (in_user_resize_) {
    // The user is still dragging the window, so the model's size is not pushed back from inside
    // the resize event. ReportSize() applies it once the model has answered.
    size_pending_ = true;
  } else {
    ApplyModelSize();
  }
  SyncFocusFromModel();
}

void FormDialog::ApplyModelSize() {
  // A minimized or maximized window has its size from the window system, and the model's normal
  // size must not override it.
  if (form_.State() != WindowState::kNormal || isMinimized() || isMaximized()) return;
  const QSize client =
      scale_.ToPixelSize(form_.ClientWidth(), form_.ClientHeight()).expandedTo(QSize(1, 1));
  if (client != size()) resize(client);
}

void FormDialog::SyncFocusFromModel() {
  if (!attached_ || finished_) return;
  Control* active = form_.ActiveControl();
  if (!active) return;
  QWidget* focused = focusWidget();
  // Focus anywhere inside the active control counts, such as in a grid's editor, so syncing does
  // not pull it out. The FocusIn that setFocus() causes below finds the model already focused and
  // ends there.
  if (focused && ControlOf(focused) == active) return;
  QWidget* target = WidgetFor(*active);
  if (auto* grid_view = dynamic_cast<GridView*>(target)) target = grid_view->FocusTarget();
  if (target && target->isEnabled() && target->focusPolicy() != Qt::NoFocus) {
    target->setFocus(Qt::OtherFocusReason);
  }
}

void FormDialog::RequestFlush() {
  if (flush_posted_) return;
  flush_posted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the flush, so that a request made during it posts another one. Requests
        // made before this point share the single queued call.
        flush_posted_ = false;
        Flush();
      },
      Qt::QueuedConnection);
}

void FormDialog::Flush() {
  if (!attached_) return;
  for (const Binding& binding : bindings_) {
    if (auto* grid_view = dynamic_cast<GridView*>(binding.widget)) {
      grid_view->Flush();
    } else if (auto* list = dynamic_cast<ListViewWidget*>(binding.widget)) {
      list->Flush();
    }
  }
  SyncFocusFromModel();
}

// ---- Widgets to model ----------------------------------------------------------

void FormDialog::Forward(const std::function<void()>& call) {
  // After the first failure the model gets no more input, and the stored exception stays the one
  // that Run() rethrows.
  if (failure_) return;
  try {
    call();
  } catch (...) {
    // Qt's event loop must not see an exception: it leaves Run() instead.
    failure_ = std::current_exception();
  }
  if (failure_) {
    EndAfterFailure();
    return;
  }
  Flush();
}

void FormDialog::EndAfterFailure() {
  finished_ = true;
  if (isVisible()) done(0);
}

bool FormDialog::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      return HandleKeyPress(watched, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
      return dynamic_cast<Grid*>(ControlOf(watched)) != nullptr;
    case QEvent::InputMethod:
      return HandleInputMethod(watched, static_cast<QInputMethodEvent*>(event));
    case QEvent::FocusIn: {
      Control* control = ControlOf(watched);
      // The check stops a loop between the model's focus and Qt's. The event is passed on, so the
      // widget still draws its own focus.
      if (attached_ && control && !control->HasFocus()) control->SetFocus();
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      // Inside the grid's editor the mouse changes nothing: the Grid keeps
      // the editor's text and appends what is typed.
      return qobject_cast<QLineEdit*>(watched) && dynamic_cast<Grid*>(ControlOf(watched));
    default:
      return QDialog::eventFilter(watched, event);
  }
}

// Answers true when the key is used up and the widget must not see it, false when the widget
// handles it natively as well. The order matters: typed text first, then paste, then key codes.
bool FormDialog::HandleKeyPress(QObject* watched, QKeyEvent* event) {
  if (!attached_ || finished_) return true;
  Control* control = ControlOf(watched);
  // A key that reached the dialog itself belongs to no widget, so it goes to the form's active
  // control.
  if (!control) control = form_.ActiveControl();
  if (control && !control->HasFocus() && control->Enabled()) control->SetFocus();
  auto* grid = dynamic_cast<Grid*>(control);
  const bool text_box = dynamic_cast<TextBox*>(control) != nullptr;
  const bool combo = dynamic_cast<ComboBox*>(control) != nullptr;
  const bool list = dynamic_cast<ListView*>(control) != nullptr;
  const bool button = dynamic_cast<Button*>(control) != nullptr;
  const KeyStroke stroke = KeyStrokeOf(*event);

  const QString text = TypedText(*event);
  if (!text.isEmpty()) {
    if (text_box) return false;  // the line edit types; textEdited tells the model
    if (button && stroke.code == kKeySpace) {
      Forward([this, stroke] { form_.UserPressKey(kKeySpace, stroke.shift); });
      return true;
    }
    Forward([this, value = text.toStdString()] { form_.UserType(value); });
    return true;
  }
  if (grid && event->matches(QKeySequence::Paste)) {
    Forward([grid, text = QGuiApplication::clipboard()->text().toStdString()] {
      grid->UserPaste(text);
    });
    return true;
  }
  // A key without a code in the model is left to the widgets that edit or navigate by themselves
  // and dropped for the others.
  if (stroke.code == 0) return !text_box && !combo && !list;
  if (combo && (stroke.code == kKeyUp || stroke.code == kKeyDown) && (stroke.shift & kAltMask)) {
    // Alt+Down and Alt+Up open the drop-down list, as F4 does; the choice
    // changes only when an entry is picked there (QComboBox::activated).
    if (auto* box = qobject_cast<QComboBox*>(WidgetFor(*control))) box->showPopup();
    return true;
  }
  Forward([this, stroke] { form_.UserPressKey(stroke.code, stroke.shift); });
  const int16_t code = stroke.code;
  // Qt must not see these: QDialog would close on Escape and click its default button on Return,
  // and Tab would follow Qt's focus order instead of the model's.
  if (code == kKeyReturn || code == kKeyEscape || code == kKeyTab) return true;
  // A text box keeps its editing keys and a list its navigation; a combo
  // box its own keys but the arrows, with which the model moves the choice.
  if (text_box || list) return false;
  // If Qt also handled the arrow, one Down from entry 2 would go to 3 in the model and on to 4 in
  // the widget.
  if (combo) return code == kKeyUp || code == kKeyDown;
  return true;
}

bool FormDialog::HandleInputMethod(QObject* watched, QInputMethodEvent* event) {
  Control* control = ControlOf(watched);
  if (!control) control = form_.ActiveControl();
  // The line edit inserts the committed text itself and reports it through textEdited; forwarding
  // it here too would enter it twice.
  if (dynamic_cast<TextBox*>(control)) return false;
  // An event that only carries text still being composed has an empty commit string; it is
  // accepted without telling the model.
  if (attached_ && !finished_ && !event->commitString().isEmpty()) {
    if (control && !control->HasFocus() && control->Enabled()) control->SetFocus();
    Forward([this, value = event->commitString().toStdString()] { form_.UserType(value); });
  }
  event->accept();
  return true;
}

void FormDialog::keyPressEvent(QKeyEvent* event) {
  // Keys of the watched widgets have reached the form through the filter;
  // those they passed on natively and left unused end here.
  QWidget* focused = QApplication::focusWidget();
  if (focused && focused != this && ControlOf(focused)) {
    event->accept();
    return;
  }
  if (!HandleKeyPress(this, event)) event->ignore();
}

void FormDialog::closeEvent(QCloseEvent* event) {
  // Once finished_ is set, a close event that comes with done() passes without asking the form
  // again.
  if (finished_ || !attached_ || !form_.IsLoaded()) {
    event->accept();
    return;
  }
  // The close box: the form's QueryUnload decides; an unload ends the
  // dialog through ApplyForm.
  event->ignore();
  Forward([this] { form_.UserClose(); });
}

// ---- Size ----------------------------------------------------------------------

void FormDialog::ReportSize() {
  if (!attached_ || finished_ || isMinimized()) return;
  // The model's own client size when it is what Qt shows, so that rounding
  // to pixels never drifts the model.
  const QSize shown = scale_.ToPixelSize(form_.ClientWidth(), form_.ClientHeight());
  // Each axis is checked by itself. At 15 twips to a pixel, a client width of 4007 shows as 267
  // pixels; converting back would give 4005, so the model's 4007 is kept.
  const double client_width =
      shown.width() == width() ? form_.ClientWidth() : scale_.ToTwipsX(width());
  const double client_height =
      shown.height() == height() ? form_.ClientHeight() : scale_.ToTwipsY(height());
  const double width = client_width + form_.NonClientWidth();
  const double height = client_height + form_.NonClientHeight();
  in_user_resize_ = true;
  size_pending_ = false;
  Forward([this, width, height] { form_.UserResize(width, height); });
  in_user_resize_ = false;
  if (size_pending_) {
    size_pending_ = false;
    // The model may have settled on another size than the user's. Resizing to it brings
    // ReportSize() back, now with a shown size that matches the model's.
    ApplyModelSize();
  }
}

void FormDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ReportSize();
}

void FormDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !attached_ || finished_) return;
  if (isMinimized() && form_.State() != WindowState::kMinimized) {
    Forward([this] { form_.UserMinimize(); });
  } else if (!isMinimized() && form_.State() == WindowState::kMinimized) {
    Forward([this] { form_.UserRestore(); });
    // Model size changes are ignored while the window is minimized, so the current size is applied
    // after the restore.
    ApplyModelSize();
  }
}

// ---- The modal run -------------------------------------------------------------

void FormDialog::Run(const std::function<void(FormDialog&)>& on_shown) {
  Attach();
  // Changes made before Attach() were not reported here, so each control is copied once in full.
  for (const Binding& binding : bindings_) ApplyControl(binding);
  setWindowTitle(Q(form_.Caption()));
  SetFontIfDifferent(*this, form_.Font());

  // The Qt window's client area is the form's client area.
  ApplyModelSize();
  // The form's own code may run here and unload the form or fail; the check below then skips the
  // event loop.
  Forward([this] { form_.NotifyShown(); });
  Flush();

  if (!failure_ && !finished_ && form_.IsLoaded()) {
    if (on_shown) {
      // exec() blocks, so the callback is queued to run from inside its loop, and only if the
      // dialog has not ended by then.
      QTimer::singleShot(0, this, [this, on_shown] {
        if (!finished_) on_shown(*this);
      });
    }
    exec();
  }
  form_.NotifyHidden();
  Detach();
  // Comes last, so that the caller catches the exception with the form already told it is hidden
  // and its callbacks restored.
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace tolvane
