/*
 * Puts a wrapper in front of the registered barcode update service, so that the outcome of a save
 * can be read after the component has made it. The SaveWatch constructor finds the real factory
 * and registers one that wraps what it makes; the wrapper's saveIDs counts the rows, calls the
 * real service and leaves the result with the watch, where Last reads it. Only the latest outcome
 * is kept, under a mutex. The wrapper holds a plain reference to the watch, so the watch must
 * outlive the services made through it.
 */
#include "app/save_watch.h"

#include <string_view>
#include <utility>

#include "app/output_text.h"
#include "app/program_text.h"
#include "platform/error.h"
#include "platform/record_dict.h"
#include "platform/text.h"
#include "services/change_set.h"
#include "suite/barcode_record.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

std::string AnswerText(const Variant& answer) {
  if (answer.IsEmpty() || answer.IsNull()) return Tr("nothing");
  if (answer.IsObject()) return Tr("an object");
  return answer.ToText();
}

// The update service as the watch shows it to the component: every call
// goes to the real service; saveIDs leaves its outcome with the watch.
class WatchedUpdate : public IBarcodeUpdate {
 public:
  WatchedUpdate(std::shared_ptr<IBarcodeUpdate> real, SaveWatch& watch)
      : real_(std::move(real)), watch_(watch) {}

  Variant saveIDs(const std::string& props, std::shared_ptr<RecordVector>& changes) override {
    SaveOutcome outcome;
    // Counted before the call, because the service gets `changes` by reference and may alter or
    // replace it.
    outcome.rows = CountChangeSet(changes.get());
    try {
      Variant answer = real_->saveIDs(props, changes);
      outcome.stored = AnswersTrue(answer);
      if (!outcome.stored) {
        outcome.reason =
            Tr("the update service answered {answer}", {{"answer", AnswerText(answer)}});
      }
      watch_.Record(std::move(outcome));
      return answer;
    } catch (const Error& error) {
      outcome.reason = WhyNotStored(error.Description());
      // The refusal is recorded and then raised again unchanged, so the component sees what the
      // real service raised. An exception of another type passes through without a record.
      watch_.Record(std::move(outcome));
      throw;
    }
  }

  Variant DeleteIDs(const std::string& props, int32_t& type_id, int32_t& item_id) override {
    return real_->DeleteIDs(props, type_id, item_id);
  }

 private:
  std::shared_ptr<IBarcodeUpdate> real_;
  SaveWatch& watch_;
};

}  // namespace

std::string RowCounts::Kinds() const {
  std::string kinds;
  auto add = [&kinds](int count, const std::string& kind) {
    // Kinds with no rows are left out: in English, 2 new and 1 deleted read "2 new, 1 deleted".
    // Rows counted as `other` get no words here.
    if (count == 0) return;
    if (!kinds.empty()) kinds += Tr(", ");
    kinds += kind;
  };
  add(new_rows, Tr("{count} new", {{"count", std::to_string(new_rows)}}));
  add(changed, Tr("{count} changed", {{"count", std::to_string(changed)}}));
  add(deleted, Tr("{count} deleted", {{"count", std::to_string(deleted)}}));
  return kinds;
}

std::string RowCounts::DescribeRows() const {
  const std::string count = std::to_string(Total());
  const std::string kinds = Kinds();
  // The number chooses between singular and plural, while the field takes the same number as text.
  // Without kinds a text of its own is used, so no empty brackets are printed.
  if (kinds.empty()) return TrN("{count} row", "{count} rows", static_cast<uint64_t>(Total()), {{"count", count}});
  return TrN("{count} row ({kinds})", "{count} rows ({kinds})", static_cast<uint64_t>(Total()),
             {{"count", count}, {"kinds", kinds}});
}

std::string RowCounts::DescribeRecords() const {
  const std::string count = std::to_string(Total());
  const std::string kinds = Kinds();
  if (kinds.empty()) return TrN("{count} record", "{count} records", static_cast<uint64_t>(Total()), {{"count", count}});
  return TrN("{count} record ({kinds})", "{count} records ({kinds})", static_cast<uint64_t>(Total()),
             {{"count", count}, {"kinds", kinds}});
}

RowCounts CountChangeSet(const RecordVector* changes) {
  RowCounts counts;
  // No change set at all counts as one without rows.
  if (!changes) return counts;
  for (int32_t i = changes->LBound(); i <= changes->UBound(); ++i) {
    std::shared_ptr<RecordDict> record;
    // A record that cannot be read, or of another mode, still counts: the
    // service refuses it and says why.
    try {
      record = changes->Record(i);
    } catch (const Error&) {
    }
    const Variant mode = record ? record->Value(kFieldMode) : Variant();
    // An object as the mode is not converted to text but counts as `other`, like a record that
    // could not be read. Spaces around a mode are ignored.
    const std::string text = mode.IsObject() ? "" : std::string(TrimSpaces(FieldText(mode)));
    if (text == kBarcodeModeNew) {
      ++counts.new_rows;
    } else if (text == kBarcodeModeChanged) {
      ++counts.changed;
    } else if (text == kBarcodeModeDeleted) {
      ++counts.deleted;
    } else {
      ++counts.other;
    }
  }
  return counts;
}

SaveWatch::SaveWatch() {
  std::optional<ObjectFactory> real = ObjectRegistry::Instance().Find(kProgIdBarCodeUpdate);
  // With no real service to wrap, nothing is registered and the constructor leaves the registry as
  // it was.
  if (!real || !*real) return;
  registration_ = std::make_unique<ScopedRegistration>(
      kProgIdBarCodeUpdate, [this, make = *real]() -> ObjectPtr {
        auto service = std::dynamic_pointer_cast<IBarcodeUpdate>(make());
        // An object without the IBarcodeUpdate interface is answered as null, not handed on
        // unwatched.
        if (!service) return nullptr;
        return std::make_shared<WatchedUpdate>(std::move(service), *this);
      });
}

SaveWatch::~SaveWatch() = default;

std::optional<SaveOutcome> SaveWatch::Last() const {
  // The outcome is copied out under the lock, so a later Record cannot change what the caller
  // holds.
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

void SaveWatch::Record(SaveOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_ = std::move(outcome);
}

bool AnswersTrue(const Variant& answer) {
  if (answer.Type() == VarType::kBoolean) return answer.ToBool();
  // A number counts as true only when it is -1, the numeric form of a COM True; 1 does not count
  // as stored.
  return answer.IsNumber() && answer.ToDouble() == -1;
}

std::string WhyNotStored(const std::string& description) {
  return services::WithoutRefusalOpening(description);
}

}  // namespace tolvane::app
