/*
 * Chooses the folder that resources are read from. The environment setting wins; otherwise the
 * choice depends on where the running program lies: inside the build tree, the build folder is
 * preferred, and elsewhere a folder relative to the program, then the installed one.
 */
#include "platform/resource_folder.h"

#include <cstdlib>
#include <system_error>

#ifndef TOLVANE_BUILD_RESOURCE_DIR
#define TOLVANE_BUILD_RESOURCE_DIR ""
#endif
#ifndef TOLVANE_INSTALL_RESOURCE_DIR
#define TOLVANE_INSTALL_RESOURCE_DIR ""
#endif
// The installed resource folder relative to the installed programs' folder,
// such as "../share/tolvane".
#ifndef TOLVANE_RELATIVE_RESOURCE_DIR
#define TOLVANE_RELATIVE_RESOURCE_DIR ""
#endif

namespace tolvane {
namespace {

namespace fs = std::filesystem;

bool IsFolder(const fs::path& path) {
  // The error code overload keeps a failed check from throwing; it counts as no folder.
  std::error_code ignored;
  return !path.empty() && fs::is_directory(path, ignored);
}

fs::path RunningProgram() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : exe.lexically_normal();
}

// True when `program` lies under `root`.
bool Inside(const fs::path& program, const fs::path& root) {
  if (program.empty() || root.empty()) return false;
  const fs::path relative = program.lexically_relative(root.lexically_normal());
  // For root /b, program /b/bin/app gives "bin/app", which is inside, while /c/app gives
  // "../c/app", which is not.
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

fs::path ResourceFolder() {
  // The setting is returned as given, without checking that the folder exists.
  if (const char* env = std::getenv("TOLVANE_RESOURCE_DIR"); env != nullptr && *env != '\0') {
    return fs::path(env);
  }
  const fs::path build_dir = TOLVANE_BUILD_RESOURCE_DIR;
  const fs::path install_dir = TOLVANE_INSTALL_RESOURCE_DIR;
  const fs::path program = RunningProgram();
  // The build tree's resource folder is <build>/share/tolvane.
  if (!build_dir.empty() && Inside(program, build_dir.parent_path().parent_path())) {
    // When neither folder exists the build path is still returned, so the caller gets a path that
    // suits the program.
    if (IsFolder(build_dir) || !IsFolder(install_dir)) return build_dir;
    return install_dir;
  }
  const fs::path relative = TOLVANE_RELATIVE_RESOURCE_DIR;
  if (!relative.empty() && !program.empty()) {
    // Program /usr/bin/app with "../share/tolvane" gives /usr/share/tolvane, so an installed tree
    // can be moved as a whole.
    const fs::path beside = (program.parent_path() / relative).lexically_normal();
    if (IsFolder(beside)) return beside;
  }
  if (IsFolder(install_dir) || !IsFolder(build_dir)) return install_dir;
  return build_dir;
}

}  // namespace tolvane
