// pg_store_support.h
//
// What the source files of the PostgreSQL store (pg_store*.cpp) share: the
// call wrappers Read and Write of PgBarcodeStore, the keys of its advisory
// locks, and helpers that bind filter values and fill recordsets.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/recordset.h"
#include "services/filter.h"
#include "services/internal/pg_connection.h"
#include "services/pg_store.h"

namespace tolvane::services::internal {

// t_systemoption key of the repeat setting ("1": repeats allowed).
inline constexpr const char* kPgRepeatOption = "AllowRepeatedBarCode";
// Every system option row (store_options.h: ReadStoreOption reads them).
inline constexpr const char* kPgReadOptionsSql = "SELECT fkey, fvalue FROM t_systemoption";

// The first key of the advisory lock that every writer of barcodes takes
// for an item class (the second key is the item class id).
inline constexpr int32_t kPgBarcodeLockSpace = 0x546F6C77;

// The statement that takes the item-class locks for the ids in the int
// array $2 and for the item classes of the stored barcodes whose FIDs are
// in the bigint array $3, in item class order ($1: kPgBarcodeLockSpace).
inline constexpr const char* kPgLockItemClassesSql =
    "SELECT pg_advisory_xact_lock($1, t) FROM (SELECT DISTINCT t FROM "
    "(SELECT unnest($2::integer[]) AS t UNION SELECT ftypeid FROM t_barcode "
    "WHERE fid = ANY ($3::bigint[])) ids ORDER BY t) ordered";

// The statement that takes the item-class locks of every item class of the
// store, in item class order, and answers their ids in that order ($1:
// kPgBarcodeLockSpace). A writer that cannot know its item classes before
// its first write (an import) or that must hold them all (setting an
// option) takes it first, so that it waits for other writers and they for
// it, never both.
inline constexpr const char* kPgLockAllItemClassesSql =
    "SELECT c, pg_advisory_xact_lock($1, c) FROM (SELECT fitemclassid AS c FROM t_itemclass "
    "ORDER BY fitemclassid) ordered";

// `values` as PgParams (integers and texts as the filter holds them).
// Raises kErrFilterRefused for a text that is not Storable.
PgParams ParamsOf(const std::vector<FilterValue>& values);

// Whether the server committed transaction `xid` (as pg_current_xact_id
// gave it), asked over `conn`, reopened first when the server closed it;
// nullopt when that cannot be learnt. A write whose connection was lost at
// its commit asks this to tell stored from not stored.
std::optional<bool> TransactionCommitted(PgConnection& conn, const std::string& xid);

// True for a text the server can hold: valid UTF-8 without NUL. A text
// that is not equals no stored text.
bool Storable(std::string_view text);

// The rows of `result` into a recordset of `field_names`, one column a
// field in order.
std::shared_ptr<MemoryRecordset> FillRecordset(const PgResult& result,
                                               std::vector<std::string> field_names);

// The rows of `result` as a recordset of `field_names` (one column a field,
// in order), read in place: a field's value is made when it is asked for,
// as FillRecordset makes it. `field_names` must outlive the recordset (the
// store's own lists do).
std::shared_ptr<Recordset> ResultRecordset(PgResult result,
                                           const std::vector<std::string>& field_names);

// Waits a little, more after each failed attempt, so that writers that
// collided do not collide again in step.
inline void BackOff(int attempt) {
  thread_local std::minstd_rand random(std::random_device{}());
  const int base_ms = 2 << attempt;
  std::uniform_int_distribution<int> jitter(0, base_ms * 2 - 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(base_ms + jitter(random)));
}

}  // namespace tolvane::services::internal

namespace tolvane::services {

template <class Body>
auto PgBarcodeStore::Read(Body&& body) -> decltype(body()) {
  conn_->ReopenIfClosed();
  try {
    return body();
  } catch (const internal::PgError& error) {
    if (!error.ConnectionLost()) throw;
  }
  conn_->ReopenIfClosed();
  return body();
}

template <class Body>
auto PgBarcodeStore::Write(Body&& body) -> decltype(body()) {
  conn_->ReopenIfClosed();
  for (int attempt = 1;; ++attempt) {
    try {
      return body();
    } catch (const internal::PgError& error) {
      conn_->RollbackQuietly();
      if (!error.Retryable() || attempt >= kMaxWriteAttempts) throw;
    } catch (const Error&) {
      conn_->RollbackQuietly();
      throw;
    }
    internal::BackOff(attempt);
  }
}

}  // namespace tolvane::services
