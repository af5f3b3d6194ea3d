/*
 * Forwards deletion of an item's barcodes and the lookup of a barcode's item to service objects
 * created anew for each call. A caught Error is rethrown with its number and description kept and
 * its source extended by the method's name. Constructor and destructor keep the process-wide
 * instance count, atomic because objects may come and go on different threads.
 */
#include "component/cls_client_bar_code.h"

#include <atomic>

#include "platform/error.h"
#include "platform/object_registry.h"
#include "suite/gfunc.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane {
namespace {

std::atomic<int32_t> live_instances{0};

}  // namespace

clsClientBarCode::clsClientBarCode() { ++live_instances; }
clsClientBarCode::~clsClientBarCode() { --live_instances; }

int32_t clsClientBarCode::LiveInstances() { return live_instances.load(); }

void clsClientBarCode::DeleteIDs(int32_t lTypeID, int32_t lItemID) {
  std::shared_ptr<IBarcodeUpdate> update;
  try {
    update = CreateObject<IBarcodeUpdate>(kProgIdBarcodeUpdate);
    update->DeleteIDs(GetPropsString(), lTypeID, lItemID);
    update.reset();
  } catch (const Error& error) {
    update.reset();
    throw Error(error.Number(),
                GetErrSource(error, kProgIdClientBarCode, "clsClientBarCode_DeleteIDs"),
                error.Description());
  }
}

Variant clsClientBarCode::GetItemID(int32_t lTypeID, const std::string& sBarCode) {
  std::shared_ptr<IBarcodeInfo> info;
  try {
    info = CreateObject<IBarcodeInfo>(kProgIdBarcodeInfo);
    // The service works on a local copy, so the caller's const string stays untouched whatever the
    // call does to its argument.
    std::string barcode = sBarCode;
    Variant item = info->GetItemID(GetPropsString(), lTypeID, barcode);
    info.reset();
    return item;
  } catch (const Error& error) {
    info.reset();
    throw Error(error.Number(),
                GetErrSource(error, kProgIdClientBarCode, "clsClientBarCode_GetItemID"),
                error.Description());
  }
}

}  // namespace tolvane
