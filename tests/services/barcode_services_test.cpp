// The barcode info and update services and the item-information service
// against a real store, through their ProgIDs, as the windows call them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/internal/pg_connection.h"
#include "services/pg_store.h"
#include "services/store_errors.h"
#include "service_test_env.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using ::testing::_;
using ::testing::AllOfArray;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using tolvane::testing::ErrorIs;

// Switches repeats off as an older program could, past the check of
// SetOption that the store holds no repeats.
void ForceRepeatsOff(BarcodeStore& store, const Backend& backend, const std::string& location) {
  if (backend.server) {
    dynamic_cast<PgBarcodeStore&>(store).Connection().Exec(
        "switching repeats off", "UPDATE t_systemoption SET fvalue = '0' WHERE fkey = "
                                 "'AllowRepeatedBarCode'");
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE t_SystemOption SET FValue = '0' WHERE FKey = "
                             "'AllowRepeatedBarCode'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

std::string LockQuery(int32_t type_id, int32_t item_id) {
  return "select 1 from t_Item where (FDeleted =1 or IsNull(FChkUserID,0) <>0) and FItemClassID =" +
         std::to_string(type_id) + " and FItemID =" + std::to_string(item_id);
}

TEST_P(ServicesTest, LockQueryFindsDeletedAndCheckedItems) {
  struct Case {
    int32_t type_id;
    int32_t item_id;
    bool locked;
  };
  const Case cases[] = {
      {4, 7, true},    // deleted
      {4, 8, true},    // checked
      {4, 1, false},   // neither
      {5, 7, false},   // same item id in another class
      {4, 99, false},  // no such item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type_id) + "/" + std::to_string(c.item_id));
    auto info = CreateObject<IItemInfo>(kProgIdItemInfo);
    auto recordset = info->GetAnyRecordset(GetPropsString(), LockQuery(c.type_id, c.item_id));
    ASSERT_TRUE(recordset);
    EXPECT_EQ(!recordset->Eof(), c.locked);
    EXPECT_EQ(recordset->State(), kStateOpen);
    recordset->Close();
  }
}

TEST_P(ServicesTest, ItemQueryRefusesAnythingButOneReadOnlyQuery) {
  const char* refused[] = {
      "delete from t_Item",
      "update t_Item set FDeleted = 1",
      "insert into t_ItemClass (FItemClassID) values (9)",
      "select 1 from t_Item; delete from t_Item",
      "select 1 from t_Item; select 2",
      "select * from t_User",
      "select * from t_FieldRight",
      "select * from sqlite_master",
      // The columns that these joins compare are read without asking.
      "select 1 from (select 'ana' as FName) natural join t_User",
      "select 1 from (select 'ana' as FName) join t_User using (FName)",
      "select 1 from t_Item join t_FieldRight using (FItemClassID)",
      "pragma user_version",
      "pragma query_only = 0",
      "attach database 'other.db' as other",
      "with recursive c(x) as (select 1 union all select x + 1 from c) select x from c",
      "select load_extension('x')",
      "select randomblob(1000000000)",
      "explain select 1 from t_Item",
      "create table t_Evil (x)",
      "drop table t_BarCode",
      "",
      "   ",
      "select from",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    auto info = CreateObject<IItemInfo>(kProgIdItemInfo);
    EXPECT_THAT([&] { info->GetAnyRecordset(GetPropsString(), sql); },
                ErrorIs(kErrQueryRefused, "Olmet.ItemInfo", HasSubstr("refused")));
  }
  // Nothing changed, and the connection still writes afterwards.
  EXPECT_EQ(Snapshot().size(), 5u);
  auto check = CreateObject<IItemInfo>(kProgIdItemInfo)
                   ->GetAnyRecordset(GetPropsString(), "select count(*) as n from t_Item");
  EXPECT_EQ(check->Field("n").ToLong(), 5);
  auto joined = CreateObject<IItemInfo>(kProgIdItemInfo)
                    ->GetAnyRecordset(GetPropsString(),
                                      "select count(*) as n from t_BarCode join t_Item using "
                                      "(FItemID) where FTypeID = 4 and FBarCode = 'abc-1'");
  EXPECT_EQ(joined->Field("n").ToLong(), 1);
  auto changes = ChangeSet({BarcodeRecord("0", 4, 2, "NEW-1")});
  EXPECT_TRUE(Update()->saveIDs(GetPropsString(), changes).ToBool());
}

TEST_P(ServicesTest, ItemQueryAnswersIsNullAsTwoArgumentFunction) {
  auto info = CreateObject<IItemInfo>(kProgIdItemInfo);
  auto recordset = info->GetAnyRecordset(
      GetPropsString(),
      "select IsNull(FChkUserID, -1) as c, 'IsNull(x)' as t from t_Item "
      "where FItemClassID = 4 and FItemID in (1, 8) order by FItemID");
  EXPECT_THAT(Column(*recordset, "c"), ElementsAre("-1", "3"));
}

TEST_P(ServicesTest, GetIDSetSortsByTheOrderText) {
  struct Case {
    std::string order;
    std::vector<std::string> barcodes;
  };
  const std::vector<Case> cases = {
      {"", {"6901234567892", "AB'12", "abc-1"}},
      {"0FBarCode", {"6901234567892", "AB'12", "abc-1"}},
      {"1FBarCode", {"abc-1", "AB'12", "6901234567892"}},
      {"0fbarcode", {"6901234567892", "AB'12", "abc-1"}},
      {"0FRemark", {"AB'12", "6901234567892", "abc-1"}},  // Null first
      {"1FRemark", {"abc-1", "6901234567892", "AB'12"}},
      {"0FID", {"6901234567892", "AB'12", "abc-1"}},
      {"1FID", {"abc-1", "AB'12", "6901234567892"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    int32_t type_id = 4;
    int32_t item_id = 1;
    std::string order = c.order;
    auto recordset = Info()->GetIDSet(GetPropsString(), type_id, item_id, order);
    EXPECT_EQ(Column(*recordset, "FBarCode"), c.barcodes);
  }
}

TEST_P(ServicesTest, UnknownOrdersAreRefused) {
  for (std::string order : {"2FBarCode", "0FPassword", "FBarCode", "0", "0FBarCode desc",
                            "0FBarCode; drop table t_BarCode"}) {
    SCOPED_TRACE(order);
    int32_t type_id = 4;
    int32_t item_id = 1;
    std::string filter;
    EXPECT_THAT([&] { Info()->GetIDSet(GetPropsString(), type_id, item_id, order); },
                ErrorIs(kErrOrderRefused, "Sarnix.clsServerBarCodeInfo", _));
    EXPECT_THAT([&] { Info()->GetAllIDSet(GetPropsString(), filter, order); },
                ErrorIs(kErrOrderRefused, "Sarnix.clsServerBarCodeInfo",
                        HasSubstr("\"" + order + "\" is not understood")));
  }
}

TEST_P(ServicesTest, SearchFiltersOfTheWindowsFindTheirBarcodes) {
  struct Case {
    std::string filter;
    std::vector<std::string> barcodes;
    std::vector<std::string> numbers;
  };
  const std::vector<Case> cases = {
      // exact, with the apostrophe doubled as the window writes it
      {"where FTypeID=4 and FBarCode='AB''12' ", {"AB'12"}, {"1.01"}},
      {"where FTypeID=5 and FBarCode='AB''12' ", {"AB'12"}, {"5.07"}},
      {"where FTypeID=4 and FBarCode='6901234567892' ", {"6901234567892"}, {"1.01"}},
      {"where FTypeID=4 and FBarCode='69012' ", {}, {}},
      // partial
      {"where FTypeID=4 and FBarCode like '%6901%' ", {"6901234567892"}, {"1.01"}},
      {"where FTypeID=4 and FBarCode like '%690%' ", {"6901234567892", "6909999999999"},
       {"1.01", "1.02"}},
      {"where FTypeID=4 and FBarCode like '%B''1%' ", {"AB'12"}, {"1.01"}},
      {"where FTypeID=4 and FBarCode like '%%' ", {"6901234567892", "6909999999999", "AB'12",
                                                    "abc-1"},
       {"1.01", "1.02", "1.01", "1.01"}},
      {"where FTypeID=4 and FBarCode like '%ABC%' ", {"abc-1"}, {"1.01"}},  // like folds case
      {"where FTypeID=4 and FBarCode='ABC-1' ", {}, {}},                    // = does not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::string filter = c.filter;
    auto recordset = Info()->SeachBarCode(GetPropsString(), filter);
    std::vector<std::string> barcodes;
    std::vector<std::string> numbers;
    while (!recordset->Eof()) {
      barcodes.push_back(recordset->Field("FBarCode").ToText());
      numbers.push_back(recordset->Field("FNumber").ToText());
      recordset->MoveNext();
    }
    EXPECT_EQ(barcodes, c.barcodes);
    EXPECT_EQ(numbers, c.numbers);
  }
  std::string filter = "where FTypeID=4 and FBarCode='AB''12' ";
  auto hit = Info()->SeachBarCode(GetPropsString(), filter);
  EXPECT_EQ(hit->Field("FName").ToText(), "Apple");
  EXPECT_EQ(hit->Field("FFullName").ToText(), "Fruit/Apple");
}

std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST_P(ServicesTest, HostileOrBrokenFiltersAreRefusedWithoutRunning) {
  struct Case {
    std::string filter;
    int position;  // the character named in the description
  };
  const std::vector<Case> cases = {
      {"where FTypeID=4; delete from t_BarCode", 16},
      {"FTypeID=4; drop table t_User", 10},
      {"FTypeID=4 -- and FBarCode='x'", 11},
      {"FTypeID=4 /* comment */", 11},
      {"FTypeID in (select FTypeID from t_BarCode)", 13},
      {"FItemID = (select max(FItemID) from t_Item)", 11},
      {"FPassword='x'", 1},
      {"t_User.FName='ana'", 1},
      {"FBarCode='AB''12", 10},
      {"FBarCode='abc", 10},
      {"(FTypeID=4", 1},
      {"((FTypeID=4) or (FTypeID=5)", 1},
      {"FTypeID=4)", 10},
      {"FTypeID=4 union select FName, FName, FName, FName from t_User", 11},
      {"FBarCode=char(65)", 10},
      {"FTypeID=FItemID", 9},
      {"1=1", 1},
      {"FBarCode='a' || 'b'", 14},
      {"FBarCode like '%a%' escape '!'", 21},
      {"FTypeID like '4%'", 1},
      {"FTypeID='four'", 9},
      {"FTypeID=4.5", 10},
      {"FTypeID=99999999999999999999", 9},
      {"FRemark = null", 11},
      {"\"FTypeID\"=4", 1},
      {"[FTypeID]=4", 1},
      {"where", 6},
      {"FTypeID=4 and", 14},
      {"FTypeID=4 or or FTypeID=5", 14},
      {"FTypeID=4 and not", 18},
      {"FTypeID", 8},
      {"FTypeID in ()", 13},
      {"FTypeID in (4, 5", 12},
      {"FBarCode is 'x'", 13},
      {"FTypeID=4 order by FBarCode", 11},
      {std::string("FTypeID=4\0 or 1=1", 18), 10},
      {std::string(200, '(') + "FTypeID=4" + std::string(200, ')'), 21},
      {"FBarCode like '" + std::string(5000, '%') + "'", 15},
      {"where where FTypeID=4", 7},
      // Beyond what the database's parser and expression tree take.
      {Repeat("not ", 46) + "FTypeID=4", 81},
      {Repeat("FID=0 or ", 997) + "FID=1", 4501},
  };
  const std::vector<std::string> before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    for (int call = 0; call < 2; ++call) {
      std::string filter = c.filter;
      std::string order;
      EXPECT_THAT(
          [&] {
            if (call == 0) {
              Info()->SeachBarCode(GetPropsString(), filter);
            } else {
              Info()->GetAllIDSet(GetPropsString(), filter, order);
            }
          },
          ErrorIs(kErrFilterRefused, "Sarnix.clsServerBarCodeInfo",
                  HasSubstr("at character " + std::to_string(c.position) + " ")));
    }
  }
  EXPECT_EQ(Snapshot(), before);
  auto users = CreateObject<IItemInfo>(kProgIdItemInfo)
                   ->GetAnyRecordset(GetPropsString(), "select count(*) as n from t_Item");
  EXPECT_EQ(users->Field("n").ToLong(), 5);
}

// Every filter the compiler accepts runs: each of these stands at one of
// its limits, in a shape that costs the database's parser or expression
// tree the most for that limit, and finds "abc-1" alone.
TEST_P(ServicesTest, FiltersAtTheCompilerLimitsRunInTheStore) {
  std::string in_lists;
  for (int list = 0; list < 4; ++list) {
    in_lists += list == 0 ? "FBarCode in ('abc-1'" : " or FBarCode in ('x'";
    in_lists += Repeat(",'x'", 999) + ")";
  }
  const std::vector<std::string> filters = {
      Repeat("not ", 20) + "FBarCode like '%bc-1%'",
      Repeat("not (FID=0 or ", 10) + "FBarCode='abc-1'" + Repeat(")", 10),
      Repeat("FBarCode like 'abc%' or FID=0 and (", 10) + "FID=0" + Repeat(")", 10),
      Repeat("FID<>0 and (FBarCode like '%-1' or (FID=0 or ", 6) + "FID=0 and FRemark like 'z%'" +
          Repeat("))", 6) + " and FBarCode like 'abc%' and FRemark='zz'",
      Repeat("FID=0 or ", 499) + "FBarCode='abc-1'",
      in_lists,
      "FBarCode like '" + std::string(4091, '%') + "bc-1'",
  };
  for (const std::string& text : filters) {
    SCOPED_TRACE(text.substr(0, 60));
    std::string search = text;
    EXPECT_EQ(Column(*Info()->SeachBarCode(GetPropsString(), search), "FBarCode"),
              std::vector<std::string>{"abc-1"});
    std::string list = text;
    std::string order;
    EXPECT_EQ(Column(*Info()->GetAllIDSet(GetPropsString(), list, order), "FBarCode"),
              std::vector<std::string>{"abc-1"});
  }
}

TEST_P(ServicesTest, GetAllIDSetFiltersOverBarcodeAndItemColumns) {
  struct Case {
    std::string filter;
    std::string order;
    std::vector<std::string> barcodes;
  };
  const std::vector<Case> cases = {
      {"", "0FBarCode", {"6901234567892", "6909999999999", "AB'12", "AB'12", "abc-1"}},
      {"where FTypeID=4 and FItemID=1", "1FBarCode", {"abc-1", "AB'12", "6901234567892"}},
      {"FNumber = '1.02'", "", {"6909999999999"}},
      {"WHERE fname='Apple' AND NOT fremark IS NULL", "", {"6901234567892", "abc-1"}},
      {"FTypeID in (5) or FRemark = 'zz'", "", {"AB'12", "abc-1"}},
      {"FTypeID <> 4", "", {"AB'12"}},
      {"FTypeID != 4", "", {"AB'12"}},
      {"FRemark is null", "", {"AB'12"}},
      {"FBarCode not like '69%' and FTypeID = 4", "", {"AB'12", "abc-1"}},
      {"FItemID >= 2 and FItemID < 8", "0FBarCode", {"6909999999999", "AB'12"}},
      {"FID not in (-1, 0)", "", {"6901234567892", "6909999999999", "AB'12", "AB'12", "abc-1"}},
      {"(FTypeID = '4' or FTypeID = 5) and FFullName like 'Fruit/%'", "",
       {"6901234567892", "6909999999999", "AB'12", "abc-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::string filter = c.filter;
    std::string order = c.order;
    auto recordset = Info()->GetAllIDSet(GetPropsString(), filter, order);
    EXPECT_EQ(Column(*recordset, "FBarCode"), c.barcodes);
  }
}

TEST_P(ServicesTest, GetItemIDAnswersTheOwningItemOrNothing) {
  int32_t type_id = 4;
  std::string barcode = "AB'12";
  Variant owner = Info()->GetItemID(GetPropsString(), type_id, barcode);
  auto record = owner.As<RecordDict>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Value("FItemID").ToLong(), 1);
  EXPECT_EQ(record->Value("FTypeID").ToLong(), 4);
  EXPECT_EQ(record->Value("FNumber").ToText(), "1.01");
  EXPECT_EQ(record->Value("FName").ToText(), "Apple");
  EXPECT_EQ(record->Value("FFullName").ToText(), "Fruit/Apple");

  for (auto [type, code] : std::vector<std::pair<int32_t, std::string>>{
           {4, "nope"}, {5, "6901234567892"}, {4, "ab'12"}}) {
    SCOPED_TRACE(code);
    Variant none = Info()->GetItemID(GetPropsString(), type, code);
    EXPECT_TRUE(none.IsNothing());
  }

  // Full-width forms are the ASCII code; a text no barcode may hold is refused.
  std::string full_width = "\u3000６９０１２３４５６７８９２ ";
  auto found = Info()->GetItemID(GetPropsString(), type_id, full_width).As<RecordDict>();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Value("FNumber").ToText(), "1.01");
  std::string tab = "6901234567892\t";
  EXPECT_THAT([&] { Info()->GetItemID(GetPropsString(), type_id, tab); },
              ErrorIs(kErrBarcodeRefused, "Sarnix.clsServerBarCodeInfo",
                      "The barcode holds the control character U+0009 (character 14), which no "
                      "barcode may hold."));
}

TEST_P(ServicesTest, RepeatOptionComesFromTheStore) {
  EXPECT_EQ(Info()->getisrepeated(GetPropsString()), Variant(false));
  store_->SetRepeatsAllowed(true);
  EXPECT_EQ(Info()->getisrepeated(GetPropsString()), Variant(true));
}

TEST_P(ServicesTest, ChangeSetIsStoredWhole) {
  std::string fid_main = FidOf(4, 1, "6901234567892");
  std::string fid_quote = FidOf(4, 1, "AB'12");
  auto changes = ChangeSet({
      BarcodeRecord("2", 4, 1, "6901234567893", "changed", fid_main, "1"),
      BarcodeRecord("3", 4, 1, "AB'12", "", fid_quote, "2"),
      BarcodeRecord("0", 4, 1, "  NEW-1  ", "  spaced remark ", "", "3"),
      BarcodeRecord("0", 4, 1, "\u3000ＮＥＷ－２", "", "", "4"),  // stored as ASCII
  });
  EXPECT_EQ(Update()->saveIDs(GetPropsString(), changes), Variant(true));
  EXPECT_THAT(BarcodesOf(4, 1), ElementsAre("6901234567893", "NEW-1", "NEW-2", "abc-1"));

  int32_t type_id = 4;
  int32_t item_id = 1;
  std::string order = "0FBarCode";
  auto recordset = Info()->GetIDSet(GetPropsString(), type_id, item_id, order);
  EXPECT_THAT(Column(*recordset, "FRemark"),
              ElementsAre("changed", "  spaced remark ", "", "zz"));
  EXPECT_EQ(FidOf(4, 1, "6901234567893"), fid_main);  // changed in place

  // The deleted record is gone for good: its FID is not given out again.
  auto again = ChangeSet({BarcodeRecord("2", 4, 1, "X", "", fid_quote)});
  EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), again); },
              ErrorIs(kErrChangeRefused, "Sarnix.clsServerBarCodeUpdate",
                      HasSubstr("names the stored barcode " + fid_quote + ", which no longer exists")));
}

