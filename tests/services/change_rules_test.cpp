// The change rules over an in-memory lookup: the refusals every store
// raises word for word, and the questions the rules may ask a store.
#include "services/change_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/messages.h"
#include "services/store_errors.h"
#include "support/error_is.h"

namespace tolvane::services {
namespace {

using ::tolvane::testing::ErrorIs;

// A store in memory. It answers holders in falling FID order, so that the
// rules cannot lean on the order an index gives, and it fails the test when
// the rules ask for holders against the contract.
class FakeLookup : public ChangeLookup {
 public:
  StoreOptions Options() override { return options; }

  std::optional<ItemLabel> FindItem(int32_t type_id, int32_t item_id) override {
    auto it = items.find({type_id, item_id});
    if (it == items.end()) return std::nullopt;
    return it->second;
  }

  std::optional<StoredBarcode> FindStoredBarcode(int64_t fid) override {
    auto it = rows.find(fid);
    if (it == rows.end()) return std::nullopt;
    return it->second;
  }

  std::vector<BarcodeHolder> BarcodeHolders(int32_t type_id,
                                            const std::vector<std::string>& barcodes) override {
    EXPECT_FALSE(barcodes.empty());
    EXPECT_EQ(std::set<std::string>(barcodes.begin(), barcodes.end()).size(), barcodes.size());
    asked.emplace_back(type_id, barcodes);
    std::vector<BarcodeHolder> out;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      const StoredBarcode& row = it->second;
      if (row.type_id == type_id &&
          std::find(barcodes.begin(), barcodes.end(), row.barcode) != barcodes.end()) {
        out.push_back({row.barcode, it->first});
      }
    }
    return out;
  }

