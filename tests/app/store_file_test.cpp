// The `tolvane` program on a store file in trouble: values nobody should
// have written into it, a file or folder it may not write, a full disk or a
// size limit, pages overwritten, and a file replaced or removed while an
// import runs. SQLite files only (skipped on a server store).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvane_program.h"

namespace tolvane::app {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class StoreFileTest : public TolvaneProgram {
 protected:
  void SetUp() override {
    if (OnServer()) GTEST_SKIP() << "a test of the SQLite store file";
  }

  // Every barcode of the store, as export prints them.
  std::string Barcodes() {
    ProgramRun run = OnStore({"export"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  // The page of the store file where table `name` begins.
  int64_t RootPage(const std::string& name) {
    return SqlInt("SELECT rootpage FROM sqlite_schema WHERE name = ?1", name);
  }
};

TEST_F(StoreFileTest, AFieldRightBeyond32BitsHidesTheCodeAndSaysWhy) {
  SeedDemo();
  // 0x100040000: cut to its low 32 bits it would hold the view right.
  Sql("UPDATE t_FieldRight SET FNumberAccess = 4295229440 WHERE FItemClassID = 4 AND "
      "FUserID = (SELECT FUserID FROM t_User WHERE FName = 'li')");
  ProgramRun run = OnStore({"--user", "li", "lookup", "4", kColaBarcode});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("code *****, name *****"));
  EXPECT_THAT(run.err, HasSubstr("the field rights on item class 4 cannot be read"));
  EXPECT_THAT(run.err, HasSubstr("FNumberAccess"));
  // Import and export name the unreadable right, not a right that hides.
  WriteFile(dir_ / "a.csv", "01.001,FR-1,\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--user", "li", "import", "a.csv", "--type", "4"},
        std::vector<std::string>{"--user", "li", "export", "--type", "4"}}) {
    ProgramRun refused = OnStore(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, AllOf(HasSubstr("the field rights on item class 4 cannot be read: "),
                                   HasSubstr("FNumberAccess"), Not(HasSubstr("may not see"))));
  }
  // A reason that is a sentence of its own stands without its full stop.
  Sql("ALTER TABLE t_FieldRight RENAME TO t_Gone");
  ProgramRun gone = OnStore({"--user", "wang", "export", "--type", "4"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_THAT(gone.err, AllOf(HasSubstr("t_FieldRight"), HasSubstr("; nothing was exported"),
                              Not(HasSubstr(".;"))));
}

// A store that another tool has broken: the database's own reason stands
// inside the session's language, punctuated as that language is.
TEST_F(StoreFileTest, AMissingTableIsNamedInTheClerksLanguage) {
  SeedDemo();
  Sql("DROP TABLE t_ItemClass");
  struct Case {
    const char* lang;
    const char* words;
  } cases[] = {
      {"en", "preparing a statement of the store: no such table: t_ItemClass.\n"},
      {"chs", "：准备数据库语句：no such table: t_ItemClass。\n"},
      {"cht", "：準備資料庫陳述式：no such table: t_ItemClass。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    ProgramRun run = Tolvane({"--store", store_, "--lang", c.lang, "lookup", "4", kColaBarcode});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.words));
  }
  // Set inside another sentence, the reason keeps no full stop of its own.
  WriteFile(dir_ / "junk.db", std::string(8192, 'j'));
  for (const char* lang : {"en", "chs"}) {
    SCOPED_TRACE(lang);
    ProgramRun run = Tolvane({"--store", (dir_ / "junk.db").string(), "--lang", lang, "lookup",
                              "4", kColaBarcode});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, Not(AnyOf(HasSubstr(".)."), HasSubstr("。）。"))));
    EXPECT_THAT(run.err, AnyOf(HasSubstr("file is not a database)."),
                               HasSubstr("file is not a database）。")));
  }
}

// The program as a clerk who may read the test's folder but not write it:
// as root (who may write anything) the user nobody, else the test's own
// user with the folder made read-only.
class ReadOnlyFolderTest : public StoreFileTest {
 protected:
  void SetUp() override {
    StoreFileTest::SetUp();
    if (IsSkipped()) return;
    if (::geteuid() == 0) {
      as_clerk_ = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
      std::filesystem::permissions(dir_, std::filesystem::perms(0755));
      // The program and its texts must be there for the clerk.
      ProgramRun probe = Tolvane({"--version"}, "", as_clerk_);
      if (probe.status != 0) GTEST_SKIP() << "the user nobody cannot run the program here";
    }
  }

  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms(0755), ec);
    StoreFileTest::TearDown();
  }