TEST_P(ServicesTest, ChangeSetWithOneBadRecordStoresNothing) {
  std::string fid_main = FidOf(4, 1, "6901234567892");
  std::string fid_pear = FidOf(4, 2, "6909999999999");
  auto with_mode = [](const std::string& mode) {
    auto record = BarcodeRecord("0", 4, 1, "X-1");
    record->SetValue("Mode", mode);
    return record;
  };
  auto with_type = [](Variant type) {
    auto record = BarcodeRecord("0", 4, 1, "X-1");
    record->SetValue("FTypeID", type);
    return record;
  };
  struct Case {
    std::string name;
    std::shared_ptr<RecordDict> bad;
    int32_t number;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {"empty barcode", BarcodeRecord("0", 4, 1, "   "), kErrChangeRefused, {"empty barcode"}},
      {"changed to empty", BarcodeRecord("2", 4, 1, "", "", fid_main), kErrChangeRefused,
       {"empty barcode"}},
      {"long barcode", BarcodeRecord("0", 4, 1, std::string(129, '7')), kErrChangeRefused,
       {"longer than 128"}},
      {"NUL inside", BarcodeRecord("0", 4, 1, std::string("X\0", 2)), kErrChangeRefused,
       {"barcode that holds the control character U+0000 (character 2)"}},
      {"NUL first", BarcodeRecord("0", 4, 1, std::string("\0X", 2)), kErrChangeRefused,
       {"barcode that holds the control character U+0000 (character 1)"}},
      {"tab", BarcodeRecord("0", 4, 1, "Z\t"), kErrChangeRefused, {"control character U+0009"}},
      {"no-break spaces", BarcodeRecord("0", 4, 1, "\u00a0X\u00a0"), kErrChangeRefused,
       {"invisible character U+00A0"}},
      {"byte order mark", BarcodeRecord("2", 4, 1, "\uFEFFW", "", fid_main), kErrChangeRefused,
       {"invisible character U+FEFF"}},
      {"full-width form of a stored one", BarcodeRecord("0", 4, 2, "６９０１２３４５６７８９２"),
       kErrDuplicateBarcode, {"\"6901234567892\"", "1.01", "Apple"}},
      {"long remark", BarcodeRecord("0", 4, 1, "X-1", std::string(101, 'r')), kErrChangeRefused,
       {"longer than 100"}},
      {"unknown item", BarcodeRecord("0", 4, 99, "X-1"), kErrChangeRefused,
       {"item 99", "item class 4"}},
      {"item of another class", BarcodeRecord("0", 5, 1, "X-1"), kErrChangeRefused,
       {"item 1", "item class 5"}},
      {"stale FID", BarcodeRecord("2", 4, 1, "X-1", "", "999999"), kErrChangeRefused,
       {"999999", "no longer exists"}},
      {"no FID", BarcodeRecord("2", 4, 1, "X-1", "", ""), kErrChangeRefused, {"FID"}},
      {"FID twice", BarcodeRecord("3", 4, 1, "", "", fid_main), kErrChangeRefused,
       {"earlier record"}},
      {"deleted, another item's FID", BarcodeRecord("3", 4, 1, "", "", fid_pear),
       kErrChangeRefused, {"stored barcode " + fid_pear, "item 1 of item class 4", "not hold"}},
      {"changed, another class", BarcodeRecord("2", 5, 1, "X-1", "", fid_main), kErrChangeRefused,
       {"stored barcode " + fid_main, "item 1 of item class 5", "not hold"}},
      {"stored elsewhere", BarcodeRecord("0", 4, 1, "6909999999999"), kErrDuplicateBarcode,
       {"\"6909999999999\"", "1.02", "Pear"}},
      {"changed onto a stored one", BarcodeRecord("2", 4, 1, "6909999999999", "", fid_main),
       kErrDuplicateBarcode, {"\"6909999999999\"", "1.02", "Pear"}},
      {"twice in the set", BarcodeRecord("0", 4, 2, "FIRST-1"), kErrDuplicateBarcode,
       {"\"FIRST-1\"", "1.01", "Apple"}},
      {"mode 1", with_mode("1"), kErrChangeRefused, {"mode \"1\""}},
      {"mode text", with_mode("new"), kErrChangeRefused, {"mode"}},
      {"type text", with_type(Variant("four")), kErrChangeRefused, {"FTypeID"}},
      {"type missing", with_type(Variant()), kErrChangeRefused, {"FTypeID"}},
  };
  const std::vector<std::string> before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<RecordDict> good =
        c.name == "FID twice" ? BarcodeRecord("2", 4, 1, "NEW-1", "", fid_main)
                              : BarcodeRecord("0", 4, 1, "FIRST-1", "", "", "1");
    c.bad->SetValue("NO", "2");
    auto changes = ChangeSet({good, c.bad});
    std::vector<::testing::Matcher<const std::string&>> says{HasSubstr("record 2 (row 2)")};
    for (const std::string& fragment : c.fragments) says.push_back(HasSubstr(fragment));
    EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), changes); },
                ErrorIs(c.number, "Sarnix.clsServerBarCodeUpdate", AllOfArray(says)));
    EXPECT_EQ(Snapshot(), before);
  }
}

