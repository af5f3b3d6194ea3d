#include "platform/registry_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake_account_book.h"
#include "support/error_is.h"
#include "support/temp_dir.h"

namespace tolvane {
namespace {

using ::testing::_;
using testing::ErrorIs;

// Sets the three variables that choose the registry file for the life of
// the scope (nullptr unsets one) and puts the earlier values back.
class ScopedLocationEnv {
 public:
  ScopedLocationEnv(const char* registry, const char* config_home, const char* home) {
    const char* values[] = {registry, config_home, home};
    for (int i = 0; i < 3; ++i) {
      const char* old = std::getenv(kNames[i]);
      previous_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
      Apply(kNames[i], values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
    }
  }
  ~ScopedLocationEnv() {
    for (int i = 0; i < 3; ++i) Apply(kNames[i], previous_[i]);
  }
  ScopedLocationEnv(const ScopedLocationEnv&) = delete;
  ScopedLocationEnv& operator=(const ScopedLocationEnv&) = delete;

 private:
  static constexpr const char* kNames[] = {"TOLVANE_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
  static void Apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::optional<std::string>> previous_;
};

TEST(RegistryFileDefaultPath, NeverLiesUnderTheCurrentFolder) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr) << "the test needs a user database entry for this user";
  const std::filesystem::path account_home = user->pw_dir;
  ASSERT_TRUE(account_home.is_absolute());
  const std::filesystem::path below_account = account_home / ".config/tolvane/registry";

  struct Case {
    const char* registry;
    const char* config_home;
    const char* home;
    std::filesystem::path expected;
  } cases[] = {
      {"/etc/chosen-registry", "/cfg", "/home/a", "/etc/chosen-registry"},
      {"", "/cfg", "/home/a", "/cfg/tolvane/registry"},
      {nullptr, "/cfg", "/home/a", "/cfg/tolvane/registry"},
      // A relative XDG_CONFIG_HOME is ignored, as if unset.
      {nullptr, "relative/cfg", "/home/a", "/home/a/.config/tolvane/registry"},
      {nullptr, "", "/home/a", "/home/a/.config/tolvane/registry"},
      // Without a usable HOME, the user database's home folder.
      {nullptr, nullptr, nullptr, below_account},
      {nullptr, nullptr, "", below_account},
      {nullptr, "cfg", "relative-home", below_account},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TOLVANE_REGISTRY=") + (c.registry ? c.registry : "(unset)") +
                 " XDG_CONFIG_HOME=" + (c.config_home ? c.config_home : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    ScopedLocationEnv env(c.registry, c.config_home, c.home);
    EXPECT_EQ(registry_file::DefaultPath(), c.expected);
  }
}

TEST(RegistryFileWrite, ANewFileIsWritableByItsUserAloneWhateverTheUmask) {
  testing::TempDir dir("registry-file");
  const std::filesystem::path file = dir.Path() / "config" / "registry";
  const mode_t previous_umask = ::umask(002);
  registry_file::Write(file, "TolvaneTest.Greeter", "/opt/greeter.so");
  ::umask(previous_umask);

  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(registry_file::Lookup(file, "tolvanetest.greeter"),
            std::filesystem::path("/opt/greeter.so"));
}

TEST(RegistryFileLookup, AFileOthersMayWriteIsNotReadWhereverItsNameComesFrom) {
  testing::TempDir dir("registry-file");
  const std::filesystem::path file = dir.Path() / "registry";
  registry_file::Write(file, "TolvaneTest.Greeter", "/opt/greeter.so");
  std::filesystem::permissions(file, std::filesystem::perms::group_write,
                               std::filesystem::perm_options::add);
  // A later registration keeps the mode its user gave the file.
  registry_file::Write(file, "TolvaneTest.Other", "/opt/other.so");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  testing::FakeAccountBook accounts;
  accounts.AddUser(status.st_uid, "owner", status.st_gid);
  accounts.AddGroup(status.st_gid, {"owner", "clerk"});

  const std::string refusal =
      "the registry file " + file.string() + " is not read: its group may write it";
  EXPECT_THAT([&] { registry_file::Lookup(file, "TolvaneTest.Greeter"); },
              ErrorIs(kErrInvalidProcedureCall, _, refusal));
  ScopedLocationEnv env(file.c_str(), nullptr, nullptr);
  EXPECT_THAT([] { registry_file::Lookup(registry_file::DefaultPath(), "TolvaneTest.Greeter"); },
              ErrorIs(kErrInvalidProcedureCall, _, refusal));

  // Once the group is its owner's alone, the file is read.
  accounts.AddGroup(status.st_gid, {"owner"});
  EXPECT_EQ(registry_file::Lookup(file, "TolvaneTest.Greeter"),
            std::filesystem::path("/opt/greeter.so"));
}

// A file its group may write is trusted only when the group is its owner's
// own; the accounts of each row are those the book gives.
TEST(RegistryFileDistrust, AGroupMayWriteOnlyWhenItIsItsOwnersAlone) {
  testing::TempDir dir("registry-file");
  const std::filesystem::path file = dir.Path() / "library.so";
  dir.Write("library.so", "");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  const uid_t owner = status.st_uid;
  const gid_t group = status.st_gid;

  struct Case {
    const char* name;
    mode_t mode;
    bool owner_known;
    gid_t owner_primary_group;
    std::optional<std::vector<std::string>> members;  // nullopt: no such group
    const char* why;
  } cases[] = {
      {"the owner alone, listed", 0664, true, group, {{"owner"}}, ""},
      {"the owner alone, listed and primary", 0775, true, group, {{"owner", "owner"}}, ""},
      {"a group that lists no one", 0620, true, group, {{}}, ""},
      {"another member", 0664, true, group, {{"owner", "clerk"}}, "its group may write it"},
      {"another member only", 0664, true, group, {{"clerk"}}, "its group may write it"},
      {"another primary group", 0664, true, group + 1, {{"owner"}}, "its group may write it"},
      {"an owner the database lacks", 0664, false, group, {{"owner"}}, "its group may write it"},
      {"a group the database lacks", 0664, true, group, std::nullopt, "its group may write it"},
      {"others may write it too", 0666, true, group, {{"owner"}}, "anyone may write it"},
      {"the group may not write it", 0644, true, group, {{"owner", "clerk"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeAccountBook accounts;
    if (c.owner_known) accounts.AddUser(owner, "owner", c.owner_primary_group);
    if (c.members) accounts.AddGroup(group, *c.members);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(registry_file::Distrust(file), c.why);
  }
}

// A group lists its supplementary members only; its primary users count
// as members too, or a group every user has as primary would seem private.
TEST(RegistryFileSystemAccountBook, CountsAGroupsPrimaryUsersAmongItsMembers) {
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr) << "the test needs a user database entry for this user";
  const registry_file::AccountBook& accounts = registry_file::SystemAccountBook();

  const std::optional<registry_file::AccountBook::User> found = accounts.FindUser(user->pw_uid);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, user->pw_name);
  EXPECT_EQ(found->primary_group, user->pw_gid);
  const std::optional<std::vector<std::string>> members = accounts.Members(user->pw_gid);
  ASSERT_TRUE(members.has_value());
  EXPECT_THAT(*members, ::testing::Contains(std::string(user->pw_name)));
}

}  // namespace
}  // namespace tolvane
