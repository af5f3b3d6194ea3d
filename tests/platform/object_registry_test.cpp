/*
 * Checks how ObjectRegistry turns a ProgID into a new object, either by an in-process factory or
 * by a plug-in library named in a registry file. ScopedRegistration installs a factory for the
 * length of a block, while registry_file::Write adds names to the file that SetRegistryFile points
 * the registry at. CreateObject then asks the result for an interface, and failures to find, load
 * or convert arrive as kErrCannotCreateObject. The later tests vary the mode, group and owner of
 * the registry file and the library, and compare the reason given for a refusal. The registry is
 * shared by the whole process, so the fixture puts the earlier file path back.
 */
#include "platform/object_registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <semaphore>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/account_book.h"
#include "platform/fake_account_book.h"
#include "platform/registry_file.h"
#include "support/error_is.h"
#include "support/plugin/greeter.h"
#include "support/temp_dir.h"

#ifndef TOLVANE_TEST_PLUGIN
#error "TOLVANE_TEST_PLUGIN must name the test plug-in library"
#endif

namespace tolvane {
namespace {

using ::testing::_;
using ::testing::Eq;
using ::testing::HasSubstr;
using testing::ErrorIs;
using testing::IGreeter;
using testing::kGreeterProgId;

// Its value tells which registration's factory made the object.
struct Counter : Object {
  explicit Counter(int v) : value(v) {}
  int value;
};
// A valid object that is not a Counter, for the case where creation works and the conversion
// fails.
struct Other : Object {};

// Every test reads its own registry file in a private folder, so that the
// developer's real registry never answers.
class ObjectRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be read before the path is replaced, since TearDown hands it back to the shared
    // registry.
    previous_file_ = ObjectRegistry::Instance().RegistryFilePath();
    ObjectRegistry::Instance().SetRegistryFile(file_);
  }
  void TearDown() override { ObjectRegistry::Instance().SetRegistryFile(previous_file_); }

  // Comes before file_, whose initializer reads this folder's path.
  testing::TempDir dir_{"registry"};
  // In a folder that does not exist yet, as on a new account.
  const std::filesystem::path file_ = dir_.Path() / "config" / "registry";
  std::filesystem::path previous_file_;
};

TEST_F(ObjectRegistryTest, NamesCompareWithoutLetterCase) {
  ScopedRegistration registration("TolvaneTest.Counter",
                                  [] { return std::make_shared<Counter>(7); });
  for (const char* name : {"TolvaneTest.Counter", "tolvanetest.counter", "TOLVANETEST.COUNTER"}) {
    SCOPED_TRACE(name);
    auto counter = CreateObject<Counter>(name);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->value, 7);
  }
  // A new object each time.
  EXPECT_NE(CreateObject<Counter>("TolvaneTest.Counter"),
            CreateObject<Counter>("TolvaneTest.Counter"));
}

TEST_F(ObjectRegistryTest, UnknownNameRaises429NamingTheProgId) {
  // An unknown name raises instead of answering null. The wildcard leaves the middle field of the
  // error open, while the text has to carry the ProgID.
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("Nobody.Registered"); },
              ErrorIs(kErrCannotCreateObject, _, HasSubstr("Nobody.Registered")));
}

TEST_F(ObjectRegistryTest, ObjectWithoutTheInterfaceRaises429) {
  ScopedRegistration registration("TolvaneTest.Other", [] { return std::make_shared<Other>(); });
  // The factory itself succeeds; the error comes from asking the object for Counter, and it has
  // the same number as an unknown name.
  EXPECT_THAT([] { CreateObject<Counter>("TolvaneTest.Other"); },
              ErrorIs(kErrCannotCreateObject, _, HasSubstr("TolvaneTest.Other")));
}

TEST_F(ObjectRegistryTest, FactoryAnsweringNothingRaises429AndFactoryErrorsPassThrough) {
  {
    // An empty pointer from a factory counts as a failed creation, so it is not handed on to the
    // caller as null.
    ScopedRegistration registration("TolvaneTest.Null", [] { return ObjectPtr(); });
    EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Null"); },
                ErrorIs(kErrCannotCreateObject));
  }
  // The return type is spelled out because the body has no return statement and would otherwise be
  // deduced as void.
  ScopedRegistration registration("TolvaneTest.Failing", []() -> ObjectPtr {
    Raise(1001, "TolvaneTest.Failing", "no licence");
  });
  // The factory's own error arrives with its number, source and text unchanged; it is not turned
  // into kErrCannotCreateObject.
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Failing"); },
              ::testing::Throws<Error>(Error(1001, "TolvaneTest.Failing", "no licence")));
}

