// The system options of both stores: reading and setting them, the
// refusals that keep a store free of repeats, the check-digit refusal and
// GTIN equivalence in uniqueness and lookup.
#include "services/store_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service_test_env.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_store_support.h"
#include "services/store_errors.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::tolvane::testing::ErrorIs;

// Runs once on each backend passed as the parameter. The store_ handle and the starting rows,
// among them the barcodes of Apple (4/1) and Pear (4/2), come from ServicesTest.
class StoreOptionsTest : public ServicesTest {};

// Each option is switched on alone and the whole set is compared, so a setter that also touched
// another option would fail here.
TEST_P(StoreOptionsTest, OptionsRoundTripAndAStoreWithoutThemReadsThemOff) {
  EXPECT_EQ(store_->Options(), StoreOptions{});
  for (StoreOption option : kStoreOptions) {
    store_->SetOption(option, true);
    StoreOptions expected;
    expected.Set(option, true);
    EXPECT_EQ(store_->Options(), expected) << StoreOptionName(option);
    store_->SetOption(option, false);
    EXPECT_EQ(store_->Options(), StoreOptions{}) << StoreOptionName(option);
  }
  store_->SetOption(StoreOption::kCheckDigitsRequired, true);
  store_->SetOption(StoreOption::kGtinEquivalence, true);
  EXPECT_EQ(Info()->GetCheckDigitsRequired(GetPropsString()), Variant(true));
  EXPECT_EQ(Info()->GetGtinEquivalence(GetPropsString()), Variant(true));
  EXPECT_EQ(Info()->getisrepeated(GetPropsString()), Variant(false));
}

TEST_P(StoreOptionsTest, OnAServerOnlyTheStoresOwnerSetsOptions) {
  std::shared_ptr<BarcodeStore> clerk = StoreForProps(GetPropsString());  // login "ana"
  // On a file the clerk's change is accepted and store_ sees it at once; the refusal below belongs
  // to the server.
  if (!GetParam().server) {
    clerk->SetOption(StoreOption::kGtinEquivalence, true);
    EXPECT_TRUE(store_->GtinEquivalence());
    return;
  }
  EXPECT_THAT([&] { clerk->SetOption(StoreOption::kGtinEquivalence, true); },
              ErrorIs(kErrOptionRefused, "",
                      "The option was not set: the login ana may not change the options of this "
                      "store. The login that owns the store (the one that ran tolvane init) "
                      "may."));
  // The refusal left the option off, and a login that may not set it can still read it. Once the
  // owner sets it, the clerk sees the new value.
  EXPECT_FALSE(clerk->GtinEquivalence());
  store_->SetOption(StoreOption::kGtinEquivalence, true);
  EXPECT_TRUE(clerk->GtinEquivalence());
}

