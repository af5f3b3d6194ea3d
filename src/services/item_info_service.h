// item_info_service.h
//
// ItemInfoService is "Olmet.ItemInfo": a read-only query over the item
// tables of the store that the property string names, such as the item
// lock check
//
//   select 1 from t_Item where (FDeleted =1 or IsNull(FChkUserID,0) <>0)
//     and FItemClassID =5 and FItemID =7
//
// which runs as written (BarcodeStore::ReadOnlyQuery). Errors carry the
// ProgID as their source.
//
// Cheap to create; holds nothing between calls. Use it on one thread.
#pragma once

#include "suite/services.h"

namespace tolvane::services {

class ItemInfoService : public IItemInfo {
 public:
  ItemInfoService() = default;

  // The rows of `sql`, its columns named as the query names them. Raises
  // kErrQueryRefused, having run nothing, for a text that is not one
  // read-only query over t_Item, t_ItemClass and t_BarCode.
  std::shared_ptr<Recordset> GetAnyRecordset(std::string props, std::string sql) override;
};

}  // namespace tolvane::services
