#include "platform/object_registry.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/error_number.h"
#include "platform/registry_file.h"
#include "plugin/greeter.h"

#ifndef TOLVANE_TEST_PLUGIN
#error "TOLVANE_TEST_PLUGIN must name the test plug-in library"
#endif

namespace tolvane {
namespace {

using testing::ErrorNumberOf;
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
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("tolvane-registry-" + std::to_string(::getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    file_ = dir_ / "registry";
    previous_file_ = ObjectRegistry::Instance().RegistryFilePath();
    ObjectRegistry::Instance().SetRegistryFile(file_);
  }
  void TearDown() override {
    ObjectRegistry::Instance().SetRegistryFile(previous_file_);
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::filesystem::path file_;
  std::filesystem::path previous_file_;
};

Error CaughtError(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "no error was raised";
  return Error(0, "", "");
}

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
  Error error = CaughtError([] { ObjectRegistry::Instance().Create("Nobody.Registered"); });
  EXPECT_EQ(error.Number(), kErrCannotCreateObject);
  EXPECT_NE(error.Description().find("Nobody.Registered"), std::string::npos)
      << error.Description();
}

TEST_F(ObjectRegistryTest, ObjectWithoutTheInterfaceRaises429) {
  ScopedRegistration registration("TolvaneTest.Other", [] { return std::make_shared<Other>(); });
  Error error = CaughtError([] { CreateObject<Counter>("TolvaneTest.Other"); });
  EXPECT_EQ(error.Number(), kErrCannotCreateObject);
  EXPECT_NE(error.Description().find("TolvaneTest.Other"), std::string::npos);
}

TEST_F(ObjectRegistryTest, FactoryAnsweringNothingRaises429AndFactoryErrorsPassThrough) {
  {
    ScopedRegistration registration("TolvaneTest.Null", [] { return ObjectPtr(); });
    EXPECT_EQ(ErrorNumberOf([] { ObjectRegistry::Instance().Create("TolvaneTest.Null"); }),
              kErrCannotCreateObject);
  }
  ScopedRegistration registration("TolvaneTest.Failing", []() -> ObjectPtr {
    Raise(1001, "TolvaneTest.Failing", "no licence");
  });
  Error error = CaughtError([] { ObjectRegistry::Instance().Create("TolvaneTest.Failing"); });
  EXPECT_EQ(error, Error(1001, "TolvaneTest.Failing", "no licence"));
}

TEST_F(ObjectRegistryTest, ScopedRegistrationPutsBackWhatWasThere) {
  {
    ScopedRegistration outer("TolvaneTest.Counter", [] { return std::make_shared<Counter>(1); });
    {
      ScopedRegistration inner("tolvanetest.COUNTER", [] { return std::make_shared<Counter>(2); });
      EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 2);
    }
    EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 1);
  }
  EXPECT_FALSE(ObjectRegistry::Instance().Find("TolvaneTest.Counter").has_value());
  EXPECT_EQ(ErrorNumberOf([] { ObjectRegistry::Instance().Create("TolvaneTest.Counter"); }),
            kErrCannotCreateObject);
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

TEST_F(ObjectRegistryTest, InProcessRegistrationWinsOverTheRegistryFile) {
  registry_file::Write(file_, "TolvaneTest.Counter", TOLVANE_TEST_PLUGIN);
  ScopedRegistration registration("TolvaneTest.Counter",
                                  [] { return std::make_shared<Counter>(3); });
  EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 3);
}

TEST_F(ObjectRegistryTest, PluginFailuresRaise429NamingTheProgId) {
  // A library that does not exist.
  registry_file::Write(file_, "TolvaneTest.Missing", dir_ / "no-such-library.so");
  Error missing = CaughtError([] { ObjectRegistry::Instance().Create("TolvaneTest.Missing"); });
  EXPECT_EQ(missing.Number(), kErrCannotCreateObject);
  EXPECT_NE(missing.Description().find("TolvaneTest.Missing"), std::string::npos);

  // A library that has no such class.
  registry_file::Write(file_, "TolvaneTest.Stranger", TOLVANE_TEST_PLUGIN);
  Error stranger = CaughtError([] { ObjectRegistry::Instance().Create("TolvaneTest.Stranger"); });
  EXPECT_EQ(stranger.Number(), kErrCannotCreateObject);
  EXPECT_NE(stranger.Description().find("TolvaneTest.Stranger"), std::string::npos);

  // A plug-in object that lacks the interface asked for.
  registry_file::Write(file_, kGreeterProgId, TOLVANE_TEST_PLUGIN);
  EXPECT_EQ(ErrorNumberOf([] { CreateObject<Counter>(kGreeterProgId); }), kErrCannotCreateObject);
}

}  // namespace
}  // namespace tolvane