TEST_P(StoreOptionsTest, RepeatsStayOnWhileAClassHoldsABarcodeTwiceAndTheRefusalListsThem) {
  store_->SetRepeatsAllowed(true);
  // Apple already holds 6901234567892 and abc-1, so these rows make two repeats in item class 4:
  // the EAN-13 code with Apple and Pear, and abc-1 with Apple, Pear and Apple again. The copy in
  // class 5 is the only one there and is not counted.
  store_->ImportBarcodes({{4, 2, "6901234567892", std::nullopt},
                          {4, 2, "abc-1", std::nullopt},
                          {4, 1, "abc-1", std::nullopt},
                          {5, 7, "6901234567892", std::nullopt}});
  EXPECT_THAT([&] { store_->SetRepeatsAllowed(false); },
              ErrorIs(kErrOptionRefused, "",
                      "Repeats were not switched off: 2 barcodes are held more than once in "
                      "their item class:\n"
                      "  item class 4, barcode \"6901234567892\": item 1.01 \"Apple\", "
                      "item 1.02 \"Pear\"\n"
                      "  item class 4, barcode \"abc-1\": item 1.01 \"Apple\", item 1.02 "
                      "\"Pear\", item 1.01 \"Apple\"\n"
                      "Nothing was changed; remove the repeats first."));
  EXPECT_TRUE(store_->RepeatsAllowed());

  // Ten repeats are listed, the rest counted; so are the holders of one.
  std::vector<BarcodeRow> rows;
  for (int i = 0; i < 12; ++i) {
    rows.push_back({4, 1, "R" + std::to_string(10 + i), std::nullopt});
    rows.push_back({4, 2, "R" + std::to_string(10 + i), std::nullopt});
  }
  // R10 now has 13 holders: Apple, Pear and eleven times item 1.08. Ten are named, which leaves
  // the "and 3 more" expected below.
  for (int i = 0; i < 11; ++i) rows.push_back({4, 8, "R10", std::nullopt});
  store_->ImportBarcodes(rows);
  try {
    store_->SetRepeatsAllowed(false);
    ADD_FAILURE() << "repeats were switched off";
  } catch (const Error& error) {
    const std::string& text = error.Description();
    EXPECT_THAT(text, HasSubstr("14 barcodes are held"));
    // With the two repeats from before, the twelve R codes make 14. One break ends the heading,
    // ten end the listed barcodes and one ends "and 4 more"; the closing sentence has none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << text;
    EXPECT_THAT(text, HasSubstr("\n  and 4 more\n"));
    EXPECT_THAT(text, HasSubstr("barcode \"R10\": item 1.01 \"Apple\", item 1.02 \"Pear\", "
                                "item 1.08 \"Checked\", "));
    EXPECT_THAT(text, HasSubstr("\"Checked\", and 3 more\n"));
  }
  EXPECT_TRUE(store_->RepeatsAllowed());

  // Without these three items each R code is down to one holder, Apple, and no longer stands in
  // the way. Only a code that one item holds twice is left.
  store_->DeleteItemBarcodes(4, 2, "ana");
  store_->DeleteItemBarcodes(4, 8, "ana");
  store_->DeleteItemBarcodes(5, 7, "ana");
  // Item 1.01 still holds "abc-1" twice.
  EXPECT_THAT([&] { store_->SetRepeatsAllowed(false); },
              ErrorIs(kErrOptionRefused, "",
                      HasSubstr("barcode \"abc-1\": item 1.01 \"Apple\", item 1.01 \"Apple\"\n")));
  store_->DeleteItemBarcodes(4, 1, "ana");
  store_->SetRepeatsAllowed(false);
  EXPECT_FALSE(store_->RepeatsAllowed());
}

