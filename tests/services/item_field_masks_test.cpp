// The item codes and names that the barcode services answer, as far as the
// session's user may see them: the search's rows and the save's refusal
// that names the item holding a barcode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "services/store_errors.h"
#include "service_test_env.h"

namespace tolvane::services::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr int32_t kView = 0x40000;

// Besides the catalogue of ServicesTest: item class 105, free of rights,
// whose item 1 holds "AB'12" too; users with rights on class 4 that hide
// the code (ana), the names (bo), nothing (cy: view rights; dee: no masks
// set; eve: rights on class 5 only) and both on the free class 105.
class ItemFieldMasksTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    if (IsSkipped()) return;
    store_->PutItemClass({105, "105", "Free"});
    store_->PutItems({{105, 1, "F.01", "Free", "Free/Full", false, 0}});
    store_->ImportBarcodes({{105, 1, "AB'12", std::nullopt}});
    for (const char* user : {"cy", "dee", "eve"}) store_->AddUser(user);
    store_->SetFieldRights("ana", 4, FieldRights{0, kView | 1});
    store_->SetFieldRights("bo", 4, FieldRights{kView, 1});
    store_->SetFieldRights("cy", 4, FieldRights{kView, kView});
    store_->SetFieldRights("dee", 4, FieldRights{std::nullopt, std::nullopt});
    store_->SetFieldRights("eve", 5, FieldRights{0, 0});
    for (const char* user : {"ana", "bo", "cy", "dee", "eve"}) {
      store_->SetFieldRights(user, 105, FieldRights{0, 0});
    }
  }

  // "type:FNumber/FName/FFullName" of every row holding "AB'12".
  std::vector<std::string> SearchedItems() const {
    std::string filter = "where FBarCode='AB''12'";
    auto rows = Info()->SeachBarCode(props_, filter);
    std::vector<std::string> out;
    for (; !rows->Eof(); rows->MoveNext()) {
      out.push_back(rows->Field("FTypeID").ToText() + ":" + rows->Field("fnumber").ToText() +
                    "/" + rows->Field("FName").ToText() + "/" +
                    rows->Field("FFullName").ToText());
    }
    return out;
  }

  // The description of saving "6909999999999", which item 4/2 holds, for
  // item 4/1.
  std::string DuplicateRefusal() const {
    auto changes = ChangeSet({BarcodeRecord("0", 4, 1, "6909999999999")});
    try {
      Update()->saveIDs(props_, changes);
    } catch (const Error& error) {
      EXPECT_EQ(error.Number(), kErrDuplicateBarcode) << error.Description();
      return error.Description();
    }
    ADD_FAILURE() << "the repeated barcode was stored";
    return "";
  }

  // Sets the stored masks of `user` on class 4 by SQL, past the store.
  void SetMasksBySql(const std::string& user, const std::string& masks) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(location_.c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE t_FieldRight SET " + masks +
                            " WHERE FItemClassID = 4 AND FUserID = (SELECT FUserID FROM t_User "
                            "WHERE FName = '" + user + "')";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
};

TEST_P(ItemFieldMasksTest, SearchHidesWhatEachUserMayNotSee) {
  struct Case {
    std::string user;
    std::string class4;  // the row of class 4; class 5 and 105 show everything but for eve
    std::string class5;
  };
  const std::string free = "105:F.01/Free/Free/Full";
  const std::vector<Case> cases = {
      {"ana", "4:*****/Apple/Fruit/Apple", "5:5.07/Other/Other"},
      {"bo", "4:1.01/*****/*****", "5:5.07/Other/Other"},
      {"cy", "4:1.01/Apple/Fruit/Apple", "5:5.07/Other/Other"},
      {"dee", "4:1.01/Apple/Fruit/Apple", "5:5.07/Other/Other"},
      {"eve", "4:1.01/Apple/Fruit/Apple", "5:*****/*****/*****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    UseUser(c.user);
    EXPECT_THAT(SearchedItems(), ElementsAreArray({c.class4, c.class5, free}));
  }
}

TEST_P(ItemFieldMasksTest, SearchReadsRightsChangedSinceTheLastSearch) {
  UseUser("ana");
  ASSERT_EQ(SearchedItems()[0], "4:*****/Apple/Fruit/Apple");
  store_->SetFieldRights("ana", 4, FieldRights{kView, 0});
  EXPECT_EQ(SearchedItems()[0], "4:1.01/*****/*****");
  if (GetParam().server) return;
  // Changed by another program while this one keeps the store open.
  SetMasksBySql("ana", "FNumberAccess = 0, FNameAccess = NULL");
  EXPECT_EQ(SearchedItems()[0], "4:*****/Apple/Fruit/Apple");
}

TEST_P(ItemFieldMasksTest, RightsThatCannotBeReadHideEverythingButFreeClasses) {
  if (GetParam().server) GTEST_SKIP() << "the server keeps masks as integers";
  SetMasksBySql("ana", "FNumberAccess = 'all'");
  UseUser("ana");
  EXPECT_THAT(SearchedItems(), ElementsAreArray({"4:*****/*****/*****", "5:*****/*****/*****",
                                                 "105:F.01/Free/Free/Full"}));
  EXPECT_THAT(DuplicateRefusal(), HasSubstr("which item ***** \"*****\" of item class 4"));
}

TEST_P(ItemFieldMasksTest, DuplicateRefusalNamesTheHolderAsTheUserMaySeeIt) {
  struct Case {
    std::string user;
    std::string item;
  };
  const std::vector<Case> cases = {
      {"ana", "item ***** \"Pear\""},
      {"bo", "item 1.02 \"*****\""},
      {"cy", "item 1.02 \"Pear\""},
      {"eve", "item 1.02 \"Pear\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    UseUser(c.user);
    EXPECT_THAT(DuplicateRefusal(), HasSubstr("which " + c.item + " of item class 4"));
  }
  EXPECT_EQ(BarcodesOf(4, 1), (std::vector<std::string>{"6901234567892", "AB'12", "abc-1"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ItemFieldMasksTest, ::testing::ValuesIn(AllBackends()),
                         BackendName);

}  // namespace
}  // namespace tolvane::services::testing
