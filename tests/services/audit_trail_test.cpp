// The audit trail of both stores: what saveIDs, DeleteIDs and a bulk import
// record, read back by item and by barcode, and that the trail itself can
// be neither changed nor deleted through the store's own database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "services/internal/pg_connection.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"
#include "service_test_env.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tolvane::testing::ErrorIs;

std::string Opt(const std::optional<std::string>& text) { return text ? *text : "<null>"; }

// "user action item FID-kind old/remark -> new/remark" without the time.
std::vector<std::string> Lines(const std::vector<BarcodeAuditEntry>& entries,
                               bool with_user = true) {
  std::vector<std::string> out;
  for (const BarcodeAuditEntry& entry : entries) {
    out.push_back((with_user ? entry.user + " " : std::string()) + entry.action + " " +
                  std::to_string(entry.type_id) + "/" + std::to_string(entry.item_id) + " " +
                  entry.item_number + " " + Opt(entry.old_barcode) + "/" + Opt(entry.old_remark) +
                  " -> " + Opt(entry.new_barcode) + "/" + Opt(entry.new_remark));
  }
  return out;
}

using AuditTrailTest = ServicesTest;

TEST_P(AuditTrailTest, EveryStoredChangeIsRecordedWithWhoWhenAndBeforeAndAfter) {
  std::vector<BarcodeAuditEntry> imported = store_->BarcodeHistory({4, 1, std::nullopt});
  EXPECT_THAT(Lines(imported, false),
              ElementsAre("imported 4/1 1.01 <null>/<null> -> 6901234567892/main",
                          "imported 4/1 1.01 <null>/<null> -> AB'12/<null>",
                          "imported 4/1 1.01 <null>/<null> -> abc-1/zz"));
  EXPECT_FALSE(imported[0].user.empty());

  const std::string fid_main = FidOf(4, 1, "6901234567892");
  auto changes = ChangeSet({
      BarcodeRecord("2", 4, 1, "6901234567893", "changed", fid_main, "1"),
      BarcodeRecord("3", 4, 1, "AB'12", "", FidOf(4, 1, "AB'12"), "2"),
      BarcodeRecord("0", 4, 1, "ＮＥＷ－１", "", "", "3"),
  });
  ASSERT_EQ(Update()->saveIDs(GetPropsString(), changes), Variant(true));
  // A refused set records nothing.
  auto refused = ChangeSet({BarcodeRecord("0", 4, 1, "6909999999999", "", "", "1")});
  EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), refused); },
              ErrorIs(kErrDuplicateBarcode, "Sarnix.clsServerBarCodeUpdate",
                      HasSubstr("\"6909999999999\"")));
  UseUser("bo");
  int32_t type_id = 4;
  int32_t item_id = 2;
  ASSERT_EQ(Update()->DeleteIDs(GetPropsString(), type_id, item_id), Variant(true));

  std::vector<BarcodeAuditEntry> item = store_->BarcodeHistory({4, 1, std::nullopt});
  ASSERT_EQ(item.size(), 6u);
  std::vector<BarcodeAuditEntry> saved(item.begin() + 3, item.end());
  EXPECT_THAT(Lines(saved),
              ::testing::UnorderedElementsAre(
                  "ana changed 4/1 1.01 6901234567892/main -> 6901234567893/changed",
                  "ana deleted 4/1 1.01 AB'12/<null> -> <null>/<null>",
                  "ana new 4/1 1.01 <null>/<null> -> NEW-1/"));
  for (const BarcodeAuditEntry& entry : saved) {
    if (entry.action == kAuditChanged) {
      EXPECT_EQ(std::to_string(entry.barcode_id), fid_main);
    }
  }
  for (std::size_t i = 1; i < item.size(); ++i) EXPECT_GT(item[i].id, item[i - 1].id);
  // When: a UTC time of the form YYYY-MM-DD HH:MM:SS.mmm, never before the import.
  EXPECT_THAT(saved[0].time, ::testing::MatchesRegex(
                                 "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}"));
  EXPECT_GE(saved[0].time, imported[0].time);

  EXPECT_THAT(Lines(store_->BarcodeHistory({4, 2, std::nullopt})),
              ElementsAre(imported[0].user +
                              " imported 4/2 1.02 <null>/<null> -> 6909999999999/",
                          "bo item cleared 4/2 1.02 6909999999999/ -> <null>/<null>"));

  // By barcode: before or after, in every item class.
  EXPECT_THAT(Lines(store_->BarcodeHistory({0, 0, std::string("AB'12")}), false),
              ElementsAre("imported 4/1 1.01 <null>/<null> -> AB'12/<null>",
                          "imported 5/7 5.07 <null>/<null> -> AB'12/other class",
                          "deleted 4/1 1.01 AB'12/<null> -> <null>/<null>"));
  EXPECT_THAT(store_->BarcodeHistory({0, 0, std::string("nothing")}), IsEmpty());
  EXPECT_THAT(store_->BarcodeHistory({4, 99, std::nullopt}), IsEmpty());
}

