// control.h
//
// Control models: the controls of a window as plain data with the members
// that the windows use, their events as handlers the window installs, and a
// user-input API (methods named User*) that the Qt widgets and the headless
// host call for what a person does. Geometry is in twips. Per-thread (the
// UI thread); a window owns its controls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvane {

class Form;

// An entry of a control's context menu. A disabled entry is shown greyed and
// does nothing when chosen.
struct MenuEntry {
  std::string caption;  // with an access key marked by "&", as button captions
  bool enabled = true;
  std::function<void()> on_choose;
};

struct FontSpec {
  std::string name = "宋体";
  double size = 9;  // points
  bool bold = false;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

class Control {
 public:
  Control(Form& form, std::string name);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& Name() const { return name_; }
  Form& Parent() const { return form_; }

  // The control that contains this one (a frame), or nullptr for the form.
  Control* Container() const { return container_; }
  void SetContainer(Control* container) { container_ = container; }

  double Left() const { return left_; }
  double Top() const { return top_; }
  double Width() const { return width_; }
  double Height() const { return height_; }
  // Raises kErrInvalidPropertyValue (380) for a negative width or height and
  // leaves the geometry unchanged.
  void Move(double left, double top, double width, double height);
  void SetLeft(double left);
  void SetTop(double top);
  void SetWidth(double width);
  void SetHeight(double height);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  const FontSpec& Font() const { return font_; }
  void SetFont(FontSpec font);

  // Captions: buttons, labels, frames. Empty for other controls.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  // Gives this control the keyboard focus of its window.
  void SetFocus();
  bool HasFocus() const;
  // Focus order within the window; lower first.
  int TabIndex() const { return tab_index_; }
  void SetTabIndex(int index) { tab_index_ = index; }

  // Keys that reach the control when it has the focus (after the window's
  // key preview). Answers true when the control handled the key itself, so
  // that the window's default or cancel button does not see it.
  virtual bool HandleKey(int16_t key_code, int16_t shift);
  // Text typed while the control has the focus.
  virtual void HandleText(const std::string& text);

  // Called after any change of the model that a view should show.
  std::function<void(Control&)> on_changed;

  // The context menu, as the window gives it now (none when it gives no
  // handler): asked each time the menu opens, so that entries follow the
  // window's state.
  std::vector<MenuEntry> ContextMenu() const;
  std::function<std::vector<MenuEntry>()> on_context_menu;
  // The user chose entry `index` (from 0) of the menu that ContextMenu()
  // answers now: runs its handler when the entry exists and is enabled, and
  // does nothing otherwise.
  void UserChooseMenuEntry(int32_t index);

 protected:
  void NotifyChanged();

 private:
  Form& form_;
  std::string name_;
  Control* container_ = nullptr;
  double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  FontSpec font_;
  std::string caption_;
  int tab_index_ = 0;
};

class Button : public Control {
 public:
  using Control::Control;
  bool IsDefault() const { return default_; }
  void SetDefault(bool value) { default_ = value; }
  bool IsCancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

  // A click by the user: raises Click when the button is enabled and visible.
  void UserClick();
  // The same event, raised by code (value = True in the classic sense).
  void RaiseClick();
  bool HandleKey(int16_t key_code, int16_t shift) override;

  std::function<void()> on_click;

 private:
  bool default_ = false;
  bool cancel_ = false;
};

class Label : public Control {
 public:
  using Control::Control;
};

class Frame : public Control {
 public:
  using Control::Control;
};

class TextBox : public Control {
 public:
  using Control::Control;
  const std::string& Text() const { return text_; }
  // Sets the text; a text longer than MaxLength is kept whole when set by code.
  void SetText(std::string text);
  // 0: no limit. Counts characters.
  int32_t MaxLength() const { return max_length_; }
  void SetMaxLength(int32_t length) { max_length_ = length; }

  // The user replaces the text (typing, pasting): cut to MaxLength.
  void UserSetText(const std::string& text);
  void HandleText(const std::string& text) override;  // appends, cut to MaxLength

  std::function<void()> on_change;

 private:
  std::string text_;
  int32_t max_length_ = 0;
};

class ComboBox : public Control {
 public:
  using Control::Control;
  void AddItem(std::string item);
  void Clear();
  int32_t ListCount() const { return static_cast<int32_t>(items_.size()); }
  const std::vector<std::string>& Items() const { return items_; }
  // Selected index, -1 for none. Raises kErrInvalidPropertyValue when out of range.
  int32_t ListIndex() const { return list_index_; }
  void SetListIndex(int32_t index);
  // The selected entry's text, or "" for none.
  std::string Text() const;

  void UserChoose(int32_t index);
  bool HandleKey(int16_t key_code, int16_t shift) override;  // Up and Down move the choice

  std::function<void()> on_click;

 private:
  std::vector<std::string> items_;
  int32_t list_index_ = -1;
};

}  // namespace tolvane
