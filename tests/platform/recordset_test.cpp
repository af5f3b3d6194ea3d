#include "platform/recordset.h"

#include <gtest/gtest.h>

#include "platform/error_number.h"

namespace tolvane {
namespace {

using testing::ErrorNumberOf;

TEST(MemoryRecordset, ReadsRowsForwardByFieldName) {
  MemoryRecordset rs({"FNumber", "FName"});
  rs.AddRow({"01.001", "螺丝"});
  rs.AddRow({"01.002", Variant::Null()});
  ASSERT_EQ(rs.State(), kStateOpen);

  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Field("FNumber"), Variant("01.001"));
  EXPECT_EQ(rs["fname"], Variant("螺丝"));  // ASCII case ignored
  rs.MoveNext();
  ASSERT_FALSE(rs.Eof());
  EXPECT_TRUE(rs["FName"].IsNull());
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());

  EXPECT_EQ(ErrorNumberOf([&] { rs.MoveNext(); }), kErrNoCurrentRecord);
  EXPECT_EQ(ErrorNumberOf([&] { rs.Field("FNumber"); }), kErrNoCurrentRecord);
}

TEST(MemoryRecordset, EmptyResultIsAtItsEndAtOnce) {
  MemoryRecordset rs({"FBarCode"});
  EXPECT_TRUE(rs.Eof());
}

TEST(MemoryRecordset, ErrorsForUnknownFieldsBadRowsAndClosedUse) {
  MemoryRecordset rs({"FBarCode"});
  EXPECT_NE(ErrorNumberOf([&] { rs.AddRow({"a", "b"}); }), 0);
  rs.AddRow({"690"});
  EXPECT_EQ(ErrorNumberOf([&] { rs.Field("FRemark"); }), kErrFieldNotFound);

  rs.Close();
  EXPECT_EQ(rs.State(), kStateClosed);
  EXPECT_NE(ErrorNumberOf([&] { rs.Eof(); }), 0);
  EXPECT_NE(ErrorNumberOf([&] { rs.Field("FBarCode"); }), 0);
  EXPECT_NE(ErrorNumberOf([&] { rs.Close(); }), 0);
}

}  // namespace
}  // namespace tolvane