  // Makes the folder read-only for the clerk, the store file `file_mode`.
  void LockFolder(std::filesystem::perms file_mode) {
    std::filesystem::permissions(store_, file_mode);
    if (::geteuid() != 0) std::filesystem::permissions(dir_, std::filesystem::perms(0555));
  }

  ProgramRun AsClerk(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--store", store_, "--lang", "en"});
    return Tolvane(args, input, as_clerk_);
  }

  std::string as_clerk_;
};

TEST_F(ReadOnlyFolderTest, ReadingWorksAndWritingSaysTheStoreIsReadOnly) {
  // A file the clerk may not write, and one they may write in a folder they
  // may not (so the files beside it that SQLite needs cannot be made).
  for (auto mode : {std::filesystem::perms(0444), std::filesystem::perms(0666)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    std::filesystem::remove(store_);
    SeedDemo();
    const std::string before = Barcodes();
    LockFolder(mode);

    ProgramRun lookup = AsClerk({"lookup", "4", kColaBarcode});
    EXPECT_EQ(lookup.status, 0) << lookup.err;
    EXPECT_THAT(lookup.out, HasSubstr("belongs to item 1001"));
    ProgramRun exported = AsClerk({"export"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, before);
    ProgramRun search = AsClerk({"edit", "4", "1001", "--script", "-"},
                                "press cmdFind\nset txtbarCode 6901\nchoose cboMatch 1\n"
                                "press cmdOK\ndump\npress cmdCancel\npress cmdCancel\n");
    EXPECT_EQ(search.status, 0) << search.err;
    ASSERT_FALSE(search.EventsOf("list").empty()) << search.out;
    EXPECT_FALSE(search.EventsOf("list")[0]["rows"].empty());

    const std::string read_only = "is read-only";
    ProgramRun deleted = AsClerk({"delete", "4", "1001"});
    EXPECT_EQ(deleted.status, 1);
    EXPECT_THAT(deleted.err, HasSubstr(read_only));
    EXPECT_THAT(deleted.err, Not(HasSubstr("not a barcode store")));
    WriteFile(dir_ / "import.csv", "01.001,RO-1,\n");
    ProgramRun imported = AsClerk({"import", (dir_ / "import.csv").string(), "--type", "4"});
    EXPECT_EQ(imported.status, 1);
    EXPECT_THAT(imported.err, HasSubstr(read_only));
    ProgramRun init = AsClerk({"init"});
    EXPECT_EQ(init.status, 1);
    EXPECT_THAT(init.err, HasSubstr(read_only));

    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    EXPECT_EQ(Barcodes(), before);
  }
}

TEST_F(ReadOnlyFolderTest, InitInAFolderThatCannotBeWrittenSaysSo) {
  std::filesystem::create_directory(dir_ / "locked");
  std::filesystem::permissions(dir_ / "locked", std::filesystem::perms(0555));
  ProgramRun run = Tolvane({"--store", (dir_ / "locked" / "store.db").string(), "--lang", "en",
                            "init"},
                           "",
                           as_clerk_);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot be created: this user may not write to its folder"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "locked" / "store.db"));
}

// A clerk who may read the store file but not write it, in a folder he may
// write (a folder his group shares): reading leaves nothing beside the file,
// where what SQLite makes would be his and keep the owner from writing.
TEST_F(ReadOnlyFolderTest, AReaderWhoMayNotWriteTheFileLeavesNothingBesideIt) {
  SeedDemo();
  std::filesystem::permissions(dir_, std::filesystem::perms(0777));
  // As root the file is the owner's (root's), which the clerk may not write.
  std::filesystem::permissions(store_, std::filesystem::perms(::geteuid() == 0 ? 0644 : 0444));
  ProgramRun lookup = AsClerk({"lookup", "4", kColaBarcode});
  EXPECT_EQ(lookup.status, 0) << lookup.err;
  EXPECT_THAT(lookup.out, HasSubstr("belongs to item 1001"));
  EXPECT_FALSE(std::filesystem::exists(store_ + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(store_ + "-shm"));

  std::filesystem::permissions(store_, std::filesystem::perms(0644));
  WriteFile(dir_ / "change.json",
            R"([{"Mode":"0","NO":"1","FTypeID":4,"FItemID":1002,"FBarCode":"OWNER-1",)"
            R"("FRemark":"","FID":""}])");
  ProgramRun save = OnStore({"save", (dir_ / "change.json").string()});
  EXPECT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(OnStore({"lookup", "4", "OWNER-1"}).status, 0);
}

// A backup moved over the store file, or the file removed, while an import
// reads its lines: nothing goes into the file the import opened, and the
// file now at the path keeps what it holds.
TEST_F(StoreFileTest, AStoreFileReplacedOrRemovedDuringAnImportImportsNothing) {
  const std::string backup = (dir_ / "backup.db").string();
  const std::filesystem::path feed = dir_ / "feed.csv";
  for (bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    for (const std::string& file : {store_, store_ + "-wal", store_ + "-shm"}) {
      std::filesystem::remove(file);
    }
    SeedDemo();
    if (replaced) {
      ASSERT_EQ(Tolvane({"--store", backup, "init", "--demo"}).status, 0);
      WriteFile(dir_ / "backup.csv", "FA.0001,BACKUP-1,\n");
      ProgramRun seeded =
          Tolvane({"--store", backup, "import", (dir_ / "backup.csv").string(), "--type", "8"});
      ASSERT_EQ(seeded.status, 0) << seeded.err;
    }
    std::filesystem::remove(feed);
    ASSERT_EQ(::mkfifo(feed.c_str(), 0600), 0);
    // The lines come in two parts: the file is replaced once the import has
    // opened the store (its log appears) and waits for the second.
    std::thread writer([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      int fd = -1;
      while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
        fd = ::open(feed.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      const std::string first = "item,barcode,remark\n01.002,LATE-1,\n";
      const std::string second = "01.002,LATE-2,\n";
      EXPECT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
      while (!std::filesystem::exists(store_ + "-wal") &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (replaced) {
        std::filesystem::rename(backup, store_);
      } else {
        std::filesystem::remove(store_);
      }
      EXPECT_EQ(::write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
      ::close(fd);
    });
    ProgramRun run = OnStore({"import", feed.string(), "--type", "4"});
    writer.join();
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.err, HasSubstr("was replaced or removed while the barcodes were being "
                                   "imported; nothing was imported."));
    EXPECT_THAT(run.out, Not(HasSubstr("Imported")));
    if (!replaced) {
      EXPECT_FALSE(std::filesystem::exists(store_));
      continue;
    }
    EXPECT_EQ(OnStore({"lookup", "8", "BACKUP-1"}).status, 0);
    EXPECT_EQ(OnStore({"lookup", "4", "LATE-1"}).status, 1);
  }
}

TEST_F(StoreFileTest, AFileSizeLimitStopsAnImportWithNothingStored) {
  SeedDemo();
  const std::string before = Barcodes();
  std::string csv = "item,barcode,remark\n";
  for (int i = 0; i < 20000; ++i) csv += "01.001,FS-" + std::to_string(100000 + i) + ",r\n";
  WriteFile(dir_ / "many.csv", csv);
  // Room for the store as it is, not for the import's log (1 KiB blocks).
  shell_prefix_ = "ulimit -f 400; ";
  ProgramRun run = OnStore({"import", "many.csv", "--type", "4"});
  shell_prefix_.clear();
  EXPECT_EQ(run.status, 1) << "killed by SIGXFSZ when the limit ends the program";
  EXPECT_THAT(run.err, HasSubstr("The disk is full"));
  EXPECT_THAT(run.err, HasSubstr("nothing was stored"));
  EXPECT_EQ(Barcodes(), before);
}

TEST_F(StoreFileTest, ADamagedStoreIsRefusedByInitAndNamedByEveryCommand) {
  SeedDemo();
  struct Case {
    const char* table;  // whose first page is overwritten
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"t_BarCode", {"lookup", "4", kColaBarcode}},
      {"t_BarCode", {"export"}},
      // The trigram index answers a search for a part of a barcode.
      {"t_BarCode_fts_config", {"export", "--filter", "FBarCode like '%690%'"}},
  };
  const std::filesystem::path healthy = dir_ / "healthy.db";
  std::filesystem::copy_file(store_, healthy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    std::filesystem::copy_file(healthy, store_, std::filesystem::copy_options::overwrite_existing);
    Overwrite(RootPage(c.table));
    ProgramRun run = OnStore(c.command);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("is damaged"));
    EXPECT_THAT(run.err, HasSubstr("recover NEW-FILE"));
    EXPECT_THAT(run.err, Not(HasSubstr("vtable constructor failed: t_BarCode_fts;")));

    const std::string bytes = ReadFile(store_);
    ProgramRun init = OnStore({"init"});
    EXPECT_EQ(init.status, 1);
    EXPECT_THAT(init.err, HasSubstr("is damaged"));
    EXPECT_THAT(init.out, Not(HasSubstr("is ready")));
    EXPECT_EQ(ReadFile(store_), bytes) << "init changed a damaged file";
  }
}

TEST_F(StoreFileTest, RecoverCopiesWhatADamagedStoreStillHoldsIntoANewStore) {
  SeedDemo();
  std::string csv;
  for (int i = 0; i < 3000; ++i) csv += "01.001,RC-" + std::to_string(10000 + i) + ",r\n";
  WriteFile(dir_ / "many.csv", csv);
  ASSERT_EQ(OnStore({"import", "many.csv", "--type", "4"}).status, 0);
  // One page of barcodes in the middle of the table.
  const std::string bytes = ReadFile(store_);
  const std::size_t at = bytes.find("RC-11500");
  ASSERT_NE(at, std::string::npos);
  Overwrite(static_cast<int64_t>(at / 4096) + 1);
  const std::string damaged = ReadFile(store_);

  const std::string copy = (dir_ / "copy.db").string();
  ProgramRun run = OnStore({"recover", copy});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("11 items"));
  EXPECT_THAT(run.out, HasSubstr("barcodes; some could not be read and are lost"));
  EXPECT_EQ(ReadFile(store_), damaged) << "the damaged file was changed";

  ProgramRun init = Tolvane({"--store", copy, "--lang", "en", "init"});
  EXPECT_EQ(init.status, 0) << init.err;  // the copy passes the whole check
  for (const char* barcode : {kColaBarcode, "RC-10000", "RC-12999"}) {
    ProgramRun lookup = Tolvane({"--store", copy, "--lang", "en", "lookup", "4", barcode});
    EXPECT_EQ(lookup.status, 0) << barcode << ": " << lookup.err;
  }
  ProgramRun exported = Tolvane({"--store", copy, "--lang", "en", "export"});
  const auto lines = std::count(exported.out.begin(), exported.out.end(), '\n');
  EXPECT_GT(lines, 2500);
  EXPECT_LT(lines, 3000 + 13 + 1);

  ProgramRun again = OnStore({"recover", copy});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.err, HasSubstr("exists already"));

  // From a file that is no store at all nothing comes, and the program
  // does not advise running itself again.
  WriteFile(store_, std::string(8192, 'x'));
  ProgramRun nothing = OnStore({"recover", (dir_ / "none.db").string()});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_THAT(nothing.err, AllOf(HasSubstr("Nothing can be recovered from"),
                                 HasSubstr("Restore the store from a backup"),
                                 Not(HasSubstr("recover NEW-FILE"))));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.db"));
}

// A file the program cannot open for want of descriptors is not called a
// file that is no store, however few it has.
TEST_F(StoreFileTest, NoDescriptorLeftIsNoVerdictOnTheFile) {
  if (OnServer()) GTEST_SKIP() << "a file store";
  SeedDemo();
  int reached = 0;  // limits at which the program could load at all
  for (int limit = 3; limit <= 12; ++limit) {
    SCOPED_TRACE(limit);
    ProgramRun run = OnStore({"lookup", "4", kColaBarcode}, "",
                             "prlimit --nofile=" + std::to_string(limit) + " --");
    if (run.status == 127) continue;  // the loader found no descriptor for a library
    ++reached;
    EXPECT_THAT(run.err, Not(HasSubstr("not a barcode store")));
  }
  EXPECT_GT(reached, 0);
}

// A copy keeps only what this program knows, so a newer store or another
// program's file is refused rather than copied short.
TEST_F(StoreFileTest, RecoverRefusesANewerStoreAndAFileOfAnotherProgram) {
  if (OnServer()) GTEST_SKIP() << "a file store";
  SeedDemo();
  Sql("ALTER TABLE t_BarCode ADD COLUMN FLater TEXT; PRAGMA user_version = 99");
  ProgramRun newer = OnStore({"recover", (dir_ / "newer.db").string()});
  EXPECT_EQ(newer.status, 1);
  EXPECT_THAT(newer.err, HasSubstr("has schema version 99, which is newer than this program"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "newer.db"));

  std::filesystem::remove(store_);
  Sql("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x')");
  ProgramRun foreign = OnStore({"recover", (dir_ / "foreign.db").string()});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_THAT(foreign.err, HasSubstr("is not a barcode store"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "foreign.db"));
}

}  // namespace
}  // namespace tolvane::app
