// item_field_masks.h
//
// Which fields of the items of an item class a user may see, decided from
// the field rights a store holds (BarcodeStore::UserFieldRights), for the
// services that answer item codes and names: in place of a field the user
// may not see they answer kMaskedFieldText (suite/field_rights.h). The
// item code is FNumber; the names are FName and FFullName, which one right
// governs.
//
// Free functions; no state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "services/barcode_store.h"

namespace tolvane::services {

struct ShownItemFields {
  bool number = true;  // FNumber
  bool name = true;    // FName and FFullName

  bool All() const { return number && name; }
};

// What `rights` (nullopt: none set) let the user see: a mask that is not
// set restricts nothing; one that is shows its field only while it holds
// kFieldViewRight.
ShownItemFields ShownFields(const std::optional<FieldRights>& rights);

// What the user may see of the items of item class `type_id`, whose rights
// `read_rights` reads. A class free of rights (IsRightsFreeItemClass) shows
// both fields and asks nothing; a read that raises an Error hides both, as
// nothing confirms them. Never raises an Error.
ShownItemFields ReadShownFields(int32_t type_id,
                                const std::function<std::optional<FieldRights>()>& read_rights);

// `text` where `shown`, else kMaskedFieldText.
std::string ShownText(bool shown, std::string text);

}  // namespace tolvane::services
