// fake_account_book.h
//
// FakeAccountBook is an account book of made-up users and groups, which
// registry_file::Distrust consults in place of the system's databases for
// the life of the object; the book consulted before comes back when it goes.
// Fill it before the checks it answers; not copyable.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry_file.h"

namespace tolvane::testing {

class FakeAccountBook final : public registry_file::AccountBook {
 public:
  FakeAccountBook() : previous_(registry_file::UseAccountBook(this)) {}
  ~FakeAccountBook() override { registry_file::UseAccountBook(previous_); }

  void AddUser(uid_t uid, std::string name, gid_t primary_group) {
    users_[uid] = User{std::move(name), primary_group};
  }
  // `members` is everyone in the group, its primary users included.
  void AddGroup(gid_t gid, std::vector<std::string> members) { groups_[gid] = std::move(members); }

  std::optional<User> FindUser(uid_t uid) const override {
    auto it = users_.find(uid);
    if (it == users_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::vector<std::string>> Members(gid_t gid) const override {
    auto it = groups_.find(gid);
    if (it == groups_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<uid_t, User> users_;
  std::map<gid_t, std::vector<std::string>> groups_;
  const registry_file::AccountBook* previous_;
};

}  // namespace tolvane::testing
