/*
 * Creates a uniquely named folder, writes files into it on request and deletes the whole tree on
 * destruction.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace tolvane::testing {

TempDir::TempDir(std::string_view label) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("tolvane-" + std::string(label) + "-XXXXXX"))
          .string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes the buffer, so the check below also sees errors from the last bytes.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

}  // namespace tolvane::testing
