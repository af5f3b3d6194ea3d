/*
 * Serves rows from memory through a cursor that only moves forward. AddRow appends rows, Eof and
 * MoveNext walk them, and Field reads the current one by turning a name into a column index.
 * Reading, moving, counting and closing first pass RequireOpen, so they raise once the state is
 * closed.
 */
#include "platform/recordset.h"

#include "platform/text.h"

namespace tolvane {

std::optional<int64_t> Recordset::CountUpTo(int64_t) { return std::nullopt; }

void RaiseRecordsetClosed() {
  RaiseInternal(3704, "Operation is not allowed when the object is closed.");
}

void RaiseNoCurrentRecord() {
  RaiseInternal(kErrNoCurrentRecord,
                "Either BOF or EOF is True, or the current record has been deleted.");
}

std::size_t FieldIndex(const std::vector<std::string>& field_names, std::string_view name) {
  // Callers nearly always write a field as it is named, and a read asks
  // for fields once per row: the plain compare first, the case-folding
  // one only where that fails.
  for (std::size_t i = 0; i < field_names.size(); ++i) {
    const std::string& field = field_names[i];
    if (field.size() != name.size()) continue;
    // The first match wins: with fields "ID" and "id", asking for "id" gives index 0.
    if (field == name || EqualsIgnoreCaseAscii(field, name)) return i;
  }
  RaiseInternal(kErrFieldNotFound,
                "Item cannot be found in the collection corresponding to "
                "the requested name or ordinal: " +
                    std::string(name));
}

MemoryRecordset::MemoryRecordset(std::vector<std::string> field_names)
    : field_names_(std::move(field_names)) {}

void MemoryRecordset::AddRow(std::vector<Variant> values) {
  // Field indexes a row with a position found in the field names, so a shorter row would be read
  // past its end.
  if (values.size() != field_names_.size()) {
    RaiseInternal(kErrInvalidProcedureCall, "a recordset row needs one value per field");
  }
  rows_.push_back(std::move(values));
}

void MemoryRecordset::RequireOpen() const {
  if (state_ != kStateOpen) RaiseRecordsetClosed();
}

bool MemoryRecordset::Eof() const {
  RequireOpen();
  return position_ >= rows_.size();
}

void MemoryRecordset::MoveNext() {
  RequireOpen();
  if (position_ >= rows_.size()) RaiseNoCurrentRecord();
  ++position_;
}

void MemoryRecordset::Close() {
  RequireOpen();
  state_ = kStateClosed;
}

std::optional<int64_t> MemoryRecordset::CountUpTo(int64_t limit) {
  RequireOpen();
  // MoveNext never takes the position past the row count, so the subtraction cannot wrap. With 5
  // rows and position 2, 3 are left: a limit of 10 gives 3, a limit of 2 gives 2.
  const auto left = static_cast<int64_t>(rows_.size() - position_);
  return left < limit ? left : limit;
}

Variant MemoryRecordset::Field(std::string_view name) const {
  RequireOpen();
  // The name is resolved before the position is checked, so an unknown field raises
  // kErrFieldNotFound even at the end.
  const std::size_t i = FieldIndex(field_names_, name);
  if (position_ >= rows_.size()) RaiseNoCurrentRecord();
  return rows_[position_][i];
}

}  // namespace tolvane
