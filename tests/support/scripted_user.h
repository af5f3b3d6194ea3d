// scripted_user.h
//
// ScriptedUser is a person at the keyboard for window tests: it installs a
// HeadlessHost as the thread's UI host for its lifetime and queues user
// actions in the order a person would do them. Queue the actions first,
// then call the method that shows the window; the host plays them against
// the topmost window. Do() runs a check in the middle of the script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/ui_host.h"

namespace tolvane::testing {

class ScriptedUser {
 public:
  ScriptedUser() : scope_(host_) {}

  ScriptedUser& Click(int32_t row, int32_t col) { return Add(script::ClickCell{row, col}); }
  ScriptedUser& DoubleClick(int32_t row, int32_t col) { return Add(script::DoubleClickCell{row, col}); }
  ScriptedUser& Header(int32_t col) { return Add(script::Header{col}); }
  ScriptedUser& Type(std::string text) { return Add(script::Type{std::move(text)}); }
  ScriptedUser& EditorText(std::string text) { return Add(script::EditorText{std::move(text)}); }
  ScriptedUser& Key(int16_t code, int16_t shift = 0) { return Add(script::Key{code, shift}); }
  ScriptedUser& Enter() { return Key(kKeyReturn); }
  ScriptedUser& Escape() { return Key(kKeyEscape); }
  ScriptedUser& Press(std::string control) { return Add(script::Press{std::move(control)}); }
  ScriptedUser& Close() { return Add(script::Close{}); }
  ScriptedUser& Answer(int32_t answer) { return Add(script::Answer{answer}); }
  ScriptedUser& Set(std::string control, std::string text) {
    return Add(script::SetText{std::move(control), std::move(text)});
  }
  ScriptedUser& Choose(std::string control, int32_t index) {
    return Add(script::Choose{std::move(control), index});
  }
  ScriptedUser& Resize(double width, double height) { return Add(script::Resize{width, height}); }
  ScriptedUser& Minimize() { return Add(script::Minimize{}); }
  ScriptedUser& Restore() { return Add(script::Restore{}); }
  ScriptedUser& ColumnClick(std::string control, int32_t column) {
    return Add(script::ColumnClick{std::move(control), column});
  }
  // Runs `fn` on the topmost window at this point of the script.
  ScriptedUser& Do(std::function<void(Form&)> fn) { return Add(script::Call{std::move(fn)}); }
  // As Do, with the window cast to T (fails the test when it is no T).
  template <class T>
  ScriptedUser& On(std::function<void(T&)> fn);

  HeadlessHost& Host() { return host_; }
  std::vector<MessageBoxRecord> MessageBoxes() const { return host_.MessageBoxes(); }
  std::vector<HelpRecord> HelpRequests() const { return host_.HelpRequests(); }
  std::vector<int32_t> PointerChanges() const { return host_.PointerChanges(); }
  // Names of the windows opened, in order.
  std::vector<std::string> WindowsOpened() const;
  bool ScriptDone() const { return host_.ScriptEmpty(); }

 private:
  ScriptedUser& Add(ScriptAction action) {
    host_.Add(std::move(action));
    return *this;
  }

  HeadlessHost host_;
  ScopedUiHost scope_;
};

}  // namespace tolvane::testing

#include <gtest/gtest.h>

template <class T>
tolvane::testing::ScriptedUser& tolvane::testing::ScriptedUser::On(std::function<void(T&)> fn) {
  return Do([fn = std::move(fn)](Form& form) {
    auto* window = dynamic_cast<T*>(&form);
    ASSERT_NE(window, nullptr) << "the topmost window is " << form.Name();
    fn(*window);
  });
}
