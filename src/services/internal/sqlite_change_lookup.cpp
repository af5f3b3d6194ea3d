/*
 * Answers the questions of the barcode rules by running fixed SQL over t_Item and t_BarCode and
 * copying the rows into plain values. Lookups for a list of barcodes run one statement again for
 * each barcode, while the searches for repeats group the whole table in one query. The results own
 * their text, so they outlive the statement, whose handle is released as the method returns.
 */
#include "services/internal/sqlite_change_lookup.h"

#include <algorithm>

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
    // A statement that was stepped must be reset before it takes new bindings, or SQLite refuses
    // them as misuse. A barcode listed twice is probed twice, and its holders are returned twice.
    statement.Reset();
    statement.BindInt(1, type_id);
    statement.BindText(2, barcode);
    while (statement.Step()) holders.push_back({barcode, statement.ColumnInt(0)});
  }
  return holders;
}

namespace {

std::vector<RepeatGroup> Groups(SqliteStatement statement) {
  std::vector<RepeatGroup> groups;
  while (statement.Step()) {
    groups.push_back({static_cast<int32_t>(statement.ColumnInt(0)), statement.ColumnText(1)});
  }
  return groups;
}

}  // namespace

std::vector<RepeatGroup> SqliteRepeatLookup::RepeatedBarcodes() {
  return Groups(db_.Prepare(
      "SELECT FTypeID, FBarCode FROM t_BarCode GROUP BY FTypeID, FBarCode "
      "HAVING count(*) > 1 ORDER BY FTypeID, FBarCode"));
}

std::vector<RepeatGroup> SqliteRepeatLookup::RepeatedDigitCodes() {
  // Dropping leading zeros puts one number written at different lengths into one group: 01234565
  // and 0000001234565 both become 1234565. The GLOB test shuts out codes that hold anything but
  // digits.
  return Groups(db_.Prepare(
      "SELECT FTypeID, ltrim(FBarCode, '0') AS d FROM t_BarCode "
      "WHERE length(FBarCode) IN (8, 12, 13, 14) AND FBarCode NOT GLOB '*[^0-9]*' "
      "GROUP BY FTypeID, d HAVING count(*) > 1 ORDER BY FTypeID, d"));
}

std::vector<HeldBarcode> SqliteRepeatLookup::HeldBarcodes(
    int32_t type_id, const std::vector<std::string>& barcodes) {
  std::vector<HeldBarcode> rows;
  SqliteStatement statement = db_.Cached(
      "SELECT b.FID, b.FItemID, b.FBarCode, i.FNumber, i.FName FROM t_BarCode b "
      "LEFT JOIN t_Item i ON i.FItemClassID = b.FTypeID AND i.FItemID = b.FItemID "
      "WHERE b.FTypeID = ?1 AND b.FBarCode = ?2");
  for (const std::string& barcode : barcodes) {
    statement.Reset();
    statement.BindInt(1, type_id);
    statement.BindText(2, barcode);
    while (statement.Step()) {
      HeldBarcode row{statement.ColumnInt(0), static_cast<int32_t>(statement.ColumnInt(1)),
                      statement.ColumnText(2), std::nullopt};
      // The left join keeps a barcode that has no matching item; FNumber then reads as NULL and
      // the row is returned without a label.
      if (!statement.ColumnIsNull(3)) {
        row.item = ItemLabel{statement.ColumnText(3), statement.ColumnText(4)};
      }
      rows.push_back(std::move(row));
    }
  }
  // Rows were gathered barcode by barcode, so the order by FID across the whole list has to be
  // made here.
  std::sort(rows.begin(), rows.end(),
            [](const HeldBarcode& a, const HeldBarcode& b) { return a.fid < b.fid; });
  return rows;
}

}  // namespace tolvane::services::internal
