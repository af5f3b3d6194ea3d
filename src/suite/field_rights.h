// field_rights.h
//
// The clerk's field rights on an item class: whether the item code and the
// item names may be seen. They are read from the ledger-view data service
// ("Bratch.GLData"): the item class, refreshed; its properties' dictionary;
// the RecordDict under "FieldRight", whose "FNumberAccess" and "FNameAccess"
// allow the view when they hold kFieldViewRight. A missing record or key
// restricts nothing.
//
// Free functions; per-thread, like the services they create.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/error.h"

namespace tolvane {

// What a field that the clerk may not see shows in its place.
inline constexpr const char* kMaskedFieldText = "*****";

// The view right of a field, in "FNumberAccess" and "FNameAccess".
inline constexpr int32_t kFieldViewRight = 262144;  // 0x40000

// True when the access mask `mask` of a field holds its view right.
inline bool ViewRightIn(int32_t mask) { return (mask & kFieldViewRight) != 0; }

// Item classes whose fields are never restricted (besides every id <= 0).
bool IsRightsFreeItemClass(int32_t lTypeID);

// What ReadFieldRights found.
struct FieldRights {
  bool number_visible = true;
  bool name_visible = true;
  // False when the service knows no such item class; both fields stay
  // visible.
  bool item_class_found = true;
  // The failure that ended the read (the service cannot be created, a call
  // raises, properties or dictionary are nothing, a value is no number).
  // Every field whose right had not been read and allowed by then is not
  // visible; the code's right is read before the names'.
  std::optional<Error> error;
};

// Reads the rights on item class `lTypeID`. Rights-free classes ask
// nothing. Never raises an Error: a failure is answered in `error`.
FieldRights ReadFieldRights(int32_t lTypeID);

}  // namespace tolvane
