// cls_client_bar_code.h
//
// clsClientBarCode is the public class that host programs create
// ("Tolvane.clsClientBarCode"): it opens the barcode maintenance window for
// one item or for all barcodes, stores a change set, deletes an item's
// barcodes and finds the item behind a barcode. It keeps no state between
// calls; the call context it shares with its windows is per thread
// (suite/call_context.h). Use it on the thread that runs the UI host.
//
// Errors: every method but saveIDs raises an Error to the host with the
// number and description of the failure and the source extended by
// GetErrSource ("...->Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/export.h"
#include "platform/object.h"
#include "platform/record_vector.h"
#include "platform/variant.h"

namespace tolvane {

class TOLVANE_EXPORT clsClientBarCode : public Object {
 public:
  clsClientBarCode();
  ~clsClientBarCode() override;

  // Opens the maintenance window for item `lItemID` of class `lTypeID` and
  // returns when the user closed it. Mode 1 (direct) loads from and saves
  // through the barcode services; any other mode loads `vecBarCode` and,
  // with mode 0, replaces `vecBarCode` by the confirmed change set, if this
  // very window produced one (a change set left by an earlier window is
  // dropped when the call starts). `vecBarCode` may be nothing in direct mode.
  void DisplayIDs(int32_t lTypeID, int32_t lItemID, int32_t lMode,
                  std::shared_ptr<RecordVector>& vecBarCode);
  void DisplayIDs(int32_t lTypeID, int32_t lItemID, int32_t lMode);

  // Deletes every barcode of the item through the update service.
  void DeleteIDs(int32_t lTypeID, int32_t lItemID);

  // Opens the window over every barcode that `strFilter` admits. The window
  // keeps the item class and mode of the last DisplayIDs on this thread but
  // runs with item 0, so nothing typed there can land under an item the
  // caller did not name; the thread's context and any change set left by an
  // earlier window are put back afterwards.
  void DisplayAllID(const std::string& strFilter = {});

  // Stores `vecBarCode` through the update service, with the wait cursor.
  // Answers True only when the service answered True. Never raises: on an
  // error shows the standard error box and answers False; a service that
  // answers anything but True gives False without a box.
  bool saveIDs(std::shared_ptr<RecordVector> vecBarCode);

  // The object that the barcode info service answers for `sBarCode` in item
  // class `lTypeID` (nothing when no item owns it), unchanged.
  Variant GetItemID(int32_t lTypeID, const std::string& sBarCode);

  // Number of instances alive in the process (DllCanUnloadNow).
  static int32_t LiveInstances();
};

}  // namespace tolvane
