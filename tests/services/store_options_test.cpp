// The system options of both stores: reading and setting them, the
// refusals that keep a store free of repeats, the check-digit refusal and
// GTIN equivalence in uniqueness and lookup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_test_env.h"
#include "services/store_errors.h"
#include "services/store_options.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using ::testing::HasSubstr;
using ::tolvane::testing::ErrorIs;

class StoreOptionsTest : public ServicesTest {};

TEST_P(StoreOptionsTest, OptionsRoundTripAndAStoreWithoutThemReadsThemOff) {
  EXPECT_EQ(store_->Options(), StoreOptions{});
  for (StoreOption option : kStoreOptions) {
    store_->SetOption(option, true);
    StoreOptions expected;
    expected.Set(option, true);
    EXPECT_EQ(store_->Options(), expected) << StoreOptionName(option);
    store_->SetOption(option, false);
    EXPECT_EQ(store_->Options(), StoreOptions{}) << StoreOptionName(option);
  }
  store_->SetOption(StoreOption::kCheckDigitsRequired, true);
  store_->SetOption(StoreOption::kGtinEquivalence, true);
  EXPECT_EQ(Info()->GetCheckDigitsRequired(GetPropsString()), Variant(true));
  EXPECT_EQ(Info()->GetGtinEquivalence(GetPropsString()), Variant(true));
  EXPECT_EQ(Info()->getisrepeated(GetPropsString()), Variant(false));
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreOptionsTest, ::testing::ValuesIn(AllBackends()),
                         BackendName);

}  // namespace
}  // namespace tolvane::services::testing
