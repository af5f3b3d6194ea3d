/*
 * Checks the three ways the component becomes known: the registry file, the class object entry
 * point and registration inside the process. ProgIDs are looked up in varying case throughout,
 * because matching must ignore it. Each test works on a registry file in a temporary directory,
 * since the object registry is shared by the process.
 */
#include "component/registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "component/cls_client_bar_code.h"
#include "platform/object_registry.h"
#include "platform/registry_file.h"
#include "support/temp_dir.h"

namespace tolvane {
namespace {

class Registration : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ObjectRegistry::Instance().RegistryFilePath();
    ObjectRegistry::Instance().SetRegistryFile(file_);
  }
  void TearDown() override { ObjectRegistry::Instance().SetRegistryFile(previous_); }

  testing::TempDir dir_{"registration"};
  // The path is built from dir_, so dir_ must stay declared before it.
  const std::filesystem::path file_ = dir_.Path() / "registry";
  std::filesystem::path previous_;
};

TEST_F(Registration, RegisterWritesTheProgIdWithThisBinaryAndUnregisterRemovesIt) {
  ASSERT_EQ(DllRegisterServer(), 0);
  auto library = registry_file::Lookup(file_, "TOLVANE.clsClientBarCode");
  ASSERT_TRUE(library.has_value());
  EXPECT_TRUE(std::filesystem::exists(*library));
  ASSERT_EQ(DllUnregisterServer(), 0);
  EXPECT_FALSE(registry_file::Lookup(file_, "Tolvane.clsClientBarCode").has_value());
}

TEST_F(Registration, ClassObjectOnlyForItsProgIdAndUnloadWhileObjectsLive) {
  ObjectPtr object;
  EXPECT_NE(DllGetClassObject("Sarnix.clsServerBarCodeInfo", &object), 0);
  EXPECT_EQ(object, nullptr);
  // A refused ProgID must not count as a live object.
  EXPECT_EQ(DllCanUnloadNow(), 0);
  ASSERT_EQ(DllGetClassObject("tolvane.clsclientbarcode", &object), 0);
  EXPECT_NE(std::dynamic_pointer_cast<clsClientBarCode>(object), nullptr);
  EXPECT_EQ(DllCanUnloadNow(), 1);
  object.reset();
  EXPECT_EQ(DllCanUnloadNow(), 0);
}

TEST_F(Registration, InProcessRegistrationCreatesTheClassByName) {
  RegisterComponent();
  auto barcodes = CreateObject<clsClientBarCode>("Tolvane.CLSClientBarCode");
  EXPECT_NE(barcodes, nullptr);
  // The registration would otherwise outlive this test.
  ObjectRegistry::Instance().Unregister("Tolvane.clsClientBarCode");
}

}  // namespace
}  // namespace tolvane
