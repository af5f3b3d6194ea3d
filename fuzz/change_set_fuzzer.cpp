// Change-set files under arbitrary bytes, and the update service's reader
// of the records they hold. Oracles: a file is read or refused with an
// input error, nothing else; what it is read as, written, reads back to
// identical records, and is written the same again; the reader takes the
// records or refuses them with the change-set error, and what it takes
// keeps the limits it checks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/change_set_json.h"
#include "app/input_error.h"
#include "fuzz_check.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/text.h"
#include "services/change_set.h"
#include "services/store_errors.h"
#include "suite/barcode_record.h"

namespace {

bool SameRecords(const tolvane::RecordVector& a, const tolvane::RecordVector& b) {
  if (a.UBound() != b.UBound()) return false;
  for (int32_t i = 1; i <= a.UBound(); ++i) {
    std::shared_ptr<tolvane::RecordDict> left = a.Record(i);
    std::shared_ptr<tolvane::RecordDict> right = b.Record(i);
    if (!left || !right || left->Entries() != right->Entries()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvane;
  using namespace tolvane::fuzz;
  std::shared_ptr<RecordVector> records;
  try {
    records = app::ParseChangeSet(AsText(data, size));
  } catch (const app::InputError& error) {
    FUZZ_CHECK(error.Line() >= 1 && error.Column() >= 1, error.what());
    return 0;
  }
  FUZZ_CHECK(records != nullptr, "a vector");
  const std::string written = app::WriteChangeSet(*records);
  std::shared_ptr<RecordVector> again;
  try {
    again = app::ParseChangeSet(written);
  } catch (const app::InputError& error) {
    Fail("what was written reads back", written + " -> " + error.what());
  }
  FUZZ_CHECK(SameRecords(*records, *again), written);
  FUZZ_CHECK(app::WriteChangeSet(*again) == written, written);

  try {
    const auto changes = services::ReadChangeSet(*records);
    FUZZ_CHECK(changes.size() == static_cast<std::size_t>(records->UBound()), written);
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const services::BarcodeChange& change = changes[i];
      FUZZ_CHECK(change.index == static_cast<int32_t>(i + 1), written);
      if (change.kind == services::ChangeKind::kDeleted) continue;
      const std::size_t chars = Utf8Length(change.barcode);
      FUZZ_CHECK(chars >= 1 && chars <= static_cast<std::size_t>(kBarcodeMaxChars), written);
      FUZZ_CHECK(!change.remark ||
                     Utf8Length(*change.remark) <= static_cast<std::size_t>(kRemarkMaxChars),
                 written);
    }
  } catch (const Error& error) {
    FUZZ_CHECK(error.Number() == services::kErrChangeRefused, error.Description());
  }
  return 0;
}
