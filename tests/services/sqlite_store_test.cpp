// What only the SQLite store has: its file, schema versions, connection
// settings and reuse, the plans of the statements that matter, and the
// trigram index answering as a plain scan does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/record_dict.h"
#include "platform/text.h"
#include "services/barcode_info_service.h"
#include "services/internal/sqlite_queries.h"
#include "services/messages.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"
#include "service_test_env.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using tolvane::testing::ErrorIs;

// A connection of the test's own, beside the store.
class RawDb {
 public:
  // sqlite3_open leaves a handle even when it fails, except when memory runs out, so the message
  // can be read from it and the destructor closes it either way. ADD_FAILURE is used because the
  // ASSERT macros return from the function, which a constructor does not allow.
  explicit RawDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db_);
  }
  // sqlite3_close refuses while a statement is open, which would keep the file open; Column and
  // Plan therefore finalize what they prepared before they return.
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "?");
    }
    sqlite3_free(error);
  }

  // The first column of every row, as text; `params` bound in order.
  std::vector<std::string> Column(const std::string& sql,
                                  const std::vector<FilterValue>& params = {}) {
    // Also serves to run an INSERT with bound values, which Exec cannot do; the answer is then
    // empty.
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return out;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite counts parameters from 1, so params[0] is bound to ?1.
      int index = static_cast<int>(i + 1);
      if (const auto* number = std::get_if<int64_t>(&params[i])) {
        sqlite3_bind_int64(stmt, index, *number);
      } else {
        const std::string& text = std::get<std::string>(params[i]);
        // The length is passed on its own so that a NUL inside the text does not end it.
        // SQLITE_TRANSIENT makes SQLite take a copy.
        sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
      }
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
    sqlite3_finalize(stmt);
    return out;
  }

  // The plan of `query`, its detail lines joined by " | ".
  std::string Plan(const internal::SqlQuery& query) {
    // Parameters in the query stay unbound and its params are not used: EXPLAIN QUERY PLAN
    // describes how the statement would run without running it.
    std::vector<std::string> lines;
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "EXPLAIN QUERY PLAN " + query.sql;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return {};
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
    }
    sqlite3_finalize(stmt);
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : " | ") + line;
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string out;
  char buffer[4096];
  // The last block is usually short, and a short read sets the stream's fail state although bytes
  // arrived, so gcount decides. A file of 5000 bytes gives 4096, then 904 through gcount, then 0,
  // which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    out.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return out;
}

// The first schema as version 1 of the program wrote it: no trigram index.
constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE t_ItemClass (FItemClassID INTEGER PRIMARY KEY, FNumber TEXT NOT NULL DEFAULT '',
  FName TEXT NOT NULL DEFAULT '');
CREATE TABLE t_Item (FItemClassID INTEGER NOT NULL REFERENCES t_ItemClass (FItemClassID),
  FItemID INTEGER NOT NULL, FNumber TEXT NOT NULL DEFAULT '', FName TEXT NOT NULL DEFAULT '',
  FFullName TEXT NOT NULL DEFAULT '', FDeleted INTEGER NOT NULL DEFAULT 0, FChkUserID INTEGER,
  PRIMARY KEY (FItemClassID, FItemID));
CREATE TABLE t_BarCode (FID INTEGER PRIMARY KEY AUTOINCREMENT, FTypeID INTEGER NOT NULL,
  FItemID INTEGER NOT NULL,
  FBarCode TEXT NOT NULL CHECK (length(FBarCode) BETWEEN 1 AND 128),
  FRemark TEXT CHECK (FRemark IS NULL OR length(FRemark) <= 100),
  FOREIGN KEY (FTypeID, FItemID) REFERENCES t_Item (FItemClassID, FItemID));
CREATE INDEX ix_BarCode_TypeCode ON t_BarCode (FTypeID, FBarCode);
CREATE INDEX ix_BarCode_TypeItem ON t_BarCode (FTypeID, FItemID, FBarCode);
CREATE TABLE t_User (FUserID INTEGER PRIMARY KEY, FName TEXT NOT NULL UNIQUE);
CREATE TABLE t_FieldRight (FUserID INTEGER NOT NULL REFERENCES t_User (FUserID),
  FItemClassID INTEGER NOT NULL REFERENCES t_ItemClass (FItemClassID), FNumberAccess INTEGER,
  FNameAccess INTEGER, PRIMARY KEY (FUserID, FItemClassID));
CREATE TABLE t_SystemOption (FKey TEXT PRIMARY KEY, FValue TEXT NOT NULL);
INSERT INTO t_SystemOption (FKey, FValue) VALUES ('AllowRepeatedBarCode', '0');
PRAGMA application_id = 1416588406;
PRAGMA user_version = 1;
)sql";

// A VFS in front of the default one whose writes fail with `failure` (a
// SQLite result code; 0: they do not) once armed: a full disk or an I/O
// error at the moment a change set is written. Its next `zeroed_reads`
// reads past a file's first page answer zeros: a page read while another
// workstation wrote it. Registered as the default VFS while it lives.
class FailingFiles {
 public:
  // Copies the default VFS and replaces its open function, so that files get the method table made
  // in Open. Connections opened from now on use it; those already open keep the VFS they were
  // opened with.
  FailingFiles() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.zName = "tolvane-failing-writes";
    // SQLite allocates this many bytes for a file: room for File and, right behind it, the base
    // VFS's own file object, where Open puts it.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.xOpen = &Open;
    vfs_.pAppData = base_;
    sqlite3_vfs_register(&vfs_, 1);
  }
  // Makes the base VFS the default again. Connections opened through this one still point to vfs_,
  // so they must be closed before; a test gets that by declaring this object ahead of its store.
  ~FailingFiles() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
  }
  FailingFiles(const FailingFiles&) = delete;
  FailingFiles& operator=(const FailingFiles&) = delete;

  // Static because the file methods are plain functions without an object to ask. The constructor
  // does not reset the two values, so a test sets them back itself.
  static inline int failure = 0;
  static inline int zeroed_reads = 0;

 private:
  // SQLite sees just the sqlite3_file at the start and calls through its pMethods; that member
  // must stay first for the casts in Real and Open to hold.
  struct File {
    sqlite3_file file;
    sqlite3_file* real;  // the base VFS's file, right behind this one
  };

  static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags,
                  int* out_flags) {
    auto* ours = reinterpret_cast<File*>(file);
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    sqlite3_vfs* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    int rc = base->xOpen(base, name, ours->real, flags, out_flags);
    // With pMethods null SQLite calls no method on this file, not even xClose.
    if (rc != SQLITE_OK || ours->real->pMethods == nullptr) {
      file->pMethods = nullptr;
      return rc;
    }
    static thread_local sqlite3_io_methods methods;
    // The copy brings over the version number, so SQLite calls no newer method than the base
    // offers. Files opened by one thread share the table; that works because Real finds the real
    // file from the argument. It is static as it must outlive the call.
    methods = *ours->real->pMethods;
    methods.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
    methods.xRead = [](sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
      // Offsets below 4096 are read for real, so the file header stays intact. The read reports
      // success, so SQLite takes the zeros for page content and finds a malformed page, not an I/O
      // error.
      if (zeroed_reads > 0 && offset >= 4096) {
        --zeroed_reads;
        std::memset(out, 0, static_cast<std::size_t>(amount));
        return SQLITE_OK;
      }
      return Real(f)->pMethods->xRead(Real(f), out, amount, offset);
    };
    methods.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
      // Fails before the base is called, so nothing reaches the file. The database and its log
      // both pass through here; truncating, syncing and locking go on working, so SQLite can still
      // clean up.
      if (failure != 0) return failure;
      return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
    };
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      return Real(f)->pMethods->xTruncate(Real(f), size);
    };
    methods.xSync = [](sqlite3_file* f, int sync_flags) {
      return Real(f)->pMethods->xSync(Real(f), sync_flags);
    };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
      return Real(f)->pMethods->xFileSize(Real(f), size);
    };
    methods.xLock = [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); };
    methods.xUnlock = [](sqlite3_file* f, int lock) {
      return Real(f)->pMethods->xUnlock(Real(f), lock);
    };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
    };
    methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
    };
    methods.xShmLock = [](sqlite3_file* f, int offset, int n, int lock_flags) {
      return Real(f)->pMethods->xShmLock(Real(f), offset, n, lock_flags);
    };
    methods.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    methods.xShmUnmap = [](sqlite3_file* f, int remove) {
      return Real(f)->pMethods->xShmUnmap(Real(f), remove);
    };
    methods.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
      return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
    };
    methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
      return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
    };
    file->pMethods = &methods;
    return SQLITE_OK;
  }

  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
};

