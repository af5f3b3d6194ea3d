// record_vector.h
//
// RecordVector is an ordered list of records indexed from 1: LBound is 1 and
// UBound the number of records (0 when empty). It holds variants, normally
// each a RecordDict; Clone copies the list, sharing the records. A shared
// per-thread object (std::shared_ptr).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/export.h"
#include "platform/object.h"
#include "platform/variant.h"

namespace tolvane {

class RecordDict;

class TOLVANE_EXPORT RecordVector : public Object {
 public:
  RecordVector() = default;
  static std::shared_ptr<RecordVector> New() { return std::make_shared<RecordVector>(); }

  int32_t LBound() const { return 1; }
  int32_t UBound() const { return static_cast<int32_t>(items_.size()); }
  // Appends `record` at the end.
  void Add(Variant record);
  // The record at `index` (LBound..UBound). Raises kErrSubscriptOutOfRange.
  Variant Item(int32_t index) const;
  // Item(index) as a RecordDict; raises 13 when it holds something else.
  std::shared_ptr<RecordDict> Record(int32_t index) const;
  // A new vector with the same records.
  std::shared_ptr<RecordVector> Clone() const;

 private:
  std::vector<Variant> items_;
};

}  // namespace tolvane