// A window still shows the rows of an item whose barcodes another
// workstation deleted: a changed row that is gone is refused, saying what
// the clerk can do, and once its row is deleted in the window the rest of
// the set is stored; the deletions of rows that are gone record nothing.
TEST_P(ServicesTest, ARowDeletedMeanwhileIsDoneWhenTheSetDeletesItToo) {
  const std::string fid_main = FidOf(4, 1, "6901234567892");
  const std::string fid_quote = FidOf(4, 1, "AB'12");
  int32_t type_id = 4;
  int32_t item_id = 1;
  ASSERT_EQ(Update()->DeleteIDs(GetPropsString(), type_id, item_id), Variant(true));
  const std::size_t trail = store_->BarcodeHistory({4, 1, std::nullopt}).size();

  auto changed = ChangeSet({BarcodeRecord("3", 4, 1, "AB'12", "", fid_quote, "1"),
                            BarcodeRecord("2", 4, 1, "6901234567893", "", fid_main, "2"),
                            BarcodeRecord("0", 4, 1, "NEW-1", "", "", "3")});
  EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), changed); },
              ErrorIs(kErrChangeRefused, "Sarnix.clsServerBarCodeUpdate",
                      "The change set was not stored: record 2 (row 2) names the stored barcode " +
                          fid_main +
                          ", which no longer exists (it may have been deleted meanwhile); delete "
                          "it to store the rest, or read the barcodes again."));
  EXPECT_TRUE(BarcodesOf(4, 1).empty());

  // The new row takes the barcode that a deleted row held.
  auto deleted = ChangeSet({BarcodeRecord("3", 4, 1, "AB'12", "", fid_quote, "1"),
                            BarcodeRecord("3", 4, 1, "6901234567892", "main", fid_main, "2"),
                            BarcodeRecord("0", 4, 1, "6901234567892", "", "", "3")});
  EXPECT_EQ(Update()->saveIDs(GetPropsString(), deleted), Variant(true));
  EXPECT_THAT(BarcodesOf(4, 1), ElementsAre("6901234567892"));
  std::vector<BarcodeAuditEntry> after = store_->BarcodeHistory({4, 1, std::nullopt});
  ASSERT_EQ(after.size(), trail + 1);
  EXPECT_EQ(after.back().action, kAuditNew);
}

