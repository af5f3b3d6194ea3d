// recordset.h
//
// Recordset is the forward-only result of a service query: named fields,
// rows read from the first to the end. MemoryRecordset holds its rows in
// memory; the services build one per query. Per-thread objects, shared by
// reference between the service that made them and their caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/object.h"
#include "platform/variant.h"

namespace tolvane {

inline constexpr int32_t kStateClosed = 0;
inline constexpr int32_t kStateOpen = 1;

class TOLVANE_EXPORT Recordset : public Object {
 public:
  // True when positioned after the last row (at once for an empty result).
  // Named Eof because EOF is a macro of the C library.
  virtual bool Eof() const = 0;
  // Moves to the next row. Raises kErrNoCurrentRecord when already at the end.
  virtual void MoveNext() = 0;
  // Closes the recordset; later reads raise. Closing twice raises.
  virtual void Close() = 0;
  // kStateOpen or kStateClosed.
  virtual int32_t State() const = 0;
  // The value of the named field (ASCII case ignored) in the current row.
  // Raises kErrFieldNotFound for an unknown name, kErrNoCurrentRecord at the end.
  virtual Variant Field(std::string_view name) const = 0;
  Variant operator[](std::string_view name) const { return Field(name); }
  // How many rows are left from the current one, counted up to `limit`
  // (so at most `limit`), when the recordset can tell without reading them;
  // nullopt when it cannot. A reader with a row limit asks it first.
  virtual std::optional<int64_t> CountUpTo(int64_t limit);
};

// What every recordset raises: a read or Close after Close; MoveNext or a
// field read past the last row.
[[noreturn]] TOLVANE_EXPORT void RaiseRecordsetClosed();
[[noreturn]] TOLVANE_EXPORT void RaiseNoCurrentRecord();
// The index of field `name` (ASCII case ignored) in `field_names`; raises
// kErrFieldNotFound when it is none of them.
TOLVANE_EXPORT std::size_t FieldIndex(const std::vector<std::string>& field_names,
                                      std::string_view name);

class TOLVANE_EXPORT MemoryRecordset : public Recordset {
 public:
  explicit MemoryRecordset(std::vector<std::string> field_names);

  // Appends a row; `values` are in the order of the field names.
  void AddRow(std::vector<Variant> values);
  std::size_t RowCount() const { return rows_.size(); }
  const std::vector<std::string>& FieldNames() const { return field_names_; }

  bool Eof() const override;
  void MoveNext() override;
  void Close() override;
  int32_t State() const override { return state_; }
  Variant Field(std::string_view name) const override;
  std::optional<int64_t> CountUpTo(int64_t limit) override;

 private:
  void RequireOpen() const;

  std::vector<std::string> field_names_;
  std::vector<std::vector<Variant>> rows_;
  std::size_t position_ = 0;
  int32_t state_ = kStateOpen;
};

}  // namespace tolvane
