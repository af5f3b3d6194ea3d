// What only the PostgreSQL store has: its location and where its password
// comes from, sockets, schema versions, the trigram index answering as a
// plain scan does (and as the SQLite store does), the item query's role,
// connections the server closed, saves the server cut off, and retries.
#include "services/pg_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "service_test_env.h"
#include "services/internal/pg_connection.h"
#include "services/internal/pg_location.h"
#include "services/internal/pg_queries.h"
#include "services/internal/pg_schema.h"
#include "services/messages.h"
#include "services/sqlite_store.h"
#include "services/store_errors.h"
#include "support/error_is.h"

namespace tolvane::services::testing {
namespace {

using internal::PgConnection;
using internal::PgParams;
using ::testing::_;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using tolvane::testing::ErrorIs;
using tolvane::testing::TempDir;

// Sets an environment variable for the life of the scope (unsets it for
// nullopt), and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PgLocation, RefusesSecretsAndWhatTheClientLibraryCannotRead) {
  ScopedServiceSession english("lang=en");  // the texts below are the English ones
  ScopedEnv no_password("TOLVANE_PASSWORD", std::nullopt);
  struct Case {
    std::string location;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"postgresql://ann:Pw-4f7a@127.0.0.1/db", "holds the login's secret"},
      {"postgresql://ann:Pw-4f7a@h@127.0.0.1/db", "holds the login's secret"},
      {"postgresql://ann@127.0.0.1/db?password=Pw-4f7a", "holds the login's secret"},
      {"postgresql://127.0.0.1/db?sslmode=require&sslpassword=Pw-4f7a", "secret"},
      {"postgresql://127.0.0.1/db?pass%77ord=Pw-4f7a", "secret"},
      {"postgresql://127.0.0.1/db?nosuchparameter=1", "cannot be read"},
      {"postgresql://127.0.0.1/db?sslmode=%zz", "cannot be read"},
      {"mysql://127.0.0.1/db", "is not a postgresql:// URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_THAT(
        [&] { internal::PgConnectParamsFor(c.location); },
        ErrorIs(kErrSessionInvalid, _, AllOf(HasSubstr(c.words), Not(HasSubstr("Pw-4f7a")))));
  }
}

TEST(PgLocation, HandsTheWholeUrlToTheClientLibraryWithTheStoresSettings) {
  auto value_of = [](const internal::PgConnectParams& params, const std::string& keyword) {
    std::optional<std::string> value;
    for (std::size_t i = 0; i < params.keywords.size(); ++i) {
      if (params.keywords[i] == keyword) value = params.values[i];
    }
    return value;
  };
  {
    ScopedEnv no_password("TOLVANE_PASSWORD", std::nullopt);
    internal::PgConnectParams params = internal::PgConnectParamsFor(
        "  "
        "POSTGRESQL://ana@db1:5433,db2/shop?sslmode=verify-full&target_session_attrs=read-write ");
    EXPECT_EQ(params.keywords.front(), "dbname");
    EXPECT_EQ(
        params.values.front(),
        "postgresql://ana@db1:5433,db2/shop?sslmode=verify-full&target_session_attrs=read-write");
    EXPECT_EQ(value_of(params, "client_encoding"), "UTF8");
    EXPECT_EQ(value_of(params, "connect_timeout"),
              std::to_string(internal::kDefaultConnectTimeoutSeconds));
    EXPECT_EQ(value_of(params, "password"), std::nullopt);
  }
  ScopedEnv password("TOLVANE_PASSWORD", "Pw-4f7a");
  internal::PgConnectParams params =
      internal::PgConnectParamsFor("postgresql:///shop?host=/run/pg&connect_timeout=3");
  EXPECT_EQ(value_of(params, "password"), "Pw-4f7a");
  EXPECT_EQ(value_of(params, "connect_timeout"), std::nullopt);  // the URL's stands
  EXPECT_THAT(params.display, Not(HasSubstr("Pw-4f7a")));
}

class PgStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PgTestServer::SkipOrFailWithoutServer()) GTEST_SKIP();
    location_ = PgTestServer::NewDatabase();
  }

  void TearDown() override {
    ReleaseThreadStores();
    if (!location_.empty()) PgTestServer::DropDatabase(location_);
  }

  // A connection of the test's own, as the superuser.
  PgConnection& Admin() {
    if (!admin_) admin_ = PgTestServer::Connect(location_);
    return *admin_;
  }

  std::string Scalar(const std::string& sql, const PgParams& params = {}) {
    internal::PgResult result = Admin().Exec("test", sql, params);
    return result.Rows() > 0 && !result.IsNull(0, 0) ? std::string(result.Text(0, 0)) : "<none>";
  }

  std::unique_ptr<PgBarcodeStore> Seeded(const std::string& location) {
    auto store = PgBarcodeStore::Open(location, PgBarcodeStore::OpenMode::kCreate);
    store->PutItemClass({4, "04", "Materials"});
    store->PutItemClass({5, "05", "Other"});
    std::vector<ItemRecord> items;
    for (int32_t id = 1; id <= 50; ++id) {
      items.push_back(
          {4, id, "1." + std::to_string(id), "Item " + std::to_string(id), "", false, 0});
    }
    items.push_back({5, 1, "5.1", "Other", "", false, 0});
    store->PutItems(items);
    return store;
  }

  // The folder of the throwaway server (scripts/pg_server.sh), or "".
  static std::string ServerDir() {
    const char* dir = std::getenv("TOLVANE_PG_DIR");
    return dir && *dir ? dir : "";
  }

  std::string location_;
  std::unique_ptr<PgConnection> admin_;
  ScopedServiceSession english_{"lang=en"};  // the texts below are the English ones
};

TEST_F(PgStoreTest, ReachesTheServerThroughItsSocketFolderToo) {
  if (ServerDir().empty()) GTEST_SKIP() << "the server is not one of scripts/pg_server.sh";
  Seeded(location_).reset();
  std::string port = location_.substr(location_.rfind(':') + 1);
  port = port.substr(0, port.find('/'));
  std::string database = location_.substr(location_.rfind('/') + 1);
  std::string socket = ServerDir() + "/sock";
  for (const std::string& location :
       {"postgresql://postgres@" + ReplaceAll(socket, "/", "%2F") + ":" + port + "/" + database,
        "postgresql:///" + database + "?host=" + socket + "&port=" + port + "&user=postgres"}) {
    SCOPED_TRACE(location);
    auto store = PgBarcodeStore::Open(location, PgBarcodeStore::OpenMode::kExisting);
    EXPECT_EQ(store->FindItemClass(4)->name, "Materials");
  }
  // A TLS setting reaches the client library: this server offers no TLS.
  EXPECT_THAT(
      [&] {
        PgBarcodeStore::Open(location_ + "?sslmode=require", PgBarcodeStore::OpenMode::kExisting);
      },
      ErrorIs(kErrStoreUnavailable, _, HasSubstr("SSL")));
}

