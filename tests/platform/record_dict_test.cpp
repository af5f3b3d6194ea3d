/*
 * Checks that RecordDict keeps its keys in the order they were first written and tells an
 * unwritten key from one that holds an Empty value.
 */
#include "platform/record_dict.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(RecordDict, KeepsKeysInFirstWrittenOrderAndReplacesInPlace) {
  RecordDict record;
  record.SetValue("Mode", "0");
  record.SetValue("FBarCode", "690");
  record.SetValue("FRemark", Variant::Null());
  // Replaces the value at position 0: the size stays 3 and Mode does not move to the end.
  record.SetValue("Mode", "2");

  ASSERT_EQ(record.Entries().size(), 3u);
  EXPECT_EQ(record.Entries()[0].first, "Mode");
  EXPECT_EQ(record.Entries()[0].second, Variant("2"));
  EXPECT_EQ(record.Entries()[1].first, "FBarCode");
  EXPECT_EQ(record.Entries()[2].first, "FRemark");
  EXPECT_TRUE(record.Value("FRemark").IsNull());
}

TEST(RecordDict, ExistsAndMissingKeys) {
  RecordDict record;
  record.SetValue("FID", int32_t{7});
  record.SetValue("Empty", Variant());
  EXPECT_TRUE(record.Exists("FID"));
  EXPECT_TRUE(record.Exists("Empty"));  // written, even with an Empty value
  EXPECT_FALSE(record.Exists("fid"));   // names are case-sensitive
  EXPECT_FALSE(record.Exists("FItemID"));
  // Reading an unwritten key gives Empty and does not raise, so Exists is what tells the two cases
  // apart.
  EXPECT_TRUE(record.Value("FItemID").IsEmpty());
  EXPECT_EQ(record.Value("FID"), Variant(int32_t{7}));
}

}  // namespace
}  // namespace tolvane
