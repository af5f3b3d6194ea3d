// gl_data_service.h
//
// GLDataService is "Bratch.GLData", the ledger-view data: GetItemClass
// answers an item class of the store that the session's property string
// names (fetched with GetPropsString, since the call carries none), or
// nothing when the class does not exist. On the item class,
// Properties().Dictionary().GetValue("FieldRight", default) answers the
// session user's field rights (on a server store: the login's, and a
// session that names another user is refused with kErrSessionInvalid) as a
// RecordDict holding "FNumberAccess" and
// "FNameAccess" (each only when set), or `default` when the store holds no
// rights for that user and class (also for an unknown user). The
// dictionary answers "FItemClassID", "FNumber" and "FName" of the class
// too; any other name answers `default`.
//
// The item class reads the rights at Refresh, or at the first GetValue
// when Refresh was not called. Its objects share one state and belong to
// the thread that created them. Errors carry the ProgID as their source.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/barcode_store.h"
#include "suite/services.h"

namespace tolvane::services {

class GLDataService : public IGLData {
 public:
  GLDataService() = default;

  std::shared_ptr<IItemClass> GetItemClass(int32_t& type_id) override;
};

// What an item class and its properties share.
struct ItemClassState {
  std::shared_ptr<BarcodeStore> store;
  ItemClassRecord record;
  std::string user;
  std::optional<FieldRights> rights;
  bool loaded = false;

  void Load();
};

class ItemClass : public IItemClass {
 public:
  explicit ItemClass(std::shared_ptr<ItemClassState> state) : state_(std::move(state)) {}

  // Reads the user's rights again.
  void Refresh() override;
  std::shared_ptr<IItemClassProperties> Properties() override;

 private:
  std::shared_ptr<ItemClassState> state_;
};

class ItemClassProperties : public IItemClassProperties {
 public:
  explicit ItemClassProperties(std::shared_ptr<ItemClassState> state) : state_(std::move(state)) {}

  std::shared_ptr<IPropertyDictionary> Dictionary() override;

 private:
  std::shared_ptr<ItemClassState> state_;
};

class PropertyDictionary : public IPropertyDictionary {
 public:
  explicit PropertyDictionary(std::shared_ptr<ItemClassState> state) : state_(std::move(state)) {}

  // Names compare without regard to ASCII case.
  Variant GetValue(const std::string& name, const Variant& default_value) override;

 private:
  std::shared_ptr<ItemClassState> state_;
};

}  // namespace tolvane::services
