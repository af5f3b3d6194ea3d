// barcode_label.h
//
// BarcodeLabel is what one label shows: the barcode (as bars, and as text
// under them) and, above it, the item's code and name as the clerk may see
// them (a field the clerk's rights hide is already masked here).
//
// A plain value; copy freely.
#pragma once

#include <string>

namespace tolvane::labels {

struct BarcodeLabel {
  std::string barcode;
  std::string item_code;
  std::string item_name;
  friend bool operator==(const BarcodeLabel&, const BarcodeLabel&) = default;
};

}  // namespace tolvane::labels
