// service_test_env.h
//
// What the service tests share: the backends every service test runs
// against (one test body per backend through TEST_P), a fixture that creates
// a store with a small catalogue in a folder of its own, registers the real
// services and sets the property string through "Caddel.ShareProps" for
// this process, and helpers to build change sets and read recordsets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/recordset.h"
#include "platform/ui_host.h"
#include "services/barcode_store.h"
#include "services/register_services.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/barcode_record.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "support/temp_dir.h"
#include "pg_test_server.h"

namespace tolvane::services::testing {

using ::tolvane::testing::TempDir;

// A store kind under test.
struct Backend {
  std::string name;
  // The location of a new store in `dir` (not created yet).
  std::function<std::string(const std::filesystem::path& dir)> location;
  // The location under which `user` reaches the store at `location`: a
  // file store takes the session's user as given; a server store
  // authenticates a login of that name ("" keeps the store's own login).
  std::function<std::string(const std::string& location, const std::string& user)> as_user =
      [](const std::string& at, const std::string&) { return at; };
  // Removes what `location` made outside `dir`.
  std::function<void(const std::string& location)> drop = [](const std::string&) {};
  // True for a store on a server (skipped, or failed under CI, when the
  // tests name none).
  bool server = false;
};

inline std::vector<Backend> AllBackends() {
  Backend sqlite{"Sqlite", [](const std::filesystem::path& dir) {
                   return (dir / "store.db").string();
                 }};
  Backend postgres{"Postgres",
                   [](const std::filesystem::path&) { return PgTestServer::NewDatabase(); }};
  postgres.as_user = &PgTestServer::AsLogin;
  postgres.drop = &PgTestServer::DropDatabase;
  postgres.server = true;
  return {sqlite, postgres};
}

inline void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.name;
}

// Sets the property string of this process in the shared properties.
inline void SetSessionProps(const std::string& props) {
  auto shared = CreateObject<ISharedProps>(kProgIdShareProps);
  shared->SetProperty(static_cast<int32_t>(::getpid()), "PropsString", props);
}

// A barcode record as the maintenance window builds it.
inline std::shared_ptr<RecordDict> BarcodeRecord(const std::string& mode, int32_t type_id,
                                                 int32_t item_id, const std::string& barcode,
                                                 const std::string& remark = "",
                                                 const std::string& fid = "",
                                                 const std::string& no = "1") {
  return NewBarcodeRecord({mode, no, type_id, item_id, barcode, remark, fid});
}

inline std::shared_ptr<RecordVector> ChangeSet(
    const std::vector<std::shared_ptr<RecordDict>>& records) {
  auto vector = RecordVector::New();
  for (const auto& record : records) vector->Add(Variant(record));
  return vector;
}

// The text of `field` in every row, from the current row to the end.
inline std::vector<std::string> Column(Recordset& recordset, const std::string& field) {
  std::vector<std::string> out;
  while (!recordset.Eof()) {
    Variant value = recordset.Field(field);
    out.push_back(value.IsNull() ? std::string("<null>") : value.ToText());
    recordset.MoveNext();
  }
  return out;
}

// A UI host that records boxes and help requests and shows no window.
class RecordingHost : public UiHost {
 public:
  struct Box {
    std::string text;
    int32_t flags;
    std::string title;
  };
  void ShowModal(Form&) override {}
  int32_t MessageBox(const std::string& text, int32_t flags, const std::string& title) override {
    boxes.push_back(Box{text, flags, title});
    return kAnswerOk;
  }
  int32_t MousePointer() const override { return pointer; }
  void SetMousePointer(int32_t value) override { pointer = value; }
  void ShowHelp(const std::string& help_file, int32_t topic) override {
    help.emplace_back(help_file, topic);
  }

  std::vector<Box> boxes;
  std::vector<std::pair<std::string, int32_t>> help;
  int32_t pointer = kPointerDefault;
};

