/*
 * Ties each store option to its flag, its stored key and its user-facing name through one switch
 * apiece, and finds an option by walking kStoreOptions and comparing against those same switches.
 * A new option therefore needs a case in all four switches and an entry in kStoreOptions, without
 * which neither a name nor a stored row can reach it.
 */
#include "services/store_options.h"

#include "platform/text.h"

namespace tolvane::services {

bool StoreOptions::Get(StoreOption option) const {
  switch (option) {
    case StoreOption::kRepeatsAllowed:
      return repeats_allowed;
    case StoreOption::kCheckDigitsRequired:
      return check_digits_required;
    case StoreOption::kGtinEquivalence:
      return gtin_equivalence;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; Set ignores
  // such a value.
  return false;
}

void StoreOptions::Set(StoreOption option, bool on) {
  switch (option) {
    case StoreOption::kRepeatsAllowed:
      repeats_allowed = on;
      break;
    case StoreOption::kCheckDigitsRequired:
      check_digits_required = on;
      break;
    case StoreOption::kGtinEquivalence:
      gtin_equivalence = on;
      break;
  }
}

const char* StoreOptionKey(StoreOption option) {
  switch (option) {
    case StoreOption::kRepeatsAllowed:
      return "AllowRepeatedBarCode";
    case StoreOption::kCheckDigitsRequired:
      return "RequireBarCodeCheckDigit";
    case StoreOption::kGtinEquivalence:
      return "BarCodeGtinEquivalence";
  }
  return "";
}

const char* StoreOptionName(StoreOption option) {
  switch (option) {
    case StoreOption::kRepeatsAllowed:
      return "repeats";
    case StoreOption::kCheckDigitsRequired:
      return "check-digits";
    case StoreOption::kGtinEquivalence:
      return "gtin-equivalence";
  }
  return "";
}

std::optional<StoreOption> StoreOptionNamed(std::string_view name) {
  for (StoreOption option : kStoreOptions) {
    if (EqualsIgnoreCaseAscii(name, StoreOptionName(option))) return option;
  }
  return std::nullopt;
}

std::vector<std::string> StoreOptionKeys() {
  std::vector<std::string> keys;
  for (StoreOption option : kStoreOptions) keys.emplace_back(StoreOptionKey(option));
  return keys;
}

// The key must match exactly, case included, unlike a name in StoreOptionNamed. A value of " 1 "
// turns the option on; "01", "true" or an empty value turns it off, even if it was on before.
void ReadStoreOption(StoreOptions& options, std::string_view key, std::string_view value) {
  for (StoreOption option : kStoreOptions) {
    if (key == StoreOptionKey(option)) options.Set(option, TrimSpaces(value) == "1");
  }
}

}  // namespace tolvane::services
