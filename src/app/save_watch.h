// save_watch.h
//
// SaveWatch sees how every change set of a run ended. While it lives, the
// update service is registered as a service that hands each call on to the
// real one and remembers the outcome of the last saveIDs: how many records
// of each kind went in, whether they were stored, and why not. The program
// reads it after the component returned, so that a change set the store
// refused is reported as such, whoever made the call (the window's own
// save, or the component's saveIDs).
//
// The outcome is kept under a lock: a call may come from another thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/object_registry.h"
#include "platform/record_vector.h"
#include "platform/variant.h"

namespace tolvane::app {

// How many rows of each kind a change set holds, by their "Mode".
struct RowCounts {
  int new_rows = 0;
  int changed = 0;
  int deleted = 0;
  int other = 0;  // records of no known mode, or that cannot be read

  int Total() const { return new_rows + changed + deleted + other; }
  // "2 rows (1 new, 1 deleted)", "2 records (1 new, 1 deleted)", in the
  // program's language.
  std::string DescribeRows() const;
  std::string DescribeRecords() const;
  // "1 new, 1 deleted": the kinds that the set holds.
  std::string Kinds() const;
};

RowCounts CountChangeSet(const RecordVector* changes);

struct SaveOutcome {
  RowCounts rows;
  bool stored = false;
  std::string reason;  // why not: the service's error, or its answer
};

class SaveWatch {
 public:
  // Wraps what is registered now under the update service's ProgID; with
  // nothing registered it watches nothing.
  SaveWatch();
  ~SaveWatch();
  SaveWatch(const SaveWatch&) = delete;
  SaveWatch& operator=(const SaveWatch&) = delete;

  // The last saveIDs of the run, if there was one.
  std::optional<SaveOutcome> Last() const;

  // Called by the wrapping service.
  void Record(SaveOutcome outcome);

 private:
  mutable std::mutex mutex_;
  std::optional<SaveOutcome> last_;
  std::unique_ptr<ScopedRegistration> registration_;
};

// True for the answers the update service gives when it stored a change
// set: the Boolean True or the number -1, as the component reads them.
bool AnswersTrue(const Variant& answer);

// `description` of a refused change set without the words that every such
// refusal of the services starts with ("The change set was not stored: ",
// in the language it was made in), for a line that says so itself.
std::string WhyNotStored(const std::string& description);

}  // namespace tolvane::app
