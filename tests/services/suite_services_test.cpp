// The ledger-view data (field rights), the error framework, the shared
// properties and the help service, as the component calls them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "services/error_framework.h"
#include "services/store_errors.h"
#include "service_test_env.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using ::testing::_;
using ::testing::HasSubstr;
using tolvane::testing::ErrorIs;

// In decimal this is 262144, and kView | 1 is 262145, the numbers that appear in the expected
// texts below.
constexpr int32_t kView = 0x40000;

// What LoadFieldRights reads: the "FieldRight" record of the class, or
// the default given.
Variant FieldRightOf(int32_t type_id) {
  auto gl = CreateObject<IGLData>(kProgIdGLData);
  std::shared_ptr<IItemClass> item_class = gl->GetItemClass(type_id);
  // An unknown class comes back as a null pointer and gets a text of its own, so that it cannot be
  // confused with a known class that has no rights record.
  if (!item_class) return Variant("no class");
  item_class->Refresh();
  return item_class->Properties()->Dictionary()->GetValue("FieldRight", Variant::Nothing());
}

// Turns the three outcomes into comparable text: Nothing becomes "default", a plain value its own
// text, and a record both access fields, with "-" for one that is absent, as in
// "FNumberAccess=262144;FNameAccess=-;".
std::string Describe(const Variant& rights) {
  if (rights.IsNothing()) return "default";
  if (!rights.IsObject()) return rights.ToText();
  auto record = rights.As<RecordDict>();
  std::string out;
  for (const char* key : {"FNumberAccess", "FNameAccess"}) {
    out += std::string(key) + "=" + (record->Exists(key) ? record->Value(key).ToText() : "-") + ";";
  }
  return out;
}

using FieldRightsTest = ServicesTest;

TEST_P(FieldRightsTest, AnswerTheSessionUsersRights) {
  store_->AddUser("cy");
  // The number right comes first, then the name right. A stored 0 is a right like any other and
  // comes back as 0, while nullopt leaves its field out of the record.
  store_->SetFieldRights("ana", 4, FieldRights{0, kView | 1});
  store_->SetFieldRights("bo", 4, FieldRights{kView, std::nullopt});
  store_->SetFieldRights("cy", 4, FieldRights{kView, kView});
  store_->SetFieldRights("cy", 4, FieldRights{});  // cleared again
  store_->SetFieldRights("bo", 5, FieldRights{1, 1});
  struct Case {
    std::string user;
    int32_t type_id;
    std::string rights;
  };
  const std::vector<Case> cases = {
      {"ana", 4, "FNumberAccess=0;FNameAccess=262145;"},
      {"bo", 4, "FNumberAccess=262144;FNameAccess=-;"},
      {"bo", 5, "FNumberAccess=1;FNameAccess=1;"},
      {"ana", 5, "default"},  // no rights row
      {"cy", 4, "default"},
      {"zed", 4, "default"},  // a user the store does not know
      {"", 4, "default"},
      {"ana", 99, "no class"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + std::to_string(c.type_id));
    // Rights are looked up for the user of the session, so the switch must come before the class
    // is fetched.
    UseUser(c.user);
    EXPECT_EQ(Describe(FieldRightOf(c.type_id)), c.rights);
  }
}

TEST_P(FieldRightsTest, ItemClassAnswersOtherNamesAndRefreshReadsAgain) {
  int32_t type_id = 4;
  auto item_class = CreateObject<IGLData>(kProgIdGLData)->GetItemClass(type_id);
  ASSERT_TRUE(item_class);
  auto dictionary = item_class->Properties()->Dictionary();
  EXPECT_EQ(dictionary->GetValue("FName", Variant()).ToText(), "Materials");
  EXPECT_EQ(dictionary->GetValue("Unknown", Variant(7)), Variant(7));
  EXPECT_TRUE(dictionary->GetValue("fieldright", Variant::Nothing()).IsNothing());
  store_->SetFieldRights("ana", 4, FieldRights{0, 0});
  EXPECT_TRUE(dictionary->GetValue("FieldRight", Variant::Nothing()).IsNothing());  // not yet
  // The dictionary taken before this call answers with the new rights afterwards, so a caller may
  // keep its reference across a Refresh.
  item_class->Refresh();
  EXPECT_EQ(Describe(dictionary->GetValue("FieldRight", Variant::Nothing())),
            "FNumberAccess=0;FNameAccess=0;");
}

TEST_P(FieldRightsTest, GetItemClassRaisesWhenThePropertyStringNamesNoStore) {
  // Without a store the call raises an error; a null result is kept for a class that the store
  // does not have.
  SetSessionProps("user=ana");
  int32_t type_id = 4;
  EXPECT_THAT([&] { CreateObject<IGLData>(kProgIdGLData)->GetItemClass(type_id); },
              ErrorIs(kErrSessionInvalid, "Bratch.GLData", _));
}

