/*
 * Writes barcodes to the store that the property string names: one call applies a change set, the
 * other clears an item. Both open the store for writing, pass on the session's user for the audit
 * trail and answer True unless something raises.
 */
#include "services/barcode_update_service.h"

#include "services/change_set.h"
#include "services/internal/service_call.h"
#include "services/messages.h"
#include "services/session.h"
#include "services/store_access.h"
#include "services/store_errors.h"
#include "suite/prog_ids.h"

namespace tolvane::services {

using internal::ServiceCall;

Variant BarcodeUpdateService::saveIDs(const std::string& props,
                                      std::shared_ptr<RecordVector>& changes) {
  return ServiceCall(kProgIdBarCodeUpdate, props, [&] {
    if (!changes) Raise(kErrChangeRefused, "", ServiceText("No change set was given."));
    std::vector<BarcodeChange> records = ReadChangeSet(*changes);
    std::shared_ptr<BarcodeStore> store = StoreForProps(props, StoreUse::kWrite);
    // An empty set skips the write, but the store has been opened by then, so a failure to open it
    // still raises.
    if (!records.empty()) store->ApplyChanges(records, ParseSession(props).user);
    return Variant(true);
  });
}

Variant BarcodeUpdateService::DeleteIDs(const std::string& props, int32_t& type_id,
                                        int32_t& item_id) {
  return ServiceCall(kProgIdBarCodeUpdate, props, [&] {
    StoreForProps(props, StoreUse::kWrite)->DeleteItemBarcodes(type_id, item_id, ParseSession(props).user);
    return Variant(true);
  });
}

}  // namespace tolvane::services
