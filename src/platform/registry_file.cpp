#include "platform/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/file_write.h"
#include "platform/text.h"

namespace tolvane::registry_file {
namespace {

struct Entry {
  std::string prog_id;
  std::string library;
};

std::string DistrustStatus(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return "it is not a regular file";
  if (status.st_uid != ::geteuid() && status.st_uid != 0) {
    return "it belongs to another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if (status.st_mode & S_IWOTH) return "anyone may write it";
  if (status.st_mode & S_IWGRP) return "its group may write it";
  return {};
}

// Reads the lines of `file`; comments and blank lines are kept as they are.
// A file that cannot be opened has none. With `trusted_only`, the file that
// was opened (not the name, which may have changed since) must pass
// Distrust, or nothing of it is read.
std::vector<std::string> ReadLines(const std::filesystem::path& file, bool trusted_only) {
  std::vector<std::string> lines;
  if (file.empty()) return lines;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lines;
  std::string text;
  struct stat status {};
  std::string why = ::fstat(fd, &status) != 0 ? std::strerror(errno) : DistrustStatus(status);
  if (!trusted_only || why.empty()) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (trusted_only && !why.empty()) {
    RaiseInternal(kErrInvalidProcedureCall,
                  "the registry file " + file.string() + " is not read: " + why);
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<Entry> ParseLine(const std::string& line) {
  std::string_view text = TrimSpaces(line);
  if (text.empty() || text.front() == '#') return std::nullopt;
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Entry{std::string(TrimSpaces(text.substr(0, eq))),
               std::string(TrimSpaces(text.substr(eq + 1)))};
}

void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  if (file.empty()) {
    RaiseInternal(kErrInvalidProcedureCall,
                  "cannot write the registry file: no home folder is known for it");
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  struct stat existing {};
  const bool is_new = ::stat(file.c_str(), &existing) != 0;
  if (WriteFileWhole(file.string(), text) != 0) {
    RaiseInternal(kErrInvalidProcedureCall, "cannot write the registry file " + file.string());
  }
  // A umask that leaves files group-writable would make the new file one
  // that Lookup refuses to read.
  struct stat written {};
  if (is_new && ::stat(file.c_str(), &written) == 0 &&
      (written.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::chmod(file.c_str(), written.st_mode & 07777 & ~(S_IWGRP | S_IWOTH));
  }
}

// The home folder: $HOME when it is an absolute path, else the user
// database's entry for this user; empty when neither gives one.
std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
  return {};
}

}  // namespace

std::filesystem::path DefaultPath() {
  if (const char* explicit_path = std::getenv("TOLVANE_REGISTRY"); explicit_path && *explicit_path) {
    return explicit_path;
  }
  // A relative XDG_CONFIG_HOME is not one: it would name a folder under
  // wherever the process happens to run.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return std::filesystem::path(config) / "tolvane" / "registry";
  }
  const std::filesystem::path home = HomeFolder();
  if (home.empty()) return {};
  return home / ".config" / "tolvane" / "registry";
}

std::string Distrust(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::strerror(errno);
  return DistrustStatus(status);
}

std::optional<std::filesystem::path> Lookup(const std::filesystem::path& file,
                                            std::string_view prog_id) {
  for (const std::string& line : ReadLines(file, /*trusted_only=*/true)) {
    std::optional<Entry> entry = ParseLine(line);
    if (entry && EqualsIgnoreCaseAscii(entry->prog_id, prog_id)) return entry->library;
  }
  return std::nullopt;
}

void Write(const std::filesystem::path& file, std::string_view prog_id,
           const std::filesystem::path& library) {
  std::vector<std::string> lines;
  for (const std::string& line : ReadLines(file, /*trusted_only=*/false)) {
    std::optional<Entry> entry = ParseLine(line);
    if (!entry || !EqualsIgnoreCaseAscii(entry->prog_id, prog_id)) lines.push_back(line);
  }
  lines.push_back(std::string(prog_id) + "=" + library.string());
  WriteLines(file, lines);
}

bool Remove(const std::filesystem::path& file, std::string_view prog_id) {
  std::vector<std::string> lines;
  bool found = false;
  for (const std::string& line : ReadLines(file, /*trusted_only=*/false)) {
    std::optional<Entry> entry = ParseLine(line);
    if (entry && EqualsIgnoreCaseAscii(entry->prog_id, prog_id)) {
      found = true;
    } else {
      lines.push_back(line);
    }
  }
  if (found) WriteLines(file, lines);
  return found;
}

}  // namespace tolvane::registry_file
