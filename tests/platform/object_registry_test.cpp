#include "platform/object_registry.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <semaphore>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/registry_file.h"
#include "support/error_is.h"
#include "support/plugin/greeter.h"
#include "support/temp_dir.h"

#ifndef TOLVANE_TEST_PLUGIN
#error "TOLVANE_TEST_PLUGIN must name the test plug-in library"
#endif

namespace tolvane {
namespace {

using ::testing::_;
using ::testing::HasSubstr;
using testing::ErrorIs;
using testing::IGreeter;
using testing::kGreeterProgId;

struct Counter : Object {
  explicit Counter(int v) : value(v) {}
  int value;
};
struct Other : Object {};

// Every test reads its own registry file in a private folder, so that the
// developer's real registry never answers.
class ObjectRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_file_ = ObjectRegistry::Instance().RegistryFilePath();
    ObjectRegistry::Instance().SetRegistryFile(file_);
  }
  void TearDown() override { ObjectRegistry::Instance().SetRegistryFile(previous_file_); }

  testing::TempDir dir_{"registry"};
  // In a folder that does not exist yet, as on a new account.
  const std::filesystem::path file_ = dir_.Path() / "config" / "registry";
  std::filesystem::path previous_file_;
};

TEST_F(ObjectRegistryTest, NamesCompareWithoutLetterCase) {
  ScopedRegistration registration("TolvaneTest.Counter",
                                  [] { return std::make_shared<Counter>(7); });
  for (const char* name : {"TolvaneTest.Counter", "tolvanetest.counter", "TOLVANETEST.COUNTER"}) {
    SCOPED_TRACE(name);
    auto counter = CreateObject<Counter>(name);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->value, 7);
  }
  // A new object each time.
  EXPECT_NE(CreateObject<Counter>("TolvaneTest.Counter"),
            CreateObject<Counter>("TolvaneTest.Counter"));
}

TEST_F(ObjectRegistryTest, UnknownNameRaises429NamingTheProgId) {
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("Nobody.Registered"); },
              ErrorIs(kErrCannotCreateObject, _, HasSubstr("Nobody.Registered")));
}

TEST_F(ObjectRegistryTest, ObjectWithoutTheInterfaceRaises429) {
  ScopedRegistration registration("TolvaneTest.Other", [] { return std::make_shared<Other>(); });
  EXPECT_THAT([] { CreateObject<Counter>("TolvaneTest.Other"); },
              ErrorIs(kErrCannotCreateObject, _, HasSubstr("TolvaneTest.Other")));
}

TEST_F(ObjectRegistryTest, FactoryAnsweringNothingRaises429AndFactoryErrorsPassThrough) {
  {
    ScopedRegistration registration("TolvaneTest.Null", [] { return ObjectPtr(); });
    EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Null"); },
                ErrorIs(kErrCannotCreateObject));
  }
  ScopedRegistration registration("TolvaneTest.Failing", []() -> ObjectPtr {
    Raise(1001, "TolvaneTest.Failing", "no licence");
  });
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Failing"); },
              ::testing::Throws<Error>(Error(1001, "TolvaneTest.Failing", "no licence")));
}

TEST_F(ObjectRegistryTest, ScopedRegistrationPutsBackWhatWasThere) {
  {
    ScopedRegistration outer("TolvaneTest.Counter", [] { return std::make_shared<Counter>(1); });
    // Created once before each change of registration: what was found for
    // a name never outlives the registration it came from.
    EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 1);
    {
      ScopedRegistration inner("tolvanetest.COUNTER", [] { return std::make_shared<Counter>(2); });
      EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 2);
    }
    EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 1);
  }
  EXPECT_FALSE(ObjectRegistry::Instance().Find("TolvaneTest.Counter").has_value());
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Counter"); },
              ErrorIs(kErrCannotCreateObject));
}

TEST_F(ObjectRegistryTest, AThreadSeesARegistrationChangedByAnotherAtItsNextCreation) {
  ScopedRegistration outer("TolvaneTest.Counter", [] { return std::make_shared<Counter>(1); });
  // One worker creates the same ProgID three times; between its creations
  // this thread replaces the registration and then puts it back.
  std::binary_semaphore go(0);
  std::binary_semaphore done(0);
  std::vector<int> seen;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      go.acquire();
      seen.push_back(CreateObject<Counter>("TolvaneTest.Counter")->value);
      done.release();
    }
  });
  go.release();
  done.acquire();
  {
    ScopedRegistration inner("TolvaneTest.Counter", [] { return std::make_shared<Counter>(2); });
    go.release();
    done.acquire();
  }
  go.release();
  done.acquire();
  worker.join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
}

TEST_F(ObjectRegistryTest, CreatesObjectsOfAPluginNamedInTheRegistryFile) {
  registry_file::Write(file_, kGreeterProgId, TOLVANE_TEST_PLUGIN);
  ASSERT_FALSE(ObjectRegistry::Instance().Find(kGreeterProgId).has_value());

  auto greeter = CreateObject<IGreeter>("tolvanetest.GREETER");
  ASSERT_NE(greeter, nullptr);
  EXPECT_EQ(greeter->Greet("条码"), "hello, 条码");
  auto second = CreateObject<IGreeter>(kGreeterProgId);  // the library is loaded already
  EXPECT_NE(second, greeter);
  EXPECT_EQ(second->Greet("x"), "hello, x");
}

TEST_F(ObjectRegistryTest, APluginMayRegisterObjectsAsItLoads) {
  registry_file::Write(file_, kGreeterProgId, TOLVANE_TEST_PLUGIN);
  // The library's start-up registers a class of its own while the creation
  // that loads it runs: it must not wait for itself.
  auto created = std::async(std::launch::async,
                            [] { return CreateObject<IGreeter>(kGreeterProgId) != nullptr; });
  ASSERT_EQ(created.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "loading the plug-in waits for the registry it registers with";
  EXPECT_TRUE(created.get());
  EXPECT_NE(CreateObject<Object>("TolvaneTest.Early"), nullptr);
}

TEST_F(ObjectRegistryTest, InProcessRegistrationWinsOverTheRegistryFile) {
  registry_file::Write(file_, "TolvaneTest.Counter", TOLVANE_TEST_PLUGIN);
  ScopedRegistration registration("TolvaneTest.Counter",
                                  [] { return std::make_shared<Counter>(3); });
  EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 3);
}

TEST_F(ObjectRegistryTest, PluginFailuresRaise429NamingTheProgId) {
  // A library that does not exist.
  registry_file::Write(file_, "TolvaneTest.Missing", dir_.Path() / "no-such-library.so");
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Missing"); },
              ErrorIs(kErrCannotCreateObject, _, HasSubstr("TolvaneTest.Missing")));

  // A library that has no such class.
  registry_file::Write(file_, "TolvaneTest.Stranger", TOLVANE_TEST_PLUGIN);
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Stranger"); },
              ErrorIs(kErrCannotCreateObject, _, HasSubstr("TolvaneTest.Stranger")));

  // A plug-in object that lacks the interface asked for.
  registry_file::Write(file_, kGreeterProgId, TOLVANE_TEST_PLUGIN);
  EXPECT_THAT([] { CreateObject<Counter>(kGreeterProgId); }, ErrorIs(kErrCannotCreateObject));
}

}  // namespace
}  // namespace tolvane
