// variant.h
//
// Variant is the value type of late-bound calls, record fields and cells:
// Empty, Null, Boolean, Integer (16-bit), Long (32-bit), Double, String
// (UTF-8) or Object (a shared reference, possibly nothing). A value type;
// thread-compatible.
//
// Conversions follow the usual rules of automation values:
//  - Null converts to nothing: every To* raises kErrInvalidUseOfNull (94).
//  - Empty reads as "", 0, False.
//  - Text converts to a number only when it is a decimal number (spaces
//    around it allowed); otherwise kErrTypeMismatch (13).
//  - Numbers out of range for the target raise kErrOverflow (6); doubles are
//    rounded half to even when narrowed to an integer.
//  - An object converts to no plain value (13).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/error.h"
#include "platform/export.h"
#include "platform/object.h"

namespace tolvane {

enum class VarType { kEmpty, kNull, kBoolean, kInteger, kLong, kDouble, kString, kObject };

class TOLVANE_EXPORT Variant {
 public:
  Variant() = default;  // Empty
  Variant(bool value) : value_(value) {}                 // NOLINT(google-explicit-constructor)
  Variant(int16_t value) : value_(value) {}              // NOLINT(google-explicit-constructor)
  Variant(int32_t value) : value_(value) {}              // NOLINT(google-explicit-constructor)
  Variant(double value) : value_(value) {}               // NOLINT(google-explicit-constructor)
  Variant(std::string value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Variant(std::string_view value) : value_(std::in_place_type<std::string>, value) {}  // NOLINT
  Variant(const char* value) : value_(std::string(value)) {}       // NOLINT
  Variant(ObjectPtr value) : value_(std::move(value)) {}           // NOLINT
  template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T> &&
                                              !std::is_same_v<Object, T>>>
  Variant(std::shared_ptr<T> value)  // NOLINT(google-explicit-constructor)
      : value_(ObjectPtr(std::move(value))) {}

  static Variant Null() {
    Variant v;
    v.value_ = NullTag{};
    return v;
  }
  // An object variant that holds no object.
  static Variant Nothing() { return Variant(ObjectPtr()); }

  VarType Type() const { return static_cast<VarType>(value_.index()); }
  bool IsEmpty() const { return Type() == VarType::kEmpty; }
  bool IsNull() const { return Type() == VarType::kNull; }
  bool IsObject() const { return Type() == VarType::kObject; }
  bool IsNothing() const { return IsObject() && !std::get<ObjectPtr>(value_); }
  bool IsNumber() const;  // Integer, Long or Double

  // Text form: Boolean "True"/"False", numbers in shortest decimal form.
  std::string ToText() const;
  // Numbers: non-zero is True. Text: "True"/"False" in any case, or a number.
  bool ToBool() const;
  int16_t ToInteger() const;
  int32_t ToLong() const;
  double ToDouble() const;
  // The object, or nullptr for nothing and Empty; raises 13 for plain values.
  ObjectPtr ToObject() const;
  // The object as T; nullptr for nothing; raises 13 when it is no T.
  template <class T>
  std::shared_ptr<T> As() const {
    ObjectPtr object = ToObject();
    if (!object) return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (!typed) RaiseInternal(kErrTypeMismatch, "Type mismatch");
    return typed;
  }

  // Same type and same value (objects: the same reference).
  friend bool operator==(const Variant& a, const Variant& b) { return a.value_ == b.value_; }

 private:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  std::variant<std::monostate, NullTag, bool, int16_t, int32_t, double, std::string, ObjectPtr>
      value_;
};

// The number that `text` spells in decimal (optional sign, digits, optional
// fraction and exponent, spaces around allowed), or nothing when it spells
// none. The empty text spells none.
TOLVANE_EXPORT std::optional<double> ParseNumber(std::string_view text);

// Shortest decimal text of a double that reads back as the same value
// ("507.5", "1815", "-3").
TOLVANE_EXPORT std::string FormatNumber(double value);

}  // namespace tolvane
