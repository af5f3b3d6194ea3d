// fake_suite.h
//
// FakeSuite is the suite's outside components in memory, for window and
// component tests: barcode info and update, item information, ledger-view
// data, error framework, shared properties and help, each registered under
// its real ProgID for the life of the FakeSuite (the earlier registrations
// come back afterwards). Tests fill its data, can make any component
// uncreatable or any method raise, and read the log of every call.
//
// Not thread-safe: one FakeSuite per test, used on the test's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/recordset.h"
#include "platform/variant.h"

namespace tolvane::testing {

struct FakeBarcode {
  int32_t fid = 0;
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::string barcode;
  std::optional<std::string> remark;  // nullopt: a Null remark
};

struct FakeItem {
  int32_t type_id = 0;
  int32_t item_id = 0;
  std::string number;
  std::string name;
  std::string full_name;
  bool deleted = false;
  int32_t checker = 0;
};

// One call made to a fake: component method name and its arguments as text
// (the property string is left out; objects show as "<object>").
struct FakeCall {
  std::string method;
  std::vector<std::string> args;
};

class FakeSuite {
 public:
  FakeSuite();
  ~FakeSuite();
  FakeSuite(const FakeSuite&) = delete;
  FakeSuite& operator=(const FakeSuite&) = delete;

  // Data.
  std::vector<FakeBarcode> barcodes;
  std::vector<FakeItem> items;
  Variant allow_repeat = false;  // what getisrepeated answers
  // SeachBarCode's records carry the stored record's "FID" too, as the
  // real service's do (by default only the four fields every caller reads).
  bool search_answers_fid = false;
  Variant check_digits_required = false;  // what GetCheckDigitsRequired answers
  Variant gtin_equivalence = false;       // what GetGtinEquivalence answers
  // Item classes that exist for "Bratch.GLData", with the "FieldRight"
  // record each answers (nullptr: the default value is answered).
  std::map<int32_t, std::shared_ptr<RecordDict>> item_classes;
  // The property string that "Caddel.ShareProps" answers for "PropsString"
  // (an object may be put here to test object properties).
  Variant props_string = std::string("store=fake.db;user=tester");

  // What saveIDs and DeleteIDs answer; every change set is kept.
  Variant save_answer = true;
  Variant delete_answer = true;
  std::vector<std::shared_ptr<RecordVector>> saved_sets;

  // Overrides: when set, they answer instead of the data above.
  std::function<std::shared_ptr<Recordset>(const std::string& filter)> search_answer;
  std::function<std::shared_ptr<Recordset>(const std::string& sql)> item_info_answer;
  std::function<std::shared_ptr<Recordset>(const std::string& filter, const std::string& order)>
      all_answer;
  std::function<Variant(int32_t type_id, const std::string& barcode)> item_id_answer;

  // Failure injection. A ProgID in `uncreatable` cannot be created (429);
  // a method name in `failing` raises that error when called. Method names
  // are the components' member names ("GetIDSet", "SeachBarCode", "saveIDs",
  // "GetAnyRecordset", "GetItemClass", "Refresh", "GetValue", "ShowHELP",
  // "GetProperty", ...).
  std::set<std::string> uncreatable;
  std::map<std::string, Error> failing;

  // Observed.
  std::vector<FakeCall> calls;
  std::vector<Error> handled_errors;  // given to "Pruvel.Zent"
  int help_objects_created = 0;
  std::map<std::string, int> created;  // ProgID (as registered) -> objects made

  // Calls of one method, in order.
  std::vector<FakeCall> CallsTo(const std::string& method) const;
  int CountCalls(const std::string& method) const;
  // The filters given to SeachBarCode, in order.
  std::vector<std::string> SearchFilters() const;
  void ClearCalls() { calls.clear(); }

  // Helpers to fill the data.
  FakeBarcode& AddBarcode(int32_t type_id, int32_t item_id, std::string barcode,
                          std::optional<std::string> remark = std::string());
  FakeItem& AddItem(int32_t type_id, int32_t item_id, std::string number, std::string name,
                    std::string full_name = {});
  const FakeItem* FindItem(int32_t type_id, int32_t item_id) const;
  // A "FieldRight" record with the given masks (nullopt: the key is absent).
  static std::shared_ptr<RecordDict> Rights(std::optional<Variant> number_access,
                                            std::optional<Variant> name_access);

  // Used by the fake components.
  void Log(std::string method, std::vector<std::string> args);
  void MaybeFail(const std::string& method) const;
  std::shared_ptr<Recordset> BarcodesOf(int32_t type_id, int32_t item_id,
                                        const std::string& order) const;
  std::shared_ptr<Recordset> AllBarcodes(const std::string& order) const;
  std::shared_ptr<Recordset> Search(const std::string& filter) const;
  std::shared_ptr<Recordset> LockQuery(const std::string& sql) const;

 private:
  std::vector<std::unique_ptr<ScopedRegistration>> registrations_;
  int next_fid_ = 1000;
};

}  // namespace tolvane::testing