TEST_F(PgStoreTest, PasswordComesFromTheEnvironmentOrThePassfileOnly) {
  if (ServerDir().empty()) GTEST_SKIP() << "the server is not one of scripts/pg_server.sh";
  Seeded(location_).reset();
  const std::string secret = "Pw-4f7a;x";
  Admin().ExecScript("test",
                     "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
                     "'tolvane_pw') THEN BEGIN CREATE ROLE tolvane_pw LOGIN; EXCEPTION WHEN "
                     "duplicate_object OR unique_violation THEN NULL; END; END IF; END $$; "
                     "GRANT tolvane_clerk TO tolvane_pw; ALTER ROLE tolvane_pw PASSWORD '" +
                         secret + "'");
  const std::string login = PgTestServer::WithDatabase(
      location_, location_.substr(location_.rfind('/') + 1), "tolvane_pw");
  ScopedEnv no_libpq_password("PGPASSWORD", std::nullopt);
  ScopedEnv no_passfile("PGPASSFILE", "/nonexistent/pgpass");
  auto open = [&] { return PgBarcodeStore::Open(login, PgBarcodeStore::OpenMode::kExisting); };
  {
    ScopedEnv none("TOLVANE_PASSWORD", std::nullopt);
    EXPECT_THAT(open, ErrorIs(kErrStoreUnavailable, _, HasSubstr("tolvane_pw")));
  }
  {
    ScopedEnv wrong("TOLVANE_PASSWORD", "Pw-wrong-9");
    EXPECT_THAT(open, ErrorIs(kErrStoreUnavailable, _,
                              AllOf(HasSubstr("authentication failed"), Not(HasSubstr("Pw-")))));
  }
  {
    ScopedEnv right("TOLVANE_PASSWORD", secret);
    EXPECT_EQ(open()->AuthenticatedUser(), "tolvane_pw");
  }
  {
    TempDir dir("pgpass");
    std::string port = location_.substr(location_.rfind(':') + 1);
    port = port.substr(0, port.find('/'));
    std::filesystem::path passfile =
        dir.Write("pgpass", "127.0.0.1:" + port + ":*:tolvane_pw:" + secret + "\n");
    std::filesystem::permissions(
        passfile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ScopedEnv none("TOLVANE_PASSWORD", std::nullopt);
    ScopedEnv file("PGPASSFILE", passfile.string());
    EXPECT_EQ(open()->AuthenticatedUser(), "tolvane_pw");
  }
  // Never in the property string.
  RegisterServices();
  Session session;
  session.store = login;
  session.password = secret;
  session.lang = "en";
  EXPECT_THAT(
      [&] {
        CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo)->getisrepeated(session.ToPropsString());
      },
      ErrorIs(
          kErrSessionInvalid, "Sarnix.clsServerBarCodeInfo",
          AllOf(HasSubstr("property string holds the login's secret"), Not(HasSubstr(secret)))));
}

