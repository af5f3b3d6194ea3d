// temp_dir.h
//
// TempDir is a new, empty folder of the test's own under the system's
// temporary folder ($TMPDIR, else /tmp), named "tolvane-<label>-XXXXXX" and
// made with mkdtemp, so that tests running at once never share one. The
// folder and everything in it are removed when the TempDir goes. Raises
// std::runtime_error when the folder cannot be made. Not copyable.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane::testing {

class TempDir {
 public:
  explicit TempDir(std::string_view label = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Writes `bytes` to the file `name` in the folder (replacing it) and
  // answers its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tolvane::testing
