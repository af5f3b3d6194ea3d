/*
 * Stands in for the suite's services in tests. The FakeSuite constructor registers a factory for
 * each service id, and the objects those factories make keep a reference to the suite, which holds
 * the data, the scripted answers and the call log. A typical service method logs its call, lets
 * MaybeFail raise a scripted error, and then answers from a test's override or from the stored
 * rows. Filters and queries arrive as text and are parsed strictly, so one of an unexpected shape
 * raises instead of finding nothing. The suite has to outlive the service objects it hands out.
 */
#include "support/fake_suite.h"

#include <algorithm>
#include <regex>

#include "platform/ui_host.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::testing {
namespace {

// Makes a value fit for the call log, with fixed marks for Null and objects so that a test can
// compare them as plain strings.
std::string Text(const Variant& value) {
  if (value.IsNull()) return "<null>";
  if (value.IsObject()) return "<object>";
  return value.ToText();
}

// A barcode without a remark answers Null, which stays distinct from a remark that is an empty
// text.
Variant RemarkValue(const FakeBarcode& b) {
  return b.remark ? Variant(*b.remark) : Variant::Null();
}

class FakeBarcodeInfo : public IBarcodeInfo {
 public:
  explicit FakeBarcodeInfo(FakeSuite& suite) : suite_(suite) {}
  std::shared_ptr<Recordset> GetIDSet(const std::string&, int32_t& type_id, int32_t& item_id,
                                      std::string& order) override {
    // Logged before the scripted failure, so a call that raises still shows up in CallsTo and
    // CountCalls.
    suite_.Log("GetIDSet", {std::to_string(type_id), std::to_string(item_id), order});
    suite_.MaybeFail("GetIDSet");
    return suite_.BarcodesOf(type_id, item_id, order);
  }
  std::shared_ptr<Recordset> GetAllIDSet(const std::string&, std::string& filter,
                                         std::string& order) override {
    suite_.Log("GetAllIDSet", {filter, order});
    suite_.MaybeFail("GetAllIDSet");
    // Without an override the filter is only logged: the stored barcodes all come back, whatever
    // it says.
    if (suite_.all_answer) return suite_.all_answer(filter, order);
    return suite_.AllBarcodes(order);
  }
  std::shared_ptr<Recordset> SeachBarCode(const std::string&, std::string& filter) override {
    suite_.Log("SeachBarCode", {filter});
    suite_.MaybeFail("SeachBarCode");
    // An override receives the raw filter and skips the parsing in Search, so it can answer
    // filters that Search would refuse.
    if (suite_.search_answer) return suite_.search_answer(filter);
    return suite_.Search(filter);
  }
  Variant GetItemID(const std::string&, int32_t& type_id, std::string& barcode) override {
    suite_.Log("GetItemID", {std::to_string(type_id), barcode});
    suite_.MaybeFail("GetItemID");
    if (suite_.item_id_answer) return suite_.item_id_answer(type_id, barcode);
    // The first match in order of adding wins when several items hold the same barcode. The text
    // is compared exactly, letter case included.
    for (const FakeBarcode& b : suite_.barcodes) {
      if (b.type_id != type_id || b.barcode != barcode) continue;
      auto record = RecordDict::New();
      record->SetValue("FItemID", b.item_id);
      // A barcode whose item was never added still answers its FItemID, but the record then has no
      // FNumber and no FName.
      if (const FakeItem* item = suite_.FindItem(b.type_id, b.item_id)) {
        record->SetValue("FNumber", item->number);
        record->SetValue("FName", item->name);
      }
      return Variant(record);
    }
    // Nobody owns the barcode: the answer is Nothing, not a record without entries.
    return Variant::Nothing();
  }
  Variant getisrepeated(const std::string&) override {
    suite_.Log("getisrepeated", {});
    suite_.MaybeFail("getisrepeated");
    return suite_.allow_repeat;
  }
  Variant GetCheckDigitsRequired(const std::string&) override {
    suite_.Log("GetCheckDigitsRequired", {});
    suite_.MaybeFail("GetCheckDigitsRequired");
    return suite_.check_digits_required;
  }
  Variant GetGtinEquivalence(const std::string&) override {
    suite_.Log("GetGtinEquivalence", {});
    suite_.MaybeFail("GetGtinEquivalence");
    return suite_.gtin_equivalence;
  }