// Item class 4 ("Materials") with items 1 "1.01" Apple, 2 "1.02" Pear,
// 7 deleted, 8 checked; item class 5 with item 7 (neither deleted nor
// checked). Barcodes of item 4/1: "6901234567892" ("main"), "AB'12" (Null
// remark), "abc-1" ("zz"); of item 4/2: "6909999999999"; of item 5/7:
// "AB'12". Users "ana" and "bo". Repeats off.
class ServicesTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().server && PgTestServer::SkipOrFailWithoutServer()) GTEST_SKIP();
    location_ = GetParam().location(dir_.Path());
    store_ = CreateStore(location_);
    store_->PutItemClass({4, "04", "Materials"});
    store_->PutItemClass({5, "05", "Other"});
    store_->PutItems({
        {4, 1, "1.01", "Apple", "Fruit/Apple", false, 0},
        {4, 2, "1.02", "Pear", "Fruit/Pear", false, 0},
        {4, 7, "1.07", "Old", "Old", true, 0},
        {4, 8, "1.08", "Checked", "Checked", false, 3},
        {5, 7, "5.07", "Other", "Other", false, 0},
    });
    store_->ImportBarcodes({
        {4, 1, "6901234567892", std::string("main")},
        {4, 1, "AB'12", std::nullopt},
        {4, 1, "abc-1", std::string("zz")},
        {4, 2, "6909999999999", std::string("")},
        {5, 7, "AB'12", std::string("other class")},
    });
    store_->AddUser("ana");
    store_->AddUser("bo");
    RegisterServices();
    UseUser("ana");
  }

  void TearDown() override {
    store_.reset();
    ReleaseThreadStores();
    if (!location_.empty()) GetParam().drop(location_);
  }

  // Sets the property string for this store and `user`.
  void UseUser(const std::string& user) {
    Session session;
    session.store = GetParam().as_user(location_, user);
    session.user = user;
    session.lang = "en";
    props_ = session.ToPropsString();
    SetSessionProps(props_);
  }

  std::shared_ptr<IBarcodeInfo> Info() const {
    return CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
  }
  std::shared_ptr<IBarcodeUpdate> Update() const {
    return CreateObject<IBarcodeUpdate>(kProgIdBarcodeUpdate);
  }

  // The barcodes of an item through GetIDSet, ascending.
  std::vector<std::string> BarcodesOf(int32_t type_id, int32_t item_id) const {
    std::string order;
    auto recordset = Info()->GetIDSet(GetPropsString(), type_id, item_id, order);
    return Column(*recordset, "FBarCode");
  }

  // Every stored barcode as "type/item/barcode/remark/FID", by FID.
  std::vector<std::string> Snapshot() const {
    std::string filter;
    std::string order = "0FID";
    auto recordset = Info()->GetAllIDSet(GetPropsString(), filter, order);
    std::vector<std::string> out;
    while (!recordset->Eof()) {
      Variant remark = recordset->Field("FRemark");
      out.push_back(recordset->Field("FTypeID").ToText() + "/" +
                    recordset->Field("FItemID").ToText() + "/" +
                    recordset->Field("FBarCode").ToText() + "/" +
                    (remark.IsNull() ? "<null>" : remark.ToText()) + "/" +
                    recordset->Field("FID").ToText());
      recordset->MoveNext();
    }
    return out;
  }

  // The FID of a stored barcode of an item, as text.
  std::string FidOf(int32_t type_id, int32_t item_id, const std::string& barcode) const {
    std::string order;
    auto recordset = Info()->GetIDSet(GetPropsString(), type_id, item_id, order);
    while (!recordset->Eof()) {
      if (recordset->Field("FBarCode").ToText() == barcode) {
        return recordset->Field("FID").ToText();
      }
      recordset->MoveNext();
    }
    ADD_FAILURE() << "no barcode " << barcode;
    return "";
  }

  TempDir dir_;
  std::string location_;
  std::string props_;
  std::shared_ptr<BarcodeStore> store_;
};

}  // namespace tolvane::services::testing