TEST_P(ServicesTest, TextLimitsCountCharactersNotBytes) {
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // Three bytes a character: 384 and 300 bytes, within the limits.
  auto fits = ChangeSet({BarcodeRecord("0", 4, 2, repeat("码", 128), repeat("注", 100))});
  EXPECT_TRUE(Update()->saveIDs(GetPropsString(), fits).ToBool());
  EXPECT_THAT(BarcodesOf(4, 2), ElementsAre("6909999999999", repeat("码", 128)));
  const std::pair<std::shared_ptr<RecordDict>, const char*> too_long[] = {
      {BarcodeRecord("0", 4, 2, repeat("码", 129)), "has a barcode longer than 128 characters"},
      {BarcodeRecord("0", 4, 2, "X-1", repeat("注", 101)), "has a remark longer than 100 characters"},
      // Texts that no store holds whole.
      {BarcodeRecord("0", 4, 2, "X-1", std::string("a\0b", 3)), "has a remark that holds a NUL"},
      {BarcodeRecord("0", 4, 2, "X-1", "a\xFF"), "has a remark that holds a NUL"},
  };
  for (const auto& [record, words] : too_long) {
    auto changes = ChangeSet({record});
    EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), changes); },
                ErrorIs(kErrChangeRefused, "Sarnix.clsServerBarCodeUpdate",
                        HasSubstr(std::string("record 1 (row 1) ") + words)));
  }
  EXPECT_EQ(Snapshot().size(), 6u);
}