 private:
  FakeSuite& suite_;
};

// Takes changes and deletions without applying them: the stored barcodes stay as they were, so a
// later GetIDSet shows the old rows. Tests look at saved_sets and the call log instead.
class FakeBarcodeUpdate : public IBarcodeUpdate {
 public:
  explicit FakeBarcodeUpdate(FakeSuite& suite) : suite_(suite) {}
  Variant saveIDs(const std::string&, std::shared_ptr<RecordVector>& changes) override {
    // Logs the upper bound of the set, not its count, and a mark when no set was passed.
    suite_.Log("saveIDs", {changes ? std::to_string(changes->UBound()) : "<nothing>"});
    suite_.MaybeFail("saveIDs");
    // Reached only when no failure is scripted, so a refused save leaves no entry. The pointer is
    // shared with the caller, not a copy of the set.
    suite_.saved_sets.push_back(changes);
    return suite_.save_answer;
  }
  Variant DeleteIDs(const std::string&, int32_t& type_id, int32_t& item_id) override {
    suite_.Log("DeleteIDs", {std::to_string(type_id), std::to_string(item_id)});
    suite_.MaybeFail("DeleteIDs");
    return suite_.delete_answer;
  }

 private:
  FakeSuite& suite_;
};

class FakeItemInfo : public IItemInfo {
 public:
  explicit FakeItemInfo(FakeSuite& suite) : suite_(suite) {}
  std::shared_ptr<Recordset> GetAnyRecordset(std::string, std::string sql) override {
    suite_.Log("GetAnyRecordset", {sql});
    suite_.MaybeFail("GetAnyRecordset");
    // The override sees the SQL text as sent; otherwise LockQuery has to recognise it.
    if (suite_.item_info_answer) return suite_.item_info_answer(sql);
    return suite_.LockQuery(sql);
  }

 private:
  FakeSuite& suite_;
};

// Last link of the chain from item class to properties to dictionary, through which the rights
// record is handed unchanged.
class FakeDictionary : public IPropertyDictionary {
 public:
  FakeDictionary(FakeSuite& suite, std::shared_ptr<RecordDict> rights)
      : suite_(suite), rights_(std::move(rights)) {}
  Variant GetValue(const std::string& name, const Variant& default_value) override {
    suite_.Log("GetValue", {name, Text(default_value)});
    suite_.MaybeFail("GetValue");
    // Without a rights record, "FieldRight" is treated like any other name and the caller's
    // default comes back.
    if (name == "FieldRight" && rights_) return Variant(rights_);
    return default_value;
  }

 private:
  FakeSuite& suite_;
  std::shared_ptr<RecordDict> rights_;
};

class FakeProperties : public IItemClassProperties {
 public:
  FakeProperties(FakeSuite& suite, std::shared_ptr<RecordDict> rights)
      : suite_(suite), rights_(std::move(rights)) {}
  std::shared_ptr<IPropertyDictionary> Dictionary() override {
    suite_.Log("Dictionary", {});
    suite_.MaybeFail("Dictionary");
    return std::make_shared<FakeDictionary>(suite_, rights_);
  }

 private:
  FakeSuite& suite_;
  std::shared_ptr<RecordDict> rights_;
};

class FakeItemClass : public IItemClass {
 public:
  FakeItemClass(FakeSuite& suite, std::shared_ptr<RecordDict> rights)
      : suite_(suite), rights_(std::move(rights)) {}
  void Refresh() override {
    suite_.Log("Refresh", {});
    suite_.MaybeFail("Refresh");
  }
  std::shared_ptr<IItemClassProperties> Properties() override {
    suite_.Log("Properties", {});
    suite_.MaybeFail("Properties");
    return std::make_shared<FakeProperties>(suite_, rights_);
  }

