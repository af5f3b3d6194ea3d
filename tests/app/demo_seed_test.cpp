#include "app/demo_seed.h"

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/progress.h"
#include "suite/gtin.h"

namespace tolvane::app {
namespace {

// The demo's promises: valid EAN-13 codes beside internal ones, one
// deleted and one checked item, barcodes unique per item class, every
// barcode on an item of its class.
TEST(DemoData, KeepsItsPromises) {
  DemoData data = MakeDemoData();
  std::set<std::pair<int32_t, int32_t>> items;
  int deleted = 0, checked = 0;
  for (const auto& item : data.items) {
    items.insert({item.item_class_id, item.item_id});
    deleted += item.deleted;
    checked += item.checker_id != 0;
    EXPECT_FALSE(item.number.empty());
    EXPECT_FALSE(item.full_name.empty());
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(checked, 1);
  int ean = 0, internal = 0;
  std::set<std::pair<int32_t, std::string>> barcodes;
  for (const auto& row : data.barcodes) {
    SCOPED_TRACE(row.barcode);
    EXPECT_TRUE(items.count({row.type_id, row.item_id}));
    EXPECT_TRUE(barcodes.insert({row.type_id, row.barcode}).second);
    if (row.barcode.size() == 13 && row.barcode.find_first_not_of("0123456789") == std::string::npos) {
      EXPECT_TRUE(CheckGtin(row.barcode).valid);
      ++ean;
    } else {
      ++internal;
    }
  }
  EXPECT_GT(ean, 5);
  EXPECT_GT(internal, 1);
  bool has_packaging = false;
  for (const auto& item_class : data.item_classes) has_packaging |= item_class.item_class_id == 105;
  EXPECT_TRUE(has_packaging);
}

TEST(Progress, DrawsOnlyForLongWorkOnATerminal) {
  std::ostringstream short_work;
  {
    Progress progress(short_work, true, "checking", Progress::kMinSteps - 1);
    progress.Update(10);
  }
  EXPECT_EQ(short_work.str(), "");
  std::ostringstream not_terminal;
  {
    Progress progress(not_terminal, false, "checking", 10000);
    progress.Update(5000);
  }
  EXPECT_EQ(not_terminal.str(), "");
  std::ostringstream long_work;
  {
    Progress progress(long_work, true, "checking", 10000);
    progress.Update(5000);
    progress.Update(5001);  // the same percent: not drawn again
  }
  EXPECT_EQ(long_work.str(),
            "\rchecking [###############...............] 50% (5000/10000)\r\033[K");
}

// The work runs elsewhere while the line turns; what it raises comes back
// to the caller, and the line is cleared either way.
TEST(RunWithActivity, RaisesWhatTheWorkRaisedAndClearsItsLine) {
  std::ostringstream shown;
  EXPECT_THROW(RunWithActivity(shown, true, "storing 5 barcodes",
                               [] { throw std::runtime_error("refused"); }),
               std::runtime_error);
  EXPECT_EQ(shown.str().rfind("\rstoring 5 barcodes [|] 0 s", 0), 0u) << shown.str();
  EXPECT_TRUE(shown.str().size() >= 4 && shown.str().substr(shown.str().size() - 4) == "\r\033[K");

  std::ostringstream quiet;
  std::thread::id ran_on;
  RunWithActivity(quiet, false, "storing", [&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace tolvane::app
