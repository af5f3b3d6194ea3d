// store_options.h
//
// The system options of a barcode store, kept in its t_SystemOption table
// as key/value rows ("1" on, anything else off; spaces around ignored). An
// option the store does not hold (an older store) reads as off.
//
//   repeats           key "AllowRepeatedBarCode": one barcode may be stored
//                     more than once in an item class (no uniqueness check).
//   check-digits      key "RequireBarCodeCheckDigit": a new or changed
//                     barcode of 8, 12, 13 or 14 digits whose check digit
//                     is wrong (EAN-8, UPC-A, EAN-13, GTIN-14) is refused
//                     instead of being stored with a hint. Stored barcodes
//                     are left alone.
//   gtin-equivalence  key "BarCodeGtinEquivalence": valid GTINs with one
//                     14-digit normal form (GtinNormalForm, suite/gtin.h:
//                     a UPC-A code and the same code as EAN-13 or GTIN-14
//                     with leading zeros) are one product code for the
//                     uniqueness check and for lookup.
//
// Values and pure functions; thread-safe.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::services {

enum class StoreOption {
  kRepeatsAllowed,
  kCheckDigitsRequired,
  kGtinEquivalence,
};

// Every option, in the order they are listed to users.
inline constexpr std::array<StoreOption, 3> kStoreOptions = {
    StoreOption::kRepeatsAllowed, StoreOption::kCheckDigitsRequired, StoreOption::kGtinEquivalence};

struct StoreOptions {
  bool repeats_allowed = false;
  bool check_digits_required = false;
  bool gtin_equivalence = false;

  bool Get(StoreOption option) const;
  void Set(StoreOption option, bool on);

  friend bool operator==(const StoreOptions&, const StoreOptions&) = default;
};

// The option's t_SystemOption key ("AllowRepeatedBarCode").
const char* StoreOptionKey(StoreOption option);

// The option's name for users ("repeats", "check-digits",
// "gtin-equivalence"), and the option a name (ASCII case ignored) names.
const char* StoreOptionName(StoreOption option);
std::optional<StoreOption> StoreOptionNamed(std::string_view name);

// The keys of every option, in the order of kStoreOptions.
std::vector<std::string> StoreOptionKeys();

// Sets, in `options`, the option whose key is `key` from its stored
// `value`; a key of no option is ignored.
void ReadStoreOption(StoreOptions& options, std::string_view key, std::string_view value);

// The stored value of an option that is `on` ("1" or "0").
inline const char* StoreOptionValue(bool on) { return on ? "1" : "0"; }

}  // namespace tolvane::services
