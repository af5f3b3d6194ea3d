/*
 * Models a window without drawing it: its size, state, focus, key routing and load and unload
 * sequence. Controls register themselves in controls_, which the button searches and the focus
 * order walk. ShowModal loads the form and hands it to the current UI host; the User* and Notify*
 * methods then carry events into the On* hooks and the controls. Width and height are outer sizes,
 * from which the client size is derived.
 */
#include "platform/form.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "platform/keys.h"
#include "platform/ui_host.h"

namespace tolvane {

Form::Form(std::string name, std::string caption, double client_width, double client_height)
    : name_(std::move(name)),
      caption_(std::move(caption)),
      width_(client_width + kDefaultNonClientWidth),
      height_(client_height + kDefaultNonClientHeight) {}

Form::~Form() {
  // Controls are members of the derived window and are gone by now.
  controls_.clear();
}

void Form::NotifyChanged() {
  if (on_changed) on_changed(*this);
}

void Form::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  NotifyChanged();
}

void Form::SetFont(FontSpec font) {
  font_ = std::move(font);
  NotifyChanged();
}

// The state is tested first, so a minimized form raises kErrCannotSizeMinimized even for a
// negative width. Unlike UserResize, this does not call OnResize itself.
void Form::SetWidth(double width) {
  if (state_ != WindowState::kNormal) {
    RaiseInternal(kErrCannotSizeMinimized,
                  "Can't move or size a form while it is minimized or maximized");
  }
  if (width < 0) RaiseInternal(kErrInvalidPropertyValue, "Invalid property value");
  width_ = width;
  NotifyChanged();
}

void Form::SetHeight(double height) {
  if (state_ != WindowState::kNormal) {
    RaiseInternal(kErrCannotSizeMinimized,
                  "Can't move or size a form while it is minimized or maximized");
  }
  if (height < 0) RaiseInternal(kErrInvalidPropertyValue, "Invalid property value");
  height_ = height;
  NotifyChanged();
}

// Never negative: an outer width of 100 with a non-client width of 120 gives 0.
double Form::ClientWidth() const {
  if (state_ == WindowState::kMinimized) return 0;
  return std::max(0.0, width_ - non_client_width_);
}

double Form::ClientHeight() const {
  if (state_ == WindowState::kMinimized) return 0;
  return std::max(0.0, height_ - non_client_height_);
}

void Form::SetNonClientExtent(double width, double height) {
  non_client_width_ = width;
  non_client_height_ = height;
}

Control* Form::FindControl(std::string_view name) const {
  for (Control* control : controls_) {
    if (control->Name() == name) return control;
  }
  return nullptr;
}

// If several buttons are marked default, the one registered first wins.
Button* Form::DefaultButton() const {
  for (Control* control : controls_) {
    auto* button = dynamic_cast<Button*>(control);
    if (button && button->IsDefault()) return button;
  }
  return nullptr;
}

Button* Form::CancelButton() const {
  for (Control* control : controls_) {
    auto* button = dynamic_cast<Button*>(control);
    if (button && button->IsCancel()) return button;
  }
  return nullptr;
}

void Form::AddControl(Control& control) { controls_.push_back(&control); }

// Called from the control's destructor, so only the address may be used. Dropping the focus keeps
// UserPressKey and UserType from following a dead pointer.
void Form::RemoveControl(Control& control) {
  std::erase(controls_, &control);
  if (active_control_ == &control) active_control_ = nullptr;
}

