#include "platform/account_book.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace tolvane {
namespace {

// A buffer for the reentrant database calls, grown while they answer ERANGE.
std::vector<char> LookupBuffer(int which) {
  const long size = ::sysconf(which);
  return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

class SystemBook final : public AccountBook {
 public:
  std::optional<User> FindUser(uid_t uid) const override {
    std::vector<char> buffer = LookupBuffer(_SC_GETPW_R_SIZE_MAX);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
      buffer.resize(buffer.size() * 2);
    }
    if (!found) return std::nullopt;
    return User{found->pw_name, found->pw_gid};
  }

  std::optional<Group> FindGroup(gid_t gid) const override {
    std::vector<char> buffer = LookupBuffer(_SC_GETGR_R_SIZE_MAX);
    struct group entry {};
    struct group* found = nullptr;
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
      buffer.resize(buffer.size() * 2);
    }
    if (!found) return std::nullopt;
    Group group{found->gr_name, {}};
    for (char** name = found->gr_mem; name && *name; ++name) group.members.emplace_back(*name);
    return group;
  }

  std::optional<std::vector<std::string>> PrimaryUsers(gid_t gid) const override {
    // The walk has one position per process, hence the lock.
    static std::mutex walk_mutex;
    std::lock_guard lock(walk_mutex);
    std::vector<char> buffer = LookupBuffer(_SC_GETPW_R_SIZE_MAX);
    struct passwd user {};
    struct passwd* next = nullptr;
    std::vector<std::string> users;
    int error = 0;
    ::setpwent();
    for (;;) {
      error = ::getpwent_r(&user, buffer.data(), buffer.size(), &next);
      if (error == ERANGE) {
        buffer.resize(buffer.size() * 2);
        continue;
      }
      if (error != 0 || !next) break;
      if (next->pw_gid == gid) users.emplace_back(next->pw_name);
    }
    ::endpwent();
    // The end of the list answers ENOENT. Any other error stopped the walk
    // short: the users not yet seen are unknown, not absent.
    if (error != 0 && error != ENOENT) return std::nullopt;
    return users;
  }
};

}  // namespace

const AccountBook& SystemAccountBook() {
  static const SystemBook book;
  return book;
}

}  // namespace tolvane
