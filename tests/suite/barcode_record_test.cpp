/*
 * Builds barcode records with NewBarcodeRecord and reads them back through Entries and Value. The
 * checks cover the order of the keys and whether a value is held as a Long or a String.
 */
#include "suite/barcode_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/variant.h"

namespace tolvane {
namespace {

// The keys are compared with literals, so a changed name or order in kBarcodeRecordKeys is
// noticed, and with that list itself, so record and list cannot drift apart.
TEST(NewBarcodeRecord, WritesEveryKeyInOrderWithItsType) {
  auto record = NewBarcodeRecord({kBarcodeModeChanged, "7", 4, 1001, "6901234567892", "备注", "55"});
  std::vector<std::string> keys;
  for (const auto& [key, value] : record->Entries()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Mode", "NO", "FTypeID", "FItemID", "FBarCode",
                                            "FRemark", "FID"}));
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(kBarcodeRecordKeys),
                                           std::end(kBarcodeRecordKeys)));

  // The mode goes in as a constant but is held as text: kBarcodeModeChanged reads back as "2".
  EXPECT_EQ(record->Value("Mode").Type(), VarType::kString);
  EXPECT_EQ(record->Value("Mode").ToText(), "2");
  EXPECT_EQ(record->Value("NO").ToText(), "7");
  EXPECT_EQ(record->Value("FTypeID").Type(), VarType::kLong);
  EXPECT_EQ(record->Value("FTypeID").ToLong(), 4);
  EXPECT_EQ(record->Value("FItemID").Type(), VarType::kLong);
  EXPECT_EQ(record->Value("FItemID").ToLong(), 1001);
  EXPECT_EQ(record->Value("FBarCode").ToText(), "6901234567892");
  EXPECT_EQ(record->Value("FRemark").ToText(), "备注");
  // An empty text stays a String: a new record's "FID" is "", not Empty.
  auto fresh = NewBarcodeRecord({kBarcodeModeNew, "1", 4, 1001, "x", "", ""});
  EXPECT_EQ(fresh->Value("FID").Type(), VarType::kString);
  EXPECT_EQ(fresh->Value("FRemark").Type(), VarType::kString);
}

}  // namespace
}  // namespace tolvane
