#include "platform/resource_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/language_fakes.h"
#include "support/temp_dir.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using tolvane::testing::ScopedEnv;
using tolvane::testing::TempDir;

// (An installed tree that finds the folder beside its program is tested on
// the unpacked Debian package: tests/package.)
TEST(ResourceFolder, TheEnvironmentOverridesTheBuildTreesFolder) {
  TempDir dir;
  {
    ScopedEnv env("TOLVANE_RESOURCE_DIR", dir.Path().string());
    EXPECT_EQ(ResourceFolder(), dir.Path());
  }
  // Unset or empty, a test program in the build tree finds the build's.
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv env("TOLVANE_RESOURCE_DIR", value);
    EXPECT_TRUE(fs::exists(ResourceFolder() / "PlimsyBase.en.mo")) << ResourceFolder();
  }
}

}  // namespace
}  // namespace tolvane