// A writer that read the options while repeats were on and stores a repeat
// before it commits: switching repeats off waits for it, then sees the
// repeat and is refused.
TEST_P(StoreOptionsTest, SwitchingRepeatsOffWaitsForAWriterThatIsUnderWay) {
  store_->SetRepeatsAllowed(true);
  std::function<void()> commit;
  std::unique_ptr<internal::PgConnection> server;
  sqlite3* file = nullptr;
  if (GetParam().server) {
    server = PgTestServer::Connect(location_);
    server->Exec("a writer", "BEGIN");
    // A transaction-level advisory lock is held until the transaction ends, so COMMIT releases it.
    // Its key is the barcode lock space with item class 4, the class of the row inserted below.
    server->Exec("a writer", "SELECT pg_advisory_xact_lock(" +
                                 std::to_string(internal::kPgBarcodeLockSpace) + ", 4)");
    server->Exec("a writer", internal::kPgReadOptionsSql);
    server->Exec("a writer", "INSERT INTO t_barcode (ftypeid, fitemid, fbarcode) VALUES "
                             "(4, 2, '6901234567892')");
    commit = [&] { server->Exec("a writer", "COMMIT"); };
  } else {
    ASSERT_EQ(sqlite3_open(location_.c_str(), &file), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and not first at the INSERT, so another
    // connection cannot start writing before the COMMIT.
    ASSERT_EQ(sqlite3_exec(file,
                           "BEGIN IMMEDIATE; SELECT * FROM t_SystemOption; INSERT INTO t_BarCode "
                           "(FTypeID, FItemID, FBarCode) VALUES (4, 2, '6901234567892')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    commit = [&] { EXPECT_EQ(sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK); };
  }
  Session owner;
  owner.store = location_;
  // The change needs a thread of its own because it is expected to block. With a deferred launch
  // it would not start before get(), and wait_for would answer deferred instead of timeout.
  // Success and refusal both come back as text, which the main thread then checks.
  std::future<std::string> switched = std::async(std::launch::async, [owner] {
    try {
      StoreForSession(owner)->SetRepeatsAllowed(false);
      return std::string("switched off");
    } catch (const Error& error) {
      return error.Description();
    }
  });
  // A change that is still unfinished after 300 ms is taken to be waiting for the writer.
  EXPECT_EQ(switched.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // The commit must come before get(), which would otherwise wait for a task that is itself
  // waiting for this transaction.
  commit();
  // Apple's row was there from the start and Pear's is the one just committed, so naming both
  // shows that the check read the rows after its wait.
  EXPECT_THAT(switched.get(), HasSubstr("barcode \"6901234567892\": item 1.01 \"Apple\", "
                                        "item 1.02 \"Pear\""));
  if (file) sqlite3_close(file);
  EXPECT_TRUE(store_->RepeatsAllowed());
}

TEST_P(StoreOptionsTest, EquivalentCodesStoredTwiceKeepEquivalenceOffWhileRepeatsAreOff) {
  // A GTIN-14 form of Apple's EAN-13 code, and a code that only looks like
  // a form of Pear's (whose check digit is wrong: no GTIN, no equivalent).
  store_->ImportBarcodes({{4, 2, "06901234567892", std::nullopt},
                          {4, 1, "06909999999999", std::nullopt},
                          {5, 7, "006901234567892", std::nullopt}});
  // The message names the product code in its 14-digit form, here 6901234567892 with one zero in
  // front, and then each holder with the barcode as it is stored. Both refusals below must contain
  // this same line.
  const std::string line =
      "  item class 4, product code 06901234567892: item 1.01 \"Apple\" as \"6901234567892\", "
      "item 1.02 \"Pear\" as \"06901234567892\"\n";
  // One code is counted, not more: 06909999999999 fails its check digit and so does not match
  // Pear's 6909999999999, and the row in class 5 has 15 digits, which is no GTIN length.
  EXPECT_THAT([&] { store_->SetOption(StoreOption::kGtinEquivalence, true); },
              ErrorIs(kErrOptionRefused, "",
                      "GTIN equivalence was not switched on: 1 product code is held more than "
                      "once in its item class, and repeats are off:\n" +
                          line + "Nothing was changed; remove the repeats first."));
  EXPECT_EQ(store_->Options(), StoreOptions{});

  // With repeats on it may be switched on; then repeats stay on.
  store_->SetRepeatsAllowed(true);
  store_->SetOption(StoreOption::kGtinEquivalence, true);
  EXPECT_THAT([&] { store_->SetRepeatsAllowed(false); },
              ErrorIs(kErrOptionRefused, "",
                      "Repeats were not switched off: 1 barcode is held more than once in its "
                      "item class:\n" +
                          line + "Nothing was changed; remove the repeats first."));
  // Equivalence has to go off first. The barcodes are then compared as plain strings,
  // 6901234567892 and 06901234567892 differ, and nothing keeps repeats on any longer.
  store_->SetOption(StoreOption::kGtinEquivalence, false);
  store_->SetRepeatsAllowed(false);
  EXPECT_EQ(store_->Options(), StoreOptions{});
}

TEST_P(StoreOptionsTest, RequiredCheckDigitsRefuseNewAndChangedBarcodesOnly) {
  // Pear already holds a code with a wrong check digit, yet the option can be switched on: it
  // judges barcodes as they are written, not those already stored.
  store_->SetOption(StoreOption::kCheckDigitsRequired, true);
  const std::string fid_pear = FidOf(4, 2, "6909999999999");  // a wrong check digit, stored
  struct Case {
    std::shared_ptr<RecordDict> record;
    std::string refusal;  // "" when it is stored
  };
  // For 6901234567890 the first twelve digits, weighted 1 and 3 in turn, add up to 128; the last
  // digit has to bring that to 130, so it should be 2. A code of 11 digits or one with letters is
  // not judged at all.
  const std::vector<Case> cases = {
      {BarcodeRecord("0", 4, 1, "6901234567890"),
       "has the barcode \"6901234567890\", whose check digit is wrong (EAN-13: the last digit "
       "should be 2); barcodes with a wrong check digit are not accepted"},
      {BarcodeRecord("0", 4, 1, "96385075"), "(EAN-8: the last digit should be 4)"},
      {BarcodeRecord("0", 4, 1, "012345678900"), "(UPC-A: the last digit should be 5)"},
      {BarcodeRecord("0", 4, 1, "00012345678900"), "(GTIN-14: the last digit should be 5)"},
      {BarcodeRecord("2", 4, 2, "6909999999998", "", fid_pear), "the last digit should be 6"},
      {BarcodeRecord("0", 4, 1, "012345678905"), ""},
      {BarcodeRecord("0", 4, 1, "12345678901"), ""},  // 11 digits: no GTIN
      {BarcodeRecord("0", 4, 1, "ABC-6901234567890"), ""},
      {BarcodeRecord("2", 4, 2, "6909999999999", "remark only", fid_pear), ""},
  };
  // The order counts. The last case edits only the remark of Pear's row, and its barcode is
  // unchanged only because the earlier attempt to give that row another code was refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record->Value("FBarCode").ToText());
    auto changes = ChangeSet({c.record});
    if (c.refusal.empty()) {
      EXPECT_EQ(Update()->saveIDs(GetPropsString(), changes), Variant(true));
    } else {
      EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), changes); },
                  ErrorIs(kErrChangeRefused, _, HasSubstr(c.refusal)));
    }
  }
  EXPECT_THAT(
      [&] {
        store_->ImportBarcodes({{4, 1, "X-2", std::nullopt}, {4, 2, "96385075", std::nullopt}});
      },
      ErrorIs(kErrChangeRefused, "",
              "The barcodes were not imported: row 2 has the barcode \"96385075\", whose check "
              "digit is wrong (EAN-8: the last digit should be 4), and barcodes with a wrong "
              "check digit are not accepted."));
  // Both codes stored from here on were refused above, so their acceptance shows that the option
  // alone stood in the way.
  store_->SetOption(StoreOption::kCheckDigitsRequired, false);
  store_->ImportBarcodes({{4, 2, "96385075", std::nullopt}});
  auto changes = ChangeSet({BarcodeRecord("0", 4, 1, "6901234567890")});
  EXPECT_EQ(Update()->saveIDs(GetPropsString(), changes), Variant(true));
}

