#include "platform/error.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

namespace tolvane {
namespace {

TEST(Error, CarriesAllFiveParts) {
  Error error(1001, "Sarnix.clsServerBarCodeInfo", "条码已存在", "help.chm", 370094);
  EXPECT_EQ(error.Number(), 1001);
  EXPECT_EQ(error.Source(), "Sarnix.clsServerBarCodeInfo");
  EXPECT_EQ(error.Description(), "条码已存在");
  EXPECT_EQ(error.HelpFile(), "help.chm");
  EXPECT_EQ(error.HelpContext(), 370094);
  EXPECT_STREQ(error.what(), "条码已存在");
}

TEST(Error, RaiseThrowsTheErrorObject) {
  try {
    Raise(5, "Pruvel.Zent", "boom");
    FAIL() << "Raise returned";
  } catch (const std::exception& thrown) {
    const auto* error = dynamic_cast<const Error*>(&thrown);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, Error(5, "Pruvel.Zent", "boom"));
  }
}

TEST(Error, RaiseInternalNamesThisLibrary) {
  try {
    RaiseInternal(kErrSubscriptOutOfRange, "Subscript out of range");
    FAIL() << "RaiseInternal returned";
  } catch (const Error& error) {
    EXPECT_EQ(error.Number(), 9);
    EXPECT_EQ(error.Source(), kLibrarySource);
    EXPECT_EQ(error.Description(), "Subscript out of range");
    EXPECT_EQ(error.HelpFile(), "");
    EXPECT_EQ(error.HelpContext(), 0);
  }
}

TEST(Error, ObjectVariableNotSet) {
  EXPECT_EQ(testing::ErrorOf([] { RaiseObjectVariableNotSet(); }),
            Error(kErrObjectVariableNotSet, kLibrarySource,
                  "Object variable or With block variable not set"));
}

}  // namespace
}  // namespace tolvane