 private:
  FakeSuite& suite_;
  std::shared_ptr<RecordDict> rights_;
};

// Tells two cases apart: an id missing from item_classes answers no class at all, while an id
// stored with a null record answers a class whose dictionary holds no rights.
class FakeGLData : public IGLData {
 public:
  explicit FakeGLData(FakeSuite& suite) : suite_(suite) {}
  std::shared_ptr<IItemClass> GetItemClass(int32_t& type_id) override {
    suite_.Log("GetItemClass", {std::to_string(type_id)});
    suite_.MaybeFail("GetItemClass");
    auto it = suite_.item_classes.find(type_id);
    if (it == suite_.item_classes.end()) return nullptr;
    return std::make_shared<FakeItemClass>(suite_, it->second);
  }

 private:
  FakeSuite& suite_;
};

class FakeErrorFramework : public IErrorFramework {
 public:
  explicit FakeErrorFramework(FakeSuite& suite) : suite_(suite) {}
  void HandleError(Error error) override {
    // Has to come before the next line, which moves the error away.
    suite_.Log("HandleError", {std::to_string(error.Number()), error.Source(), error.Description()});
    suite_.handled_errors.push_back(std::move(error));
  }

 private:
  FakeSuite& suite_;
};

// Keeps one "PropsString" for all processes; the process id is logged but does not choose a value.
class FakeShareProps : public ISharedProps {
 public:
  explicit FakeShareProps(FakeSuite& suite) : suite_(suite) {}
  Variant GetProperty(int32_t& process_id, std::string& name) override {
    suite_.Log("GetProperty", {std::to_string(process_id), name});
    suite_.MaybeFail("GetProperty");
    if (name == "PropsString") return suite_.props_string;
    // An unknown property answers an Empty variant and raises nothing.
    return {};
  }
  void SetProperty(int32_t process_id, const std::string& name, Variant value) override {
    suite_.Log("SetProperty", {std::to_string(process_id), name});
    if (name == "PropsString") suite_.props_string = std::move(value);
  }

 private:
  FakeSuite& suite_;
};

class FakeHelp : public IHelp {
 public:
  explicit FakeHelp(FakeSuite& suite) : suite_(suite) {}
  Variant ShowHELP(int32_t& help_id, int16_t reserved, std::string& arg3, int32_t& arg4,
                   std::string& arg5, int32_t& arg6) override {
    suite_.Log("ShowHELP", {std::to_string(help_id), std::to_string(reserved), arg3,
                            std::to_string(arg4), arg5, std::to_string(arg6)});
    // A scripted failure stops here, before the UI host is told to show the topic.
    suite_.MaybeFail("ShowHELP");
    CurrentUiHost().ShowHelp("", help_id);
    return true;
  }

 private:
  FakeSuite& suite_;
};

// Turns a like pattern with % wildcards into a regular expression.
std::regex LikePattern(const std::string& pattern) {
  // The other characters match themselves, so those with a meaning in regular expressions are
  // escaped: "A.1%" becomes "A\.1.*", and the dot matches only a dot.
  std::string re;
  for (char c : pattern) {
    if (c == '%') {
      re += ".*";
    } else if (c == '_') {
      re += '.';
    } else {
      if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
      re += c;
    }
  }
  return std::regex(re);
}

}  // namespace

// The registrations belong to the suite. Each factory captures this suite's address, so the object
// must stay where it was built.
FakeSuite::FakeSuite() {
  auto add = [this](const char* prog_id, std::function<ObjectPtr()> make) {
    std::string name = prog_id;
    registrations_.push_back(std::make_unique<ScopedRegistration>(name, [this, name, make]() -> ObjectPtr {
      // Looked up at each creation, so a test can make a service fail and later let it work again.
      // A refused creation does not count in created.
      if (uncreatable.count(name)) {
        RaiseInternal(kErrCannotCreateObject, "ActiveX component can't create object: '" + name + "'");
      }
      ++created[name];
      return make();
    }));
  };
  // Both spellings of the barcode services name one registration (lookup
  // ignores case), so registering one spelling covers both.
  add(kProgIdBarCodeInfo, [this] { return std::make_shared<FakeBarcodeInfo>(*this); });
  add(kProgIdBarCodeUpdate, [this] { return std::make_shared<FakeBarcodeUpdate>(*this); });
  add(kProgIdItemInfo, [this] { return std::make_shared<FakeItemInfo>(*this); });
  add(kProgIdGLData, [this] { return std::make_shared<FakeGLData>(*this); });
  add(kProgIdErrorFramework, [this] { return std::make_shared<FakeErrorFramework>(*this); });
  add(kProgIdShareProps, [this] { return std::make_shared<FakeShareProps>(*this); });
  // The count belongs to this suite and goes up with each help object made, whichever thread asks
  // for it.
  add(kProgIdHelp, [this] {
    ++help_objects_created;
    return std::make_shared<FakeHelp>(*this);
  });
}

