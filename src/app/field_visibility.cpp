#include "app/field_visibility.h"

#include <memory>
#include <string>

#include "app/host_session.h"
#include "services/store_access.h"
#include "suite/field_rights.h"

namespace tolvane::app {

FieldVisibility ReadFieldVisibility(int32_t type_id) {
  const FieldRights rights = ReadFieldRights(type_id);
  // The program prints no code or name it could not confirm: a failed read
  // hides both, even a right read before the failure.
  if (rights.error) return FieldVisibility{false, false, rights.error};
  return FieldVisibility{rights.number_visible, rights.name_visible, std::nullopt};
}

void CheckFieldRightsUser(const services::Session& session) {
  const SessionTexts language(session);
  std::shared_ptr<services::BarcodeStore> store;
  try {
    store = services::StoreForSession(session);
  } catch (const Error&) {
    return;  // the command's own call reports it, with the source that raised it
  }
  services::FieldRightsUser(session, *store);
}

std::string RightsUserName(const services::Session& session) {
  if (!session.user.empty()) return session.user;
  try {
    return services::FieldRightsUser(session, *services::StoreForSession(session));
  } catch (const Error&) {
    return "";
  }
}

}  // namespace tolvane::app
