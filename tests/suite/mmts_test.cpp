/*
 * Exercises the helpers that reach shared services: reading session properties, showing help on
 * F1, and the per-thread call context. The fake suite's call log and creation counts show how
 * often a service is created and asked, which the returned values alone would not tell. Tests that
 * depend on a thread's first use run their body on a fresh thread.
 */
#include "suite/mmts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/error.h"
#include "platform/record_dict.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"
#include "support/error_is.h"
#include "support/fake_suite.h"
#include "support/fresh_thread.h"

namespace tolvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using tolvane::testing::ErrorIs;

// One read creates one service object but calls GetProperty twice on it with the same arguments,
// so the log holds two entries and the count stays at 1.
TEST(GetShareProperty, AsksTheServiceTwiceForThisProcess) {
  FakeSuite suite;
  EXPECT_EQ(GetPropsString(), "store=fake.db;user=tester");
  const std::string pid = std::to_string(::getpid());
  EXPECT_THAT(suite.CallsTo("GetProperty"),
              ElementsAre(::testing::Field(&FakeCall::args, ElementsAre(pid, "PropsString")),
                          ::testing::Field(&FakeCall::args, ElementsAre(pid, "PropsString"))));
  EXPECT_EQ(suite.created[kProgIdShareProps], 1);
}

TEST(GetShareProperty, HandsAnObjectBackAsItself) {
  FakeSuite suite;
  auto session = RecordDict::New();
  suite.props_string = Variant(session);
  Variant value = GetShareProperty("PropsString");
  // Compares identity: the very same dictionary must come back, not a copy with equal entries.
  EXPECT_EQ(value.ToObject(), session);
  EXPECT_EQ(suite.CountCalls("GetProperty"), 2);
}

TEST(GetShareProperty, CachesNothing) {
  FakeSuite suite;
  EXPECT_EQ(GetPropsString(), "store=fake.db;user=tester");
  suite.props_string = std::string("store=other.db");
  EXPECT_EQ(GetPropsString(), "store=other.db");
  // Must stand before the read of "NoSuchName", which may create the service once more.
  EXPECT_EQ(suite.created[kProgIdShareProps], 2);
  // A property the service does not hold comes back as it answers.
  EXPECT_TRUE(GetShareProperty("NoSuchName").IsEmpty());
}

TEST(GetShareProperty, RaisesWhenTheServiceCannotBeCreated) {
  FakeSuite suite;
  suite.uncreatable.insert(kProgIdShareProps);
  EXPECT_THAT([] { GetPropsString(); }, ErrorIs(kErrCannotCreateObject));
}

// The help object lives once per thread: each body runs on a thread of its own.
TEST(ShowHelpByKey, CreatesTheHelpObjectOnceAThreadAndOnlyForF1) {
  // Shared by both threads, so its counts add up over them.
  FakeSuite suite;
  for (int thread = 0; thread < 2; ++thread) {
    RunOnFreshThread([&] {
      EXPECT_FALSE(ShowHelpByKey(113, kHelpTopicBarCode, "", 0, "", 0));
      EXPECT_FALSE(ShowHelpByKey(13, kHelpTopicBarCode, "", 0, "", 0));
      // Other keys must leave the help object uncreated; only the first F1 below creates it.
      EXPECT_FALSE(g_oHelp);
      EXPECT_TRUE(ShowHelpByKey(112, kHelpTopicBarCode, "a", 1, "b", 2));
      EXPECT_TRUE(ShowHelpByKey(112, kHelpTopicBarCode, "", 0, "", 0));
    });
  }
  // Two threads with one object each make 2, and two F1 presses on each thread make 4 calls.
  EXPECT_EQ(suite.help_objects_created, 2);
  ASSERT_EQ(suite.CountCalls("ShowHELP"), 4);
  EXPECT_THAT(suite.CallsTo("ShowHELP")[0].args, ElementsAre("370094", "0", "a", "1", "b", "2"));
}

TEST(ShowHelpByKey, RaisesWhenTheHelpServiceFailsAndTriesAgainLater) {
  FakeSuite suite;
  RunOnFreshThread([&] {
    suite.uncreatable.insert(kProgIdHelp);
    EXPECT_THAT([&] { ShowHelpByKey(112, kHelpTopicBarCode, "", 0, "", 0); },
                ErrorIs(kErrCannotCreateObject, "Tolvane", HasSubstr(kProgIdHelp)));
    // A failed creation must leave the pointer empty, or the next F1 would not try to create the
    // object again.
    EXPECT_FALSE(g_oHelp);
    suite.uncreatable.clear();
    EXPECT_TRUE(ShowHelpByKey(112, kHelpTopicBarCode, "", 0, "", 0));
  });
  // The refused attempt is not counted, since the fake raises before it reaches its counter.
  EXPECT_EQ(suite.help_objects_created, 1);
}

// Sets values here, expects blank ones on a new thread, changes them there, and then expects the
// first values unchanged here.
TEST(CallContext, EachThreadKeepsItsOwn) {
  g_lTypeID = 7;
  g_lItemID = 42;
  g_lMode = 1;
  g_vecResult = RecordVector::New();
  RunOnFreshThread([] {
    EXPECT_EQ(g_lTypeID, 0);
    EXPECT_EQ(g_lItemID, 0);
    EXPECT_EQ(g_lMode, 0);
    EXPECT_FALSE(g_vecResult);
    g_lTypeID = 9;
    g_vecResult = RecordVector::New();
  });
  EXPECT_EQ(g_lTypeID, 7);
  EXPECT_EQ(g_lItemID, 42);
  EXPECT_EQ(g_lMode, 1);
  EXPECT_TRUE(g_vecResult);
  // The values live as long as this thread, so they are put back for tests that run on it later.
  g_lTypeID = g_lItemID = g_lMode = 0;
  g_vecResult.reset();
}

}  // namespace
}  // namespace tolvane::testing
