/*
 * Turns the 1-based indexes of callers into positions in a zero-based vector; Record goes through
 * Item, so both share its range check.
 */
#include "platform/record_vector.h"

#include "platform/record_dict.h"

namespace tolvane {

void RecordVector::Add(Variant record) { items_.push_back(std::move(record)); }

Variant RecordVector::Item(int32_t index) const {
  // In an empty list UBound is 0, so even index 1 raises.
  if (index < 1 || index > UBound()) RaiseInternal(kErrSubscriptOutOfRange, "Subscript out of range");
  return items_[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<RecordDict> RecordVector::Record(int32_t index) const {
  auto record = Item(index).As<RecordDict>();
  if (!record) RaiseObjectVariableNotSet();
  return record;
}

std::shared_ptr<RecordVector> RecordVector::Clone() const {
  auto copy = std::make_shared<RecordVector>();
  copy->items_ = items_;
  return copy;
}

}  // namespace tolvane