TEST_F(ObjectRegistryTest, ScopedRegistrationPutsBackWhatWasThere) {
  {
    ScopedRegistration outer("TolvaneTest.Counter", [] { return std::make_shared<Counter>(1); });
    // Created once before each change of registration: what was found for
    // a name never outlives the registration it came from.
    EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 1);
    {
      // The spelling differs in letter case alone, so this replaces the outer registration under
      // the same name. Leaving the block brings the factory for 1 back.
      ScopedRegistration inner("tolvanetest.COUNTER", [] { return std::make_shared<Counter>(2); });
      EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 2);
    }
    EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 1);
  }
  // Nothing was registered before the outer scope, so putting back what was there removes the name
  // altogether.
  EXPECT_FALSE(ObjectRegistry::Instance().Find("TolvaneTest.Counter").has_value());
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Counter"); },
              ErrorIs(kErrCannotCreateObject));
}

TEST_F(ObjectRegistryTest, AThreadSeesARegistrationChangedByAnotherAtItsNextCreation) {
  ScopedRegistration outer("TolvaneTest.Counter", [] { return std::make_shared<Counter>(1); });
  // One worker creates the same ProgID three times; between its creations
  // this thread replaces the registration and then puts it back.
  std::binary_semaphore go(0);
  // The two semaphores pass the turn back and forth: the worker creates after go, and this thread
  // changes the registration after done. No creation overlaps a change, which makes the expected
  // values exact.
  std::binary_semaphore done(0);
  std::vector<int> seen;
  // One thread makes all three creations, so that anything it kept from the first would show up as
  // a wrong value in the second or third.
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      go.acquire();
      seen.push_back(CreateObject<Counter>("TolvaneTest.Counter")->value);
      done.release();
    }
  });
  go.release();
  done.acquire();
  {
    ScopedRegistration inner("TolvaneTest.Counter", [] { return std::make_shared<Counter>(2); });
    go.release();
    done.acquire();
  }
  // The inner scope has ended by now, so the worker's third creation must find the factory for 1
  // again.
  go.release();
  done.acquire();
  worker.join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
}

TEST_F(ObjectRegistryTest, CreatesObjectsOfAPluginNamedInTheRegistryFile) {
  // The config folder does not exist yet, so Write has to create it along with the file.
  registry_file::Write(file_, kGreeterProgId, TOLVANE_TEST_PLUGIN);
  // Find does not answer for a name that just the registry file holds, although CreateObject goes
  // on to find it there.
  ASSERT_FALSE(ObjectRegistry::Instance().Find(kGreeterProgId).has_value());

  // Letter case is ignored for names in the registry file too.
  auto greeter = CreateObject<IGreeter>("tolvanetest.GREETER");
  ASSERT_NE(greeter, nullptr);
  EXPECT_EQ(greeter->Greet("条码"), "hello, 条码");
  auto second = CreateObject<IGreeter>(kGreeterProgId);  // the library is loaded already
  EXPECT_NE(second, greeter);
  EXPECT_EQ(second->Greet("x"), "hello, x");
}

