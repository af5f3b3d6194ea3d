/*
 * Checks the registry file that maps ProgIDs to libraries: where it lies by default, the mode it
 * is written with, and when it is refused. ScopedLocationEnv controls the environment that
 * DefaultPath reads. The refusal tests set a file's mode and describe its owner and group through
 * a FakeAccountBook, then look at the reason given: Lookup raises it inside an error, while
 * Distrust returns it as text, empty when there is no objection.
 */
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
      // Copied into a string before the variable changes, because the pointer from getenv may not
      // survive setenv. The values are stored in the order of kNames, and the destructor restores
      // them by the same index.
      previous_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
      Apply(kNames[i], values[i] ? std::optional<std::string>(values[i]) : std::nullopt);
    }
  }
  ~ScopedLocationEnv() {
    for (int i = 0; i < 3; ++i) Apply(kNames[i], previous_[i]);
  }
  // A copy would put the earlier values back a second time, at the end of its own scope.
  ScopedLocationEnv(const ScopedLocationEnv&) = delete;
  ScopedLocationEnv& operator=(const ScopedLocationEnv&) = delete;

 private:
  // In the same order as the constructor's parameters, which are matched to these names by
  // position.
  static constexpr const char* kNames[] = {"TOLVANE_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
  // An absent value unsets the variable, while an empty string leaves it set but empty; the path
  // tests need both states.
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
  // The rows without a usable HOME expect a path below this folder, so it is taken from the same
  // user database and not written out.
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr) << "the test needs a user database entry for this user";
  const std::filesystem::path account_home = user->pw_dir;
  ASSERT_TRUE(account_home.is_absolute());
  const std::filesystem::path below_account = account_home / ".config/tolvane/registry";

  // A null pointer leaves the variable unset, and "" sets it empty. The rows follow the
  // precedence: the registry variable first, then XDG_CONFIG_HOME, then HOME, then the user
  // database.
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
    // Lives for one row, so each row starts from the environment the test was given.
    ScopedLocationEnv env(c.registry, c.config_home, c.home);
    EXPECT_EQ(registry_file::DefaultPath(), c.expected);
  }
}

TEST(RegistryFileWrite, ANewFileIsWritableByItsUserAloneWhateverTheUmask) {
  testing::TempDir dir("registry-file");
  const std::filesystem::path file = dir.Path() / "config" / "registry";
  // Under this umask a file created with 0666 would end as 0664, writable by its group. Finding
  // 0644 below shows that Write settles the mode itself. The umask belongs to the whole process,
  // so it is put back right after the call.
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
  // The write permission is added by hand, since Write creates the file without it.
  std::filesystem::permissions(file, std::filesystem::perms::group_write,
                               std::filesystem::perm_options::add);
  // A later registration keeps the mode its user gave the file.
  registry_file::Write(file, "TolvaneTest.Other", "/opt/other.so");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  testing::FakeAccountBook accounts;
  accounts.AddUser(status.st_uid, "owner", status.st_gid);
  // The clerk is what makes the group shared, and so what makes the file refused.
  accounts.AddGroup(status.st_gid, "owner", {"owner", "clerk"});

  const std::string refusal =
      "the registry file " + file.string() + " is not read: its group may write it";
  // The entry is in the file, yet Lookup raises instead of answering that there is none, so a
  // caller can tell refusal from absence.
  EXPECT_THAT([&] { registry_file::Lookup(file, "TolvaneTest.Greeter"); },
              ErrorIs(kErrInvalidProcedureCall, _, refusal));
  // DefaultPath now leads to the same file, and a name that came from the environment gets the
  // same refusal as one passed directly.
  ScopedLocationEnv env(file.c_str(), nullptr, nullptr);
  EXPECT_THAT([] { registry_file::Lookup(registry_file::DefaultPath(), "TolvaneTest.Greeter"); },
              ErrorIs(kErrInvalidProcedureCall, _, refusal));

  // Once the group is its owner's alone, the file is read; registering in
  // it does not examine it, so does not walk the users.
  accounts.AddGroup(status.st_gid, "owner", {"owner"});
  EXPECT_EQ(registry_file::Lookup(file, "TolvaneTest.Greeter"),
            std::filesystem::path("/opt/greeter.so"));
  // Counts the passes over the users so far. Write and Remove must leave it unchanged, even though
  // the file is still group-writable.
  const int walks = accounts.Walks();
  registry_file::Write(file, "TolvaneTest.Third", "/opt/third.so");
  EXPECT_TRUE(registry_file::Remove(file, "TolvaneTest.Third"));
  EXPECT_EQ(accounts.Walks(), walks);
}

