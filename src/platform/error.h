// error.h
//
// Error is the one error object of the system: a number, a source, a
// description, a help file and a help context, raised as a C++ exception and
// caught where a procedure has its one handler. Values; thread-compatible.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/export.h"

namespace tolvane {

// Numbers of the errors that the platform itself raises.
inline constexpr int32_t kErrInvalidProcedureCall = 5;
inline constexpr int32_t kErrOverflow = 6;
inline constexpr int32_t kErrSubscriptOutOfRange = 9;
inline constexpr int32_t kErrTypeMismatch = 13;
inline constexpr int32_t kErrObjectVariableNotSet = 91;
inline constexpr int32_t kErrInvalidUseOfNull = 94;
inline constexpr int32_t kErrInvalidPropertyValue = 380;
inline constexpr int32_t kErrCannotSizeMinimized = 384;
inline constexpr int32_t kErrObjectRequired = 424;
inline constexpr int32_t kErrCannotCreateObject = 429;
inline constexpr int32_t kErrNotSupported = 438;
inline constexpr int32_t kErrFieldNotFound = 3265;
inline constexpr int32_t kErrNoCurrentRecord = 3021;

// The source of errors raised inside this library.
inline constexpr const char* kLibrarySource = "Tolvane";

class TOLVANE_EXPORT Error : public std::exception {
 public:
  Error(int32_t number, std::string source, std::string description,
        std::string help_file = {}, int32_t help_context = 0);

  int32_t Number() const { return number_; }
  const std::string& Source() const { return source_; }
  const std::string& Description() const { return description_; }
  const std::string& HelpFile() const { return help_file_; }
  int32_t HelpContext() const { return help_context_; }

  // The description; never empty for errors raised by this library.
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const Error& a, const Error& b) {
    return a.number_ == b.number_ && a.source_ == b.source_ && a.description_ == b.description_ &&
           a.help_file_ == b.help_file_ && a.help_context_ == b.help_context_;
  }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
  std::string help_file_;
  int32_t help_context_;
};

// Throws Error(number, source, description).
[[noreturn]] TOLVANE_EXPORT void Raise(int32_t number, std::string source, std::string description);

// Throws an Error raised inside this library (source "Tolvane").
[[noreturn]] TOLVANE_EXPORT void RaiseInternal(int32_t number, std::string description);

// Throws the error of using an object that is nothing: kErrObjectVariableNotSet,
// source "Tolvane", "Object variable or With block variable not set".
[[noreturn]] TOLVANE_EXPORT void RaiseObjectVariableNotSet();

}  // namespace tolvane
