// The public class's service methods against the real services: what a
// host gets when it registers them with RegisterServices and sets the
// property string through "Caddel.ShareProps".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "component/cls_client_bar_code.h"
#include "services/store_errors.h"
#include "service_test_env.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolvane::testing::ErrorIs;

using ComponentWithServicesTest = ServicesTest;

TEST_P(ComponentWithServicesTest, SavesFindsAndDeletesThroughTheServices) {
  RecordingHost host;
  ScopedUiHost scoped(host);
  clsClientBarCode component;

  EXPECT_TRUE(component.saveIDs(ChangeSet({BarcodeRecord("0", 4, 2, "4006381333931", "pen")})));
  EXPECT_THAT(BarcodesOf(4, 2), ElementsAre("4006381333931", "6909999999999"));

  Variant owner = component.GetItemID(4, "4006381333931");
  ASSERT_TRUE(owner.As<RecordDict>());
  EXPECT_EQ(owner.As<RecordDict>()->Value("FNumber").ToText(), "1.02");
  EXPECT_TRUE(component.GetItemID(4, "0000000000000").IsNothing());

  component.DeleteIDs(4, 2);
  EXPECT_TRUE(BarcodesOf(4, 2).empty());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_P(ComponentWithServicesTest, RefusedChangeSetShowsTheServicesErrorAndStoresNothing) {
  RecordingHost host;
  ScopedUiHost scoped(host);
  clsClientBarCode component;
  const std::vector<std::string> before = Snapshot();

  EXPECT_FALSE(component.saveIDs(ChangeSet({BarcodeRecord("0", 4, 2, "NEW-1", "", "", "1"),
                                            BarcodeRecord("0", 4, 2, "AB'12", "", "", "2")})));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_THAT(host.boxes[0].text, HasSubstr("Sarnix.clsServerBarCodeUpdate:"));
  EXPECT_THAT(host.boxes[0].text, HasSubstr("\"AB'12\""));
  EXPECT_THAT(host.boxes[0].text, HasSubstr("1.01 \"Apple\""));
  EXPECT_EQ(host.boxes[0].flags & kMbIconMask, kMbExclamation);
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(ComponentWithServicesTest, DeleteIDsRaisesTheStoreErrorWithTheChainedSource) {
  SetSessionProps("user=ana");  // no store named
  clsClientBarCode component;
  EXPECT_THAT(
      [&] { component.DeleteIDs(4, 1); },
      ErrorIs(kErrSessionInvalid,
              "Sarnix.clsServerBarCodeUpdate->Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs",
              _));
}

INSTANTIATE_TEST_SUITE_P(Backends, ComponentWithServicesTest, ::testing::ValuesIn(AllBackends()),
                         BackendName);

}  // namespace
}  // namespace tolvane::services::testing