TEST_F(PgStoreTest, OlderSchemaIsUpgradedByInitNewerAndForeignOnesAreRefused) {
  EXPECT_THAT([&] { PgBarcodeStore::Open(location_, PgBarcodeStore::OpenMode::kExisting); },
              ErrorIs(kErrStoreUnavailable, _, HasSubstr("holds no barcode store yet")));
  internal::PgMigrate(Admin(), 1);
  Admin().ExecScript("test",
                     "INSERT INTO t_itemclass VALUES (4, '04', 'Materials');"
                     "INSERT INTO t_item VALUES (4, 1, '1.01', 'Apple', '', 0, NULL);"
                     "INSERT INTO t_barcode (ftypeid, fitemid, fbarcode, fremark) VALUES "
                     "(4, 1, '6901234567892', 'kept'), (4, 1, 'ABCDEF', NULL)");
  EXPECT_THAT([&] { PgBarcodeStore::Open(location_, PgBarcodeStore::OpenMode::kExisting); },
              ErrorIs(kErrStoreUnavailable, _, HasSubstr("upgrade it with tolvane init")));
  auto store = PgBarcodeStore::Open(location_, PgBarcodeStore::OpenMode::kCreate);
  EXPECT_EQ(store->SchemaVersion(), PgBarcodeStore::kSchemaVersion);
  EXPECT_EQ(Scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_barcode_trgm'"), "1");
  auto hits = store->SearchBarcodes(Filter::Parse("FTypeID=4 and FBarCode like '%BCD%'"));
  EXPECT_THAT(Column(*hits, "FBarCode"), ElementsAre("ABCDEF"));
  auto all = store->ItemBarcodes(4, 1, Order{});
  EXPECT_THAT(Column(*all, "FRemark"), ElementsAre("kept", "<null>"));
  // Init again changes nothing.
  EXPECT_EQ(PgBarcodeStore::Open(location_, PgBarcodeStore::OpenMode::kCreate)->SchemaVersion(), PgBarcodeStore::kSchemaVersion);

  Admin().Exec("test", "UPDATE t_storeinfo SET fversion = 99");
  for (auto mode : {PgBarcodeStore::OpenMode::kExisting, PgBarcodeStore::OpenMode::kCreate}) {
    EXPECT_THAT([&] { PgBarcodeStore::Open(location_, mode); },
                ErrorIs(kErrStoreUnavailable, _,
                        AllOf(HasSubstr("schema version 99"),
                              HasSubstr("newer than this program knows (" + std::to_string(PgBarcodeStore::kSchemaVersion) + ")"))));
  }
  EXPECT_EQ(Scalar("SELECT fversion FROM t_storeinfo"), "99");

  Admin().ExecScript("test", "DROP TABLE t_storeinfo");
  EXPECT_THAT([&] { PgBarcodeStore::Open(location_, PgBarcodeStore::OpenMode::kCreate); },
              ErrorIs(kErrStoreUnavailable, _, HasSubstr("not a barcode store")));
}

TEST_F(PgStoreTest, InitGrantsTheClerkAndReaderRoles) {
  Seeded(location_).reset();
  struct Case {
    const char* table;
    const char* privilege;
    bool reader;
    bool clerk;
  };
  const Case cases[] = {
      {"t_item", "SELECT", true, true},         {"t_barcode", "SELECT", true, true},
      {"t_itemclass", "SELECT", true, true},    {"t_user", "SELECT", false, true},
      {"t_fieldright", "SELECT", false, true},  {"t_barcode", "INSERT", false, true},
      {"t_barcode", "DELETE", false, true},     {"t_item", "INSERT", false, false},
      {"t_fieldright", "UPDATE", false, false}, {"t_systemoption", "UPDATE", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.privilege);
    PgParams params;
    params.Add(c.table).Add(c.privilege);
    EXPECT_EQ(Scalar("SELECT has_table_privilege('tolvane_item_reader', $1, $2)", params),
              c.reader ? "t" : "f");
    EXPECT_EQ(Scalar("SELECT has_table_privilege('tolvane_clerk', $1, $2)", params),
              c.clerk ? "t" : "f");
  }
}

TEST_F(PgStoreTest, TrigramSearchAnswersTheRowsOfAPlainScanAndOfTheFileStore) {
  auto store = Seeded(location_);
  TempDir dir("pgtrgm");
  auto file = SqliteBarcodeStore::Open((dir.Path() / "store.db").string(),
                                       SqliteBarcodeStore::OpenMode::kCreate);
  file->PutItemClass({4, "04", "Materials"});
  file->PutItemClass({5, "05", "Other"});
  std::vector<ItemRecord> items;
  for (int32_t id = 1; id <= 50; ++id)
    items.push_back({4, id, "1." + std::to_string(id), "", "", false, 0});
  items.push_back({5, 1, "5.1", "", "", false, 0});
  file->PutItems(items);

  const std::vector<std::string> barcodes = {
      "AbcDef",        "abcdef",  "ÄBCdef", "äbcdef",       "x_yz12",   "x%yz",
      "12345",         "123",     "ab",     "日本語コード", "ＡＢＣ１", "ａｂｃ１",
      "6901234567892", "0006901", "69 01",  "AB'12",        "ABC",      "a\\b1",
      "50%off",        "x\\%y",   "ĲABC",   "iIıİ"};
  std::vector<BarcodeRow> rows;
  int32_t item = 1;
  for (const std::string& code : barcodes) rows.push_back({4, item++, code, std::nullopt});
  rows.push_back({5, 1, "abcdef", std::nullopt});
  store->ImportBarcodes(rows);
  file->ImportBarcodes(rows);

  std::vector<std::string> patterns = {
      "%abc%",  "%ABC%",  "%bcd%",    "%äbc%",      "%ÄBC%", "%_yz%", "%x_y%", "%23%",
      "%123%",  "%%",     "%本語%",   "%日本語コ%", "abc%",  "%def",  "%b_d%", "%ｂｃ１%",
      "%ＢＣ%", "%6901%", "%9 0%",    "%B''1%",     "%a%c%", "%zzz%", "%",     "_bc%",
      "%bcdef", "%bcd_f", "%abc_ef%", "_bcde_",     "%\\b%", "%a\\%", "a\\b1", "%0\\%%",
      "50%",    "%\\%%",  "x\\%y",    "%i%",        "%I%",   "%ı%"};
  patterns.push_back(std::string("%ab\0zzz%", 8));
  patterns.push_back(std::string("%abc\0%", 6));
  auto compare = [&](const std::string& stage) {
    for (const std::string& pattern : patterns) {
      SCOPED_TRACE(stage + " " + pattern);
      for (const char* form :
           {"where FTypeID=4 and FBarCode like '%s' ", "FBarCode not like '%s' and FTypeID = 4"}) {
        std::string filter = ReplaceAll(form, "%s", pattern);
        // The barcodes and the items they belong to (looked up one by one
        // where the trigrams narrow the search, joined elsewhere).
        for (const char* field : {"FBarCode", "FNumber"}) {
          std::vector<std::string> server =
              Column(*store->SearchBarcodes(Filter::Parse(filter)), field);
          std::vector<std::string> local =
              Column(*file->SearchBarcodes(Filter::Parse(filter)), field);
          EXPECT_EQ(server, local) << filter << " " << field;
        }
      }
    }
  };
  auto workers = [&] {
    return std::string(
        store->Connection().Exec("test", "SHOW max_parallel_workers_per_gather").Text(0, 0));
  };
  const std::string workers_before = workers();
  compare("planner's choice");
  // Narrowed searches ran without parallel workers; the setting ended with
  // each of them.
  EXPECT_EQ(workers(), workers_before);
  // The same with the trigram index forced wherever the planner can use it.
  store->Connection().Exec("test", "SET enable_seqscan = off");
  compare("index");
  internal::PgResult plan = store->Connection().Exec(
      "test",
      std::string("EXPLAIN SELECT fid FROM t_barcode b WHERE ") + internal::kPgFoldedBarcode +
          " LIKE '%6901%'");
  std::string text;
  for (int row = 0; row < plan.Rows(); ++row) text += std::string(plan.Text(row, 0)) + "\n";
  EXPECT_THAT(text, HasSubstr("ix_barcode_trgm"));
  store->Connection().Exec("test", "RESET enable_seqscan");

  // A whole number beyond the integer columns' range matches nothing.
  EXPECT_THAT(Column(*store->SearchBarcodes(
                         Filter::Parse("FTypeID = 99999999999 or FItemID < -99999999999")),
                     "FID"),
              ::testing::IsEmpty());
  // A pattern the server cannot hold is refused, not sent.
  EXPECT_THAT([&] { store->SearchBarcodes(Filter::Parse("FBarCode like '%\xff%'")); },
              ErrorIs(kErrFilterRefused, _, HasSubstr("not valid UTF-8")));
}

TEST_F(PgStoreTest, ItemQueryRunsReadOnlyUnderTheReaderRoleAndLeavesNoLock) {
  auto store = Seeded(location_);
  auto one = [&](const std::string& sql, const std::string& field) {
    auto recordset = store->ReadOnlyQuery(sql);
    return recordset->Field(field).ToText();
  };
  EXPECT_EQ(one("select current_user as u", "u"), "tolvane_item_reader");
  EXPECT_EQ(one("select current_setting('transaction_read_only') as r", "r"), "on");
  EXPECT_EQ(one("select current_setting('statement_timeout') as t", "t"), "10s");
  EXPECT_EQ(one("select IsNull(null, 'x') as v", "v"), "x");
  EXPECT_EQ(one("select count(*) as n from t_Item where FItemClassID = 4;", "n"), "50");

  // A session lock taken by the query does not outlive it.
  store->ReadOnlyQuery("select pg_advisory_lock(1416588407, 4) as l");
  EXPECT_EQ(Scalar("SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database "
                   "WHERE l.locktype = 'advisory' AND d.datname = current_database()"),
            "0");
  // Nor does a setting it changed.
  store->ReadOnlyQuery("select set_config('search_path', 'nowhere', false) as s");
  EXPECT_EQ(store->FindItemClass(4)->name, "Materials");

  struct Case {
    std::string sql;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"select g from generate_series(1, 200000) g", "more than 100000 rows"},
      {"select from t_Item", "answers no columns"},
      {"select 1 as a; select 2 as b", "more than one statement"},
      {"select * from t_User", "not one of t_Item, t_ItemClass, t_BarCode"},
      {"select * from t_Item for update", "not a plain query"},
      {"select nextval('t_barcode_fid_seq') as n", "may not"},
      {"with d as (delete from t_barcode returning 1) select * from d", "refused"},
      {"select 1 as a) x; drop table t_item; select (1", "refused"},
      {std::string("select 1\0 as a", 14), "NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_THAT(
        [&] { store->ReadOnlyQuery(c.sql); },
        ErrorIs(kErrQueryRefused, _, AllOf(HasSubstr(c.words), Not(HasSubstr("SQLSTATE")))));
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM t_item"), "51");
}

TEST_F(PgStoreTest, OnAServerStoreTheRightsAreTheLogins) {
  auto store = Seeded(location_);
  store->AddUser("ana");
  store->AddUser("bo");
  store->SetFieldRights("ana", 4, FieldRights{0, 0});
  store->SetFieldRights("bo", 4, FieldRights{0x40000, 0x40000});
  RegisterServices();
  auto rights_of = [&](const std::string& login, const std::string& user) {
    Session session;
    session.store = PgTestServer::AsLogin(location_, login);
    session.user = user;
    SetSessionProps(session.ToPropsString());
    int32_t type_id = 4;
    auto item_class = CreateObject<IGLData>(kProgIdGLData)->GetItemClass(type_id);
    item_class->Refresh();
    Variant rights =
        item_class->Properties()->Dictionary()->GetValue("FieldRight", Variant::Nothing());
    return rights.As<RecordDict>()->Value("FNumberAccess").ToLong();
  };
  EXPECT_EQ(rights_of("ana", ""), 0);
  EXPECT_EQ(rights_of("ana", "ana"), 0);
  EXPECT_EQ(rights_of("bo", ""), 0x40000);
  // The login ana may not borrow bo's rights.
  EXPECT_THAT([&] { rights_of("ana", "bo"); },
              ErrorIs(kErrSessionInvalid, "Bratch.GLData",
                      AllOf(HasSubstr("names the user bo"), HasSubstr("login ana"))));
}

// The backend that serves the store's connection, by its application name.
std::string BackendPid(internal::PgConnection& admin, const std::string& application) {
  PgParams params;
  params.Add(application);
  internal::PgResult result =
      admin.Exec("test", "SELECT pid FROM pg_stat_activity WHERE application_name = $1", params);
  return result.Rows() > 0 ? std::string(result.Text(0, 0)) : "";
}

TEST_F(PgStoreTest, ConnectionTheServerClosedBetweenCallsIsReopenedOnce) {
  Seeded(location_).reset();
  RegisterServices();
  Session session;
  session.store = location_ + "?application_name=tolvane-reopen";
  const std::string props = session.ToPropsString();
  auto info = [] { return CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo); };
  EXPECT_EQ(info()->getisrepeated(props), Variant(false));
  std::string first = BackendPid(Admin(), "tolvane-reopen");
  ASSERT_NE(first, "");
  PgParams pid;
  pid.Add(first);
  Admin().Exec("test", "SELECT pg_terminate_backend($1::integer, 5000)", pid);
  EXPECT_EQ(info()->getisrepeated(props), Variant(false));
  std::string second = BackendPid(Admin(), "tolvane-reopen");
  EXPECT_NE(second, first);
  EXPECT_NE(second, "");

  // An idle timeout of the server's closes it too.
  session.store =
      location_ + "?application_name=tolvane-idle&options=-c%20idle_session_timeout%3D100";
  const std::string idle = session.ToPropsString();
  EXPECT_EQ(info()->getisrepeated(idle), Variant(false));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(info()->getisrepeated(idle), Variant(false));
  int32_t type_id = 4;
  std::string barcode = "nothing";
  EXPECT_TRUE(info()->GetItemID(idle, type_id, barcode).IsNothing());
}

