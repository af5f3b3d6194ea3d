// field_visibility.h
//
// What the session's user may see of the items of an item class, for the
// commands that print item codes and names (lookup, export). Reads the
// field rights through the registered services; per-thread, like them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.h"
#include "services/session.h"

namespace tolvane::app {

struct FieldVisibility {
  bool number = true;  // the item code
  bool name = true;    // the name and the full name
  // Why the rights could not be read (both fields are hidden then).
  std::optional<Error> error;
};

// The user's field rights on item class `type_id` (ReadFieldRights). An
// item class free of rights, or one the service does not know, shows
// everything; rights that cannot be read hide both fields. Never raises.
FieldVisibility ReadFieldVisibility(int32_t type_id);

// Raises kErrSessionInvalid when `session` names a user other than the
// login of a store that authenticates its users (a server store, whose
// field rights are the login's). A store that cannot be reached is left
// to the command's own call to report. For the commands that show item
// codes and names, before they show anything.
void CheckFieldRightsUser(const services::Session& session);

// The name of the user whose field rights count for `session`: the
// session's user, or on a server store the login (FieldRightsUser). Empty
// where the store cannot tell.
std::string RightsUserName(const services::Session& session);

}  // namespace tolvane::app
