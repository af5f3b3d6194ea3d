/*
 * Tests the scoped hourglass pointer together with the list of saved pointers behind it. The first
 * cWaitMouse saves the pointer in force under the key "B", and each instance adds an entry under
 * its own key; ending one removes its entry and shows the pointer of the last entry left. The base
 * entry goes with the last instance. The tests of cWaitMouse run on a fresh thread, so that no
 * entries or pointer carry over from another test.
 */
#include "ui_support/c_wait_mouse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/error.h"
#include "platform/headless_host.h"
#include "platform/ui_host.h"
#include "support/fresh_thread.h"

namespace tolvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using tolvane::testing::RunOnFreshThread;

constexpr int32_t kPointerIBeam = 3;
constexpr int32_t kPointerArrowHourglass = 13;

// The list is checked while the instance lives and after it ends. The host's record shows exactly
// two changes, one to the hourglass and one back, so no intermediate pointer is ever set.
TEST(cWaitMouse, OneInstanceShowsTheHourglassAndPutsTheDefaultBack) {
  RunOnFreshThread([](HeadlessHost& host) {
    {
      cWaitMouse wait;
      EXPECT_EQ(GetScreenPointer(), kPointerHourglass);
      EXPECT_THAT(g_colMousePointers.Entries(),
                  ElementsAre(Pair("B", kPointerDefault), Pair(wait.Key(), kPointerHourglass)));
    }
    EXPECT_EQ(GetScreenPointer(), kPointerDefault);
    EXPECT_THAT(g_colMousePointers.Entries(), IsEmpty());
    EXPECT_THAT(host.PointerChanges(), ElementsAre(kPointerHourglass, kPointerDefault));
  });
}

// Both orders of ending must give the same result, because an instance removes its entry by key
// and not by position.
TEST(cWaitMouse, OverlappingInstancesKeepTheHourglassUntilTheLastEnds) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "ending newest first" : "ending in creation order");
    RunOnFreshThread([&](HeadlessHost&) {
      SetScreenPointer(kPointerIBeam);
      auto first = std::make_unique<cWaitMouse>();
      auto second = std::make_unique<cWaitMouse>();
      EXPECT_THAT(g_colMousePointers.Entries(),
                  ElementsAre(Pair("B", kPointerIBeam), Pair(first->Key(), kPointerHourglass),
                              Pair(second->Key(), kPointerHourglass)));
      (reverse ? second : first).reset();
      // Whichever instance ended, the last entry is the other one's hourglass. The count of 2 is
      // the base entry plus that survivor.
      EXPECT_EQ(GetScreenPointer(), kPointerHourglass);
      EXPECT_EQ(g_colMousePointers.Count(), 2u);
      (reverse ? first : second).reset();
      EXPECT_EQ(GetScreenPointer(), kPointerIBeam);
      EXPECT_THAT(g_colMousePointers.Entries(), IsEmpty());
    });
  }
}

// A pointer other than the default is used, so that an end which simply reset to the default would
// fail here.
TEST(cWaitMouse, RestoresANonDefaultPointerExactlyAndSavesAfreshNextTime) {
  RunOnFreshThread([](HeadlessHost&) {
    SetScreenPointer(kPointerArrowHourglass);
    { cWaitMouse wait; }
    EXPECT_EQ(GetScreenPointer(), kPointerArrowHourglass);

    // The base entry went with the last instance: the next one saves the
    // pointer in force now.
    SetScreenPointer(kPointerIBeam);
    { cWaitMouse wait; }
    EXPECT_EQ(GetScreenPointer(), kPointerIBeam);
  });
}

TEST(cWaitMouse, AnEndWithoutItsEntryStillRestoresFromTheLastEntry) {
  RunOnFreshThread([](HeadlessHost&) {
    SetScreenPointer(kPointerIBeam);
    auto outer = std::make_unique<cWaitMouse>();
    auto inner = std::make_unique<cWaitMouse>();
    // Taking the entry away by hand leaves the list as base, outer. The inner instance's end then
    // finds nothing of its own to remove, but must still show the last entry's pointer.
    ASSERT_TRUE(g_colMousePointers.Remove(inner->Key()));
    SetScreenPointer(kPointerDefault);  // something else changed it meanwhile
    inner.reset();
    EXPECT_EQ(GetScreenPointer(), kPointerHourglass);  // the outer instance's entry
    EXPECT_EQ(g_colMousePointers.Count(), 2u);

    // Now only the base entry is left, so the outer instance's end reads the pointer 3 from it and
    // then removes it.
    ASSERT_TRUE(g_colMousePointers.Remove(outer->Key()));
    outer.reset();
    EXPECT_EQ(GetScreenPointer(), kPointerIBeam);  // the base entry, then dropped
    EXPECT_THAT(g_colMousePointers.Entries(), IsEmpty());
  });
}

