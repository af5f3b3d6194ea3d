/*
 * Checks that WriteFileWhole replaces a file's content and answers 0, or the errno value that
 * tells why it failed. The tests write into a temporary folder and read the bytes back.
 */
#include "platform/file_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace tolvane {
namespace {

std::string Read(const std::filesystem::path& file) {
  // Binary mode, so the comparison sees the bytes as stored.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WriteFileWhole, ReplacesAFileKeepingItsModeAndLeavesNothingBeside) {
  const testing::TempDir dir("file-write");
  const std::filesystem::path file = dir.Path() / "out.json";
  EXPECT_EQ(WriteFileWhole(file.string(), "first"), 0);  // a new file
  EXPECT_EQ(Read(file), "first");
  // A mode set by hand, so that a replacement created with default permissions would show.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(WriteFileWhole(file.string(), "second, longer"), 0);
  EXPECT_EQ(Read(file), "second, longer");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    ++entries;
  }
  // A temporary file left beside the target would make this 2.
  EXPECT_EQ(entries, 1);
}

TEST(WriteFileWhole, AnswersWhyItCouldNotWrite) {
  const testing::TempDir dir("file-write-fail");
  EXPECT_EQ(WriteFileWhole((dir.Path() / "no" / "such" / "f").string(), "x"), ENOENT);
  // Not every system has this device, which fails each write as if the disk were full.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(WriteFileWhole("/dev/full", "x"), ENOSPC);  // a device is written as it is
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  }
}

}  // namespace
}  // namespace tolvane