FakeSuite::~FakeSuite() = default;

void FakeSuite::Log(std::string method, std::vector<std::string> args) {
  calls.push_back({std::move(method), std::move(args)});
}

// Throws a copy of the scripted error. The entry stays, so the method keeps failing until the test
// removes it.
void FakeSuite::MaybeFail(const std::string& method) const {
  auto it = failing.find(method);
  if (it != failing.end()) throw it->second;
}

// Copies the matching calls in the order they were made, so index 0 is the earliest.
std::vector<FakeCall> FakeSuite::CallsTo(const std::string& method) const {
  std::vector<FakeCall> out;
  for (const FakeCall& call : calls) {
    if (call.method == method) out.push_back(call);
  }
  return out;
}

int FakeSuite::CountCalls(const std::string& method) const {
  return static_cast<int>(CallsTo(method).size());
}

std::vector<std::string> FakeSuite::SearchFilters() const {
  std::vector<std::string> out;
  for (const FakeCall& call : CallsTo("SeachBarCode")) out.push_back(call.args.at(0));
  return out;
}

// Gives each barcode the next FID. The reference returned points into a vector, so it is valid
// only until another barcode is added.
FakeBarcode& FakeSuite::AddBarcode(int32_t type_id, int32_t item_id, std::string barcode,
                                   std::optional<std::string> remark) {
  barcodes.push_back({next_fid_++, type_id, item_id, std::move(barcode), std::move(remark)});
  return barcodes.back();
}

FakeItem& FakeSuite::AddItem(int32_t type_id, int32_t item_id, std::string number,
                             std::string name, std::string full_name) {
  items.push_back({type_id, item_id, std::move(number), std::move(name), std::move(full_name)});
  return items.back();
}

// Answers null when no item has both ids, so callers must check before they read its fields.
const FakeItem* FakeSuite::FindItem(int32_t type_id, int32_t item_id) const {
  for (const FakeItem& item : items) {
    if (item.type_id == type_id && item.item_id == item_id) return &item;
  }
  return nullptr;
}

// A right passed as nullopt gets no key in the record, which is how a test tells a right that was
// never stored from one stored with a value.
std::shared_ptr<RecordDict> FakeSuite::Rights(std::optional<Variant> number_access,
                                              std::optional<Variant> name_access) {
  auto rights = RecordDict::New();
  if (number_access) rights->SetValue("FNumberAccess", *number_access);
  if (name_access) rights->SetValue("FNameAccess", *name_access);
  return rights;
}

namespace {

// The order text is one digit for the direction, 0 ascending or 1 descending, followed by the
// field: "0FBarCode" puts "6901234567892" before "AB'12" and that before "abc-1", by byte value.
std::shared_ptr<Recordset> SortedBarcodes(std::vector<FakeBarcode> rows, const std::string& order) {
  if (order.size() < 2 || (order[0] != '0' && order[0] != '1')) {
    RaiseInternal(kErrInvalidProcedureCall, "fake barcode info: bad order text '" + order + "'");
  }
  bool descending = order[0] == '1';
  std::string field = order.substr(1);
  auto key = [&field](const FakeBarcode& b) -> std::string {
    if (field == "FBarCode") return b.barcode;
    if (field == "FRemark") return b.remark.value_or("");
    if (field == "FID") return std::to_string(b.fid);
    RaiseInternal(kErrInvalidProcedureCall, "fake barcode info: bad order field '" + field + "'");
  };
  // Rows with equal keys keep their order of adding. Descending swaps the operands instead of
  // reversing the result, so this holds in both directions.
  std::stable_sort(rows.begin(), rows.end(), [&](const FakeBarcode& a, const FakeBarcode& b) {
    return descending ? key(b) < key(a) : key(a) < key(b);
  });
  auto rs = std::make_shared<MemoryRecordset>(std::vector<std::string>{"FBarCode", "FRemark", "FID"});
  for (const FakeBarcode& b : rows) rs->AddRow({b.barcode, RemarkValue(b), std::to_string(b.fid)});
  return rs;
}

}  // namespace