// A changed record that leaves its row as stored (its barcode as every
// barcode is folded and trimmed, its remark as stored, Null as Null) is
// stored and records nothing, however often it is sent; beside it, changes
// of a letter's case or of a Null remark to an empty one are recorded.
TEST_P(AuditTrailTest, AChangedRecordThatLeavesItsRowAsStoredRecordsNothing) {
  const std::string fid_main = FidOf(4, 1, "6901234567892");
  const std::string fid_null = FidOf(4, 1, "AB'12");
  auto unchanged = [&] {
    auto null_remark = BarcodeRecord("2", 4, 1, "AB'12", "", fid_null, "2");
    null_remark->SetValue(kFieldFRemark, Variant::Null());
    return std::vector<std::shared_ptr<RecordDict>>{
        BarcodeRecord("2", 4, 1, " ６９０１２３４５６７８９２ ", "main", fid_main, "1"),
        null_remark};
  };
  const std::vector<std::string> stored = Snapshot();
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    auto changes = ChangeSet(unchanged());
    ASSERT_EQ(Update()->saveIDs(GetPropsString(), changes), Variant(true));
    EXPECT_EQ(Snapshot(), stored);
    EXPECT_EQ(store_->BarcodeHistory({4, 1, std::nullopt}).size(), 3u);
  }

  std::vector<std::shared_ptr<RecordDict>> mixed = unchanged();
  mixed[1] = BarcodeRecord("2", 4, 1, "AB'12", "", fid_null, "2");
  mixed.push_back(BarcodeRecord("2", 4, 1, "ABC-1", "zz", FidOf(4, 1, "abc-1"), "3"));
  mixed.push_back(BarcodeRecord("0", 4, 1, "NEW-2", "", "", "4"));
  auto changes = ChangeSet(mixed);
  ASSERT_EQ(Update()->saveIDs(GetPropsString(), changes), Variant(true));
  std::vector<BarcodeAuditEntry> item = store_->BarcodeHistory({4, 1, std::nullopt});
  ASSERT_EQ(item.size(), 6u);
  EXPECT_THAT(Lines({item.begin() + 3, item.end()}),
              ElementsAre("ana changed 4/1 1.01 AB'12/<null> -> AB'12/",
                          "ana changed 4/1 1.01 abc-1/zz -> ABC-1/zz",
                          "ana new 4/1 1.01 <null>/<null> -> NEW-2/"));
}

TEST_P(AuditTrailTest, TheTrailCannotBeChangedOrDeleted) {
  if (!GetParam().server) {
    sqlite3* db = dynamic_cast<SqliteBarcodeStore&>(*store_).Handle();
    for (const char* sql : {"DELETE FROM t_BarCodeAudit", "UPDATE t_BarCodeAudit SET FUser = 'x'"}) {
      EXPECT_NE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
  } else {
    // A clerk's login may read the trail, and write barcodes (recorded),
    // but never write the trail itself.
    auto clerk = PgTestServer::Connect(PgTestServer::AsLogin(location_, "ana"));
    clerk->Exec("test", "SELECT count(*) FROM t_barcodeaudit");
    for (const char* sql :
         {"DELETE FROM t_barcodeaudit", "UPDATE t_barcodeaudit SET fuser = 'x'",
          "TRUNCATE t_barcodeaudit",
          "INSERT INTO t_barcodeaudit (fuser, faction, ftypeid, fitemid, fbarcodeid) "
          "VALUES ('x', 'new', 4, 1, 1)"}) {
      EXPECT_THAT([&] { clerk->Exec("test", sql); },
                  ErrorIs(kErrStoreFailed, _, HasSubstr("permission denied for table t_barcodeaudit")))
          << sql;
    }
    clerk->Exec("test", "DELETE FROM t_barcode WHERE fbarcode = 'abc-1'");
    EXPECT_EQ(Lines(store_->BarcodeHistory({0, 0, std::string("abc-1")})).back(),
              "ana deleted 4/1 1.01 abc-1/zz -> <null>/<null>");
    return;
  }
  EXPECT_EQ(store_->BarcodeHistory({4, 1, std::nullopt}).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Backends, AuditTrailTest, ::testing::ValuesIn(AllBackends()),
                         BackendName);

}  // namespace
}  // namespace tolvane::services::testing
