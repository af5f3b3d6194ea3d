// The service-only methods of clsClientBarCode: DeleteIDs and GetItemID,
// and the error chain with which every method re-raises to the host.
#include "component/cls_client_bar_code.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/record_dict.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"
#include "support/error_is.h"
#include "support/fake_suite.h"

namespace tolvane::testing {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Property;
using ::testing::Throws;

// The fake suite and the object under test are new for each test, but the call context lives in
// globals, so it has to be set and cleared by hand.
class ClientBarCodeTest : public ::testing::Test {
 protected:
  // The context gets values that differ from the 7 and 42 passed to the methods, so a method that
  // wrote its arguments into the context would be caught.
  void SetUp() override {
    g_lTypeID = 3;
    g_lItemID = 4;
    g_lMode = 5;
  }
  void TearDown() override {
    g_lTypeID = g_lItemID = g_lMode = 0;
    g_vecResult.reset();
  }

  FakeSuite suite;
  clsClientBarCode cls;
};

// The service gets the type first and the item second, and the fake records both as text.
TEST_F(ClientBarCodeTest, DeleteIDsAsksTheUpdateServiceAndLeavesTheContext) {
  cls.DeleteIDs(7, 42);
  ASSERT_EQ(suite.CountCalls("DeleteIDs"), 1);
  EXPECT_THAT(suite.CallsTo("DeleteIDs")[0].args, ElementsAre("7", "42"));
  EXPECT_EQ(g_lTypeID, 3);
  EXPECT_EQ(g_lItemID, 4);
  EXPECT_EQ(g_lMode, 5);
}

// The answer of the service is dropped: only a raised error makes DeleteIDs fail, whereas saveIDs
// turns an answer of False into its own result.
TEST_F(ClientBarCodeTest, DeleteIDsAnsweredFalseSucceedsSilently) {
  suite.delete_answer = false;
  EXPECT_NO_THROW(cls.DeleteIDs(7, 42));
}

// The comparison is by pointer, so a copy of the object with equal fields would not pass.
TEST_F(ClientBarCodeTest, GetItemIDHandsTheServicesObjectBackAsItself) {
  auto owner = RecordDict::New();
  suite.item_id_answer = [owner](int32_t, const std::string&) { return Variant(owner); };
  Variant answer = cls.GetItemID(7, "690001");
  EXPECT_EQ(answer.ToObject(), owner);
  EXPECT_THAT(suite.CallsTo("GetItemID")[0].args, ElementsAre("7", "690001"));
}

TEST_F(ClientBarCodeTest, GetItemIDOfAnUnknownBarcodeIsNothing) {
  EXPECT_TRUE(cls.GetItemID(7, "none").IsNothing());
}

// Every failure reaches the host with its number and description and the
// source extended by this hop; help file and context are not passed on.
TEST_F(ClientBarCodeTest, FailuresReachTheHostWithTheChainedSource) {
  // The source is the part most easily broken. An error that starts in this component carries the
  // method's name alone. One raised by a service keeps its own source and gets "->" plus the
  // method's name, so "Sarnix.A->Olmet.B.Run" grows by a third link.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void(clsClientBarCode&)> call;
    int32_t number;
    std::string source;
  };
  // Help file and context are filled in here so that finding "" and 0 at the host proves they were
  // dropped.
  const Error service_error(-2147217873, "Sarnix.clsServerBarCodeUpdate", "违反约束", "sx.chm", 12);
  const Case cases[] = {
      {"update service cannot be created",
       [&] { suite.uncreatable.insert(kProgIdBarCodeUpdate); },
       [](clsClientBarCode& c) { c.DeleteIDs(7, 42); }, kErrCannotCreateObject,
       "Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"},
      {"update service raises",
       [&] { suite.failing.emplace("DeleteIDs", service_error); },
       [](clsClientBarCode& c) { c.DeleteIDs(7, 42); }, -2147217873,
       "Sarnix.clsServerBarCodeUpdate->Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"},
      {"no property string",
       [&] { suite.uncreatable.insert(kProgIdShareProps); },
       [](clsClientBarCode& c) { c.DeleteIDs(7, 42); }, kErrCannotCreateObject,
       "Tolvane.clsClientBarCode.clsClientBarCode_DeleteIDs"},
      {"info service cannot be created",
       [&] { suite.uncreatable.insert(kProgIdBarCodeInfo); },
       [](clsClientBarCode& c) { c.GetItemID(7, "690"); }, kErrCannotCreateObject,
       "Tolvane.clsClientBarCode.clsClientBarCode_GetItemID"},
      {"info service raises with a chain of its own",
       [&] { suite.failing.emplace("GetItemID", Error(5, "Sarnix.A->Olmet.B.Run", "无效")); },
       [](clsClientBarCode& c) { c.GetItemID(7, "690"); }, 5,
       "Sarnix.A->Olmet.B.Run->Tolvane.clsClientBarCode.clsClientBarCode_GetItemID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one suite. Without clearing, the uncreatable update service of the first
    // case would give the second one kErrCannotCreateObject instead of the service's error.
    suite.uncreatable.clear();
    suite.failing.clear();
    c.arrange();
    EXPECT_THAT(
        [&] { c.call(cls); },
        Throws<Error>(AllOf(ErrorIs(c.number, c.source, Not(IsEmpty())),
                            Property(&Error::HelpFile, ""), Property(&Error::HelpContext, 0))));
  }
  // The table only asks for a description that is not empty; this call checks that the service's
  // text arrives unchanged.
  suite.uncreatable.clear();
  suite.failing.clear();
  suite.failing.emplace("DeleteIDs", service_error);
  EXPECT_THAT([&] { cls.DeleteIDs(1, 2); }, ErrorIs(_, _, "违反约束"));
}

}  // namespace
}  // namespace tolvane::testing
