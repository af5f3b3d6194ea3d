#include "platform/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

std::atomic<const AccountBook*> g_account_book{nullptr};

const AccountBook& Accounts() {
  const AccountBook* book = g_account_book.load();
  return book ? *book : SystemAccountBook();
}

// Whether the group of the file is its owner's private group. Its name
// counts: a walk of the user database sees only the users a directory
// service chooses to list, often none, so a primary group shared by many
// ("domain users") could seem to hold its owner alone; a group named after
// its owner is the one each user is given. The walk comes last, as it
// reads the whole database.
bool GroupIsOwnersPrivate(const struct stat& status) {
  const AccountBook& accounts = Accounts();
  const std::optional<AccountBook::User> owner = accounts.FindUser(status.st_uid);
  if (!owner || owner->primary_group != status.st_gid) return false;
  const std::optional<AccountBook::Group> group = accounts.FindGroup(status.st_gid);
  if (!group || group->name != owner->name) return false;
  const auto is_owner = [&](const std::string& name) { return name == owner->name; };
  if (!std::all_of(group->members.begin(), group->members.end(), is_owner)) return false;
  const std::optional<std::vector<std::string>> users = accounts.PrimaryUsers(status.st_gid);
  return users && std::all_of(users->begin(), users->end(), is_owner);
}

std::string DistrustStatus(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return "it is not a regular file";
  if (status.st_uid != ::geteuid() && status.st_uid != 0) {
    return "it belongs to another user (uid " + std::to_string(status.st_uid) + ")";
  }
  if (status.st_mode & S_IWOTH) return "anyone may write it";
  if ((status.st_mode & S_IWGRP) && !GroupIsOwnersPrivate(status)) return "its group may write it";
  return {};
}

// Reads the lines of `file`; comments and blank lines are kept as they are.
// A file that cannot be opened has none. With `trusted_only`, the file that
// was opened (not the name, which may have changed since) must pass
// Distrust, or nothing of it is read; without, it is not examined (which
// may walk the whole user database).
std::vector<std::string> ReadLines(const std::filesystem::path& file, bool trusted_only) {
  std::vector<std::string> lines;
  if (file.empty()) return lines;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lines;
  std::string text;
  struct stat status {};
  std::string why;
  if (trusted_only) why = ::fstat(fd, &status) != 0 ? std::strerror(errno) : DistrustStatus(status);
  if (why.empty()) {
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
  if (!why.empty()) {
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
  // A new file is made empty first, with the mode the umask leaves of 0644,
  // so that the whole write, which takes the mode of the file it replaces,
  // brings the text under that mode: a umask that leaves files
  // group-writable would make the file one that Lookup may refuse to read.
  // Empty, it registers nothing, as no file does.
  const int created = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (created >= 0) ::close(created);
  if (WriteFileWhole(file.string(), text) != 0) {
    if (created >= 0) ::unlink(file.c_str());
    RaiseInternal(kErrInvalidProcedureCall, "cannot write the registry file " + file.string());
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

const AccountBook* UseAccountBook(const AccountBook* book) { return g_account_book.exchange(book); }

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
