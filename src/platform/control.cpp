/*
 * Holds the behaviour of the control models. Setters here store a value and then tell the view
 * through on_changed; the User* methods first apply limits that bind a person, such as Enabled,
 * and then use the same setters. Keys and typed text arrive from the form through HandleKey and
 * HandleText. A control enrols in its Form when built and leaves it when destroyed, so the form
 * must outlive it.
 */
#include "platform/control.h"

#include <utility>

#include "platform/error.h"
#include "platform/form.h"
#include "platform/keys.h"
#include "platform/text.h"

namespace tolvane {

// The derived part does not exist yet at this point; the form may only keep the pointer.
Control::Control(Form& form, std::string name) : form_(form), name_(std::move(name)) {
  form_.AddControl(*this);
}

Control::~Control() { form_.RemoveControl(*this); }

void Control::NotifyChanged() {
  if (on_changed) on_changed(*this);
}

std::vector<MenuEntry> Control::ContextMenu() const {
  if (!on_context_menu) return {};
  return on_context_menu();
}

// The menu is asked for afresh, so index counts in the current list. The local copy keeps the
// handler alive while it runs.
void Control::UserChooseMenuEntry(int32_t index) {
  std::vector<MenuEntry> entries = ContextMenu();
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return;
  MenuEntry& entry = entries[static_cast<std::size_t>(index)];
  if (entry.enabled && entry.on_choose) entry.on_choose();
}

void Control::Move(double left, double top, double width, double height) {
  if (width < 0 || height < 0) RaiseInternal(kErrInvalidPropertyValue, "Invalid property value");
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  NotifyChanged();
}

void Control::SetLeft(double left) { Move(left, top_, width_, height_); }
void Control::SetTop(double top) { Move(left_, top, width_, height_); }
void Control::SetWidth(double width) { Move(left_, top_, width, height_); }
void Control::SetHeight(double height) { Move(left_, top_, width_, height); }

void Control::SetEnabled(bool enabled) {
  enabled_ = enabled;
  NotifyChanged();
}

void Control::SetVisible(bool visible) {
  visible_ = visible;
  NotifyChanged();
}

void Control::SetFont(FontSpec font) {
  font_ = std::move(font);
  NotifyChanged();
}

void Control::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  NotifyChanged();
}

// Enabled and Visible are not tested here; a caller that cares tests first, as Button::UserClick
// does.
void Control::SetFocus() {
  form_.SetActiveControl(this);
  NotifyChanged();
}

bool Control::HasFocus() const { return form_.ActiveControl() == this; }

bool Control::HandleKey(int16_t, int16_t) { return false; }
void Control::HandleText(const std::string&) {}

void Button::UserClick() {
  if (!Enabled() || !Visible()) return;
  SetFocus();
  RaiseClick();
}

void Button::RaiseClick() {
  if (on_click) on_click();
}

// Answering true keeps Return from also reaching the window's default button, even when this
// button is disabled and the click did nothing.
bool Button::HandleKey(int16_t key_code, int16_t) {
  if (key_code == kKeySpace || key_code == kKeyReturn) {
    UserClick();
    return true;
  }
  return false;
}

// An equal text raises nothing, which also ends the recursion when on_change sets the same text
// again.
void TextBox::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  NotifyChanged();
  if (on_change) on_change();
}

// With MaxLength 3, typing "d" after "abc" cuts back to "abc" and raises no event. A longer text
// set by code is cut at the next typing.
void TextBox::UserSetText(const std::string& text) {
  if (!Enabled()) return;
  SetText(max_length_ > 0 ? Utf8Truncate(text, static_cast<std::size_t>(max_length_)) : text);
}

void TextBox::HandleText(const std::string& text) { UserSetText(text_ + text); }

void ComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  NotifyChanged();
}

void ComboBox::Clear() {
  items_.clear();
  list_index_ = -1;
  NotifyChanged();
}

// An empty list accepts only -1. Choosing the current index again raises no click.
void ComboBox::SetListIndex(int32_t index) {
  if (index < -1 || index >= ListCount()) RaiseInternal(kErrInvalidPropertyValue, "Invalid property value");
  if (index == list_index_) return;
  list_index_ = index;
  NotifyChanged();
  if (on_click) on_click();
}

std::string ComboBox::Text() const {
  return list_index_ >= 0 ? items_[static_cast<std::size_t>(list_index_)] : std::string();
}

void ComboBox::UserChoose(int32_t index) {
  if (!Enabled()) return;
  SetFocus();
  SetListIndex(index);
}

// At either end the key still counts as handled: with 3 items and index 2, Down changes nothing
// and answers true. From -1, Down selects 0.
bool ComboBox::HandleKey(int16_t key_code, int16_t) {
  if (key_code == kKeyDown && list_index_ + 1 < ListCount()) {
    SetListIndex(list_index_ + 1);
    return true;
  }
  if (key_code == kKeyUp && list_index_ > 0) {
    SetListIndex(list_index_ - 1);
    return true;
  }
  return key_code == kKeyDown || key_code == kKeyUp;
}

}  // namespace tolvane