class SqliteStoreTest : public ::testing::Test {
 protected:
  // StoreForProps keeps connections per thread beyond the test body; they are released here, while
  // dir_ still exists.
  void TearDown() override { ReleaseThreadStores(); }

  std::string PathOf(const std::string& name) const { return (dir_.Path() / name).string(); }

  // A new store with items 1 to 200 in class 4 and item 1 in class 5, 201 in all, and no barcodes.
  // Tests rely on the numbers: item 999 does not exist, and the count of items is 201. The caller
  // owns the connection, and resetting the pointer closes it.
  static std::unique_ptr<SqliteBarcodeStore> Seeded(const std::string& path) {
    auto store = SqliteBarcodeStore::Open(path, SqliteBarcodeStore::OpenMode::kCreate);
    store->PutItemClass({4, "04", "Materials"});
    store->PutItemClass({5, "05", "Other"});
    std::vector<ItemRecord> items;
    for (int32_t id = 1; id <= 200; ++id) {
      items.push_back({4, id, "1." + std::to_string(id), "Item " + std::to_string(id), "", false, 0});
    }
    items.push_back({5, 1, "5.1", "Other", "", false, 0});
    store->PutItems(items);
    return store;
  }

  // Expects kErrStoreUnavailable with `fragment` in the description; the error's source is left
  // open. The path goes into the trace since one test calls this for several files.
  static void ExpectRefused(const std::string& path, SqliteBarcodeStore::OpenMode mode,
                            const std::string& fragment) {
    SCOPED_TRACE(path);
    EXPECT_THAT([&] { SqliteBarcodeStore::Open(path, mode); },
                ErrorIs(kErrStoreUnavailable, _, HasSubstr(fragment)));
  }

  TempDir dir_;
  ScopedServiceSession english_{"lang=en"};  // the texts below are the English ones
};

// Version 1 has no trigram index, so the upgrade has to build one from rows already stored. The
// search below runs for a substring of three characters, just long enough for a trigram.
TEST_F(SqliteStoreTest, OlderSchemaIsUpgradedInPlace) {
  std::string path = PathOf("old.db");
  {
    RawDb raw(path);
    raw.Exec(kSchemaVersion1);
    raw.Exec(
        "INSERT INTO t_ItemClass VALUES (4, '04', 'Materials');"
        "INSERT INTO t_Item VALUES (4, 1, '1.01', 'Apple', '', 0, NULL);"
        "INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode, FRemark) VALUES "
        "(4, 1, '6901234567892', 'kept'), (4, 1, 'ABCDEF', NULL);");
  }
  auto store = SqliteBarcodeStore::Open(path, SqliteBarcodeStore::OpenMode::kExisting);
  EXPECT_EQ(store->SchemaVersion(), SqliteBarcodeStore::kSchemaVersion);
  // The rows are kept and the new index already knows them.
  auto hits = store->SearchBarcodes(Filter::Parse("FTypeID=4 and FBarCode like '%BCD%'"));
  EXPECT_THAT(Column(*hits, "FBarCode"), ::testing::ElementsAre("ABCDEF"));
  auto all = store->ItemBarcodes(4, 1, Order{});
  EXPECT_THAT(Column(*all, "FRemark"), ::testing::ElementsAre("kept", "<null>"));
  store->ApplyChanges({BarcodeChange{ChangeKind::kNew, 1, "", 4, 1, "XBCDX", std::nullopt, 0}}, "ana");
  hits = store->SearchBarcodes(Filter::Parse("FTypeID=4 and FBarCode like '%BCD%'"));
  EXPECT_THAT(Column(*hits, "FBarCode"), ::testing::ElementsAre("ABCDEF", "XBCDX"));
  store.reset();
  // Opening again changes nothing more.
  EXPECT_EQ(SqliteBarcodeStore::Open(path, SqliteBarcodeStore::OpenMode::kExisting)->SchemaVersion(),
            SqliteBarcodeStore::kSchemaVersion);
}

TEST_F(SqliteStoreTest, NewerSchemaIsRefusedAndLeftUnchanged) {
  std::string path = PathOf("newer.db");
  Seeded(path).reset();
  {
    RawDb raw(path);
    // Leaving WAL mode writes the log into the file and deletes it. The file alone then holds the
    // store, so comparing its bytes is enough, and a log found afterwards can come only from the
    // refused opens.
    raw.Exec("PRAGMA journal_mode = DELETE; PRAGMA user_version = 99");
  }
  const std::string before = ReadFile(path);
  ExpectRefused(path, SqliteBarcodeStore::OpenMode::kExisting, "schema version 99");
  ExpectRefused(path, SqliteBarcodeStore::OpenMode::kCreate,
                "newer than this program knows (" +
                    std::to_string(SqliteBarcodeStore::kSchemaVersion) + ")");
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));

  // A service names the problem too.
  RegisterServices();
  Session session;
  session.store = path;
  EXPECT_THAT(
      [&] {
        CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo)->getisrepeated(session.ToPropsString());
      },
      ErrorIs(kErrStoreUnavailable, "Sarnix.clsServerBarCodeInfo", HasSubstr("newer")));
}