TEST_P(ServicesTest, UniquenessJudgesTheStateTheSetLeaves) {
  std::string fid_main = FidOf(4, 1, "6901234567892");
  std::string fid_pear = FidOf(4, 2, "6909999999999");
  // Two stored barcodes swap places.
  auto swap = ChangeSet({BarcodeRecord("2", 4, 1, "6909999999999", "", fid_main),
                         BarcodeRecord("2", 4, 2, "6901234567892", "", fid_pear)});
  EXPECT_TRUE(Update()->saveIDs(GetPropsString(), swap).ToBool());
  EXPECT_THAT(BarcodesOf(4, 2), ElementsAre("6901234567892"));

  // A barcode deleted by the set may be given to another item by it.
  auto move = ChangeSet({BarcodeRecord("0", 4, 2, "abc-1"),
                         BarcodeRecord("3", 4, 1, "abc-1", "", FidOf(4, 1, "abc-1"))});
  EXPECT_TRUE(Update()->saveIDs(GetPropsString(), move).ToBool());
  EXPECT_THAT(BarcodesOf(4, 2), ElementsAre("6901234567892", "abc-1"));

  // A record whose remark alone changes still holds its barcode, wherever it
  // stands in the set.
  std::string fid_moved = FidOf(4, 2, "abc-1");
  for (bool remark_first : {true, false}) {
    SCOPED_TRACE(remark_first ? "remark change first" : "new record first");
    auto taken = BarcodeRecord("0", 4, 1, "abc-1");
    auto remark = BarcodeRecord("2", 4, 2, "abc-1", "note", fid_moved);
    auto changes = remark_first ? ChangeSet({remark, taken}) : ChangeSet({taken, remark});
    EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), changes); },
                ErrorIs(kErrDuplicateBarcode, _, HasSubstr("1.02 \"Pear\"")));
  }
  EXPECT_THAT(BarcodesOf(4, 1), ElementsAre("6909999999999", "AB'12"));

  // The same barcode in another item class is no repeat.
  auto other_class = ChangeSet({BarcodeRecord("0", 5, 7, "abc-1")});
  EXPECT_TRUE(Update()->saveIDs(GetPropsString(), other_class).ToBool());

  // With repeats allowed the same barcode may be stored twice; a remark-only
  // change of such a record passes in a store whose repeats an older
  // program turned off again.
  store_->SetRepeatsAllowed(true);
  auto repeat = ChangeSet({BarcodeRecord("0", 4, 1, "abc-1")});
  EXPECT_TRUE(Update()->saveIDs(GetPropsString(), repeat).ToBool());
  ForceRepeatsOff(*store_, GetParam(), location_);
  auto remark_only = ChangeSet({BarcodeRecord("2", 4, 1, "abc-1", "note", FidOf(4, 1, "abc-1"))});
  EXPECT_TRUE(Update()->saveIDs(GetPropsString(), remark_only).ToBool());
  auto third = ChangeSet({BarcodeRecord("0", 4, 1, "abc-1")});
  EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), third); },
              ErrorIs(kErrDuplicateBarcode, "Sarnix.clsServerBarCodeUpdate", HasSubstr("\"abc-1\"")));
}