  StoreOptions options;
  std::map<std::pair<int32_t, int32_t>, ItemLabel> items = {{{4, 1}, {"1.01", "Apple"}},
                                                            {{4, 2}, {"1.02", "Pear"}},
                                                            {{4, 3}, {"1.03", "Plum"}},
                                                            {{5, 1}, {"5.01", "Other"}}};
  // "R" is held three times, as repeats allowed once left it.
  std::map<int64_t, StoredBarcode> rows = {{10, {4, 3, "R"}},
                                           {11, {4, 2, "R"}},
                                           {12, {4, 1, "R"}},
                                           {20, {4, 1, "A"}},
                                           {21, {4, 2, "B"}}};
  std::vector<std::pair<int32_t, std::vector<std::string>>> asked;
};

BarcodeChange New(int32_t type_id, int32_t item_id, std::string barcode) {
  BarcodeChange change;
  change.kind = ChangeKind::kNew;
  change.type_id = type_id;
  change.item_id = item_id;
  change.barcode = std::move(barcode);
  return change;
}

BarcodeChange Changed(int64_t fid, std::string barcode) {
  BarcodeChange change;
  change.kind = ChangeKind::kChanged;
  change.fid = fid;
  change.barcode = std::move(barcode);
  return change;
}

BarcodeChange Deleted(int64_t fid) {
  BarcodeChange change;
  change.kind = ChangeKind::kDeleted;
  change.fid = fid;
  return change;
}

// `change` as a record that names item `item_id` of item class `type_id`.
BarcodeChange Naming(BarcodeChange change, int32_t type_id, int32_t item_id) {
  change.type_id = type_id;
  change.item_id = item_id;
  return change;
}

std::vector<BarcodeChange> Numbered(std::vector<BarcodeChange> changes) {
  for (std::size_t i = 0; i < changes.size(); ++i) changes[i].index = static_cast<int32_t>(i + 1);
  return changes;
}

std::string Repeat(int record, const std::string& barcode, const std::string& holder) {
  return "The change set was not stored: record " + std::to_string(record) + " has the barcode \"" +
         barcode + "\", which item " + holder +
         " of item class 4 already holds; repeated barcodes are not allowed.";
}

TEST(CheckChangeSet, RefusesWithTheTextsOfEveryStore) {
  ScopedServiceSession english("lang=en");
  struct Case {
    std::string name;
    std::vector<BarcodeChange> changes;
    int32_t number;  // 0: stored
    std::string description;
  };
  const std::vector<Case> cases = {
      {"unknown item",
       {New(4, 1, "X"), New(4, 9, "Y")},
       kErrChangeRefused,
       "The change set was not stored: record 2 names item 9, which does not exist in item "
       "class 4."},
      {"changed, its FID gone",
       {New(4, 1, "X"), Changed(99, "Y")},
       kErrChangeRefused,
       "The change set was not stored: record 2 names the stored barcode 99, which no longer "
       "exists (it may have been deleted meanwhile); delete it to store the rest, or read the "
       "barcodes again."},
      {"stored elsewhere", {New(4, 1, "B")}, kErrDuplicateBarcode, Repeat(1, "B", "1.02 \"Pear\"")},
      {"changed onto a stored one",
       {Changed(20, "B")},
       kErrDuplicateBarcode,
       Repeat(1, "B", "1.02 \"Pear\"")},
      {"twice in the set: the earlier record gives it, nothing stored holds it",
       {New(4, 1, "N"), New(4, 2, "N")},
       kErrDuplicateBarcode,
       "The change set was not stored: record 2 has the barcode \"N\", which record 1 of this "
       "change set gives item 1.01 \"Apple\" of item class 4 too; repeated barcodes are not "
       "allowed."},
      {"several holders: the lowest FID",
       {New(4, 1, "R")},
       kErrDuplicateBarcode,
       Repeat(1, "R", "1.03 \"Plum\"")},
      {"the lowest that the set leaves",
       {Deleted(10), Changed(11, "R2"), New(4, 3, "R")},
       kErrDuplicateBarcode,
       Repeat(3, "R", "1.01 \"Apple\"")},
      {"a remark-only change still holds",
       {Changed(11, "R"), New(4, 3, "R")},
       kErrDuplicateBarcode,
       Repeat(2, "R", "1.02 \"Pear\"")},
      {"deleted, naming another item",
       {Naming(Deleted(20), 4, 2)},
       kErrChangeRefused,
       "The change set was not stored: record 1 names the stored barcode 20 as one of item 2 of "
       "item class 4, which does not hold it."},
      {"changed, naming another item class",
       {Naming(Changed(20, "A2"), 5, 1)},
       kErrChangeRefused,
       "The change set was not stored: record 1 names the stored barcode 20 as one of item 1 of "
       "item class 5, which does not hold it."},
      {"no item named: unique in the stored row's class",
       {Naming(Changed(20, "B"), 5, 0)},
       kErrDuplicateBarcode,
       Repeat(1, "B", "1.02 \"Pear\"")},
      {"naming the item that holds it", {Naming(Deleted(20), 4, 1)}, 0, ""},
      {"no item named", {Naming(Changed(20, "A2"), 5, 0)}, 0, ""},
      {"swap", {Changed(20, "B"), Changed(21, "A")}, 0, ""},
      {"moved by deleting", {New(4, 2, "A"), Deleted(20)}, 0, ""},
      {"deleted, its FID gone: done, naming any item",
       {Deleted(99), Naming(Deleted(98), 4, 2), New(4, 1, "X")},
       0,
       ""},
      {"another item class", {New(5, 1, "A")}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLookup lookup;
    std::vector<BarcodeChange> changes = Numbered(c.changes);
    if (c.number == 0) {
      EXPECT_NO_THROW(CheckChangeSet(lookup, changes));
      continue;
    }
    EXPECT_THAT([&] { CheckChangeSet(lookup, changes); }, ErrorIs(c.number, "", c.description));
  }
}

TEST(CheckChangeSet, AsksForHoldersOncePerItemClassAndOnlyWhileRepeatsAreOff) {
  FakeLookup lookup;
  std::vector<BarcodeChange> changes = Numbered({New(4, 1, "X"), New(4, 2, "Y"), New(5, 1, "X"),
                                                 Changed(20, "A"), Deleted(21), New(4, 3, "X2")});
  CheckChangeSet(lookup, changes);
  using Asked = std::pair<int32_t, std::vector<std::string>>;
  // The remark-only change and the deletion take no barcode.
  EXPECT_THAT(lookup.asked, ::testing::ElementsAre(Asked{4, {"X", "X2", "Y"}}, Asked{5, {"X"}}));

  FakeLookup repeats;
  repeats.options.repeats_allowed = true;
  std::vector<BarcodeChange> repeated = Numbered({New(4, 1, "R")});
  EXPECT_NO_THROW(CheckChangeSet(repeats, repeated));
  EXPECT_TRUE(repeats.asked.empty());
}

TEST(ImportRowBarcode, AnswersTheNormalBarcodeOrRefusesTheRow) {
  ScopedServiceSession english("lang=en");
  EXPECT_EQ(ImportRowBarcode(1, {4, 1, "  A-1 ", std::nullopt}), "A-1");
  EXPECT_EQ(ImportRowBarcode(1, {4, 1, "\u3000６９０１ ", std::nullopt}), "6901");
  struct Case {
    BarcodeRow row;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{4, 1, "   ", std::nullopt}, "row 3 has an empty barcode"},
      {{4, 1, "Z\t", std::nullopt},
       "row 3 has a barcode that holds the control character U+0009 (character 2)"},
      {{4, 1, std::string(129, '7'), std::nullopt}, "row 3 has a barcode that is too long"},
      {{4, 1, "A", std::string(101, 'r')}, "row 3 has a remark that is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_THAT([&] { ImportRowBarcode(3, c.row); },
                ErrorIs(kErrChangeRefused, ::testing::_,
                        "The barcodes were not imported: " + c.reason + "."));
  }
  EXPECT_THAT([] { RefuseImportRepeat(4, "A-1"); },
              ErrorIs(::testing::_, ::testing::_,
                      "The barcodes were not imported: the barcode \"A-1\" would be held twice "
                      "in item class 4, and repeated barcodes are not allowed."));
}

TEST(EquivalentBarcodes, AreTheFormsOfAValidGtinThatDropOnlyLeadingZeros) {
  using Forms = std::vector<std::string>;
  struct Case {
    std::string barcode;
    Forms forms;
  };
  const std::vector<Case> cases = {
      {"012345678905", {"00012345678905", "0012345678905", "012345678905"}},
      {"00012345678905", {"00012345678905", "0012345678905", "012345678905"}},
      {"6901234567892", {"06901234567892", "6901234567892"}},
      {"96385074", {"00000096385074", "0000096385074", "000096385074", "96385074"}},
      {"10012345678902", {"10012345678902"}},
      {"6901234567890", {"6901234567890"}},    // wrong check digit: no GTIN
      {"12345678905", {"12345678905"}},        // 11 digits
      {"ABC-1", {"ABC-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    EXPECT_EQ(EquivalentBarcodes(c.barcode, true), c.forms);
    EXPECT_EQ(EquivalentBarcodes(c.barcode, false), Forms{c.barcode});
  }
}

// With equivalence the rules ask for the forms of each taken code, and a
// stored form counts as the barcode itself.
TEST(CheckUniqueness, WithEquivalenceAStoredFormHoldsTheCode) {
  ScopedServiceSession english("lang=en");
  FakeLookup lookup;
  lookup.rows[30] = {4, 2, "0012345678905"};
  std::vector<BarcodeChange> changes = {New(4, 1, "012345678905")};
  EXPECT_NO_THROW(CheckUniqueness(lookup, ResolveChanges(lookup, changes), false));
  lookup.asked.clear();
  EXPECT_THAT([&] { CheckUniqueness(lookup, ResolveChanges(lookup, changes), true); },
              ErrorIs(kErrDuplicateBarcode, ::testing::_,
                      ::testing::HasSubstr("the same product code as \"0012345678905\", which "
                                           "item 1.02 \"Pear\" of item class 4 already holds")));
  ASSERT_EQ(lookup.asked.size(), 1u);
  EXPECT_THAT(lookup.asked[0].second, ::testing::UnorderedElementsAre(
                                          "00012345678905", "0012345678905", "012345678905"));
}

}  // namespace
}  // namespace tolvane::services
