/*
 * Looks up an item class for the current session and answers its fields and the user's field
 * rights by name. GetItemClass puts the store, the record and the user into one ItemClassState,
 * which the item class, its properties and their dictionary share. A Refresh on the item class
 * therefore shows in dictionaries handed out earlier.
 */
#include "services/gl_data_service.h"

#include "platform/record_dict.h"
#include "platform/text.h"
#include "services/internal/service_call.h"
#include "services/store_access.h"
#include "services/messages.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"

namespace tolvane::services {

using internal::ServiceCall;

std::shared_ptr<IItemClass> GLDataService::GetItemClass(int32_t& type_id) {
  return ServiceCall(kProgIdGLData, [&]() -> std::shared_ptr<IItemClass> {
    Session session = ParseSession(GetPropsString());
    std::shared_ptr<BarcodeStore> store = StoreForSession(session);
    // Settled before the class is looked up, so a session refused here raises even when the class
    // does not exist.
    std::string user = FieldRightsUser(session, *store);
    std::optional<ItemClassRecord> record = store->FindItemClass(type_id);
    if (!record) return nullptr;
    auto state = std::make_shared<ItemClassState>();
    state->store = std::move(store);
    state->record = std::move(*record);
    state->user = std::move(user);
    return std::make_shared<ItemClass>(std::move(state));
  });
}

void ItemClassState::Load() {
  // An empty user has no rights, and the store is not asked. If the query throws, `loaded` keeps
  // its value, so after a failed first read the next GetValue for the rights tries again.
  rights = user.empty() ? std::nullopt : store->UserFieldRights(user, record.item_class_id);
  loaded = true;
}

void ItemClass::Refresh() {
  ServiceCall(kProgIdGLData, [&] { state_->Load(); });
}

std::shared_ptr<IItemClassProperties> ItemClass::Properties() {
  return std::make_shared<ItemClassProperties>(state_);
}

std::shared_ptr<IPropertyDictionary> ItemClassProperties::Dictionary() {
  return std::make_shared<PropertyDictionary>(state_);
}

Variant PropertyDictionary::GetValue(const std::string& name, const Variant& default_value) {
  return ServiceCall(kProgIdGLData, [&]() -> Variant {
    if (EqualsIgnoreCaseAscii(name, "FItemClassID")) return state_->record.item_class_id;
    if (EqualsIgnoreCaseAscii(name, "FNumber")) return state_->record.number;
    if (EqualsIgnoreCaseAscii(name, "FName")) return state_->record.name;
    if (!EqualsIgnoreCaseAscii(name, "FieldRight")) return default_value;
    if (!state_->loaded) state_->Load();
    if (!state_->rights) return default_value;
    auto record = RecordDict::New();
    // Rights with neither access set give an empty record, not the default.
    if (state_->rights->number_access) record->SetValue("FNumberAccess", *state_->rights->number_access);
    if (state_->rights->name_access) record->SetValue("FNameAccess", *state_->rights->name_access);
    return Variant(record);
  });
}

}  // namespace tolvane::services
