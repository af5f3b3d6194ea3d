// Bulk writes of new barcodes on both stores, through BulkBarcodeUpdate:
// what they answer about items and repeats, chunk after chunk, that nothing
// is stored until the commit, and what the audit trail records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "service_test_env.h"
#include "services/bulk_update.h"
#include "services/store_errors.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using ::testing::ElementsAre;

using BulkWriteTest = ServicesTest;

// "row: earlier N" or "row: CODE NAME" for each repeat.
std::vector<std::string> Repeats(const std::vector<BulkRepeat>& repeats) {
  // The two forms share one list, so a test can tell which rule found the repeat. The holder's
  // number and name are read only when earlier_row is empty.
  std::vector<std::string> out;
  for (const BulkRepeat& repeat : repeats) {
    out.push_back(std::to_string(repeat.row) + ": " +
                  (repeat.earlier_row ? "earlier " + std::to_string(*repeat.earlier_row)
                                      : repeat.holder_number + " " + repeat.holder_name));
  }
  return out;
}

// Sorting the finished strings makes the expected lists independent of the order in which
// FindItems answers. An item both deleted and checked would carry both marks.
std::vector<std::string> Items(std::vector<ItemRecord> items) {
  std::vector<std::string> out;
  for (const ItemRecord& item : items) {
    out.push_back(item.number + "=" + std::to_string(item.item_id) + (item.deleted ? " deleted" : "") +
                  (item.checker_id != 0 ? " checked" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_P(BulkWriteTest, AnswersItemsAndRepeatsChunkByChunkAndStoresOnlyWhatIsCommitted) {
  const std::vector<std::string> before = Snapshot();
  {
    BulkBarcodeUpdate bulk(GetPropsString());
    EXPECT_FALSE(bulk.Options().repeats_allowed);
    // "5.07" exists, but in class 5, and "none" nowhere. Both are simply absent from the answer,
    // while deleted and checked items are still returned.
    EXPECT_THAT(Items(bulk.FindItems(4, {"1.01", "1.07", "1.08", "5.07", "none"})),
                ElementsAre("1.01=1", "1.07=7 deleted", "1.08=8 checked"));
    EXPECT_THAT(Items(bulk.FindItems(5, {"5.07"})), ElementsAre("5.07=7"));
    // A stored barcode names its item; an earlier row of the write wins
    // over it and over later ones; other classes do not count.
    EXPECT_THAT(Repeats(bulk.Add({{4, 2, "N-1", std::nullopt},
                                  {4, 2, "6901234567892", std::string("r")},
                                  {4, 1, "N-1", std::nullopt},
                                  {5, 7, "N-1", std::nullopt},
                                  {4, 2, "6901234567892", std::nullopt}})),
                ElementsAre("1: 1.01 Apple", "2: earlier 0", "4: earlier 1"));
    // The repeat's own row counts within its chunk, but the earlier row counts over the whole
    // write. "N-1" is row 1 here and points back to row 0 of the first chunk.
    EXPECT_THAT(Repeats(bulk.Add({{4, 2, "N-2", std::nullopt}, {4, 1, "N-1", std::nullopt},
                                  {5, 7, "AB'12", std::nullopt}})),
                ElementsAre("1: earlier 0", "2: 5.07 Other"));
    // The first chunk held rows 0 to 4, so the "N-2" that opened the second chunk is row 5 of the
    // write.
    EXPECT_THAT(Repeats(bulk.Add({{4, 2, "N-2", std::nullopt}})), ElementsAre("0: earlier 5"));
  }
  EXPECT_EQ(Snapshot(), before) << "ended without a commit";

  {
    // The same barcodes come back without repeats, because the uncommitted rows above left no
    // trace.
    BulkBarcodeUpdate bulk(GetPropsString());
    EXPECT_TRUE(bulk.Add({{4, 2, "N-1", std::string("first")}, {4, 1, "N-2", std::string("")}})
                    .empty());
    EXPECT_TRUE(bulk.Add({{5, 7, "N-1", std::nullopt}}).empty());
    bulk.Commit();
  }
  // The lists are expected in byte order, with capitals before small letters, and include the
  // barcodes the items already had.
  EXPECT_THAT(BarcodesOf(4, 2), ElementsAre("6909999999999", "N-1"));
  EXPECT_THAT(BarcodesOf(4, 1), ElementsAre("6901234567892", "AB'12", "N-2", "abc-1"));
  EXPECT_THAT(BarcodesOf(5, 7), ElementsAre("AB'12", "N-1"));
  // With zero for class and item, the history is narrowed by the barcode alone, so entries of
  // classes 4 and 5 both come back.
  std::vector<BarcodeAuditEntry> trail = store_->BarcodeHistory({0, 0, std::string("N-1")});
  // An ASSERT, because the lines below index the first two entries and must not run on a shorter
  // trail.
  ASSERT_EQ(trail.size(), 2u);
  for (const BarcodeAuditEntry& entry : trail) {
    EXPECT_EQ(entry.user, "ana");
    EXPECT_EQ(entry.action, kAuditNew);
  }
  EXPECT_EQ(trail[0].type_id, 4);
  EXPECT_EQ(trail[0].new_remark, "first");
  EXPECT_EQ(trail[1].type_id, 5);
  // A row without a remark is recorded as having none, not as an empty string.
  EXPECT_EQ(trail[1].new_remark, std::nullopt);

  // The substring search finds what a bulk write stored.
  std::string filter = "FBarCode like '%-2%'";
  auto found = Info()->SeachBarCode(GetPropsString(), filter);
  EXPECT_THAT(Column(*found, "FBarCode"), ElementsAre("N-2"));
}

TEST_P(BulkWriteTest, AnswersNoRepeatsWhereTheStoreAllowsThem) {
  store_->SetRepeatsAllowed(true);
  BulkBarcodeUpdate bulk(GetPropsString());
  EXPECT_TRUE(bulk.Options().repeats_allowed);
  // The first row repeats a barcode already stored for item 1, the second repeats the first row.
  // Neither is reported, and both are stored.
  EXPECT_TRUE(bulk.Add({{4, 2, "6901234567892", std::nullopt}, {4, 2, "6901234567892", std::nullopt}})
                  .empty());
  bulk.Commit();
  EXPECT_THAT(BarcodesOf(4, 2), ElementsAre("6901234567892", "6901234567892", "6909999999999"));
}

TEST_P(BulkWriteTest, FollowsGtinEquivalenceAndRequiredCheckDigits) {
  store_->SetOption(StoreOption::kGtinEquivalence, true);
  {
    BulkBarcodeUpdate bulk(GetPropsString());
    EXPECT_TRUE(bulk.Options().gtin_equivalence);
    // Codes differing only in leading zeros count as one: the 14-digit row 0 matches the stored
    // 6901234567892, and the 12-digit row 2 matches the 13-digit row 1. The trailing X keeps the
    // last row from matching anything.
    EXPECT_THAT(Repeats(bulk.Add({{4, 2, "06901234567892", std::nullopt},
                                  {4, 2, "0036000291452", std::nullopt},
                                  {4, 1, "036000291452", std::nullopt},
                                  {4, 1, "6901234567892X", std::nullopt}})),
                ElementsAre("0: 1.01 Apple", "2: earlier 1"));
    EXPECT_THAT(Repeats(bulk.Add({{4, 1, "00036000291452", std::nullopt}})),
                ElementsAre("0: earlier 1"));
  }
  store_->SetOption(StoreOption::kCheckDigitsRequired, true);
  const std::vector<std::string> before = Snapshot();
  {
    BulkBarcodeUpdate bulk(GetPropsString());
    // "N-1" is not a number with a check digit, so it passes even though check digits are now
    // required.
    bulk.Add({{4, 2, "N-1", std::nullopt}});
    // For 690123456789 the weighted sum is 128, so the check digit should be 2, not 1. The message
    // counts rows from 1 across chunks: the second chunk's only row is row 2.
    EXPECT_THAT(
        [&] {
          bulk.Add({{4, 2, "6901234567891", std::nullopt}});
        },
        tolvane::testing::ErrorIs(
            kErrChangeRefused, kProgIdBarCodeUpdate,
            ::testing::HasSubstr(
                "row 2 has the barcode \"6901234567891\", whose check digit is wrong")));
  }
  EXPECT_EQ(Snapshot(), before);
}

// A server store's other calls end the transaction they find open: the
// write must then stop rather than store its later rows one by one.
TEST_P(BulkWriteTest, AWriteWhoseTransactionAnotherCallEndedStoresNothing) {
  const std::vector<std::string> before = Snapshot();
  {
    BulkBarcodeUpdate bulk(GetPropsString());
    EXPECT_TRUE(bulk.ItemClassExists(4));
    EXPECT_FALSE(bulk.ItemClassExists(77));
    bulk.Add({{4, 2, "N-1", std::nullopt}});
    // On a server store this read is the call that ends the write's transaction. Contains leaves
    // open whether the uncommitted "N-1" is visible to it.
    EXPECT_THAT(BarcodesOf(4, 2), ::testing::Contains("6909999999999"));
    if (!GetParam().server) return;  // the file store's calls join the transaction
    const char* ended =
        "The barcodes were not imported: its transaction was ended by another call. Nothing of "
        "the import was stored.";
    EXPECT_THAT(
        [&] {
          bulk.Add({{4, 2, "N-2", std::nullopt}});
        },
        tolvane::testing::ErrorIs(kErrStoreFailed, kProgIdBarCodeUpdate, ended));
    // Commit must fail as well, so a caller that ignored the failed Add cannot take the import for
    // stored.
    EXPECT_THAT([&] { bulk.Commit(); },
                tolvane::testing::ErrorIs(kErrStoreFailed, kProgIdBarCodeUpdate, ended));
  }
  // "N-1", accepted before the transaction ended, must be gone too.
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(BulkWriteTest, ErrorsCarryTheUpdateServicesName) {
  Session session;
  session.store = (dir_.Path() / "missing.db").string();
  session.lang = "en";
  try {
    BulkBarcodeUpdate bulk(session.ToPropsString());
    // Without this line the test would pass if opening a missing store raised no error.
    ADD_FAILURE() << "a missing store was written";
  } catch (const Error& error) {
    EXPECT_EQ(error.Source(), kProgIdBarCodeUpdate);
  }
}

// Runs each test above once per backend; GetParam() tells them apart where their transactions
// behave differently.
INSTANTIATE_TEST_SUITE_P(Backends, BulkWriteTest, ::testing::ValuesIn(AllBackends()),
                         BackendName);

}  // namespace
}  // namespace tolvane::services::testing
