// sqlite_change_lookup.h
//
// SqliteChangeLookup answers the change rules' questions (change_rules.h)
// over one SQLite connection, and SqliteRepeatLookup those of the option
// rules. It reads only; the caller holds the write
// transaction (SqliteTransaction, BEGIN IMMEDIATE) that keeps its answers
// true until the change set is written. Borrows the connection; same
// thread as the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/change_rules.h"
#include "services/internal/sqlite_db.h"

namespace tolvane::services::internal {

class SqliteChangeLookup : public ChangeLookup {
 public:
  // What SaverFieldRights answers: the store's rights of the saving user on
  // an item class (none without it).
  using RightsReader = std::function<std::optional<FieldRights>(int32_t type_id)>;

  explicit SqliteChangeLookup(SqliteDb& db, RightsReader saver_rights = nullptr)
      : db_(db), saver_rights_(std::move(saver_rights)) {}

  StoreOptions Options() override;
  std::optional<ItemLabel> FindItem(int32_t type_id, int32_t item_id) override;
  std::optional<StoredBarcode> FindStoredBarcode(int64_t fid) override;
  // One probe of the (FTypeID, FBarCode) index per barcode.
  std::vector<BarcodeHolder> BarcodeHolders(int32_t type_id,
                                            const std::vector<std::string>& barcodes) override;
  std::optional<FieldRights> SaverFieldRights(int32_t type_id) override {
    return saver_rights_ ? saver_rights_(type_id) : std::nullopt;
  }

 private:
  SqliteDb& db_;
  RightsReader saver_rights_;
};

class SqliteRepeatLookup : public RepeatLookup {
 public:
  explicit SqliteRepeatLookup(SqliteDb& db) : db_(db) {}

  std::vector<RepeatGroup> RepeatedBarcodes() override;
  std::vector<RepeatGroup> RepeatedDigitCodes() override;
  std::vector<HeldBarcode> HeldBarcodes(int32_t type_id,
                                        const std::vector<std::string>& barcodes) override;

 private:
  SqliteDb& db_;
};

}  // namespace tolvane::services::internal
