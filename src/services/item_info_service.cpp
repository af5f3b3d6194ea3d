/*
 * Hands one query text to the store that the property string names; choosing the store also
 * happens inside ServiceCall, under the same ProgID.
 */
#include "services/item_info_service.h"

#include "services/internal/service_call.h"
#include "services/store_access.h"
#include "suite/prog_ids.h"

namespace tolvane::services {

std::shared_ptr<Recordset> ItemInfoService::GetAnyRecordset(std::string props, std::string sql) {
  return internal::ServiceCall(kProgIdItemInfo, props,
                               [&] { return StoreForProps(props)->ReadOnlyQuery(sql); });
}

}  // namespace tolvane::services
