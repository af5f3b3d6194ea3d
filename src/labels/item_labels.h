// item_labels.h
//
// The labels of an item's barcodes as the session's user may see them: the
// item's code and name are read through "Olmet.ItemInfo", and a field that
// the user's field rights hide (suite/field_rights.h) shows as "*****".
//
// Per-thread, like the services it creates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "labels/barcode_label.h"

namespace tolvane::labels {

struct ItemCaption {
  bool found = false;  // false: the item class has no such item
  std::string code;    // masked where the rights hide it
  std::string name;
};

// Reads the code and name of item `item_id` of item class `type_id`.
// Raises what the item-information service raises.
ItemCaption ReadItemCaption(int32_t type_id, int32_t item_id);

// One label for each barcode, in order, under the item's caption.
std::vector<BarcodeLabel> LabelsOf(const ItemCaption& caption,
                                   const std::vector<std::string>& barcodes);

}  // namespace tolvane::labels