TEST(cWaitMouse, AnEndWithAnEmptyListChangesNothing) {
  RunOnFreshThread([](HeadlessHost& host) {
    auto wait = std::make_unique<cWaitMouse>();
    // Empties the list from the back, base entry included, while the instance is still alive.
    while (g_colMousePointers.Count() > 0) {
      g_colMousePointers.Remove(g_colMousePointers.Entries().back().first);
    }
    // Drops the change to the hourglass made by the constructor, so that the check below sees only
    // what the end does.
    host.ClearEvents();
    wait.reset();
    EXPECT_THAT(host.PointerChanges(), IsEmpty());
    EXPECT_EQ(GetScreenPointer(), kPointerHourglass);
  });
}

// A host whose pointer calls raise on demand.
class FlakyPointerHost : public HeadlessHost {
 public:
  // The flags are tested before the base class is called, so a failed write leaves the stored
  // pointer as it was.
  int32_t MousePointer() const override {
    if (fail_reads) throw Error(5, "FlakyHost", "cannot read the pointer");
    return HeadlessHost::MousePointer();
  }
  void SetMousePointer(int32_t pointer) override {
    if (fail_writes) throw Error(5, "FlakyHost", "cannot set the pointer");
    HeadlessHost::SetMousePointer(pointer);
  }
  bool fail_reads = false;
  bool fail_writes = false;
};

TEST(cWaitMouse, EveryStepRunsWhenAnotherFails) {
  RunOnFreshThread([](HeadlessHost&) {
    FlakyPointerHost host;
    // Puts the flaky host in place of the thread's own host for the rest of the test.
    ScopedUiHost scoped(host);
    host.SetMousePointer(kPointerIBeam);

    // Setting fails: both entries are still saved, and both go again.
    host.fail_writes = true;
    {
      cWaitMouse wait;
      // The instance's own entry holds the I-beam and not the hourglass: its value is the pointer
      // read back after the attempt to set it, and that attempt failed. The end's write fails too,
      // yet both entries are removed.
      EXPECT_THAT(g_colMousePointers.Entries(),
                  ElementsAre(Pair("B", kPointerIBeam), Pair(wait.Key(), kPointerIBeam)));
    }
    EXPECT_THAT(g_colMousePointers.Entries(), IsEmpty());

    // Reading fails: the hourglass is still shown; with nothing saved, the
    // end has nothing to put back.
    host.fail_writes = false;
    host.fail_reads = true;
    {
      cWaitMouse wait;
      // Calls the base class directly, since the override would throw while fail_reads is set.
      EXPECT_EQ(host.HeadlessHost::MousePointer(), kPointerHourglass);
      EXPECT_THAT(g_colMousePointers.Entries(), IsEmpty());
    }
    // The hourglass stays after the end, because the list held no pointer to restore.
    EXPECT_EQ(host.HeadlessHost::MousePointer(), kPointerHourglass);
  });
}

TEST(MousePointerList, KeepsOrderAndUniqueKeys) {
  MousePointerList list;
  EXPECT_EQ(list.Last(), std::nullopt);
  EXPECT_TRUE(list.Add("B", 0));
  EXPECT_TRUE(list.Add("A1", 11));
  // A key already in the list is refused: "B" keeps both its value 0 and its place at the front,
  // as the final check shows.
  EXPECT_FALSE(list.Add("B", 5));
  EXPECT_TRUE(list.Add("A2", 12));
  EXPECT_TRUE(list.Remove("A2"));
  EXPECT_FALSE(list.Remove("A2"));
  // With "A2" gone the last entry is "A1" again, so the answer falls back from 12 to 11.
  EXPECT_EQ(list.Last(), 11);
  EXPECT_THAT(list.Entries(), ElementsAre(Pair("B", 0), Pair("A1", 11)));
}

}  // namespace
}  // namespace tolvane
