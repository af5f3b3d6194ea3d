#include "app/save_watch.h"

#include <string_view>
#include <utility>

#include "app/output_text.h"
#include "platform/error.h"
#include "platform/record_dict.h"
#include "platform/text.h"
#include "suite/barcode_record.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::app {
namespace {

constexpr std::string_view kNotStoredPrefix = "The change set was not stored: ";

std::string AnswerText(const Variant& answer) {
  if (answer.IsEmpty() || answer.IsNull()) return "nothing";
  if (answer.IsObject()) return "an object";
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
    outcome.rows = CountChangeSet(changes.get());
    try {
      Variant answer = real_->saveIDs(props, changes);
      outcome.stored = AnswersTrue(answer);
      if (!outcome.stored) {
        outcome.reason = "the update service answered " + AnswerText(answer);
      }
      watch_.Record(std::move(outcome));
      return answer;
    } catch (const Error& error) {
      outcome.reason = WhyNotStored(error.Description());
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

std::string Rows(int count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string RowCounts::Describe(const std::string& noun) const {
  std::string kinds;
  auto add = [&kinds](int count, const char* kind) {
    if (count == 0) return;
    if (!kinds.empty()) kinds += ", ";
    kinds += std::to_string(count) + " " + kind;
  };
  add(new_rows, "new");
  add(changed, "changed");
  add(deleted, "deleted");
  return Rows(Total(), noun) + (kinds.empty() ? "" : " (" + kinds + ")");
}

RowCounts CountChangeSet(const RecordVector* changes) {
  RowCounts counts;
  if (!changes) return counts;
  for (int32_t i = changes->LBound(); i <= changes->UBound(); ++i) {
    std::shared_ptr<RecordDict> record;
    try {
      record = changes->Record(i);
    } catch (const Error&) {
      continue;  // the service refuses it and says why
    }
    if (!record) continue;
    const Variant mode = record->Value(kFieldMode);
    if (mode.IsObject()) continue;
    const std::string text(TrimSpaces(FieldText(mode)));
    if (text == kBarcodeModeNew) {
      ++counts.new_rows;
    } else if (text == kBarcodeModeChanged) {
      ++counts.changed;
    } else if (text == kBarcodeModeDeleted) {
      ++counts.deleted;
    }
  }
  return counts;
}

SaveWatch::SaveWatch() {
  std::optional<ObjectFactory> real = ObjectRegistry::Instance().Find(kProgIdBarCodeUpdate);
  if (!real || !*real) return;
  registration_ = std::make_unique<ScopedRegistration>(
      kProgIdBarCodeUpdate, [this, make = *real]() -> ObjectPtr {
        auto service = std::dynamic_pointer_cast<IBarcodeUpdate>(make());
        if (!service) return nullptr;
        return std::make_shared<WatchedUpdate>(std::move(service), *this);
      });
}

SaveWatch::~SaveWatch() = default;

std::optional<SaveOutcome> SaveWatch::Last() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

void SaveWatch::Record(SaveOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_ = std::move(outcome);
}

bool AnswersTrue(const Variant& answer) {
  if (answer.Type() == VarType::kBoolean) return answer.ToBool();
  return answer.IsNumber() && answer.ToDouble() == -1;
}

std::string WhyNotStored(const std::string& description) {
  std::string_view text = description;
  if (text.substr(0, kNotStoredPrefix.size()) == kNotStoredPrefix) {
    text.remove_prefix(kNotStoredPrefix.size());
  }
  return std::string(text);
}

}  // namespace tolvane::app