TEST_F(SqliteStoreTest, FilesThatHoldNoStoreAreRefused) {
  std::string text = PathOf("notes.txt");
  std::ofstream(text) << std::string(4096, 'x');
  ExpectRefused(text, SqliteBarcodeStore::OpenMode::kExisting, "is not a barcode store");

  std::string other = PathOf("other.db");
  // A valid database of another program. Even kCreate refuses it, as it would otherwise put its
  // tables among foreign ones. The temporary closes the file at the end of the statement.
  RawDb(other).Exec("CREATE TABLE t_Other (x)");
  ExpectRefused(other, SqliteBarcodeStore::OpenMode::kCreate, "is not a barcode store");

  std::string empty = PathOf("empty.db");
  // The braces matter: with parentheses the line would declare a variable named empty, and no file
  // would be created.
  std::ofstream{empty};
  ExpectRefused(empty, SqliteBarcodeStore::OpenMode::kExisting, "is empty");

  std::string missing = PathOf("missing.db");
  ExpectRefused(missing, SqliteBarcodeStore::OpenMode::kExisting, "does not exist");
  // SQLite can create a file by opening it, so the refusal must come without leaving an empty one
  // behind.
  EXPECT_FALSE(std::filesystem::exists(missing));
  auto created = SqliteBarcodeStore::Open(missing, SqliteBarcodeStore::OpenMode::kCreate);
  EXPECT_EQ(created->SchemaVersion(), SqliteBarcodeStore::kSchemaVersion);
}

TEST_F(SqliteStoreTest, ConnectionUsesWalBusyTimeoutAndForeignKeys) {
  auto store = Seeded(PathOf("store.db"));
  // Asks through the store's own handle, because busy_timeout, foreign_keys and synchronous belong
  // to a connection; a RawDb would answer its own values.
  auto pragma = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(store->Handle(), sql, -1, &stmt, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    std::string value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
  };
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma("PRAGMA busy_timeout"), std::to_string(SqliteBarcodeStore::kBusyTimeoutMs));
  EXPECT_EQ(pragma("PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragma("PRAGMA synchronous"), "1");  // NORMAL
}

TEST_F(SqliteStoreTest, EachThreadKeepsOneConnectionPerStore) {
  std::string path = PathOf("store.db");
  CreateStore(path);
  Session session;
  session.store = path;
  std::string props = session.ToPropsString();
  BarcodeStore* first = StoreForProps(props).get();
  EXPECT_EQ(StoreForProps(props).get(), first);
  // Another user, same file: the connection is found by the store's location, not by the whole
  // property string.
  EXPECT_EQ(StoreForProps("user=x;store=" + path).get(), first);

  BarcodeStore* elsewhere = nullptr;
  // A second thread must get a connection of its own, and the same one when it asks again. It
  // releases its stores itself, as TearDown releases those of the thread it runs on. The pointer
  // is compared afterwards, not followed.
  std::thread([&] {
    elsewhere = StoreForProps(props).get();
    EXPECT_EQ(StoreForProps(props).get(), elsewhere);
    ReleaseThreadStores();
  }).join();
  EXPECT_NE(elsewhere, nullptr);
  EXPECT_NE(elsewhere, first);

  // A file replaced behind the store's back is opened again.
  std::shared_ptr<BarcodeStore> held = StoreForProps(props);
  // `held` keeps the old store alive, so the renewed one cannot get the same address by chance.
  // The log files go with the main file, or the new store would find a log that is not its own.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  std::thread([&] {
    CreateStore(path)->PutItemClass({9, "09", "New"});
    ReleaseThreadStores();
  }).join();
  std::shared_ptr<BarcodeStore> renewed = StoreForProps(props);
  EXPECT_NE(renewed.get(), held.get());
  EXPECT_TRUE(renewed->FindItemClass(9).has_value());
}

// A host that goes through many store files keeps a few open, not all.
TEST_F(SqliteStoreTest, AThreadKeepsAFewStoreFilesOpenHoweverManyItUses) {
  // Counts the entries of /proc/self/fd, one for each open descriptor. The listing opens one
  // itself, in both counts alike, so it drops out of the difference.
  auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  std::vector<std::string> props;
  for (int i = 0; i < 60; ++i) {
    std::string path = PathOf("book" + std::to_string(i) + ".db");
    CreateStore(path)->PutItemClass({9, "09", "Book"});
    Session session;
    session.store = path;
    props.push_back(session.ToPropsString());
  }
  ReleaseThreadStores();
  const auto before = open_descriptors();
  for (const std::string& one : props) {
    EXPECT_TRUE(StoreForProps(one)->FindItemClass(9).has_value());
  }
  // A store in WAL mode holds up to three files: the database, its log and the shared index. Fewer
  // than 60 descriptors means fewer than 20 stores' worth, where keeping the 60 open would take
  // about 180.
  EXPECT_LT(open_descriptors() - before, 3 * 20);
  // The one used last stays open and is the same store.
  BarcodeStore* last = StoreForProps(props.back()).get();
  EXPECT_EQ(StoreForProps(props.back()).get(), last);
  // One closed meanwhile opens again.
  EXPECT_TRUE(StoreForProps(props.front())->FindItemClass(9).has_value());
  ReleaseThreadStores();
}