TEST_F(ObjectRegistryTest, APluginMayRegisterObjectsAsItLoads) {
  registry_file::Write(file_, kGreeterProgId, TOLVANE_TEST_PLUGIN);
  // The library's start-up registers a class of its own while the creation
  // that loads it runs: it must not wait for itself.
  auto created = std::async(std::launch::async,
                            [] { return CreateObject<IGreeter>(kGreeterProgId) != nullptr; });
  ASSERT_EQ(created.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "loading the plug-in waits for the registry it registers with";
  EXPECT_TRUE(created.get());
  // Nothing in this test registers the name directly: it comes from the library's start-up, and it
  // can still be created after the loading call has returned.
  EXPECT_NE(CreateObject<Object>("TolvaneTest.Early"), nullptr);
}

TEST_F(ObjectRegistryTest, InProcessRegistrationWinsOverTheRegistryFile) {
  // Both sources know the name now, and the value 3 can come only from the in-process factory.
  registry_file::Write(file_, "TolvaneTest.Counter", TOLVANE_TEST_PLUGIN);
  ScopedRegistration registration("TolvaneTest.Counter",
                                  [] { return std::make_shared<Counter>(3); });
  EXPECT_EQ(CreateObject<Counter>("TolvaneTest.Counter")->value, 3);
}

TEST_F(ObjectRegistryTest, PluginFailuresRaise429NamingTheProgId) {
  // A library that does not exist.
  registry_file::Write(file_, "TolvaneTest.Missing", dir_.Path() / "no-such-library.so");
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Missing"); },
              ErrorIs(kErrCannotCreateObject, _, HasSubstr("TolvaneTest.Missing")));

  // A library that has no such class.
  registry_file::Write(file_, "TolvaneTest.Stranger", TOLVANE_TEST_PLUGIN);
  // The library can be loaded, but it offers nothing under this ProgID, so the name from the
  // registry file is the one reported.
  EXPECT_THAT([] { ObjectRegistry::Instance().Create("TolvaneTest.Stranger"); },
              ErrorIs(kErrCannotCreateObject, _, HasSubstr("TolvaneTest.Stranger")));

  // A plug-in object that lacks the interface asked for.
  registry_file::Write(file_, kGreeterProgId, TOLVANE_TEST_PLUGIN);
  // The plug-in's object is created as asked, and the conversion to Counter is what fails.
  EXPECT_THAT([] { CreateObject<Counter>(kGreeterProgId); }, ErrorIs(kErrCannotCreateObject));
}

