/*
 * Runs ReadFieldRights against scripted ledger services and checks the answer: whether an item's
 * number and name may be shown, whether the item class exists, and which error stopped the
 * reading. A failure comes back inside the result instead of being raised. The table runs on
 * FakeSuite, while the last test registers a ledger service of its own to reach a branch the fake
 * has no setting for.
 */
#include "suite/field_rights.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/variant.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "support/fake_suite.h"

namespace tolvane {
namespace {

using testing::FakeSuite;

// One row of the table: arrange prepares a new suite before the call, and an empty error_number
// means that no error may be reported.
struct Case {
  const char* name;
  std::function<void(FakeSuite&)> arrange;
  bool number_visible;
  bool name_visible;
  bool item_class_found;
  std::optional<int32_t> error_number;
};

TEST(ReadFieldRights, AnswersWhatWasReadAndWhatStoppedIt) {
  // Stands outside the table because the RefreshRaises row captures it by reference and runs only
  // in the loop below.
  const Error ledger_down(-2147467259, "Bratch.GLData", "the ledger data cannot be read");
  // A right that is absent counts as allowed: CodeDenied leaves out the name's right and the name
  // stays visible. An unknown class also shows both fields, whereas an error hides what had not
  // been read by then.
  const Case cases[] = {
      {"BothAllowed", [](FakeSuite& s) { s.item_classes[4] = FakeSuite::Rights(262144, 262145); },
       true, true, true, std::nullopt},
      {"CodeDenied", [](FakeSuite& s) { s.item_classes[4] = FakeSuite::Rights(1, std::nullopt); },
       false, true, true, std::nullopt},
      {"NoRecord", [](FakeSuite& s) { s.item_classes[4] = nullptr; }, true, true, true,
       std::nullopt},
      {"UnknownClass", [](FakeSuite&) {}, true, true, false, std::nullopt},
      {"ServiceMissing", [](FakeSuite& s) { s.uncreatable.insert(kProgIdGLData); }, false, false,
       true, kErrCannotCreateObject},
      {"RefreshRaises",
       [&](FakeSuite& s) {
         // The same right shows both fields in BothAllowed, so the hidden fields here can only
         // come from the failing Refresh.
         s.item_classes[4] = FakeSuite::Rights(262144, 262144);
         s.failing.emplace("Refresh", ledger_down);
       },
       false, false, true, ledger_down.Number()},
      // The code's right was read and allowed before the names' failed.
      {"NameNotANumber", [](FakeSuite& s) { s.item_classes[4] = FakeSuite::Rights(262144, "all"); },
       true, false, true, kErrTypeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSuite suite;
    c.arrange(suite);
    const FieldRights rights = ReadFieldRights(4);
    EXPECT_EQ(rights.number_visible, c.number_visible);
    EXPECT_EQ(rights.name_visible, c.name_visible);
    EXPECT_EQ(rights.item_class_found, c.item_class_found);
    // Stops the test on a mismatch, because the error is dereferenced below.
    ASSERT_EQ(rights.error.has_value(), c.error_number.has_value());
    if (c.error_number) {
      EXPECT_EQ(rights.error->Number(), *c.error_number);
    }
  }
}

// Each id gets a rights record, yet the call log must stay empty: the answer comes from the id
// alone.
TEST(ReadFieldRights, RightsFreeClassesAskNothing) {
  FakeSuite suite;
  for (int32_t id : {0, -5, 105, 120, 130, 140, 143, 144, 145}) {
    SCOPED_TRACE(id);
    suite.item_classes[id] = FakeSuite::Rights(0, 0);
    const FieldRights rights = ReadFieldRights(id);
    EXPECT_TRUE(rights.number_visible && rights.name_visible);
  }
  EXPECT_TRUE(suite.calls.empty());
  // 146 lies just past the highest id of the list, so the check would notice a range that reaches
  // too far.
  EXPECT_FALSE(IsRightsFreeItemClass(146));
  EXPECT_FALSE(IsRightsFreeItemClass(1));
}

// An item class whose properties are nothing.
class HollowItemClass : public IItemClass {
 public:
  void Refresh() override {}
  std::shared_ptr<IItemClassProperties> Properties() override { return nullptr; }
};

// Finds a class for any id, so the reading gets past the class lookup and fails only at its
// properties.
class HollowGLData : public IGLData {
 public:
  std::shared_ptr<IItemClass> GetItemClass(int32_t&) override {
    return std::make_shared<HollowItemClass>();
  }
};

TEST(ReadFieldRights, PropertiesThatAreNothingHideBothFields) {
  ScopedRegistration gl_data(kProgIdGLData, [] { return std::make_shared<HollowGLData>(); });
  const FieldRights rights = ReadFieldRights(4);
  EXPECT_FALSE(rights.number_visible);
  EXPECT_FALSE(rights.name_visible);
  ASSERT_TRUE(rights.error.has_value());
  EXPECT_EQ(rights.error->Number(), kErrObjectVariableNotSet);
  EXPECT_EQ(rights.error->Description(), "Object variable or With block variable not set");
}

}  // namespace
}  // namespace tolvane
