/*
 * Checks RecordVector, a list counted from 1 whose elements are Variants that usually hold a
 * RecordDict. Item reads an element by index, while Record also requires it to be a record.
 */
#include "platform/record_vector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/record_dict.h"
#include "support/error_is.h"

namespace tolvane {
namespace {

using testing::ErrorIs;

// Makes a new record on each call, so sharing seen in a test comes from the vectors.
std::shared_ptr<RecordDict> Barcode(const std::string& code) {
  auto record = RecordDict::New();
  record->SetValue("FBarCode", code);
  return record;
}

TEST(RecordVector, IsOneBased) {
  auto vector = RecordVector::New();
  EXPECT_EQ(vector->LBound(), 1);
  // The upper bound lies below the lower one, so a loop from LBound to UBound does not run on an
  // empty vector.
  EXPECT_EQ(vector->UBound(), 0);
  vector->Add(Barcode("A"));
  vector->Add(Barcode("B"));
  EXPECT_EQ(vector->LBound(), 1);
  EXPECT_EQ(vector->UBound(), 2);
  EXPECT_EQ(vector->Record(1)->Value("FBarCode"), Variant("A"));
  EXPECT_EQ(vector->Record(2)->Value("FBarCode"), Variant("B"));
}

TEST(RecordVector, ItemOutsideTheBoundsRaises9) {
  auto vector = RecordVector::New();
  EXPECT_THAT([&] { vector->Item(1); }, ErrorIs(kErrSubscriptOutOfRange));
  vector->Add(Barcode("A"));
  EXPECT_THAT([&] { vector->Item(0); }, ErrorIs(kErrSubscriptOutOfRange));
  EXPECT_THAT([&] { vector->Item(2); }, ErrorIs(kErrSubscriptOutOfRange));
  EXPECT_NO_THROW(vector->Item(1));
}

TEST(RecordVector, RecordOfSomethingElseRaises) {
  auto vector = RecordVector::New();
  vector->Add(Variant("not a record"));
  vector->Add(Variant::Nothing());
  // The bounds are fine in both calls: a value of another type is a mismatch, while Nothing counts
  // as an object variable that is not set.
  EXPECT_THAT([&] { vector->Record(1); }, ErrorIs(kErrTypeMismatch));
  EXPECT_THAT([&] { vector->Record(2); }, ErrorIs(kErrObjectVariableNotSet));
}

TEST(RecordVector, CloneCopiesTheListAndSharesTheRecords) {
  auto vector = RecordVector::New();
  vector->Add(Barcode("A"));
  // Cloning is one level deep: growing the copy leaves the original at one element, but writing to
  // a record shows through both.
  auto copy = vector->Clone();
  copy->Add(Barcode("B"));
  EXPECT_EQ(vector->UBound(), 1);  // the list is the copy's own
  EXPECT_EQ(copy->UBound(), 2);

  copy->Record(1)->SetValue("FBarCode", "changed");  // the record is shared
  EXPECT_EQ(vector->Record(1)->Value("FBarCode"), Variant("changed"));
  EXPECT_EQ(vector->Record(1), copy->Record(1));
}

}  // namespace
}  // namespace tolvane