TEST_F(PgStoreTest, SaveCutOffByTheServerStoresNothingSaysSoAndTheNextCallWorks) {
  Seeded(location_).reset();
  RegisterServices();
  Session session;
  session.store = location_ + "?application_name=tolvane-fault";
  session.lang = "en";
  const std::string props = session.ToPropsString();
  auto changes = RecordVector::New();
  for (int i = 0; i < 30000; ++i) {
    changes->Add(Variant(BarcodeRecord("0", 4, 1 + i % 50, "F" + std::to_string(1000000 + i))));
  }
  auto update = [] { return CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate); };
  // The store's connection is open before the save, as between calls.
  EXPECT_EQ(CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo)->getisrepeated(props), Variant(false));

  // Hold the save at its first write, and end its backend there.
  Admin().Exec("test", "BEGIN");
  Admin().Exec("test", "LOCK TABLE t_barcode IN SHARE MODE");
  std::optional<Error> failure;
  bool stored = false;
  std::thread save([&] {
    try {
      stored = update()->saveIDs(props, changes).ToBool();
    } catch (const Error& error) {
      failure = error;
    }
  });
  auto admin2 = PgTestServer::Connect(location_);
  std::string pid;
  for (int i = 0; i < 1000 && pid.empty(); ++i) {
    internal::PgResult waiting =
        admin2->Exec("test",
                     "SELECT pid FROM pg_stat_activity WHERE application_name = 'tolvane-fault' "
                     "AND wait_event_type = 'Lock'");
    if (waiting.Rows() > 0)
      pid = std::string(waiting.Text(0, 0));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(pid, "");
  PgParams params;
  params.Add(pid);
  admin2->Exec("test", "SELECT pg_terminate_backend($1::integer, 5000)", params);
  save.join();
  Admin().Exec("test", "ROLLBACK");

  EXPECT_FALSE(stored);
  ASSERT_TRUE(failure.has_value());
  EXPECT_THAT(*failure,
              ErrorIs(kErrStoreUnavailable, "Sarnix.clsServerBarCodeUpdate",
                      AllOf(HasSubstr("not stored"), HasSubstr("connection to the server was lost"),
                            Not(HasSubstr("57P01")))));
  EXPECT_EQ(Scalar("SELECT count(*) FROM t_barcode"), "0");
  // The next call, on the same thread, works and saves.
  auto small = ChangeSet({BarcodeRecord("0", 4, 1, "AFTER-1")});
  EXPECT_EQ(update()->saveIDs(props, small), Variant(true));
  EXPECT_EQ(Scalar("SELECT count(*) FROM t_barcode"), "1");
}

