#include "suite/gfunc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "support/error_is.h"

namespace tolvane {
namespace {

TEST(GetErrSource, ChainsEachHopAfterTheSource) {
  struct Case {
    const char* source;
    const char* qualified_name;
    const char* expected;
  };
  const Case cases[] = {
      // Raised inside this library: its name appears once.
      {"Tolvane", "Tolvane.clsClientBarCode", "Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"},
      // Raised by another component.
      {"Sarnix.clsServerBarCodeUpdate", "Tolvane.clsClientBarCode",
       "Sarnix.clsServerBarCodeUpdate->Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"},
      // Already a chain: it stands whole in front, this hop follows.
      {"Sarnix.clsServerBarCodeUpdate->Olmet.cls.Run", "Tolvane.clsClientBarCode",
       "Sarnix.clsServerBarCodeUpdate->Olmet.cls.Run->Tolvane.clsClientBarCode."
       "clsClientBarCode_DeleteIDs"},
      {"", "Tolvane.clsClientBarCode", "->Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"},
      // The library part is compared exactly, letter case included.
      {"tolvane", "Tolvane.clsClientBarCode",
       "tolvane->Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"},
      {"Tolvane.clsClientBarCode", "Tolvane.clsClientBarCode",
       "Tolvane.clsClientBarCode->Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"},
      // Only the first dot splits the name; the rest keeps the others.
      {"Lib", "Lib.Sub.cls", "Lib.Sub.cls.clsClientBarCode_DeleteIDs"},
      {"Other", "Lib.Sub.cls", "Other->Lib.Sub.cls.clsClientBarCode_DeleteIDs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Error current(429, c.source, "ActiveX component can't create object");
    EXPECT_EQ(GetErrSource(current, c.qualified_name, "clsClientBarCode_DeleteIDs"), c.expected);
  }
}

TEST(GetErrSource, FailsForANameWithoutADot) {
  const Error current(5, "Tolvane", "x");
  EXPECT_THAT([&] { GetErrSource(current, "Tolvane", "p"); },
              testing::ErrorIs(kErrInvalidProcedureCall));
}

}  // namespace
}  // namespace tolvane
