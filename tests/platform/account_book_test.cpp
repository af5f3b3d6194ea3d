#include "platform/account_book.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// The system's book answers what the C library's lookups answer, and its
// walk of the users finds this user among those of its primary group,
// which the group itself does not list.
TEST(SystemAccountBook, AnswersTheDatabasesAndWalksThePrimaryUsersOfAGroup) {
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr) << "the test needs a user database entry for this user";
  const std::string user_name = user->pw_name;
  const gid_t primary_group = user->pw_gid;
  const group* entry = ::getgrgid(primary_group);
  ASSERT_NE(entry, nullptr) << "the test needs a group database entry for this user's group";
  const std::string group_name = entry->gr_name;
  const AccountBook& accounts = SystemAccountBook();

  const std::optional<AccountBook::User> found = accounts.FindUser(::geteuid());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, user_name);
  EXPECT_EQ(found->primary_group, primary_group);
  const std::optional<AccountBook::Group> group = accounts.FindGroup(primary_group);
  ASSERT_TRUE(group.has_value());
  EXPECT_EQ(group->name, group_name);
  const std::optional<std::vector<std::string>> users = accounts.PrimaryUsers(primary_group);
  ASSERT_TRUE(users.has_value());
  EXPECT_THAT(*users, ::testing::Contains(user_name));
}

}  // namespace
}  // namespace tolvane
