#include "services/internal/sqlite_change_lookup.h"

#include "services/internal/sqlite_queries.h"
#include "services/internal/sqlite_store_support.h"

namespace tolvane::services::internal {

StoreOptions SqliteChangeLookup::Options() { return ReadStoreOptions(db_); }

std::optional<ItemLabel> SqliteChangeLookup::FindItem(int32_t type_id, int32_t item_id) {
  SqliteStatement statement =
      db_.Cached("SELECT FNumber, FName FROM t_Item WHERE FItemClassID = ?1 AND FItemID = ?2");
  statement.BindInt(1, type_id);
  statement.BindInt(2, item_id);
  if (!statement.Step()) return std::nullopt;
  return ItemLabel{statement.ColumnText(0), statement.ColumnText(1)};
}

std::optional<StoredBarcode> SqliteChangeLookup::FindStoredBarcode(int64_t fid) {
  SqliteStatement statement =
      db_.Cached("SELECT FTypeID, FItemID, FBarCode FROM t_BarCode WHERE FID = ?1");
  statement.BindInt(1, fid);
  if (!statement.Step()) return std::nullopt;
  return StoredBarcode{static_cast<int32_t>(statement.ColumnInt(0)),
                       static_cast<int32_t>(statement.ColumnInt(1)), statement.ColumnText(2)};
}

std::vector<BarcodeHolder> SqliteChangeLookup::BarcodeHolders(
    int32_t type_id, const std::vector<std::string>& barcodes) {
  std::vector<BarcodeHolder> holders;
  SqliteStatement statement = db_.Cached(kBarcodeHoldersSql);
  for (const std::string& barcode : barcodes) {
    statement.Reset();
    statement.BindInt(1, type_id);
    statement.BindText(2, barcode);
    while (statement.Step()) holders.push_back({barcode, statement.ColumnInt(0)});
  }
  return holders;
}

}  // namespace tolvane::services::internal