TEST_P(ServicesTest, EmptyChangeSetStoresNothingAndMissingOneIsRefused) {
  auto empty = RecordVector::New();
  EXPECT_EQ(Update()->saveIDs(GetPropsString(), empty), Variant(true));
  std::shared_ptr<RecordVector> none;
  EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), none); },
              ErrorIs(kErrChangeRefused, "Sarnix.clsServerBarCodeUpdate", "No change set was given."));
}

TEST_P(ServicesTest, DeleteIDsDeletesEveryBarcodeOfTheItem) {
  int32_t type_id = 4;
  int32_t item_id = 1;
  EXPECT_EQ(Update()->DeleteIDs(GetPropsString(), type_id, item_id), Variant(true));
  EXPECT_TRUE(BarcodesOf(4, 1).empty());
  EXPECT_THAT(BarcodesOf(4, 2), ElementsAre("6909999999999"));
  EXPECT_THAT(BarcodesOf(5, 7), ElementsAre("AB'12"));
  EXPECT_EQ(Update()->DeleteIDs(GetPropsString(), type_id, item_id), Variant(true));
}

// Runs in a child process: waits for the go byte, saves one new barcode
// for `item_id`, and writes "OK" or the error's number and description.
[[noreturn]] void SaveInChild(const std::string& props, int32_t item_id, int go_fd, int out_fd) {
  std::string report;
  try {
    char go = 0;
    if (::read(go_fd, &go, 1) != 1) ::_exit(3);
    auto update = CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate);
    auto changes = ChangeSet({BarcodeRecord("0", 4, item_id, "RACE-0001")});
    report = update->saveIDs(props, changes).ToBool() ? "OK" : "FALSE";
  } catch (const Error& error) {
    report = std::to_string(error.Number()) + " " + error.Description();
  }
  ssize_t written = ::write(out_fd, report.data(), report.size());
  ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 4);
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

