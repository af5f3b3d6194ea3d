// barcode_record.h
//
// The barcode record: the RecordDict in which one barcode travels between
// the maintenance window, the host program and the update service. Its keys,
// in the order they are written:
//   "Mode"      kBarcodeModeNew "0", kBarcodeModeChanged "2" or
//               kBarcodeModeDeleted "3" (text)
//   "NO"        the row number shown to the clerk (text)
//   "FTypeID"   item class (Long)
//   "FItemID"   item (Long)
//   "FBarCode"  the barcode, spaces around it removed (text)
//   "FRemark"   the remark (text)
//   "FID"       the stored barcode's id; "" for a new one (text)
// A barcode holds at most kBarcodeMaxChars characters and a remark at most
// kRemarkMaxChars; characters, not bytes (UTF-8 text).
//
// Constants and one pure builder; thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/record_dict.h"

namespace tolvane {

inline constexpr const char* kFieldMode = "Mode";
inline constexpr const char* kFieldNO = "NO";
inline constexpr const char* kFieldFTypeID = "FTypeID";
inline constexpr const char* kFieldFItemID = "FItemID";
inline constexpr const char* kFieldFBarCode = "FBarCode";
inline constexpr const char* kFieldFRemark = "FRemark";
inline constexpr const char* kFieldFID = "FID";

// Every key of the record, in the order NewBarcodeRecord writes them.
inline constexpr const char* kBarcodeRecordKeys[] = {kFieldMode,     kFieldNO,      kFieldFTypeID,
                                                     kFieldFItemID,  kFieldFBarCode, kFieldFRemark,
                                                     kFieldFID};

inline constexpr const char* kBarcodeModeNew = "0";
inline constexpr const char* kBarcodeModeChanged = "2";
inline constexpr const char* kBarcodeModeDeleted = "3";

inline constexpr int32_t kBarcodeMaxChars = 128;
inline constexpr int32_t kRemarkMaxChars = 100;

// The values of one record, as the record holds them.
struct BarcodeRecordFields {
  std::string mode;
  std::string no;
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::string barcode;
  std::string remark;
  std::string fid;
};

// A new record holding `fields` under every key, in kBarcodeRecordKeys
// order. Checks nothing: the update service refuses what is not valid.
std::shared_ptr<RecordDict> NewBarcodeRecord(const BarcodeRecordFields& fields);

// True when every store can hold `remark` whole: UTF-8 with no NUL (a file
// store would cut it at the NUL, a server refuses it).
bool StorableRemark(std::string_view remark);

}  // namespace tolvane