std::shared_ptr<Recordset> FakeSuite::BarcodesOf(int32_t type_id, int32_t item_id,
                                                 const std::string& order) const {
  std::vector<FakeBarcode> rows;
  for (const FakeBarcode& b : barcodes) {
    if (b.type_id == type_id && b.item_id == item_id) rows.push_back(b);
  }
  return SortedBarcodes(rows, order);
}

std::shared_ptr<Recordset> FakeSuite::AllBarcodes(const std::string& order) const {
  return SortedBarcodes(barcodes, order);
}

// Answers a filter such as where FTypeID = 4 and FBarCode = 'AB''12' by taking it apart into type,
// operator and text and comparing these with each stored barcode.
std::shared_ptr<Recordset> FakeSuite::Search(const std::string& filter) const {
  // Inside the quotes a single quote is accepted only when doubled. A caller that forgets to
  // double it gets the error below instead of an empty result.
  static const std::regex shape(
      R"(^\s*where\s+FTypeID\s*=\s*(-?\d+)\s+and\s+FBarCode\s*(=|like)\s*'((?:[^']|'')*)'\s*$)",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_match(filter, m, shape)) {
    RaiseInternal(kErrInvalidProcedureCall, "fake barcode info: a filter of unknown shape: " + filter);
  }
  int32_t type_id = std::stoi(m[1].str());
  // The shape ignores letter case, so the operator may arrive as LIKE; testing against "=" covers
  // each spelling.
  bool like = m[2].str() != "=";
  std::string text;
  std::string raw = m[3].str();
  // For AB''12 the first quote is copied and the second skipped, which leaves AB'12.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    text += raw[i];
    if (raw[i] == '\'') ++i;  // a doubled quote stands for one
  }
  std::regex pattern = like ? LikePattern(text) : std::regex();
  std::vector<std::string> fields = {"FNumber", "FName", "FFullName", "FBarCode"};
  // Has to agree with the push of the FID further down, or rows and columns would differ in
  // number.
  if (search_answers_fid) fields.push_back("FID");
  auto rs = std::make_shared<MemoryRecordset>(fields);
  for (const FakeBarcode& b : barcodes) {
    if (b.type_id != type_id) continue;
    // The pattern must cover the whole barcode: "6901%" finds those that begin with 6901, and
    // "%6901%" finds it anywhere.
    if (like ? !std::regex_match(b.barcode, pattern) : b.barcode != text) continue;
    const FakeItem* item = FindItem(b.type_id, b.item_id);
    std::vector<Variant> row;
    if (item) {
      row = {item->number, item->name, item->full_name, b.barcode};
    } else {
      // A barcode without an item is still found, with Null in the three item columns.
      row = {Variant::Null(), Variant::Null(), Variant::Null(), b.barcode};
    }
    // The FID is a number here, while SortedBarcodes answers it as text.
    if (search_answers_fid) row.push_back(b.fid);
    rs->AddRow(std::move(row));
  }
  return rs;
}

// Reads the two ids from the end of the query and ignores what stands before them. One row means
// the item is deleted or has a checker; no row means neither, or that no such item is stored.
std::shared_ptr<Recordset> FakeSuite::LockQuery(const std::string& sql) const {
  static const std::regex shape(R"(FItemClassID =(-?\d+) and FItemID =(-?\d+)$)");
  std::smatch m;
  if (!std::regex_search(sql, m, shape)) {
    RaiseInternal(kErrInvalidProcedureCall, "fake item info: a query of unknown shape: " + sql);
  }
  const FakeItem* item = FindItem(std::stoi(m[1].str()), std::stoi(m[2].str()));
  auto rs = std::make_shared<MemoryRecordset>(std::vector<std::string>{"1"});
  if (item && (item->deleted || item->checker != 0)) rs->AddRow({1});
  return rs;
}

}  // namespace tolvane::testing
