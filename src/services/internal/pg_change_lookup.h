// pg_change_lookup.h
//
// PgChangeLookup answers the change rules' questions (change_rules.h) for
// one change set on a PostgreSQL connection. A question a round trip would
// cost too much for a large set, so Begin asks the server everything the
// rules can ask about the set in one round trip: it opens the write
// transaction, takes the item-class locks of every class the set touches
// (so the answers stay true until the transaction ends), and reads the
// system options, the items that new records name, the stored rows that
// changed and deleted records name, and every stored holder of a barcode
// the set places, with its item. The questions are then answered from
// memory; one outside what was read (which the rules do not ask) goes to
// the server.
//
// The constructor opens the transaction and reads; it raises PgError (the
// caller rolls back what is left open).
//
// Borrows the connection; the caller writes the set and commits, or rolls
// back. Same thread as the connection.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/change_rules.h"
#include "services/internal/pg_connection.h"

namespace tolvane::services::internal {

class PgChangeLookup : public ChangeLookup {
 public:
  PgChangeLookup(PgConnection& conn, const std::vector<BarcodeChange>& changes);

  // The transaction's id, for asking the server after a lost commit.
  const std::string& TransactionId() const { return xid_; }

  StoreOptions Options() override { return options_; }
  std::optional<ItemLabel> FindItem(int32_t type_id, int32_t item_id) override;
  std::optional<StoredBarcode> FindStoredBarcode(int64_t fid) override;
  std::vector<BarcodeHolder> BarcodeHolders(int32_t type_id,
                                            const std::vector<std::string>& barcodes) override;
  // The login's rights, one round trip (asked only for a refusal).
  std::optional<FieldRights> SaverFieldRights(int32_t type_id) override;

 private:
  PgConnection& conn_;
  std::string xid_;
  StoreOptions options_;
  std::map<std::pair<int32_t, int32_t>, std::optional<ItemLabel>> items_;
  std::map<int64_t, std::optional<StoredBarcode>> stored_;
  // The (item class, barcode) pairs whose holders were read, and the
  // holders found (FIDs).
  std::set<std::pair<int32_t, std::string>> placed_;
  std::multimap<std::pair<int32_t, std::string>, int64_t> holders_;
};

// The option rules' questions on a PostgreSQL connection, asked inside the
// caller's transaction; one round trip each.
class PgRepeatLookup : public RepeatLookup {
 public:
  explicit PgRepeatLookup(PgConnection& conn) : conn_(conn) {}

  std::vector<RepeatGroup> RepeatedBarcodes() override;
  std::vector<RepeatGroup> RepeatedDigitCodes() override;
  std::vector<HeldBarcode> HeldBarcodes(int32_t type_id,
                                        const std::vector<std::string>& barcodes) override;

 private:
  PgConnection& conn_;
};

}  // namespace tolvane::services::internal