TEST_F(SqliteStoreTest, AFileReplacedByAnotherProgramTakesNoWriteMeantForTheNewOne) {
  std::string path = PathOf("store.db");
  std::string other = PathOf("other.db");
  CreateStore(path)->PutItemClass({8, "08", "Old"});
  CreateStore(other)->PutItemClass({9, "09", "New"});
  // The last connection to close writes the log into its file, so both files are complete alone
  // and one can be moved without a log.
  ReleaseThreadStores();
  Session session;
  session.store = path;
  std::string props = session.ToPropsString();
  std::shared_ptr<BarcodeStore> held = StoreForProps(props);
  ASSERT_TRUE(held->FindItemClass(8).has_value());

  // Moved over the store as another program would: nothing in this
  // process hears of it.
  std::filesystem::rename(other, path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  // Asked for with kWrite, the store must be checked against the file on disk right away, without
  // the short delay that reads are allowed.
  std::shared_ptr<BarcodeStore> writer = StoreForProps(props, StoreUse::kWrite);
  EXPECT_NE(writer.get(), held.get());
  EXPECT_TRUE(writer->FindItemClass(9).has_value());
  EXPECT_FALSE(writer->FindItemClass(8).has_value());

  // Reads find the new file too, a little later at the latest.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(StoreForProps(props).get(), writer.get());
}

// A backup moved over the store file, or the file removed, while a write
// runs: committed, the write would land in a file nobody opens any more,
// whose log the file moved in would then read as its own.
TEST_F(SqliteStoreTest, AWriteIntoAFileReplacedOrRemovedMeanwhileStoresNothing) {
  const std::string path = PathOf("store.db");
  const std::string backup = PathOf("backup.db");
  for (bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
      std::filesystem::remove(file);
    }
    Seeded(path);
    if (replaced) Seeded(backup)->ImportBarcodes({{5, 1, "BACKUP-1", std::nullopt}});
    // Opened afresh, as a program that imports does: its log holds nothing
    // yet when the file is replaced.
    auto store = SqliteBarcodeStore::Open(path, SqliteBarcodeStore::OpenMode::kExisting);
    {
      // Lives in the block so that the bulk write has ended before ApplyChanges starts a write on
      // the same connection.
      std::unique_ptr<BarcodeBulkWrite> write = store->BeginBulkWrite("ana");
      write->Add({{4, 1, "LATE-1", std::nullopt}});
      if (replaced) {
        std::filesystem::rename(backup, path);
      } else {
        std::filesystem::remove(path);
      }
      // The change is noticed at Commit, after rows were added, and the whole import is given up.
      EXPECT_THAT([&] { write->Commit(); },
                  ErrorIs(kErrStoreUnavailable, "",
                          HasSubstr("was replaced or removed while the barcodes were being "
                                    "imported; nothing was imported.")));
    }
    // Every other write is refused so too.
    EXPECT_THAT(
        [&] {
          // The store still has the old file open, so this write too would land in a file that no
          // longer has a name if it were not refused.
          store->ApplyChanges({BarcodeChange{ChangeKind::kNew, 1, "", 4, 2, "LATE-2",
                                             std::nullopt, 0}},
                              "ana");
        },
        ErrorIs(kErrStoreUnavailable, "",
                HasSubstr("was replaced or removed while it was being written; nothing was "
                          "stored.")));
    store.reset();
    if (!replaced) {
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    auto moved_in = SqliteBarcodeStore::Open(path, SqliteBarcodeStore::OpenMode::kExisting);
    // Had a refused write left a log under this path, its rows could show here beside BACKUP-1.
    EXPECT_THAT(Column(*moved_in->FilteredBarcodes(Filter{}, Order{}), "FBarCode"),
                ::testing::ElementsAre("BACKUP-1"));
  }
}

// A clerk's window or host that may not write the store file reads it as
// is, long-lived, while another workstation saves: its saves are read once
// they are in the log beside the file and once they are written into the
// file itself (after a delete and a vacuum moved its pages), and never
// taken for damage. The reader is another process, of a user who may not
// write the file.
TEST_F(SqliteStoreTest, AReaderWhoMayNotWriteTheFileReadsWhatAnotherWorkstationSaves) {
  const std::string path = PathOf("store.db");
  Seeded(path).reset();
  std::filesystem::permissions(dir_.Path(), std::filesystem::perms(0755));
  std::filesystem::permissions(path, std::filesystem::perms(0444));
  Session session;
  session.store = path;
  const std::string props = session.ToPropsString();

  // The reader answers each command it is sent with what GetItemID answers
  // for NEW-1 in item class 4 and the barcodes a search for NEW-% finds;
  // '!' first makes the next page it reads past the first read zeros.
  int to_reader[2];
  int from_reader[2];
  ASSERT_EQ(::pipe(to_reader), 0);
  ASSERT_EQ(::pipe(from_reader), 0);
  // The fork comes before this process opens its writer: an SQLite connection must not be carried
  // into a child.
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::close(to_reader[1]);
    ::close(from_reader[0]);
    // As root, the user nobody, who may not write the file.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
         ::setresuid(65534, 65534, 65534) != 0)) {
      ::_exit(3);
    }
    // Registered in the child alone, before its first open, so the reader's files pass through it
    // while the writer's do not.
    FailingFiles vfs;
    BarcodeInfoService info;
    char command = 0;
    // Ends when the parent closes its end of the pipe: read then answers 0 and the child exits
    // with 0.
    while (::read(to_reader[0], &command, 1) == 1) {
      std::string answer;
      FailingFiles::zeroed_reads = command == '!' ? 1 : 0;
      try {
        int32_t type_id = 4;
        std::string barcode = "NEW-1";
        Variant owner = info.GetItemID(props, type_id, barcode);
        answer = owner.IsNothing() ? "none"
                                   : owner.As<RecordDict>()->Value("FItemID").ToText();
        std::string filter = "FTypeID = 4 and FBarCode like 'NEW-%'";
        for (const std::string& code : Column(*info.SeachBarCode(props, filter), "FBarCode")) {
          answer += " " + code;
        }
      } catch (const Error& error) {
        answer = "error: " + error.Description();
      }
      // A count back at 0 shows that the zeroed page was really read. Without this suffix the test
      // could pass although the reader had met no damage.
      if (command == '!' && FailingFiles::zeroed_reads == 0) answer += " (a page read zeros)";
      answer += '\n';
      if (::write(from_reader[1], answer.data(), answer.size()) !=
          static_cast<ssize_t>(answer.size())) {
        ::_exit(4);
      }
    }
    ::_exit(0);
  }
  ::close(to_reader[0]);
  ::close(from_reader[1]);
  // Sends one command and waits for the answer, so writer and reader take turns. A reader that
  // died ends the loop early, and the short answer fails the comparison.
  auto ask = [&](char command = '?') {
    if (::write(to_reader[1], &command, 1) != 1) return std::string("no reader");
    std::string answer;
    char c = 0;
    while (::read(from_reader[0], &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  };

  EXPECT_EQ(ask(), "none");
  // The other workstation saves into its log, then writes the log into the
  // file and empties it: the file alone is the store again.
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  // The file is writable just while the writer opens it: an open descriptor keeps its right to
  // write when the mode changes, whereas the reader's later opens meet a read-only file.
  auto writer = SqliteBarcodeStore::Open(path, SqliteBarcodeStore::OpenMode::kExisting);
  std::filesystem::permissions(path, std::filesystem::perms(0444));
  auto exec = [&](const char* sql) {
    ASSERT_EQ(sqlite3_exec(writer->Handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  };
  auto checkpoint = [&] {
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // A checkpoint held up by a reader reports that in its result row, not as an error, so exec
    // would not notice. The empty log proves that it went through.
    ASSERT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
  };
  writer->ImportBarcodes({{4, 7, "NEW-1", std::nullopt}});
  EXPECT_EQ(ask(), "7 NEW-1");
  writer->ImportBarcodes({{4, 8, "NEW-2", std::nullopt}});
  EXPECT_EQ(ask(), "7 NEW-1 NEW-2");
  checkpoint();
  EXPECT_EQ(ask(), "7 NEW-1 NEW-2");

  // Pages moved by a vacuum, all of it written into the file before the
  // reader looks again.
  writer->DeleteItemBarcodes(4, 7, "ana");
  // Frees the room of items 101 to 200, none of which holds a barcode, so that the vacuum has
  // pages to move.
  exec("DELETE FROM t_Item WHERE FItemClassID = 4 AND FItemID > 100");
  exec("VACUUM");
  writer->ImportBarcodes({{4, 9, "NEW-3", std::nullopt}});
  checkpoint();
  // NEW-1 was deleted, so GetItemID answers Nothing, written as none; the search still finds the
  // other two.
  EXPECT_EQ(ask(), "none NEW-2 NEW-3");

  // A page read while the writer wrote it reads as damage: the reader
  // reads again on a fresh connection, and says nothing of damage.
  writer->ImportBarcodes({{4, 10, "NEW-4", std::nullopt}});
  checkpoint();
  // The zeroed read comes after the checkpoint, when pages are read from the file. The answer must
  // be complete all the same, with the suffix showing that the damage was met.
  EXPECT_EQ(ask('!'), "none NEW-2 NEW-3 NEW-4 (a page read zeros)");
  writer.reset();
  EXPECT_EQ(ask(), "none NEW-2 NEW-3 NEW-4");

  ::close(to_reader[1]);
  ::close(from_reader[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  // Exit code 3 means that the child could not give up root, 4 that it could not write an answer.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::filesystem::permissions(path, std::filesystem::perms(0644));
}

TEST_F(SqliteStoreTest, StatementsThatMatterUseTheirIndexes) {
  std::string path = PathOf("store.db");
  auto store = Seeded(path);
  std::vector<BarcodeRow> rows;
  for (int32_t i = 0; i < 2000; ++i) {
    // Ten barcodes for each of the 200 items, of 13 digits: i = 0 gives 6910000000000 for item 1,
    // i = 1 gives 6910000007919 for item 2. The step keeps them distinct, as repeats are refused
    // by default.
    rows.push_back({4, 1 + i % 200, "69" + std::to_string(10000000000LL + i * 7919), std::nullopt});
  }
  store->ImportBarcodes(rows);
  RawDb raw(path);

  // The plan must contain every text in `expected` and none in `refused`. The texts are SQLite's
  // own wording, which another SQLite version may change.
  struct Case {
    std::string name;
    internal::SqlQuery query;
    std::vector<std::string> expected;
    std::vector<std::string> refused;
  };
  auto search = [](const char* filter) { return internal::SearchQuery(Filter::Parse(filter)); };
  // The closing bracket counts: (FTypeID=?) matches a search by type alone, not (FTypeID=? AND
  // FBarCode=?). SCAN b names the barcode table by its alias, so a scan of the virtual table is
  // let through in the substring search.
  const std::vector<Case> cases = {
      {"an item's barcodes", {internal::ItemBarcodesSql(Order{}), {4, 1}},
       {"ix_BarCode_TypeItem (FTypeID=? AND FItemID=?)"}, {"SCAN"}},
      {"an item's barcodes, descending",
       {internal::ItemBarcodesSql(Order{OrderColumn::kFRemark, true}), {4, 1}},
       {"ix_BarCode_TypeItem (FTypeID=? AND FItemID=?)"}, {"SCAN"}},
      {"exact search", search("where FTypeID=4 and FBarCode='6901234567892' "),
       {"ix_BarCode_TypeCode (FTypeID=? AND FBarCode=?)"}, {"SCAN"}},
      {"substring search", search("where FTypeID=4 and FBarCode like '%6901%' "),
       {"VIRTUAL TABLE", "INTEGER PRIMARY KEY"}, {"(FTypeID=?)", "SCAN b"}},
      // A scan, of the table or of a covering index, never a search by
      // FTypeID alone followed by a lookup of every row.
      {"short substring", search("where FTypeID=4 and FBarCode like '%69%' "),
       {"SCAN b"}, {"(FTypeID=?)"}},
      {"browse one item", internal::FilteredBarcodesQuery(Filter::Parse("FTypeID=4 and FItemID=3"),
                                                          Order{}),
       {"ix_BarCode_TypeItem"}, {"SCAN"}},
      {"owner of a barcode", {internal::kBarcodeOwnerSql, {int64_t{4}, std::string("x")}},
       {"ix_BarCode_TypeCode (FTypeID=? AND FBarCode=?)"}, {"SCAN"}},
      {"holders of a barcode", {internal::kBarcodeHoldersSql, {int64_t{4}, std::string("x")}},
       {"COVERING INDEX ix_BarCode_TypeCode (FTypeID=? AND FBarCode=?)"}, {"SCAN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string plan = raw.Plan(c.query);
    SCOPED_TRACE(plan);
    for (const std::string& part : c.expected) EXPECT_THAT(plan, HasSubstr(part));
    for (const std::string& part : c.refused) EXPECT_THAT(plan, Not(HasSubstr(part)));
  }
}

TEST_F(SqliteStoreTest, TrigramSearchAnswersTheRowsOfAPlainScan) {
  std::string path = PathOf("store.db");
  auto store = Seeded(path);
  // Pairs that differ in case show how LIKE folds letters: a to z match A to Z, while Ä and ä stay
  // different. Others hold the wildcards % and _ as ordinary characters, or are shorter than a
  // trigram.
  const std::vector<std::string> barcodes = {
      "AbcDef", "abcdef", "ÄBCdef", "äbcdef", "x_yz12", "x%yz", "12345", "123", "ab",
      "日本語コード", "6901234567892", "0006901", "69 01", "AB'12", "ABC"};
  // What a store may hold from before barcodes were checked: full-width
  // forms, and texts that are no valid UTF-8.
  const std::vector<std::string> unchecked = {"ＡＢＣ１", "ａｂｃ１", "ab\xff" "cdef",
                                              "\xe6\x97" "abcd"};
  std::vector<BarcodeRow> rows;
  int32_t item = 1;
  // One item for each barcode, counted on: AbcDef gets item 1, ÄBCdef 3, äbcdef 4. The deletions
  // by item further down rely on this order.
  for (const std::string& code : barcodes) rows.push_back({4, item++, code, std::nullopt});
  rows.push_back({5, 1, "abcdef", std::nullopt});  // another class
  store->ImportBarcodes(rows);
  RawDb raw(path);
  for (const std::string& code : unchecked) {
    // Written past the store and its checks; Column is used because it binds values.
    raw.Column("INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode) VALUES (4, ?1, ?2)",
               {int64_t{item++}, code});
    // A row written by hand has to be put into the index by hand, under its FID as rowid, or the
    // integrity check in `compare` would fail. last_insert_rowid belongs to the connection, so
    // both statements must go through `raw`.
    raw.Exec("INSERT INTO t_BarCode_fts (rowid, FBarCode) "
             "SELECT FID, FBarCode FROM t_BarCode WHERE FID = last_insert_rowid()");
  }

  // Patterns are written as they stand inside a quoted filter text, hence the doubled quote in
  // %B''1%. They cover runs of three characters and more, shorter ones, runs cut by _ or %, and
  // open or closed ends.
  std::vector<std::string> patterns = {
      "%abc%", "%ABC%", "%bcd%", "%äbc%", "%ÄBC%", "%_yz%", "%x_y%", "%23%", "%123%", "%%",
      "%本語%", "%日本語コ%", "abc%", "%def", "%b_d%", "%ｂｃ１%", "%ＢＣ%", "%6901%", "%9 0%",
      "%B''1%", "%a%c%", "%zzz%", "%", "_bc%", "%bcdef", "%bcd_f", "%abc_ef%", "_bcde_",
      // A run too short for a trigram, of characters of several bytes,
      // beside one the index can look up.
      "日%コード", "%本語_ード%", "äb%cdef", "%bcd%ä", "日本%語コード",
      // Patterns that are no valid UTF-8 (SQLite reads a cut sequence with
      // its continuation bytes as one character), or hold a NUL, which
      // like reads as the pattern's end.
      "%b\xff" "cd%", "%\xff" "cde%", "%\xe6\x97" "a%", "\xe6\x97" "abcd", "%\xe6\x97" "ab%"};
  // The length is given because a string built from the literal alone would end at the NUL: %, a,
  // b, NUL, z, z, z, % are 8 bytes.
  patterns.push_back(std::string("%ab\0zzz%", 8));
  patterns.push_back(std::string("%abc\0%", 6));
  patterns.push_back(std::string("%ード\0x%", 10));
  patterns.push_back(std::string("abc\0", 4));
  // Runs every pattern through the store and through a plain LIKE over the table and expects the
  // same FIDs in the same order. `stage` names in the trace after which write a difference arose.
  auto compare = [&](const std::string& stage) {
    for (const std::string& pattern : patterns) {
      SCOPED_TRACE(stage + " " + pattern);
      std::string filter = "where FTypeID=4 and FBarCode like '" + pattern + "' ";
      auto hits = store->SearchBarcodes(Filter::Parse(filter));
      // The plain scan gets the pattern as a bound value, where a quote is not doubled.
      std::string literal = ReplaceAll(pattern, "''", "'");
      std::vector<std::string> scan = raw.Column(
          "SELECT FID FROM t_BarCode WHERE FTypeID = 4 AND FBarCode LIKE ?1 "
          "ORDER BY FBarCode, FID",
          {std::string(literal)});
      EXPECT_EQ(Column(*hits, "FID"), scan);
    }
    // The index holds exactly the table's barcodes and those of deleted
    // rows still waiting to leave it, and only deleted rows wait.
    raw.Exec("INSERT INTO t_BarCode_fts (t_BarCode_fts, rank) VALUES ('integrity-check', 1)");
    // A row waiting here is due to leave the index; were it still in the table, its barcode would
    // stop being found.
    EXPECT_THAT(raw.Column("SELECT s.FID FROM t_BarCode_fts_stale s JOIN t_BarCode b USING (FID)"),
                ::testing::IsEmpty());
  };
  compare("loaded");
  // Two empty answers would compare equal as well, so this makes sure that there is something to
  // find.
  EXPECT_FALSE(raw.Column("SELECT FID FROM t_BarCode WHERE FBarCode LIKE '%abc%'").empty());

  // The writes keep the index current: changes, deletions, a change set
  // refused whole, and a bulk load into a store that holds rows.
  auto fid_of = [&](const std::string& code) {
    return std::stoll(raw.Column("SELECT FID FROM t_BarCode WHERE FTypeID = 4 AND FBarCode = ?1",
                                 {code})
                          .at(0));
  };
  // One set with the three kinds of change. The changed and the deleted record are found by FID,
  // so their class and item are 0; the new one has FID 0.
  store->ApplyChanges({
      BarcodeChange{ChangeKind::kChanged, 1, "", 0, 0, "zzzabc", std::nullopt, fid_of("AbcDef")},
      BarcodeChange{ChangeKind::kDeleted, 2, "", 0, 0, "", std::nullopt, fid_of("abcdef")},
      BarcodeChange{ChangeKind::kNew, 3, "", 4, 50, "qbcdq", std::nullopt, 0},
  }, "ana");
  compare("changed");
  store->ApplyChanges({
      BarcodeChange{ChangeKind::kChanged, 1, "", 0, 0, "zzzabc", "remark only", fid_of("zzzabc")},
  }, "ana");
  // A change naming item 999, which does not exist, refuses the whole set.
  auto refused = [&] {
    // The first two records are good and the third is refused. The comparison that follows shows
    // that index and table still agree once the deletion of 12345 and the new abcq are undone.
    store->ApplyChanges({
        BarcodeChange{ChangeKind::kDeleted, 1, "", 0, 0, "", std::nullopt, fid_of("12345")},
        BarcodeChange{ChangeKind::kNew, 2, "", 4, 50, "abcq", std::nullopt, 0},
        BarcodeChange{ChangeKind::kNew, 3, "", 4, 999, "abcr", std::nullopt, 0},
    }, "ana");
  };
  EXPECT_THAT(refused, ErrorIs(kErrChangeRefused, "",
                               HasSubstr("record 3 names item 999, which does not exist in item class 4")));
  compare("refused");
  int32_t type_id = 4;
  // Item 3 holds ÄBCdef alone. Its index entry does not leave at once but is noted in
  // t_BarCode_fts_stale, which is looked at next.
  EXPECT_GT(store->DeleteItemBarcodes(type_id, 3, "ana"), 0);
  compare("deleted");
  EXPECT_THAT(raw.Column("SELECT count(*) FROM t_BarCode_fts_stale"),
              ::testing::Not(::testing::ElementsAre("0")))
      << "a few deleted rows leave the index later";
  store->ImportBarcodes({{4, 51, "wabcw", std::nullopt}, {4, 52, "x123x", "r"}});
  compare("imported");

  // Enough deleted rows leave the index at once, by the write that finds so.
  std::vector<BarcodeRow> many;
  for (int i = 0; i < 2100; ++i)
    many.push_back({4, 60, "m" + std::to_string(i) + "abc", std::nullopt});
  store->ImportBarcodes(many);
  // 2100 deletions are enough for the write to clear the waiting rows itself, the earlier ones
  // among them, so the table is empty afterwards.
  EXPECT_EQ(store->DeleteItemBarcodes(type_id, 60, "ana"), 2100);
  EXPECT_THAT(raw.Column("SELECT count(*) FROM t_BarCode_fts_stale"), ::testing::ElementsAre("0"));
  compare("many deleted");
  // A store that is checked whole checks its index with rows waiting too.
  EXPECT_GT(store->DeleteItemBarcodes(type_id, 4, "ana"), 0);
  EXPECT_NO_THROW(store->CheckIntegrity());
  compare("checked");
}

TEST_F(SqliteStoreTest, ItemQueryIsRefusedOnceItRunsPastItsTimeLimit) {
  auto store = Seeded(PathOf("slow.db"));
  store->SetQueryTimeLimit(std::chrono::milliseconds(200));
  // 201 items, four times over: 1.6e9 rows to count.
  EXPECT_THAT([&] { store->ReadOnlyQuery("select count(*) from t_Item a, t_Item b, t_Item c, t_Item d"); },
              ErrorIs(kErrQueryRefused, _, HasSubstr("it ran longer than 200 milliseconds")));
  // The limit was the query's alone: what runs next is not interrupted.
  EXPECT_EQ(store->ReadOnlyQuery("select count(*) as n from t_Item")->Field("n").ToLong(), 201);
  // Class 6 does not exist; an interrupted statement would raise an error instead of answering
  // empty.
  EXPECT_FALSE(store->FindItemClass(6).has_value());
}

TEST_F(SqliteStoreTest, ReadRecordsetsFindFieldsInAnyOrderAndLetterCase) {
  auto store = Seeded(PathOf("store.db"));
  store->ImportBarcodes({{4, 7, "B1", "r1"}, {4, 7, "B2", "r2"}, {4, 7, "B3", "r3"}});
  auto rows = store->ItemBarcodes(4, 7, Order{});
  // The same order on two rows, then another order, a field twice, other case.
  const std::vector<std::vector<std::string>> asked = {
      {"FBarCode", "FRemark", "FItemID"},
      {"FBarCode", "FRemark", "FItemID"},
      {"FRemark", "FRemark", "fbarcode", "FITEMID", "FTypeID", "FBarCode"}};
  // Rows one and two ask in the same order and row three in another, so a recordset that remembers
  // where it found a field would be caught answering the wrong column.
  for (std::size_t row = 0; row < asked.size(); ++row) {
    ASSERT_FALSE(rows->Eof());
    const std::string n = std::to_string(row + 1);
    for (const std::string& field : asked[row]) {
      SCOPED_TRACE(field + " in row " + n);
      const std::string lower = ToLowerAscii(field);
      const std::string expected = lower == "fbarcode" ? "B" + n
                                   : lower == "fremark" ? "r" + n
                                   : lower == "fitemid" ? "7"
                                                        : "4";
      EXPECT_EQ(rows->Field(field).ToText(), expected);
    }
    rows->MoveNext();
  }
  EXPECT_TRUE(rows->Eof());
}

TEST_F(SqliteStoreTest, ReadRecordsetsAnswerEachCellAsItsColumnHoldsIt) {
  auto store = Seeded(PathOf("store.db"));
  store->ImportBarcodes({{4, 7, "B2", "note"}, {4, 7, "B1", std::nullopt}});
  // Puts a blob into the text column, past the store's import, which takes text. Its bytes are 00,
  // FF and 41.
  RawDb(PathOf("store.db")).Exec("INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode, FRemark) "
                                 "VALUES (4, 7, 'B3', x'00ff41')");
  auto rows = store->ItemBarcodes(4, 7, Order{});
  EXPECT_EQ(rows->CountUpTo(10), 3);
  ASSERT_FALSE(rows->Eof());
  EXPECT_EQ(rows->Field("fbarcode").ToText(), "B1");
  EXPECT_TRUE(rows->Field("FRemark").IsNull());
  EXPECT_EQ(rows->Field("FTypeID").Type(), VarType::kLong);
  EXPECT_EQ(rows->Field("FItemID").ToLong(), 7);
  rows->MoveNext();
  EXPECT_EQ(rows->Field("FRemark").ToText(), "note");
  // The count runs from the current row on: one of three rows is passed, so 2.
  EXPECT_EQ(rows->CountUpTo(10), 2);
  rows->MoveNext();
  // The length keeps the NUL at the front; the blob must come through byte for byte, neither cut
  // at the NUL nor refused for the invalid FF.
  EXPECT_EQ(rows->Field("FRemark").ToText(), std::string("\0\xff" "A", 3)) << "a blob, as text";
  rows->MoveNext();
  EXPECT_TRUE(rows->Eof());
  EXPECT_THAT([&] { rows->MoveNext(); }, ErrorIs(kErrNoCurrentRecord));
  EXPECT_THAT([&] { rows->Field("FBarCode"); }, ErrorIs(kErrNoCurrentRecord));
  // An unknown name is reported as such even where there is no current row, ahead of the other
  // error.
  EXPECT_THAT([&] { rows->Field("FNope"); }, ErrorIs(kErrFieldNotFound));
  rows->Close();
  EXPECT_EQ(rows->State(), kStateClosed);
  // A closed recordset raises an error for Eof rather than answering True, which would look like
  // an empty result.
  EXPECT_THAT([&] { rows->Eof(); }, ErrorIs(3704));

  auto found = store->SearchBarcodes(Filter::Parse("where FTypeID=4 and FBarCode='B2' "));
  ASSERT_FALSE(found->Eof());
  EXPECT_EQ(found->Field("FNumber").ToText(), found->Field("FNUMBER").ToText());
  EXPECT_EQ(found->Field("FBarCode").ToText(), "B2");
  found->MoveNext();
  EXPECT_TRUE(found->Eof());
}

TEST_F(SqliteStoreTest, FilteredBarcodesAreReadAsTheCallerGoesAndCountFirst) {
  auto store = Seeded(PathOf("store.db"));
  std::vector<BarcodeRow> rows;
  // Ten rows for each of items 1 to 5, B100 to B149; items 1 and 2 make the 20 rows of the filter.
  for (int32_t i = 0; i < 50; ++i) rows.push_back({4, 1 + i % 5, "B" + std::to_string(100 + i), "r"});
  store->ImportBarcodes(rows);
  const Filter some = Filter::Parse("FItemID <= 2");  // 20 rows

  auto counted = store->FilteredBarcodes(some, Order{});
  EXPECT_EQ(counted->CountUpTo(100), 20);
  // CountUpTo stops at its limit: 7 means at least 7. Counting does not use rows up, as the 20
  // read next show.
  EXPECT_EQ(counted->CountUpTo(7), 7);
  EXPECT_EQ(Column(*counted, "FBarCode").size(), 20u);
  EXPECT_EQ(counted->CountUpTo(100), std::nullopt) << "not once rows were read";
  EXPECT_THAT([&] { counted->MoveNext(); }, ErrorIs(kErrNoCurrentRecord));
  EXPECT_THAT([&] { counted->Field("FBarCode"); }, ErrorIs(kErrNoCurrentRecord));
  EXPECT_THAT([&] { counted->Field("FNope"); }, ErrorIs(kErrFieldNotFound));

  // The store goes on writing and reading while a recordset is half read;
  // the recordset answers what its condition admitted when it began.
  auto half = store->FilteredBarcodes(some, Order{});
  ASSERT_FALSE(half->Eof());
  const std::string first = half->Field("FBarCode").ToText();
  half->MoveNext();
  store->ApplyChanges({BarcodeChange{ChangeKind::kNew, 1, "", 4, 1, "B999", std::nullopt, 0}},
                      "ana");
  EXPECT_EQ(Column(*store->FilteredBarcodes(some, Order{}), "FBarCode").size(), 21u);
  int32_t type_id = 4;
  // Item 3 lies outside the filter, so deleting its 10 barcodes must not change what `half` still
  // has to give.
  EXPECT_EQ(store->DeleteItemBarcodes(type_id, 3, "ana"), 10);
  std::size_t rest = Column(*half, "FBarCode").size();
  // One of the 20 rows was passed, so 19 are left. The bound is a lower one: B999 turning up as a
  // twentieth would not fail the test.
  EXPECT_GE(rest, 19u);
  half->Close();
  EXPECT_THAT([&] { half->Eof(); }, ErrorIs(3704));
  EXPECT_EQ(first, "B100");
}

TEST_F(SqliteStoreTest, FilteredBarcodesAnswerEachFieldWhateverOrderItIsAskedIn) {
  auto store = Seeded(PathOf("store.db"));
  store->ImportBarcodes({{4, 1, "B1", "r1"}, {4, 2, "B2", std::nullopt}, {4, 3, "B3", "r3"}});
  auto rows = store->FilteredBarcodes(Filter{}, Order{});
  // Reads the named fields of the current row in the order given, puts a blank after each, and
  // moves on, so each call takes the next row.
  auto read = [&](std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) {
      const Variant value = rows->Field(name);
      out += (value.IsNull() ? std::string("null") : value.ToText()) + " ";
    }
    rows->MoveNext();
    return out;
  };
  EXPECT_EQ(read({"FBarCode", "FItemID", "FRemark"}), "B1 1 r1 ");
  EXPECT_EQ(read({"FItemID", "fbarcode", "FRemark", "FBarCode"}), "2 B2 null B2 ");
  ASSERT_FALSE(rows->Eof());
  // The failed lookup must leave the row as it was: the next line still reads its fields.
  EXPECT_THAT([&] { rows->Field("FNope"); }, ErrorIs(kErrFieldNotFound));
  EXPECT_EQ(read({"FBarCode", "FRemark", "FItemID"}), "B3 r3 3 ");
  EXPECT_TRUE(rows->Eof());
}

TEST_F(SqliteStoreTest, ImportRefusesRepeatsAndBadRowsWhole) {
  auto store = Seeded(PathOf("store.db"));
  auto count = [&] {
    return Column(*store->FilteredBarcodes(Filter{}, Order{}), "FID").size();
  };
  EXPECT_THAT(
      [&] {
        // Both rows of the import carry A-1. The store is still empty, and neither row may stay,
        // not even the first, which is fine on its own.
        store->ImportBarcodes({{4, 1, "A-1", std::nullopt}, {4, 2, "A-1", std::nullopt}});
      },
      ErrorIs(kErrChangeRefused, _, HasSubstr("\"A-1\"")));
  EXPECT_EQ(count(), 0u);
  // The same barcode is allowed in two item classes: while repeats are off, it must be unique
  // within its class, not in the whole store.
  store->ImportBarcodes({{4, 1, "A-1", std::nullopt}, {5, 1, "A-1", std::nullopt}});
  EXPECT_EQ(count(), 2u);
  // Into a store that holds barcodes: row by row, the same checks.
  EXPECT_THAT(
      [&] {
        store->ImportBarcodes({{4, 2, "A-1", std::nullopt}});
      },
      ErrorIs(kErrChangeRefused, _, HasSubstr("\"A-1\" would be held twice in item class 4")));
  EXPECT_THAT(
      [&] {
        store->ImportBarcodes({{4, 999, "B-1", std::nullopt}});
      },
      ErrorIs(kErrChangeRefused, _,
              HasSubstr("row 1 names item 999, which does not exist in item class 4")));
  EXPECT_THAT(
      [&] {
        store->ImportBarcodes({{4, 1, "  ", std::nullopt}});
      },
      ErrorIs(kErrChangeRefused, _, HasSubstr("row 1 has an empty barcode")));
  EXPECT_EQ(count(), 2u);
  store->ImportBarcodes({{4, 2, "ZZABCZZ", std::nullopt}});
  auto hits = store->SearchBarcodes(Filter::Parse("FBarCode like '%ABC%'"));
  EXPECT_THAT(Column(*hits, "FBarCode"), ::testing::ElementsAre("ZZABCZZ"));
  store->SetRepeatsAllowed(true);
  store->ImportBarcodes({{4, 2, "A-1", std::nullopt}});
  // The two A-1 from before, ZZABCZZ, and the further A-1 that is let in once repeats are allowed.
  EXPECT_EQ(count(), 4u);
}

TEST_F(SqliteStoreTest, FieldRightsThatAreNo32BitNumberAreRefusedNotCut) {
  std::string path = PathOf("store.db");
  auto store = Seeded(path);
  store->AddUser("li");
  store->SetFieldRights("li", 4, FieldRights{0, 0});
  RawDb raw(path);
  struct Case {
    const char* stored;  // an SQL value for FNumberAccess
    std::optional<int32_t> mask;  // nullopt: refused
  };
  // Good values end up as whole numbers from -2147483648 to 2147483647: the column turns '262144'
  // and 262144.0 into integers as they are stored. 262144.5, the word and the blob stay what they
  // are, 2147483648 is one too large, and cutting 4295229440 to 32 bits would give 262144.
  const Case cases[] = {
      {"262144", 262144},
      {"'262144'", 262144},  // the column's affinity makes it a number
      {"-1", -1},
      {"262144.0", 262144},
      {"4295229440", std::nullopt},  // 0x100040000: its low 32 bits hold the view right
      {"2147483648", std::nullopt},
      {"262144.5", std::nullopt},
      {"'all'", std::nullopt},
      {"x'00000000'", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The value is put into the SQL as written, so that SQLite gives it the type of that literal.
    // There is one row in the table, so no WHERE is needed.
    raw.Exec(std::string("UPDATE t_FieldRight SET FNumberAccess = ") + c.stored);
    if (c.mask) {
      std::optional<FieldRights> rights = store->UserFieldRights("li", 4);
      ASSERT_TRUE(rights);
      EXPECT_EQ(rights->number_access, c.mask);
    } else {
      EXPECT_THAT([&] { store->UserFieldRights("li", 4); },
                  ErrorIs(kErrStoreFailed, "",
                          "The field right FNumberAccess of the user on item class 4 is not a "
                          "32-bit number."));
    }
  }
}

TEST_F(SqliteStoreTest, AFullDiskOrAnIoErrorWhileWritingStoresNothingAndSaysWhy) {
  // Declared first: the store has to be opened through it, and has to be closed before it goes.
  FailingFiles vfs;
  std::string path = PathOf("store.db");
  auto store = Seeded(path);
  store->ImportBarcodes({{4, 1, "KEPT-1", std::nullopt}});
  const Order order = ParseOrder("0FBarCode");
  struct Case {
    int failure;
    int32_t number;
    std::string says;
  };
  const Case cases[] = {
      {SQLITE_FULL, kErrStoreFull, "The disk is full (or the store file "},
      {SQLITE_IOERR_WRITE, kErrStoreIoError, "could not be read or written (disk I/O error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<BarcodeChange> changes;
    for (int32_t i = 0; i < 2000; ++i) {
      changes.push_back(BarcodeChange{ChangeKind::kNew, i + 1, "", 4, 1 + i % 200,
                                      "NEW-" + std::to_string(i), std::nullopt, 0});
    }
    // Armed just for the write under test, since seeding the store and importing KEPT-1 had to
    // succeed.
    FailingFiles::failure = c.failure;
    EXPECT_THAT([&] { store->ApplyChanges(changes, "ana"); },
                ErrorIs(c.number, "", AllOf(HasSubstr(c.says), HasSubstr("nothing was stored"))));
    FailingFiles::failure = 0;
    auto rows = store->FilteredBarcodes(Filter::Parse(""), order);
    // Also keeps the rounds apart: the second one sends the same barcodes, which would be refused
    // as repeats if the first had left one behind.
    EXPECT_EQ(Column(*rows, "FBarCode"), std::vector<std::string>{"KEPT-1"});
  }
}

}  // namespace
}  // namespace tolvane::services::testing
