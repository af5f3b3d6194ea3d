#include "platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tolvane {
namespace {

// Writes all of `data` to `fd`: 0, or the errno of a failed write.
int WriteAll(int fd, std::string_view data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteInPlace(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  const int error = WriteAll(fd, data);
  if (::close(fd) != 0 && error == 0) return errno;
  return error;
}

}  // namespace

int WriteFileWhole(const std::string& path, std::string_view data) {
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return WriteInPlace(path, data);
  const std::filesystem::path target(path);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = (target.parent_path() / ("." + target.filename().string() + ".tolvane-" +
                                    std::to_string(::getpid()) + "-" + std::to_string(attempt)))
               .string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno == EEXIST && attempt < 100)) continue;
    // A folder closed to new files from this user may still let the file
    // itself be written; any other failure (a full disk) leaves it.
    if (errno == EACCES || errno == EPERM) return WriteInPlace(path, data);
    return errno;
  }
  int error = 0;
  if (exists) {
    if (::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) errno = 0;  // stays the writer's
  }
  if (error == 0) error = WriteAll(fd, data);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace tolvane
