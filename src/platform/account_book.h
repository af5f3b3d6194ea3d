// account_book.h
//
// AccountBook answers what the user and group databases say of one user or
// one group: what registry_file::Distrust asks before it trusts a file its
// group may write. SystemAccountBook reads the system's databases; tests put
// in a book of accounts this machine lacks. Its methods may be called from
// any thread; what they answer is the caller's.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvane {

class AccountBook {
 public:
  virtual ~AccountBook() = default;
  AccountBook(const AccountBook&) = delete;
  AccountBook& operator=(const AccountBook&) = delete;

  struct User {
    std::string name;
    gid_t primary_group;
  };
  struct Group {
    std::string name;
    // The members the group lists, which are not the users whose primary
    // group it is (PrimaryUsers).
    std::vector<std::string> members;
  };

  // The user `uid`, or nullopt when the database has no entry for it or
  // cannot be read.
  virtual std::optional<User> FindUser(uid_t uid) const = 0;
  // The group `gid`, or nullopt when the database has no entry for it or
  // cannot be read.
  virtual std::optional<Group> FindGroup(gid_t gid) const = 0;
  // The names of the users whose primary group is `gid`, from a walk of the
  // whole user database (in any order), or nullopt when the walk failed
  // before the end of the list, so that who they are is unknown. A walk
  // that ends may still miss users: a directory service usually lists none
  // of its own.
  virtual std::optional<std::vector<std::string>> PrimaryUsers(gid_t gid) const = 0;

 protected:
  AccountBook() = default;
};

// The book of the system's user and group databases (through the C
// library's lookups, so whatever sources the system names for them).
const AccountBook& SystemAccountBook();

}  // namespace tolvane
