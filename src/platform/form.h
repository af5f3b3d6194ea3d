// form.h
//
// Form is the model of a window: caption, font, geometry in twips, its
// controls, the keyboard focus, and the life of a window (Load, shown
// modally, QueryUnload, Unload). A window class derives from Form, creates
// its controls as members and overrides the On* events. The user-input API
// (User* methods) is what the Qt host and the headless host call.
//
// Geometry: the outer size includes border and caption; the client area is
// the outer size less the non-client extent, which the UI host sets (the
// headless host keeps the default 120 x 405 twips). While minimized the
// client area is 0 x 0 and setting the outer size raises
// kErrCannotSizeMinimized (384).
//
// Per-thread (the UI thread). Not copyable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/control.h"

namespace tolvane {

enum class WindowState { kNormal = 0, kMinimized = 1, kMaximized = 2 };

// Why a window is being closed (QueryUnload's second argument).
inline constexpr int16_t kUnloadFormControlMenu = 0;  // the close box
inline constexpr int16_t kUnloadFormCode = 1;         // Unload called by code
inline constexpr int16_t kUnloadAppWindows = 2;

// The icons a host draws in a window's title bar (Form::Icon).
inline constexpr const char* kIconProgram = "";      // the program's own
inline constexpr const char* kIconSearch = "search";  // a search dialog's

class Form {
 public:
  Form(std::string name, std::string caption, double client_width, double client_height);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  const FontSpec& Font() const { return font_; }
  void SetFont(FontSpec font);

  // Outer size (twips).
  double Width() const { return width_; }
  double Height() const { return height_; }
  void SetWidth(double width);    // raises 384 while minimized or maximized
  void SetHeight(double height);  // raises 384 while minimized or maximized
  double ClientWidth() const;
  double ClientHeight() const;
  double NonClientWidth() const { return non_client_width_; }
  double NonClientHeight() const { return non_client_height_; }
  void SetNonClientExtent(double width, double height);
  WindowState State() const { return state_; }

  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool on) { key_preview_ = on; }

  // The window's icon, one of the kIcon* names (kIconProgram unless the
  // design gives the window its own).
  const std::string& Icon() const { return icon_; }
  void SetIcon(std::string icon) { icon_ = std::move(icon); }

  // Controls in the order they were created.
  const std::vector<Control*>& Controls() const { return controls_; }
  Control* FindControl(std::string_view name) const;
  template <class T>
  T* FindControlAs(std::string_view name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  Control* ActiveControl() const { return active_control_; }
  Button* DefaultButton() const;
  Button* CancelButton() const;

  // Runs the Load event once; later calls do nothing. Errors of the event
  // pass to the caller and leave the window not loaded.
  void Load();
  bool IsLoaded() const { return loaded_; }
  // Shows the window modally through the thread's UI host; returns when the
  // window has been unloaded. Loads it first when needed.
  void ShowModal();
  bool IsShown() const { return shown_; }
  // Closes the window from code: QueryUnload (kUnloadFormCode), then Unload.
  // Answers false when a handler kept the window open.
  bool Unload();
  // Unloads without asking QueryUnload: for a host that must close a window
  // whose handlers keep refusing (a script that ran dry).
  void ForceUnload();

  // User input.
  // The close box: QueryUnload (kUnloadFormControlMenu), then Unload.
  bool UserClose();
  // Drags the outer size; raises Resize.
  void UserResize(double width, double height);
  void UserMinimize();
  void UserRestore();
  // A key: the window's KeyDown first when key preview is on, then the
  // focused control; Enter and Escape not handled by it go to the default
  // and cancel buttons.
  void UserPressKey(int16_t key_code, int16_t shift = 0);
  // Characters typed into the focused control.
  void UserType(const std::string& text);
  // Moves the focus to the next control in focus order, or with
  // `backward` (Shift+Tab) to the one before, wrapping round at the ends.
  void UserTab(bool backward = false);

  // Called by the UI host: the window becomes visible (raises Resize) and
  // hidden again. Hosts also call NotifyResized after changing the size.
  void NotifyShown();
  void NotifyHidden();
  void NotifyResized() { RaiseResize(); }

  // Called after any change of the window's own properties.
  std::function<void(Form&)> on_changed;

 protected:
  virtual void OnLoad() {}
  virtual void OnResize() {}
  virtual void OnKeyDown(int16_t& key_code, int16_t shift) { (void)key_code, (void)shift; }
  virtual void OnQueryUnload(bool& cancel, int16_t unload_mode) { (void)cancel, (void)unload_mode; }
  virtual void OnUnload() {}

 private:
  friend class Control;
  void AddControl(Control& control);
  void RemoveControl(Control& control);
  void SetActiveControl(Control* control) { active_control_ = control; }
  bool CloseWith(int16_t unload_mode);
  void RaiseResize();
  void NotifyChanged();

  std::string name_;
  std::string caption_;
  FontSpec font_;
  double width_;
  double height_;
  static constexpr double kDefaultNonClientWidth = 120;
  static constexpr double kDefaultNonClientHeight = 405;
  double non_client_width_ = kDefaultNonClientWidth;
  double non_client_height_ = kDefaultNonClientHeight;
  WindowState state_ = WindowState::kNormal;
  bool key_preview_ = false;
  std::string icon_ = kIconProgram;
  bool loaded_ = false;
  bool loading_ = false;
  bool shown_ = false;
  bool unloading_ = false;
  std::vector<Control*> controls_;
  Control* active_control_ = nullptr;
};

}  // namespace tolvane