TEST_P(FieldRightsTest, BothSpellingsOfTheBarcodeServicesReachTheStore) {
  for (const char* prog_id : {kProgIdBarCodeInfo, kProgIdBarcodeInfo}) {
    SCOPED_TRACE(prog_id);
    EXPECT_EQ(CreateObject<IBarcodeInfo>(prog_id)->getisrepeated(GetPropsString()), Variant(false));
  }
  for (const char* prog_id : {kProgIdBarCodeUpdate, kProgIdBarcodeUpdate}) {
    SCOPED_TRACE(prog_id);
    int32_t type_id = 4;
    int32_t item_id = 2;
    // Both rounds delete the barcodes of the same item. The second finds none left and must still
    // answer true.
    EXPECT_EQ(CreateObject<IBarcodeUpdate>(prog_id)->DeleteIDs(GetPropsString(), type_id, item_id),
              Variant(true));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, FieldRightsTest, ::testing::ValuesIn(AllBackends()),
                         BackendName);

class SmallServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterServices(); }
  // host_ must be declared before the guard that is built from it: members are destroyed in
  // reverse order, so the guard goes first, while the host still exists.
  RecordingHost host_;
  ScopedUiHost scoped_host_{host_};
};

TEST_F(SmallServicesTest, HandleErrorShowsNumberSourceAndDescriptionUnderTheSessionsTitle) {
  const struct {
    const char* lang;
    const char* title;
  } cases[] = {{"en", "Arvenza Message"}, {"cht", "Arvenza提示"}, {"chs", "Arvenza提示"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    SetSessionProps(std::string("store=x.db;lang=") + c.lang);
    // One host serves all three cases, so the box of the previous case has to go before the count
    // of 1 is checked.
    host_.boxes.clear();
    auto zent = CreateObject<IErrorFramework>(kProgIdErrorFramework);
    zent->HandleError(Error(-2147220484, "Sarnix.clsServerBarCodeUpdate", "Nothing was stored."));
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text,
              "Nothing was stored.\r\n\r\nSarnix.clsServerBarCodeUpdate (-2147220484)");
    EXPECT_EQ(host_.boxes[0].flags, kMbOkOnly | kMbExclamation);
    EXPECT_EQ(host_.boxes[0].title, c.title);
  }
  // With an empty source the number in brackets follows the blank line directly, without a leading
  // space.
  EXPECT_EQ(ErrorReportText(Error(5, "", "x")), "x\r\n\r\n(5)");
}

TEST_F(SmallServicesTest, ShowHelpAsksTheHostForTheTopic) {
  auto help = CreateObject<IHelp>(kProgIdHelp);
  int32_t topic = 370094;
  std::string empty;
  int32_t zero = 0;
  EXPECT_EQ(help->ShowHELP(topic, 0, empty, zero, empty, zero), Variant(true));
  ASSERT_EQ(host_.help.size(), 1u);
  EXPECT_EQ(host_.help[0], std::make_pair(std::string(), 370094));
}

TEST_F(SmallServicesTest, SharedPropertiesArePerProcessAndSeenByEveryObject) {
  int32_t me = static_cast<int32_t>(::getpid());
  // This is just a different key; no process with this number needs to exist, since the caller
  // passes the number in.
  int32_t other = me + 1;
  CreateObject<ISharedProps>(kProgIdShareProps)->SetProperty(me, "PropsString", "store=a.db");
  CreateObject<ISharedProps>(kProgIdShareProps)->SetProperty(other, "PropsString", "store=b.db");
  auto props = CreateObject<ISharedProps>(kProgIdShareProps);
  // The name was stored as PropsString, so finding it in lower case shows that lookups ignore
  // case.
  std::string name = "propsstring";
  EXPECT_EQ(props->GetProperty(me, name), Variant("store=a.db"));
  EXPECT_EQ(props->GetProperty(other, name), Variant("store=b.db"));
  EXPECT_EQ(GetPropsString(), "store=a.db");

  // An object is handed out as the same reference.
  auto record = RecordDict::New();
  props->SetProperty(me, "Shared", Variant(record));
  EXPECT_EQ(GetShareProperty("Shared").ToObject(), record);
  // Empty removes the property.
  props->SetProperty(me, "Shared", Variant());
  std::string shared = "Shared";
  EXPECT_TRUE(props->GetProperty(me, shared).IsEmpty());

  // Other threads see the same table while writing to it.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread writes under a number of its own, 100000 to 100003, and must therefore read back
    // exactly the value it just wrote. GetPropsString meanwhile reads this process's entry, which
    // must stay as it is. Failures are counted in an atomic and judged after the joins.
    threads.emplace_back([&mismatches, t] {
      auto own = CreateObject<ISharedProps>(kProgIdShareProps);
      for (int i = 0; i < 500; ++i) {
        int32_t pid = 100000 + t;
        std::string key = "k";
        own->SetProperty(pid, key, Variant(i));
        if (own->GetProperty(pid, key) != Variant(i)) ++mismatches;
        if (GetPropsString() != "store=a.db") ++mismatches;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace tolvane::services::testing
