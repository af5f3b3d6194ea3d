// fake_account_book.h
//
// FakeAccountBook is an account book of made-up users and groups, which
// registry_file::Distrust consults in place of the system's databases for
// the life of the object; the book consulted before comes back when it goes.
// Its walk of the users sees every user added, or fails when told to, and
// counts how often it ran. Fill it before the checks it answers; not
// copyable.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/account_book.h"
#include "platform/registry_file.h"

namespace tolvane::testing {

class FakeAccountBook final : public AccountBook {
 public:
  FakeAccountBook() : previous_(registry_file::UseAccountBook(this)) {}
  ~FakeAccountBook() override { registry_file::UseAccountBook(previous_); }

  void AddUser(uid_t uid, std::string name, gid_t primary_group) {
    users_[uid] = User{std::move(name), primary_group};
  }
  // `members` are those the group lists, not its primary users.
  void AddGroup(gid_t gid, std::string name, std::vector<std::string> members) {
    groups_[gid] = Group{std::move(name), std::move(members)};
  }
  // Makes every later walk of the users fail before its end.
  void FailWalks() { walks_fail_ = true; }
  int Walks() const { return walks_.load(); }

  std::optional<User> FindUser(uid_t uid) const override {
    auto it = users_.find(uid);
    if (it == users_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<Group> FindGroup(gid_t gid) const override {
    auto it = groups_.find(gid);
    if (it == groups_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::vector<std::string>> PrimaryUsers(gid_t gid) const override {
    ++walks_;
    if (walks_fail_) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& [uid, user] : users_) {
      if (user.primary_group == gid) names.push_back(user.name);
    }
    return names;
  }

 private:
  std::map<uid_t, User> users_;
  std::map<gid_t, Group> groups_;
  bool walks_fail_ = false;
  mutable std::atomic<int> walks_{0};
  const AccountBook* previous_;
};

}  // namespace tolvane::testing