// A registry file and the library it names, each made as a row asks, in a
// group that is their owner's alone or one with another member; the row
// says what refuses the creation, or that the object is created.
TEST_F(ObjectRegistryTest, LoadsOnlyFilesNoOneButTheUserOrRootCouldHaveWritten) {
  enum class Library {
    kBuilt,       // the test plug-in where the build put it
    kRelative,    // the same file, by a path relative to the current folder
    kCopy,        // a copy of it with `library_mode`
    kLinkToCopy,  // a symbolic link to such a copy
  };
  // kOwners makes a group with the owner as its one member; kShared adds a clerk. A group-writable
  // file is accepted in the first and refused in the second.
  enum class Group { kOwners, kShared };
  // library_mode applies to copies alone, so rows with the built or relative library leave it 0.
  // In the modes, 0664 sets the group's write bit, which is judged by the group's members, while
  // 0646 and 0757 set the write bit for others, which is refused even when the group is the
  // owner's alone. why is the end of the expected message, and is null where the library path
  // itself is at fault or nothing is.
  struct Case {
    const char* name;
    mode_t registry_mode;
    bool registry_by_link;
    Library library;
    mode_t library_mode;
    Group group;
    const char* refused_by;  // "registry", "library", "path", or nullptr
    const char* why;
  } cases[] = {
      {"well-owned files", 0644, false, Library::kBuilt, 0, Group::kOwners, nullptr, nullptr},
      {"both through links", 0600, true, Library::kLinkToCopy, 0755, Group::kShared, nullptr,
       nullptr},
      {"relative library path", 0644, false, Library::kRelative, 0, Group::kOwners, "path",
       nullptr},
      {"group-writable files of the owner's group", 0664, false, Library::kCopy, 0775,
       Group::kOwners, nullptr, nullptr},
      {"both through links to group-writable files of the owner's group", 0620, true,
       Library::kLinkToCopy, 0775, Group::kOwners, nullptr, nullptr},
      {"group-writable registry", 0664, false, Library::kBuilt, 0, Group::kShared, "registry",
       "its group may write it"},
      {"world-writable registry", 0646, false, Library::kBuilt, 0, Group::kOwners, "registry",
       "anyone may write it"},
      {"registry linked to a group-writable file", 0620, true, Library::kBuilt, 0, Group::kShared,
       "registry", "its group may write it"},
      {"group-writable library", 0644, false, Library::kCopy, 0775, Group::kShared, "library",
       "its group may write it"},
      {"world-writable library", 0644, false, Library::kCopy, 0757, Group::kOwners, "library",
       "anyone may write it"},
      {"library linked to a group-writable file", 0644, false, Library::kLinkToCopy, 0775,
       Group::kShared, "library", "its group may write it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each row, because the rows reuse the same file names.
    testing::TempDir dir("registry-trust");
    std::filesystem::path library = TOLVANE_TEST_PLUGIN;
    std::filesystem::path copy;
    if (c.library == Library::kRelative) {
      // An empty answer means that no relative path could be formed, which would leave the row
      // testing nothing.
      library = std::filesystem::relative(library);
      ASSERT_FALSE(library.empty());
      ASSERT_TRUE(library.is_relative());
    } else if (c.library != Library::kBuilt) {
      copy = dir.Path() / "greeter-copy.so";
      std::filesystem::copy_file(library, copy);
      // Set explicitly after copying, so that neither the source's mode nor the umask decides what
      // the row tests.
      ASSERT_EQ(::chmod(copy.c_str(), c.library_mode), 0);
      library = copy;
      if (c.library == Library::kLinkToCopy) {
        // The mode was set on the copy and the link merely points there, so a refusal in these
        // rows shows that the target is what gets examined.
        library = dir.Path() / "greeter-link.so";
        std::filesystem::create_symlink(copy, library);
      }
    }
    const std::filesystem::path written = dir.Path() / "written-registry";
    registry_file::Write(written, kGreeterProgId, library);
    // Comes after Write, which chooses a mode of its own for a new file.
    ASSERT_EQ(::chmod(written.c_str(), c.registry_mode), 0);
    std::filesystem::path registry = written;
    if (c.registry_by_link) {
      registry = dir.Path() / "registry";
      std::filesystem::create_symlink(written, registry);
    }
    ObjectRegistry::Instance().SetRegistryFile(registry);
    // The files the row made share the group their folder gave them.
    struct stat status {};
    ASSERT_EQ(::stat(written.c_str(), &status), 0);
    // Nothing hands this book to the registry: constructing it is enough for the checks below to
    // consult it. The user's primary group is the files' group and both are named owner, so the
    // member list is what separates the two kinds of row.
    testing::FakeAccountBook accounts;
    accounts.AddUser(status.st_uid, "owner", status.st_gid);
    accounts.AddGroup(status.st_gid, "owner",
                      c.group == Group::kOwners ? std::vector<std::string>{"owner"}
                                                : std::vector<std::string>{"owner", "clerk"});

    if (c.refused_by == nullptr) {
      auto greeter = CreateObject<IGreeter>(kGreeterProgId);
      ASSERT_NE(greeter, nullptr);
      EXPECT_EQ(greeter->Greet("x"), "hello, x");
      continue;
    }
    std::string reason;
    // The path is quoted exactly as the registry file has it, still relative.
    if (std::string(c.refused_by) == "path") {
      reason = "its library path " + library.string() + " is not absolute: it is not loaded";
    } else if (std::string(c.refused_by) == "registry") {
      // A registry reached through a link is named by the link alone.
      reason = "the registry file " + registry.string() + " is not read: " + c.why;
    } else {
      // A linked library is named by both paths, the link first and the copy in parentheses, as in
      // greeter-link.so (greeter-copy.so) with their folders. A library used directly is named
      // once.
      const std::string named =
          library == copy ? copy.string() : library.string() + " (" + copy.string() + ")";
      reason = "its library " + named + " is not loaded: " + c.why;
    }
    // Eq compares the entire text, so changing any word of the message makes these rows fail.
    EXPECT_THAT([] { ObjectRegistry::Instance().Create(kGreeterProgId); },
                ErrorIs(kErrCannotCreateObject, _,
                        Eq(std::string("ActiveX component can't create object: '") +
                           kGreeterProgId + "' (" + reason + ")")));
  }
}

TEST_F(ObjectRegistryTest, RefusesARegistryOrLibraryOfAnotherUser) {
  // The expected messages spell this number out, so the two have to change together.
  constexpr uid_t kOtherUser = 65534;
  testing::TempDir dir("registry-trust");
  const std::filesystem::path copy = dir.Path() / "greeter-copy.so";
  std::filesystem::copy_file(TOLVANE_TEST_PLUGIN, copy);
  const std::filesystem::path registry = dir.Path() / "registry";
  registry_file::Write(registry, kGreeterProgId, copy);
  // The effective user is checked first, so chown is not tried without root. Passing -1 as the
  // group leaves the group as it is.
  if (::geteuid() != 0 || ::chown(registry.c_str(), kOtherUser, static_cast<gid_t>(-1)) != 0) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  ObjectRegistry::Instance().SetRegistryFile(registry);
  EXPECT_THAT([] { ObjectRegistry::Instance().Create(kGreeterProgId); },
              ErrorIs(kErrCannotCreateObject, _,
                      HasSubstr("(the registry file " + registry.string() +
                                " is not read: it belongs to another user (uid 65534))")));

  // The registry file is examined before the library it names. It has to belong to root again, or
  // its own refusal would hide the one expected for the library.
  ASSERT_EQ(::chown(registry.c_str(), 0, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chown(copy.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
  EXPECT_THAT([] { ObjectRegistry::Instance().Create(kGreeterProgId); },
              ErrorIs(kErrCannotCreateObject, _,
                      HasSubstr("(its library " + copy.string() +
                                " is not loaded: it belongs to another user (uid 65534))")));
}

// With the system's own accounts: root is alone in its private group, so
// root's library in that group loads though the group may write it (as a
// build under umask 002 leaves it), and one in another group does not.
TEST_F(ObjectRegistryTest, LoadsAGroupWritableLibraryOfItsOwnersOwnGroup) {
  constexpr gid_t kOtherGroup = 65534;
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to a group of its choice";
  // No fake book here: the real accounts decide, so the test first has to find out whether they
  // fit.
  const AccountBook& accounts = SystemAccountBook();
  // True for an empty list as well, which is wanted: a group need not list the user who has it as
  // primary group.
  const auto root_alone = [](const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(),
                       [](const std::string& name) { return name == "root"; });
  };
  const std::optional<AccountBook::User> root = accounts.FindUser(0);
  const std::optional<AccountBook::Group> group = accounts.FindGroup(0);
  const std::optional<std::vector<std::string>> primary_users = accounts.PrimaryUsers(0);
  // The private group needs matching names, group 0 as root's primary group, no other listed
  // member and no other user with it as primary group. A lookup that gives no answer also skips
  // the test.
  if (!root || root->name != "root" || root->primary_group != 0 || !group ||
      group->name != "root" || !root_alone(group->members) || !primary_users ||
      !root_alone(*primary_users)) {
    GTEST_SKIP() << "this machine's accounts do not make group 0 root's private group "
                    "(named root, with root alone in it)";
  }
  testing::TempDir dir("registry-trust");
  const std::filesystem::path registry = dir.Path() / "registry";
  const std::filesystem::path own = dir.Path() / "greeter-own-group.so";
  const std::filesystem::path other = dir.Path() / "greeter-other-group.so";
  for (const std::filesystem::path& copy : {own, other}) {
    // Both copies get the same content, mode and owner, which leaves the group as the one
    // difference between them.
    std::filesystem::copy_file(TOLVANE_TEST_PLUGIN, copy);
    ASSERT_EQ(::chmod(copy.c_str(), 0775), 0);
  }
  ASSERT_EQ(::chown(own.c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(other.c_str(), 0, kOtherGroup), 0);
  ObjectRegistry::Instance().SetRegistryFile(registry);

  registry_file::Write(registry, kGreeterProgId, own);
  // The registry file is put in root's own group and then made group-writable, so the creation
  // below needs the same allowance for it as for the library.
  ASSERT_EQ(::chown(registry.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(registry.c_str(), 0664), 0);
  auto greeter = CreateObject<IGreeter>(kGreeterProgId);
  ASSERT_NE(greeter, nullptr);
  EXPECT_EQ(greeter->Greet("x"), "hello, x");

  // Replaces the entry for the same ProgID. That the refusal names the library shows the
  // group-writable registry file was still read.
  registry_file::Write(registry, kGreeterProgId, other);
  EXPECT_THAT([] { ObjectRegistry::Instance().Create(kGreeterProgId); },
              ErrorIs(kErrCannotCreateObject, _,
                      HasSubstr("(its library " + other.string() +
                                " is not loaded: its group may write it)")));
}

}  // namespace
}  // namespace tolvane
