/*
 * Checks MemoryRecordset, which starts on its first row and is read forward with MoveNext until
 * Eof. Fields are read by name from the current row, and a closed recordset refuses reading and
 * closing alike.
 */
#include "platform/recordset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "support/error_is.h"

namespace tolvane {
namespace {

using testing::ErrorIs;

// Raised for any use of a closed recordset.
constexpr int32_t kErrObjectClosed = 3704;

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

  // Stepping from the last row to the end was allowed; moving on from the end, or reading a field
  // there, raises.
  EXPECT_THAT([&] { rs.MoveNext(); }, ErrorIs(kErrNoCurrentRecord));
  EXPECT_THAT([&] { rs.Field("FNumber"); }, ErrorIs(kErrNoCurrentRecord));
}

TEST(MemoryRecordset, EmptyResultIsAtItsEndAtOnce) {
  MemoryRecordset rs({"FBarCode"});
  EXPECT_TRUE(rs.Eof());
}

TEST(MemoryRecordset, ErrorsForUnknownFieldsBadRowsAndClosedUse) {
  MemoryRecordset rs({"FBarCode"});
  // A row must have as many values as there are fields: two for one field are refused.
  EXPECT_THAT([&] { rs.AddRow({"a", "b"}); }, ErrorIs(kErrInvalidProcedureCall));
  rs.AddRow({"690"});
  EXPECT_THAT([&] { rs.Field("FRemark"); }, ErrorIs(kErrFieldNotFound));

  rs.Close();
  EXPECT_EQ(rs.State(), kStateClosed);
  // Even Eof raises once closed, so State is the call to ask first.
  EXPECT_THAT([&] { rs.Eof(); }, ErrorIs(kErrObjectClosed));
  EXPECT_THAT([&] { rs.Field("FBarCode"); }, ErrorIs(kErrObjectClosed));
  EXPECT_THAT([&] { rs.Close(); }, ErrorIs(kErrObjectClosed));
}

}  // namespace
}  // namespace tolvane
