// host_vector.h
//
// A host's vector of barcode records as vector-mode windows read it: one
// record a barcode, "Mode" "0", an empty remark and the host's FID.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/variant.h"

namespace tolvane::testing {

// One record of a host's vector.
inline std::shared_ptr<RecordDict> HostRecord(const std::string& barcode, const Variant& remark,
                                              const Variant& fid) {
  auto record = RecordDict::New();
  record->SetValue("Mode", "0");
  record->SetValue("FBarCode", barcode);
  record->SetValue("FRemark", remark);
  record->SetValue("FID", fid);
  return record;
}

// Records with the text FIDs "h1", "h2" ...
inline std::shared_ptr<RecordVector> HostBarcodes(const std::vector<std::string>& barcodes) {
  auto vec = RecordVector::New();
  int n = 1;
  for (const std::string& barcode : barcodes) {
    vec->Add(Variant(HostRecord(barcode, std::string(), "h" + std::to_string(n++))));
  }
  return vec;
}

// Records with Long FIDs counting up from `first_fid`, as a host that
// keeps the store's ids passes them.
inline std::shared_ptr<RecordVector> HostBarcodes(const std::vector<std::string>& barcodes,
                                                  int32_t first_fid) {
  auto vec = RecordVector::New();
  int32_t fid = first_fid;
  for (const std::string& barcode : barcodes) {
    vec->Add(Variant(HostRecord(barcode, std::string(), fid++)));
  }
  return vec;
}

}  // namespace tolvane::testing
