/*
 * Keeps one store and one bulk write for the life of the object and forwards each call to that
 * write through ServiceCall. The constructor begins the write, chunks are then added, and without
 * a Commit nothing is stored.
 */
#include "services/bulk_update.h"

#include <utility>

#include "platform/error.h"
#include "platform/text.h"
#include "services/internal/service_call.h"
#include "services/messages.h"
#include "services/store_errors.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/prog_ids.h"

namespace tolvane::services {

using internal::ServiceCall;

BulkBarcodeUpdate::BulkBarcodeUpdate(std::string props) : props_(std::move(props)) {
  ServiceCall(kProgIdBarCodeUpdate, props_, [&] {
    const Session session = ParseSession(props_);
    store_ = StoreForSession(session);
    // On a store that authenticates its users the login writes; the
    // property string may not name someone else.
    FieldRightsUser(session, *store_);
    // Begun last because it takes the store's write lock: a refused session raises before that.
    write_ = store_->BeginBulkWrite(session.user);
  });
}

BulkBarcodeUpdate::~BulkBarcodeUpdate() = default;

bool BulkBarcodeUpdate::ItemClassExists(int32_t type_id) {
  return ServiceCall(kProgIdBarCodeUpdate, props_, [&] { return write_->ItemClassExists(type_id); });
}

StoreOptions BulkBarcodeUpdate::Options() {
  return ServiceCall(kProgIdBarCodeUpdate, props_, [&] { return write_->Options(); });
}

std::vector<ItemRecord> BulkBarcodeUpdate::FindItems(int32_t type_id,
                                                     const std::vector<std::string>& numbers) {
  return ServiceCall(kProgIdBarCodeUpdate, props_,
                     [&] { return write_->FindItems(type_id, numbers); });
}

// While repeats are off, after a first chunk of 100 rows, row 5 of the second chunk repeating that
// chunk's row 2 is answered with row 5 and earlier_row 102.
std::vector<BulkRepeat> BulkBarcodeUpdate::Add(const std::vector<BulkBarcodeRow>& rows) {
  return ServiceCall(kProgIdBarCodeUpdate, props_, [&] { return write_->Add(rows); });
}

void BulkBarcodeUpdate::Commit() {
  ServiceCall(kProgIdBarCodeUpdate, props_, [&] { write_->Commit(); });
}

}  // namespace tolvane::services