TEST_F(PgStoreTest, SerialisationFailuresAndDeadlocksAreRunAgainABoundedNumberOfTimes) {
  auto store = Seeded(location_);
  // A trigger that fails the first `n` inserts as the server fails a
  // transaction that collided with another; the counter is a sequence,
  // which a rollback does not take back.
  auto fail_first = [&](int n, const char* state) {
    Admin().ExecScript(
        "test",
        "DROP TRIGGER IF EXISTS t_fault ON t_barcode; DROP SEQUENCE IF EXISTS s_fault; "
        "CREATE SEQUENCE s_fault; "
        "CREATE OR REPLACE FUNCTION f_fault() RETURNS trigger LANGUAGE plpgsql AS $$ "
        "BEGIN IF nextval('s_fault') <= " +
            std::to_string(n) + " THEN RAISE EXCEPTION 'collided' USING ERRCODE = '" + state +
            "'; END IF; RETURN NEW; END $$; "
            "CREATE TRIGGER t_fault BEFORE INSERT ON t_barcode "
            "FOR EACH ROW EXECUTE FUNCTION f_fault()");
  };
  auto save = [&](const std::string& barcode) {
    store->ApplyChanges({BarcodeChange{ChangeKind::kNew, 1, "", 4, 1, barcode, std::nullopt, 0}}, "");
  };
  fail_first(PgBarcodeStore::kMaxWriteAttempts - 1, "40001");
  save("RETRY-1");
  fail_first(2, "40P01");
  save("RETRY-2");
  fail_first(PgBarcodeStore::kMaxWriteAttempts, "40001");
  EXPECT_THAT(
      [&] { save("RETRY-3"); },
      ErrorIs(kErrStoreBusy, _, AllOf(HasSubstr("another workstation"), Not(HasSubstr("40001")))));
  EXPECT_EQ(Scalar("SELECT string_agg(fbarcode, ',' ORDER BY fid) FROM t_barcode"),
            "RETRY-1,RETRY-2");
  EXPECT_EQ(Scalar("SELECT last_value FROM s_fault"),
            std::to_string(PgBarcodeStore::kMaxWriteAttempts));
}