// A file its group may write is trusted only when the group is its owner's
// private one; the accounts of each row are those the book gives, and any
// doubt refuses the file.
TEST(RegistryFileDistrust, AGroupMayWriteOnlyWhenItIsItsOwnersPrivateGroup) {
  testing::TempDir dir("registry-file");
  const std::filesystem::path file = dir.Path() / "library.so";
  // An empty file will do, because its owner, group and mode are what is judged, not its content.
  dir.Write("library.so", "");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  const uid_t owner = status.st_uid;
  const gid_t group = status.st_gid;
  struct Group {
    const char* name;
    std::vector<std::string> members;
  };
  constexpr const char* kRefused = "its group may write it";

  // The first rows give the group's write bit to a private group: the owner's primary group,
  // bearing the owner's name, with no one else in it. Later rows break one of these conditions or
  // make an account lookup fail, and each refuses the file. With 0666 the group would pass, but
  // the write bit for others decides. With 0644 no write bit is in question, so a foreign group
  // and a failing walk do no harm.
  struct Case {
    const char* name;
    mode_t mode;
    bool owner_known;
    gid_t owner_primary_group;
    std::optional<Group> group_entry;  // nullopt: no such group
    bool clerk_shares_it;              // another user has the group as primary
    bool walk_fails;
    const char* why;
  } cases[] = {
      {"the owner alone, listed", 0664, true, group, Group{"owner", {"owner"}}, false, false, ""},
      {"a group that lists no one", 0620, true, group, Group{"owner", {}}, false, false, ""},
      {"another member", 0664, true, group, Group{"owner", {"owner", "clerk"}}, false, false,
       kRefused},
      {"another member only", 0775, true, group, Group{"owner", {"clerk"}}, false, false, kRefused},
      {"another user's primary group too", 0664, true, group, Group{"owner", {}}, true, false,
       kRefused},
      {"a group named otherwise", 0664, true, group, Group{"users", {}}, false, false, kRefused},
      {"a walk of the users that fails", 0664, true, group, Group{"owner", {}}, false, true,
       kRefused},
      {"another primary group", 0664, true, group + 1, Group{"owner", {}}, false, false, kRefused},
      {"an owner the database lacks", 0664, false, group, Group{"owner", {}}, false, false,
       kRefused},
      {"a group the database lacks", 0664, true, group, std::nullopt, false, false, kRefused},
      {"others may write it too", 0666, true, group, Group{"owner", {}}, false, false,
       "anyone may write it"},
      {"the group may not write it", 0644, true, group, Group{"users", {"clerk"}}, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new book for each row, so no user, group or failure carries over from the row before.
    testing::FakeAccountBook accounts;
    if (c.owner_known) accounts.AddUser(owner, "owner", c.owner_primary_group);
    if (c.group_entry) accounts.AddGroup(group, c.group_entry->name, c.group_entry->members);
    // Any number other than the owner's will do. The clerk is not in the group's member list, so
    // only a walk over the users' primary groups can find him.
    if (c.clerk_shares_it) accounts.AddUser(owner + 1, "clerk", group);
    if (c.walk_fails) accounts.FailWalks();
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(registry_file::Distrust(file), c.why);
  }
}

}  // namespace
}  // namespace tolvane