// Apple (4/1) holds the EAN-13 code 6901234567892, Pear (4/2) the code
// 6909999999999, whose check digit is wrong.
TEST_P(StoreOptionsTest, EquivalentGtinsAreOneBarcodeForUniquenessAndLookup) {
  // Repeats are off, so this succeeds only because no class starts out with two forms of one
  // product code.
  store_->SetOption(StoreOption::kGtinEquivalence, true);
  const std::string fid_main = FidOf(4, 1, "6901234567892");
  struct Case {
    std::string name;
    std::vector<std::shared_ptr<RecordDict>> records;
    std::string refusal;  // "" when the set is stored
  };
  // Codes match when they are equal after filling with zeros to 14 digits: 012345678905 and
  // 0012345678905 both give 00012345678905. The cases share one store and run in order. The fourth
  // moves Apple's product code to Pear, and the first import below relies on Pear holding
  // 06901234567892.
  const std::vector<Case> cases = {
      {"GTIN-14 form of a stored EAN-13",
       {BarcodeRecord("0", 4, 2, "06901234567892")},
       "has the barcode \"06901234567892\", the same product code as \"6901234567892\", which "
       "item 1.01 \"Apple\" of item class 4 already holds; repeated barcodes are not allowed"},
      {"UPC-A and its EAN-13 form in one set",
       {BarcodeRecord("0", 4, 1, "012345678905"), BarcodeRecord("0", 4, 2, "0012345678905")},
       "the same product code as \"012345678905\", which record 1 (row 1) of this change set "
       "gives item 1.01 \"Apple\""},
      {"EAN-8 and its GTIN-14 form",
       {BarcodeRecord("0", 4, 1, "96385074"), BarcodeRecord("0", 4, 2, "00000096385074")},
       "the same product code as \"96385074\""},
      {"a form of a barcode that the set releases",
       {BarcodeRecord("2", 4, 1, "X-9", "", fid_main), BarcodeRecord("0", 4, 2, "06901234567892")},
       ""},
      {"a wrong check digit is no GTIN", {BarcodeRecord("0", 4, 1, "06909999999999")}, ""},
      {"another item class", {BarcodeRecord("0", 5, 7, "06901234567892")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the refused sets of two records the first would be acceptable alone, so an equal snapshot
    // shows that a set is stored whole or not at all.
    const std::vector<std::string> before = Snapshot();
    auto changes = ChangeSet(c.records);
    if (c.refusal.empty()) {
      EXPECT_EQ(Update()->saveIDs(GetPropsString(), changes), Variant(true));
    } else {
      EXPECT_THAT([&] { Update()->saveIDs(GetPropsString(), changes); },
                  ErrorIs(kErrDuplicateBarcode, _, HasSubstr(c.refusal)));
      EXPECT_EQ(Snapshot(), before);
    }
  }

  // Imports alike: against the store, within the rows, into an empty store.
  const std::string one_code =
      "The barcodes were not imported: the barcodes \"012345678905\" and \"0012345678905\" are "
      "one product code, which item class 4 would then hold twice, and repeated barcodes are "
      "not allowed.";
  const std::vector<BarcodeRow> equivalent_rows = {{4, 1, "012345678905", std::nullopt},
                                                   {4, 2, "0012345678905", std::nullopt}};
  EXPECT_THAT(
      [&] {
        store_->ImportBarcodes(
            {{4, 1, "X-10", std::nullopt}, {4, 1, "6901234567892", std::nullopt}});
      },
      ErrorIs(kErrChangeRefused, "",
              "The barcodes were not imported: the barcodes \"6901234567892\" and "
              "\"06901234567892\" are one product code, which item class 4 would then "
              "hold twice, and repeated barcodes are not allowed."));
  EXPECT_THAT([&] { store_->ImportBarcodes(equivalent_rows); },
              ErrorIs(kErrChangeRefused, "", one_code));
  // These items hold everything that is left, so the next import meets an empty store and the
  // clash can only be found between its own rows.
  for (auto [type, item] : {std::pair{4, 1}, {4, 2}, {5, 7}}) {
    store_->DeleteItemBarcodes(type, item, "ana");
  }
  EXPECT_THAT([&] { store_->ImportBarcodes(equivalent_rows); },
              ErrorIs(kErrChangeRefused, "", one_code));
  EXPECT_THAT(Snapshot(), ::testing::IsEmpty());
}

TEST_P(StoreOptionsTest, EquivalentGtinsAreFoundByLookupAndTheWindowsCheck) {
  store_->SetRepeatsAllowed(true);
  store_->ImportBarcodes(
      {{4, 2, "0012345678905", std::nullopt}, {4, 1, "012345678905", std::nullopt}});
  auto owner = [&](std::string barcode, int32_t type_id = 4) -> std::string {
    Variant found = Info()->GetItemID(GetPropsString(), type_id, barcode);
    if (found.IsNothing()) return "none";
    return found.As<RecordDict>()->Value("FNumber").ToText();
  };
  auto window_check = [&](const std::string& barcode) {
    std::string filter = "where FTypeID=4 and FBarCode='" + barcode + "' ";
    return Column(*Info()->SeachBarCode(GetPropsString(), filter), "FBarCode");
  };
  EXPECT_EQ(owner("06901234567892"), "none");
  EXPECT_THAT(window_check("06901234567892"), ::testing::IsEmpty());

  store_->SetOption(StoreOption::kGtinEquivalence, true);
  EXPECT_EQ(owner("06901234567892"), "1.01");
  EXPECT_EQ(owner("0006901234567892"), "none");  // 16 digits: no GTIN
  EXPECT_EQ(owner("06901234567892", 5), "none");
  EXPECT_EQ(owner("06909999999999"), "none");  // a wrong check digit
  EXPECT_EQ(owner("012345678905"), "1.01");    // exact first
  EXPECT_EQ(owner("0012345678905"), "1.02");
  // The 14-digit form itself is not stored, so the shorter forms are tried in turn. 0012345678905
  // (EAN-13) comes before 012345678905 (UPC-A), which makes the answer Pear and not Apple.
  EXPECT_EQ(owner("00012345678905"), "1.02");  // else GTIN-14, EAN-13, UPC-A, EAN-8
  EXPECT_THAT(window_check("06901234567892"), ElementsAre("6901234567892"));
  EXPECT_THAT(window_check("00012345678905"), ElementsAre("0012345678905", "012345678905"));
  // Equivalence also governs the unequal comparison: Apple's 6901234567892 is left out, although
  // as a plain string it differs from the 14-digit code and would be listed.
  std::string not_equal = "where FTypeID=4 and FBarCode<>'06901234567892' and FItemID=1";
  EXPECT_THAT(Column(*Info()->SeachBarCode(GetPropsString(), not_equal), "FBarCode"),
              ElementsAre("012345678905", "AB'12", "abc-1"));

  // Turned off through another connection: the next check reads it so.
  std::thread([&] {
    CreateStore(location_)->SetOption(StoreOption::kGtinEquivalence, false);
    ReleaseThreadStores();
  }).join();
  // The service must read the option again for each check; a value kept from the checks above
  // would still find the equivalent rows. Neither 14-digit string is stored as such, so both
  // results are empty.
  EXPECT_THAT(window_check("06901234567892"), ::testing::IsEmpty());
  EXPECT_THAT(window_check("00012345678905"), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreOptionsTest, ::testing::ValuesIn(AllBackends()),
                         BackendName);

}  // namespace
}  // namespace tolvane::services::testing