TEST_P(ServicesTest, TwoProcessesSavingTheSameBarcodeAtOnceStoreItOnce) {
  // Connections are not carried across fork(): each child opens its own.
  store_.reset();
  ReleaseThreadStores();
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  std::vector<int> outputs;
  for (int32_t item_id : {1, 2}) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      ::close(out[0]);
      SaveInChild(props_, item_id, go[0], out[1]);
    }
    ::close(out[1]);
    children.push_back(pid);
    outputs.push_back(out[0]);
  }
  ::close(go[0]);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both start together
  ::close(go[1]);

  std::vector<std::string> reports;
  for (std::size_t i = 0; i < children.size(); ++i) {
    reports.push_back(ReadAll(outputs[i]));
    ::close(outputs[i]);
    int status = 0;
    ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  int successes = 0;
  std::string refusal;
  for (const std::string& report : reports) {
    if (report == "OK") {
      ++successes;
    } else {
      refusal = report;
    }
  }
  ASSERT_EQ(successes, 1) << reports[0] << " | " << reports[1];
  EXPECT_THAT(refusal, HasSubstr(std::to_string(kErrDuplicateBarcode)));
  EXPECT_THAT(refusal, HasSubstr("\"RACE-0001\""));
  // The winner is named by its code and name.
  bool apple_won = BarcodesOf(4, 1).size() == 4;
  EXPECT_THAT(refusal, HasSubstr(apple_won ? "1.01 \"Apple\"" : "1.02 \"Pear\""));
  std::string filter = "where FTypeID=4 and FBarCode='RACE-0001' ";
  auto hits = Info()->SeachBarCode(GetPropsString(), filter);
  EXPECT_EQ(Column(*hits, "FBarCode").size(), 1u);
}

TEST_P(ServicesTest, ErrorsNameTheSessionProblemWithoutItsSecret) {
  struct Case {
    std::string props;
    int32_t number;
  };
  const std::vector<Case> cases = {
      {"user=ana;password=hunter2", kErrSessionInvalid},
      {"store=postgresql://ana:hunter2@127.0.0.1/db;password=hunter2", kErrSessionInvalid},
      {"store=" + (dir_.Path() / "missing.db").string() + ";password=hunter2",
       kErrStoreUnavailable},
      {"store=\"unclosed;password=hunter2", kErrInvalidProcedureCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.props);
    EXPECT_THAT([&] { Info()->getisrepeated(c.props); },
                ErrorIs(c.number, "Sarnix.clsServerBarCodeInfo", Not(HasSubstr("hunter2"))));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ServicesTest, ::testing::ValuesIn(AllBackends()), BackendName);

}  // namespace
}  // namespace tolvane::services::testing
