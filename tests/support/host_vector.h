// host_vector.h
//
// A host's vector of barcode records as vector-mode windows read it: one
// record a barcode, "Mode" "0", an empty remark and the FIDs "h1", "h2" ...
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/variant.h"

namespace tolvane::testing {

inline std::shared_ptr<RecordVector> HostBarcodes(const std::vector<std::string>& barcodes) {
  auto vec = RecordVector::New();
  int n = 1;
  for (const std::string& barcode : barcodes) {
    auto record = RecordDict::New();
    record->SetValue("Mode", "0");
    record->SetValue("FBarCode", barcode);
    record->SetValue("FRemark", "");
    record->SetValue("FID", "h" + std::to_string(n++));
    vec->Add(Variant(record));
  }
  return vec;
}

}  // namespace tolvane::testing
