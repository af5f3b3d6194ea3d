#include "platform/variant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text.h"

namespace tolvane {
namespace {

[[noreturn]] void RaiseNull() { RaiseInternal(kErrInvalidUseOfNull, "Invalid use of Null"); }
[[noreturn]] void RaiseMismatch() { RaiseInternal(kErrTypeMismatch, "Type mismatch"); }
[[noreturn]] void RaiseOverflow() { RaiseInternal(kErrOverflow, "Overflow"); }

template <class T>
T NarrowRounded(double value) {
  // NaN compares false with both limits and would slip through the range check into an undefined
  // cast.
  if (!std::isfinite(value)) RaiseOverflow();
  double rounded = std::nearbyint(value);  // default rounding mode: half to even
  if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<T>::max())) {
    RaiseOverflow();
  }
  return static_cast<T>(rounded);
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  std::string_view trimmed = TrimSpaces(text);
  if (trimmed.empty()) return std::nullopt;
  // std::from_chars takes a minus sign but no plus, so the plus is removed here. The sign check
  // after it keeps "+-5" from being read as -5.
  if (trimmed.front() == '+') {
    trimmed.remove_prefix(1);
    if (trimmed.empty() || trimmed.front() == '+' || trimmed.front() == '-') return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value,
                                   std::chars_format::general);
  // The whole text must be used up: "12abc" parses as 12 but stops early, and so answers nothing.
  if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
  // std::from_chars also accepts "inf" and "nan", which are no decimal numbers.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FormatNumber(double value) {
  // Catches negative zero too, which std::to_chars would write as "-0".
  if (value == 0) return "0";
  char buffer[64];
  // Without a precision, std::to_chars writes the shortest text that reads back as the same
  // double, far below 64 characters. It adds no terminating zero, so the string is built from the
  // end pointer.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

bool Variant::IsNumber() const {
  VarType t = Type();
  return t == VarType::kInteger || t == VarType::kLong || t == VarType::kDouble;
}

std::string Variant::ToText() const {
  switch (Type()) {
    case VarType::kEmpty: return {};
    case VarType::kNull: RaiseNull();
    case VarType::kBoolean: return std::get<bool>(value_) ? "True" : "False";
    case VarType::kInteger: return std::to_string(std::get<int16_t>(value_));
    case VarType::kLong: return std::to_string(std::get<int32_t>(value_));
    case VarType::kDouble: return FormatNumber(std::get<double>(value_));
    case VarType::kString: return std::get<std::string>(value_);
    case VarType::kObject: RaiseMismatch();
  }
  // Reached only if Type() gives none of the listed values; every case above returns or raises.
  RaiseMismatch();
}

double Variant::ToDouble() const {
  switch (Type()) {
    case VarType::kEmpty: return 0;
    case VarType::kNull: RaiseNull();
    // True is -1, as is usual for automation values, and ToInteger and ToLong give -1 for it as
    // well.
    case VarType::kBoolean: return std::get<bool>(value_) ? -1 : 0;
    case VarType::kInteger: return std::get<int16_t>(value_);
    case VarType::kLong: return std::get<int32_t>(value_);
    case VarType::kDouble: return std::get<double>(value_);
    case VarType::kString: {
      auto number = ParseNumber(std::get<std::string>(value_));
      if (!number) RaiseMismatch();
      return *number;
    }
    case VarType::kObject: RaiseMismatch();
  }
  RaiseMismatch();
}

bool Variant::ToBool() const {
  switch (Type()) {
    case VarType::kBoolean: return std::get<bool>(value_);
    case VarType::kString: {
      const std::string& text = std::get<std::string>(value_);
      std::string_view trimmed = TrimSpaces(text);
      if (EqualsIgnoreCaseAscii(trimmed, "true")) return true;
      if (EqualsIgnoreCaseAscii(trimmed, "false")) return false;
      return ToDouble() != 0;
    }
    default: return ToDouble() != 0;
  }
}

int16_t Variant::ToInteger() const {
  switch (Type()) {
    case VarType::kInteger: return std::get<int16_t>(value_);
    // Every int32_t is exact as a double, so only the range matters here: 70000 raises an
    // overflow.
    case VarType::kLong: return NarrowRounded<int16_t>(std::get<int32_t>(value_));
    default: return NarrowRounded<int16_t>(ToDouble());
  }
}

int32_t Variant::ToLong() const {
  switch (Type()) {
    case VarType::kInteger: return std::get<int16_t>(value_);
    case VarType::kLong: return std::get<int32_t>(value_);
    default: return NarrowRounded<int32_t>(ToDouble());
  }
}

// Empty and an object variant holding nothing both answer nullptr, so callers cannot tell them
// apart by the result.
ObjectPtr Variant::ToObject() const {
  switch (Type()) {
    case VarType::kEmpty: return nullptr;
    case VarType::kObject: return std::get<ObjectPtr>(value_);
    default: RaiseMismatch();  // Null and every value that is no object
  }
}

}  // namespace tolvane