// A nested call from OnLoad returns at once. If OnLoad throws, both flags end up false and the
// load can be tried again.
void Form::Load() {
  if (loaded_ || loading_) return;
  loading_ = true;
  try {
    OnLoad();
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
  loaded_ = true;
}

void Form::ShowModal() {
  Load();
  // Still not loaded when ShowModal was called from inside OnLoad.
  if (!loaded_) return;
  CurrentUiHost().ShowModal(*this);
}

void Form::NotifyShown() {
  shown_ = true;
  if (!active_control_) {
    // The focus starts on the first control in focus order that can take it.
    Control* first = nullptr;
    for (Control* control : controls_) {
      if (!control->Enabled() || !control->Visible()) continue;
      if (dynamic_cast<Label*>(control) || dynamic_cast<Frame*>(control)) continue;
      // The strict comparison lets the control registered first win a tie in TabIndex.
      if (!first || control->TabIndex() < first->TabIndex()) first = control;
    }
    active_control_ = first;
  }
  RaiseResize();
}

void Form::NotifyHidden() { shown_ = false; }

void Form::RaiseResize() { OnResize(); }

// Answers whether the form is closed. One that is not loaded answers true without running the
// hooks; a nested call during unloading answers false. A cancel or an exception from either hook
// leaves the form loaded and able to close later.
bool Form::CloseWith(int16_t unload_mode) {
  if (!loaded_ || unloading_) return !loaded_;
  unloading_ = true;
  bool cancel = false;
  try {
    OnQueryUnload(cancel, unload_mode);
    if (cancel) {
      unloading_ = false;
      return false;
    }
    OnUnload();
  } catch (...) {
    unloading_ = false;
    throw;
  }
  unloading_ = false;
  loaded_ = false;
  NotifyChanged();
  return true;
}

bool Form::Unload() { return CloseWith(kUnloadFormCode); }

// Skips OnQueryUnload, so the window cannot refuse. If OnUnload throws, the form stays loaded.
void Form::ForceUnload() {
  if (!loaded_) return;
  OnUnload();
  loaded_ = false;
  NotifyChanged();
}

bool Form::UserClose() { return CloseWith(kUnloadFormControlMenu); }

// Clamps a negative size to 0 where SetWidth and SetHeight would raise.
void Form::UserResize(double width, double height) {
  if (state_ != WindowState::kNormal) return;
  width_ = std::max(0.0, width);
  height_ = std::max(0.0, height);
  NotifyChanged();
  RaiseResize();
}

// width_ and height_ are kept for UserRestore, while OnResize sees a client size of 0.
void Form::UserMinimize() {
  state_ = WindowState::kMinimized;
  NotifyChanged();
  RaiseResize();
}

void Form::UserRestore() {
  state_ = WindowState::kNormal;
  NotifyChanged();
  RaiseResize();
}

// The window's preview comes first, then the focused control, then Tab, Return and Escape. The
// focus is read after OnKeyDown, so a hook that moves it redirects the key.
void Form::UserPressKey(int16_t key_code, int16_t shift) {
  if (key_preview_) {
    OnKeyDown(key_code, shift);
    if (key_code == 0) return;  // swallowed by the window
  }
  if (active_control_ && active_control_->HandleKey(key_code, shift)) return;
  if (key_code == kKeyTab) {
    UserTab((shift & kShiftMask) != 0);
  } else if (key_code == kKeyReturn || key_code == kKeyEscape) {
    // The default and cancel buttons answer without taking the focus.
    Button* button = key_code == kKeyReturn ? DefaultButton() : CancelButton();
    if (button && button->Enabled() && button->Visible()) button->RaiseClick();
  }
}

void Form::UserType(const std::string& text) {
  if (active_control_) active_control_->HandleText(text);
}

void Form::UserTab(bool backward) {
  std::vector<Control*> order;
  for (Control* control : controls_) {
    if (!control->Enabled() || !control->Visible()) continue;
    if (dynamic_cast<Label*>(control) || dynamic_cast<Frame*>(control)) continue;
    order.push_back(control);
  }
  if (order.empty()) return;
  // A stable sort keeps registration order among equal tab indexes.
  std::stable_sort(order.begin(), order.end(),
                   [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
  // The walk wraps around: with three controls, Tab on the last goes to the first and backward
  // from the first goes to the last. Without a focused control in the order, perhaps because it
  // was disabled, Tab starts at the first and backward at the last.
  auto it = std::find(order.begin(), order.end(), active_control_);
  Control* next = nullptr;
  if (backward) {
    next = (it == order.end() || it == order.begin()) ? order.back() : *(it - 1);
  } else {
    next = (it == order.end() || it + 1 == order.end()) ? order.front() : *(it + 1);
  }
  next->SetFocus();
}

}  // namespace tolvane