// An import learns its item classes as its rows come; another writer of
// those classes, or the owner setting an option, waits for it or it for
// them, whatever order the import's classes come in, and neither fails.
TEST_F(PgStoreTest, ImportAndOtherWritersWaitForEachOtherInsteadOfDeadlocking) {
  {
    auto store = Seeded(location_);
    store->PutItemClass({8, "08", "Packs"});
    store->PutItems({{8, 1, "8.1", "Pack", "", false, 0}});
  }
  // Were there a cycle, the import's own check would find it first and fail
  // it; the other writer's never runs in the test's time.
  const std::string importer = location_ + "?options=-c%20deadlock_timeout%3D50";
  const std::string other =
      location_ + "?application_name=tolvane-other&options=-c%20deadlock_timeout%3D60000";
  auto other_waits = [&] {
    for (int i = 0; i < 1000; ++i) {
      if (Scalar("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                 "WHERE a.application_name = 'tolvane-other' AND l.locktype = 'advisory' AND "
                 "NOT l.granted") != "0") {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  auto stored = [&](const std::string& prefix) {
    PgParams like;
    like.Add(prefix + "-%");
    return Scalar(
        "SELECT string_agg(fbarcode, ',' ORDER BY fbarcode) FROM t_barcode WHERE fbarcode LIKE $1",
        like);
  };
  struct Case {
    std::string writer;
    std::function<void(PgBarcodeStore&)> write;
    std::string stored;  // the other writer's barcodes
  };
  const std::vector<Case> cases = {
      {"a save of classes 4 and 8",
       [](PgBarcodeStore& store) {
         store.ApplyChanges({{ChangeKind::kNew, 1, "", 4, 2, "SAVE-4", std::nullopt, 0},
                             {ChangeKind::kNew, 2, "", 8, 1, "SAVE-8", std::nullopt, 0}},
                            "");
       },
       "SAVE-4,SAVE-8"},
      {"an import of class 4, then class 8",
       [](PgBarcodeStore& store) {
         auto write = store.BeginBulkWrite("");
         write->Add({{4, 3, "BULK-4", std::nullopt}});
         write->Add({{8, 1, "BULK-8", std::nullopt}});
         write->Commit();
       },
       "BULK-4,BULK-8"},
      {"the owner setting an option to the value it has",
       [](PgBarcodeStore& store) { store.SetOption(StoreOption::kGtinEquivalence, false); }, ""},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    const std::string own = "IMP" + std::to_string(++round);
    auto store = PgBarcodeStore::Open(importer, PgBarcodeStore::OpenMode::kExisting);
    auto write = store->BeginBulkWrite("");
    write->Add({{8, 1, own + "-8", std::nullopt}});
    std::optional<Error> other_failure;
    std::thread writer([&] {
      try {
        c.write(*PgBarcodeStore::Open(other, PgBarcodeStore::OpenMode::kExisting));
      } catch (const Error& error) {
        other_failure = error;
      }
    });
    EXPECT_TRUE(other_waits());
    std::optional<Error> import_failure;
    try {
      write->Add({{4, 1, own + "-4", std::nullopt}});
      write->Commit();
    } catch (const Error& error) {
      import_failure = error;
    }
    write.reset();
    writer.join();
    EXPECT_FALSE(import_failure.has_value()) << import_failure->Description();
    EXPECT_FALSE(other_failure.has_value()) << other_failure->Description();
    EXPECT_EQ(stored(own), own + "-4," + own + "-8");
    if (!c.stored.empty()) {
      EXPECT_EQ(stored(c.stored.substr(0, 4)), c.stored);
    }
  }
}

// What the import holds the locks of is what it can write: an item class
// made after it began does not exist to it.
TEST_F(PgStoreTest, ImportKnowsTheItemClassesOfItsStartOnly) {
  auto store = Seeded(location_);
  auto write = store->BeginBulkWrite("");
  {
    auto admin = PgBarcodeStore::Open(location_, PgBarcodeStore::OpenMode::kExisting);
    admin->PutItemClass({9, "09", "Late"});
    admin->PutItems({{9, 1, "9.1", "Late", "", false, 0}});
  }
  EXPECT_TRUE(write->ItemClassExists(4));
  EXPECT_FALSE(write->ItemClassExists(9));
  EXPECT_THAT([&] { write->Add({{9, 1, "LATE-9", std::nullopt}}); },
              ErrorIs(kErrChangeRefused, _, HasSubstr("item class 9")));
}

}  // namespace
}  // namespace tolvane::services::testing
