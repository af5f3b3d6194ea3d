// form_dialog.h
//
// FormDialog is a form model (platform/form.h) shown as a real modal
// QDialog: one widget per control, built from the control's model and kept
// in step with it through the models' change notifications (grid:
// GridView; list view: ListViewWidget; button: QPushButton with its access
// key; label: QLabel; frame: QGroupBox holding its controls; text box:
// QLineEdit; combo box: a QComboBox without free typing). Geometry is the
// models' twips at the screen's logical DPI.
//
// The Qt window's client area is the form's client area. The form keeps
// the border and caption extent it was designed with (its default
// non-client extent), so the outer sizes its Resize rules read and set are
// those of its design, whatever frame the window manager draws around the
// Qt window: the window opens with its design client area and its layout
// is the designed one at every size.
//
// What the user does goes to the models' input API and nowhere else: keys
// to Form::UserPressKey (the window's key preview, the focused control, the
// default and cancel buttons), typed characters and input-method text to
// Form::UserType, clicks to the controls' User* methods, resizing to
// Form::UserResize (after which the model's own size, which its Resize
// handler may have snapped, is applied back), the close box to
// Form::UserClose. A text box and a list keep Qt's own editing and
// navigation keys, and report the result to their model. Alt+Down and
// Alt+Up on a combo box open its drop-down list, as F4 does, and do not
// reach the form (the model would move the choice). The dialog ends when
// the form is unloaded.
//
// An error that escapes a handler of the form ends the dialog and leaves
// Run() (the window is not unloaded), as it would leave a headless
// ShowModal.
//
// GUI thread only. The form must outlive the dialog; the dialog hooks the
// models' notifications while it runs and puts back what was there.
#pragma once

#include <QDialog>
#include <QPointer>
#include <exception>
#include <functional>
#include <map>
#include <vector>

#include "platform/form.h"
#include "qt/twips.h"

namespace tolvane {

class Grid;
class GridView;
class ListView;
class ListViewWidget;

class FormDialog : public QDialog {
 public:
  FormDialog(Form& form, QWidget* parent);
  ~FormDialog() override;

  Form& Model() const { return form_; }

  // Shows the window modally until the form is unloaded; rethrows an error
  // that escaped a handler. `on_shown` runs once, inside the modal loop,
  // when the window is on the screen.
  void Run(const std::function<void(FormDialog&)>& on_shown = {});

  // The widget of a control (nullptr for a control of another form).
  QWidget* WidgetFor(const Control& control) const;
  template <class W>
  W* WidgetAs(const Control& control) const {
    return dynamic_cast<W*>(WidgetFor(control));
  }
  GridView* GridViewFor(const Grid& grid) const;
  ListViewWidget* ListViewFor(const ListView& list) const;

  const TwipsScale& Scale() const { return scale_; }

  // Used by the control widgets.
  // Runs a call into the models; an escaping error ends the dialog. Then
  // shows what the call changed.
  void Forward(const std::function<void()>& call);
  // Shows pending model changes at the next turn of the event loop.
  void RequestFlush();
  // Shows every pending model change now.
  void Flush();
  // Sends the keys, typed text, input-method text and focus of `widget` to
  // the window as input of `control`.
  void Watch(QWidget* widget, Control* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Esc reaches the form as a key; the dialog never rejects by itself.
  void reject() override {}

 private:
  struct Binding {
    Control* control = nullptr;
    QWidget* widget = nullptr;
    std::function<void(Control&)> saved_on_changed;
  };

  void BuildWidgets();
  QWidget* NewWidgetFor(Control& control);
  void Attach();
  void Detach();
  void ApplyControl(const Binding& binding);
  void ApplyForm();
  void ApplyModelSize();
  void SyncFocusFromModel();
  void ReportSize();
  bool HandleKeyPress(QObject* watched, QKeyEvent* event);
  bool HandleInputMethod(QObject* watched, class QInputMethodEvent* event);
  Control* ControlOf(QObject* watched) const;
  void EndAfterFailure();

  Form& form_;
  TwipsScale scale_;
  std::vector<Binding> bindings_;
  std::map<const QObject*, Control*> watched_;
  std::function<void(Form&)> saved_form_on_changed_;
  bool attached_ = false;
  bool flush_posted_ = false;
  bool in_user_resize_ = false;
  bool size_pending_ = false;
  bool finished_ = false;
  Control* focus_shown_ = nullptr;
  std::exception_ptr failure_;
};

}  // namespace tolvane
