// The barcode services on a SQLite store of 1,000,000 barcodes, each beside
// the same work done with bare SQLite statements on a connection of its
// own: an item's barcodes, an exact search, a substring search, and saving
// 30,000 new barcodes. The service side goes the way a call site does:
// create the service by ProgID, fetch the property string, call, read the
// recordset to its end.
//
// The store is built once per run in a temporary folder with a bulk load
// (ImportBarcodes) and removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/object_registry.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "services/internal/sqlite_queries.h"
#include "services/register_services.h"
#include "services/session.h"
#include "services/store_access.h"
#include "suite/gtin.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::services {
namespace {

// Times four kinds of barcode work in pairs of benchmark functions, one side through the
// registered services and the other through prepared SQLite statements. The first use of Fixture,
// direct or through a Bare statement, builds the store and opens the bare connection before a loop
// is timed, and later benchmarks reuse both. The read benchmarks walk the stored codes by a fixed
// stride, so both sides of a pair ask the same questions, and the rows per call show whether they
// got equal answers. The save benchmarks each write to a spare item and clear it again, which
// leaves the rows the reads expect untouched.
constexpr int32_t kType = 4;
constexpr int32_t kItems = 100000;
constexpr int32_t kBarcodes = 1000000;
constexpr int32_t kSaveCount = 30000;
constexpr int32_t kSaveItemService = kItems + 1;
constexpr int32_t kSaveItemBare = kItems + 2;

// The n-th barcode: "69" and ten digits that no other n gives, then the
// EAN-13 check digit.
std::string Ean13(int64_t n) {
  // The multiplier shares no factor with 10^10, so different n below 10^10 leave different
  // remainders and no barcode repeats. n = 1 gives the body 692654435761; n = 4 gives 10617743044,
  // cut to 0617743044, hence 690617743044. The product must fit int64_t, which holds for n up to
  // about 3.4 billion.
  int64_t body = 690000000000LL + (n * 2654435761LL) % 10000000000LL;
  return WithGtinCheckDigit(std::to_string(body));
}

// Item ids start at 1 and wrap: n = 99999 belongs to item 100000 and n = 100000 to item 1 again.
// With 1,000,000 barcodes each of the 100,000 items therefore owns exactly ten.
int32_t ItemOf(int64_t n) { return static_cast<int32_t>(1 + n % kItems); }

// Takes the three result codes that mean success for an exec, a prepare or a step and throws on
// the rest. The message is the connection's latest error, so call this before using the connection
// again.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

class Fixture {
 public:
  // The object is built on the first call and never deleted, so no destructor closes the
  // connection or removes the folder; the exit handler set in the constructor does both.
  static Fixture& Get() {
    static Fixture* fixture = new Fixture;  // removed by the atexit handler
    return *fixture;
  }

  const std::string& Props() const { return props_; }
  sqlite3* Bare() const { return bare_; }

 private:
  Fixture() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolvane-bench-XXXXXX";
    // mkdtemp writes the final name over the six X characters, so it needs the string's own
    // writable buffer. An unset or empty TMPDIR falls back to /tmp.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = (dir_ / "store.db").string();
    std::atexit([] {
      Fixture& self = Get();
      // The connections are closed before the folder goes. sqlite3_close refuses while a statement
      // is still open, which is why Bare statements live inside the benchmark functions and are
      // finalized when those return.
      sqlite3_close(self.bare_);
      ReleaseThreadStores();
      // With an error code remove_all reports failure without throwing; an exception leaving an
      // exit handler would end the process through std::terminate.
      std::error_code ec;
      std::filesystem::remove_all(self.dir_, ec);
    });

    std::shared_ptr<BarcodeStore> store = CreateStore(path_);
    store->PutItemClass({kType, "04", "Materials"});
    std::vector<ItemRecord> items;
    // The two items past kItems get no barcodes from the load, since ItemOf stops at kItems. They
    // are kSaveItemService and kSaveItemBare.
    items.reserve(kItems + 2);
    for (int32_t id = 1; id <= kItems + 2; ++id) {
      items.push_back({kType, id, "1." + std::to_string(100000 + id), "Item " + std::to_string(id),
                       "Materials/Item " + std::to_string(id), false, 0});
    }
    store->PutItems(items);
    std::vector<BarcodeRow> rows;
    rows.reserve(kBarcodes);
    for (int64_t n = 0; n < kBarcodes; ++n) {
      // Every third barcode has the remark "r" and the others have none, so reads meet both text
      // and NULL in that column.
      rows.push_back({kType, ItemOf(n), Ean13(n), n % 3 == 0 ? std::optional<std::string>("r")
                                                             : std::nullopt});
    }
    std::fprintf(stderr, "building a store of %d barcodes in %s ...\n", kBarcodes, path_.c_str());
    store->ImportBarcodes(rows);

    // Registration comes first, because the CreateObject call below looks its class up by ProgID.
    // The store path and user travel to the services inside the property string.
    RegisterServices();
    Session session;
    session.store = path_;
    session.user = "bench";
    props_ = session.ToPropsString();
    CreateObject<ISharedProps>(kProgIdShareProps)
        ->SetProperty(static_cast<int32_t>(::getpid()), "PropsString", props_);

    // Without SQLITE_OPEN_CREATE a wrong path fails instead of making an empty store. NOMUTEX
    // drops the connection's lock, so two threads must not use it at once.
    Check(sqlite3_open_v2(path_.c_str(), &bare_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                          nullptr),
          bare_, "open");
    sqlite3_busy_timeout(bare_, 5000);
    // Both settings belong to a connection and are not kept in the database file, so this
    // connection has to set them for itself.
    Check(sqlite3_exec(bare_, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON", nullptr,
                       nullptr, nullptr),
          bare_, "pragma");
  }

  std::filesystem::path dir_;
  std::string path_;
  std::string props_;
  sqlite3* bare_ = nullptr;
};

// A statement of the bare side, prepared once.
class Bare {
 public:
  // Asking the fixture for its connection builds the store if need be, so the bare benchmarks need
  // no call to Fixture::Get() of their own.
  explicit Bare(const std::string& sql) : db_(Fixture::Get().Bare()) {
    Check(sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr),
          db_, "prepare");
  }
  ~Bare() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same statement a second time.
  Bare(const Bare&) = delete;
  Bare& operator=(const Bare&) = delete;

  sqlite3_stmt* get() const { return stmt_; }
  // Steps to the end, reading every column of every row; answers the rows.
  int Drain() {
    int rows = 0;
    int rc = 0;
    const int columns = sqlite3_column_count(stmt_);
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
      for (int i = 0; i < columns; ++i) {
        // Anything but text is read as an integer, and a NULL then reads as 0. DoNotOptimize keeps
        // the compiler from dropping reads whose values go unused.
        if (sqlite3_column_type(stmt_, i) == SQLITE_TEXT) {
          benchmark::DoNotOptimize(sqlite3_column_text(stmt_, i));
        } else {
          benchmark::DoNotOptimize(sqlite3_column_int64(stmt_, i));
        }
      }
      ++rows;
    }
    Check(rc, db_, "step");
    // A statement that has been stepped must be reset before it takes new values. The reset keeps
    // the old bindings, so a caller has to rebind just what changes. On a failed step Check throws
    // before this point and the destructor finalizes the statement.
    sqlite3_reset(stmt_);
    return rows;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Reads every field of every row, as the loaders do.
int DrainRecordset(Recordset& recordset, const std::vector<const char*>& fields) {
  int rows = 0;
  while (!recordset.Eof()) {
    for (const char* field : fields) benchmark::DoNotOptimize(recordset.Field(field));
    recordset.MoveNext();
    ++rows;
  }
  return rows;
}

// --- An item's barcodes ----------------------------------------------------

void BM_ItemBarcodes_Service(benchmark::State& state) {
  Fixture::Get();
  int64_t i = 0;
  int rows = 0;
  for (auto _ : state) {
    int32_t type_id = kType;
    // 7919 shares no factor with 100,000, so 100,000 calls in a row visit each item once, in
    // scattered order: 1, 7920, 15839 and so on.
    int32_t item_id = ItemOf(i++ * 7919);
    std::string order;
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    auto recordset = info->GetIDSet(GetPropsString(), type_id, item_id, order);
    rows += DrainRecordset(*recordset, {"FBarCode", "FRemark", "FID"});
  }
  // Should come to 10 on both sides, the number of barcodes an item owns.
  state.counters["rows/call"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ItemBarcodes_Service)->Unit(benchmark::kMicrosecond);

void BM_ItemBarcodes_Bare(benchmark::State& state) {
  // The item 1 is a filler: just the SQL text is kept, and the loop binds the real type and item.
  Bare statement(internal::ItemBarcodesQuery(kType, 1, Order{}).sql);
  int64_t i = 0;
  int rows = 0;
  for (auto _ : state) {
    sqlite3_bind_int(statement.get(), 1, kType);
    sqlite3_bind_int(statement.get(), 2, ItemOf(i++ * 7919));
    rows += statement.Drain();
  }
  state.counters["rows/call"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ItemBarcodes_Bare)->Unit(benchmark::kMicrosecond);

// --- Exact search ------------------------------------------------------------

void BM_ExactSearch_Service(benchmark::State& state) {
  Fixture::Get();
  int64_t i = 0;
  int rows = 0;
  for (auto _ : state) {
    // The product is reduced to a number below kBarcodes, so the barcode sought is a stored one
    // and each search finds one row. The bare side makes its code inside the timed loop too, which
    // keeps that cost equal.
    std::string filter =
        "where FTypeID=" + std::to_string(kType) + " and FBarCode='" + Ean13(i++ * 104729 % kBarcodes) + "' ";
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    auto recordset = info->SeachBarCode(GetPropsString(), filter);
    rows += DrainRecordset(*recordset, {"FNumber", "FName", "FFullName", "FBarCode"});
  }
  state.counters["rows/call"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExactSearch_Service)->Unit(benchmark::kMicrosecond);

void BM_ExactSearch_Bare(benchmark::State& state) {
  Bare statement(internal::SearchQuery(Filter::Parse("FTypeID=4 and FBarCode='x'")).sql);
  int64_t i = 0;
  int rows = 0;
  for (auto _ : state) {
    std::string code = Ean13(i++ * 104729 % kBarcodes);
    sqlite3_bind_int(statement.get(), 1, kType);
    // TRANSIENT makes SQLite copy the text. The binding outlives the reset in Drain, while the
    // string ends with this iteration.
    sqlite3_bind_text(statement.get(), 2, code.c_str(), static_cast<int>(code.size()),
                      SQLITE_TRANSIENT);
    rows += statement.Drain();
  }
  state.counters["rows/call"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExactSearch_Bare)->Unit(benchmark::kMicrosecond);

// --- Substring search ----------------------------------------------------------

// Six digits from the middle of a stored barcode: about ten hits each.
std::string Fragment(int64_t i) { return Ean13(i * 15485863 % kBarcodes).substr(4, 6); }

void BM_SubstringSearch_Service(benchmark::State& state) {
  Fixture::Get();
  int64_t i = 0;
  int rows = 0;
  for (auto _ : state) {
    std::string filter =
        "where FTypeID=" + std::to_string(kType) + " and FBarCode like '%" + Fragment(i++) + "%' ";
    auto info = CreateObject<IBarcodeInfo>(kProgIdBarCodeInfo);
    auto recordset = info->SeachBarCode(GetPropsString(), filter);
    rows += DrainRecordset(*recordset, {"FNumber", "FName", "FFullName", "FBarCode"});
  }
  state.counters["rows/call"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SubstringSearch_Service)->Unit(benchmark::kMicrosecond);

// The statement the service runs (the trigram index, then like on the row).
void BM_SubstringSearch_Bare(benchmark::State& state) {
  Bare statement(internal::SearchQuery(Filter::Parse("FTypeID=4 and FBarCode like '%xyz%'")).sql);
  int64_t i = 0;
  int rows = 0;
  for (auto _ : state) {
    std::string pattern = "%" + Fragment(i++) + "%";
    sqlite3_bind_int(statement.get(), 1, kType);
    sqlite3_bind_text(statement.get(), 2, pattern.c_str(), static_cast<int>(pattern.size()),
                      SQLITE_TRANSIENT);
    rows += statement.Drain();
  }
  state.counters["rows/call"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SubstringSearch_Bare)->Unit(benchmark::kMicrosecond);

// The plain scan that the index replaces, for scale.
void BM_SubstringSearch_BareScan(benchmark::State& state) {
  // The plus before FTypeID keeps SQLite from using an index on that column, and a pattern that
  // begins with % cannot be looked up in an ordinary index, so the rows are read one by one.
  Bare statement(
      "SELECT i.FNumber, i.FName, i.FFullName, b.FBarCode FROM t_BarCode b LEFT JOIN t_Item i "
      "ON i.FItemClassID = b.FTypeID AND i.FItemID = b.FItemID "
      "WHERE +b.FTypeID = ?1 AND b.FBarCode LIKE ?2 ORDER BY b.FBarCode, b.FID");
  int64_t i = 0;
  int rows = 0;
  for (auto _ : state) {
    std::string pattern = "%" + Fragment(i++) + "%";
    sqlite3_bind_int(statement.get(), 1, kType);
    sqlite3_bind_text(statement.get(), 2, pattern.c_str(), static_cast<int>(pattern.size()),
                      SQLITE_TRANSIENT);
    rows += statement.Drain();
  }
  state.counters["rows/call"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SubstringSearch_BareScan)->Unit(benchmark::kMillisecond)->Iterations(10);

// --- Saving 30,000 new barcodes ------------------------------------------------

std::string SavedCode(int64_t round, int32_t n) {
  // The dash keeps the pairs apart: round 1 with n 11 gives "S1-11" and round 11 with n 1 gives
  // "S11-1". The leading S separates these codes from the all-digit stored ones.
  return "S" + std::to_string(round) + "-" + std::to_string(n);
}

void BM_Save30000_Service(benchmark::State& state) {
  Fixture::Get();
  int64_t round = 0;
  for (auto _ : state) {
    // Building 30,000 records is the caller's work, so the clock stands still until the change set
    // is complete.
    state.PauseTiming();
    auto changes = RecordVector::New();
    for (int32_t n = 0; n < kSaveCount; ++n) {
      auto record = RecordDict::New();
      record->SetValue("Mode", "0");
      record->SetValue("NO", std::to_string(n + 1));
      record->SetValue("FTypeID", kType);
      record->SetValue("FItemID", kSaveItemService);
      record->SetValue("FBarCode", SavedCode(round, n));
      record->SetValue("FRemark", "");
      record->SetValue("FID", "");
      changes->Add(Variant(record));
    }
    state.ResumeTiming();

    auto update = CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate);
    // SkipWithError marks the run as failed but does not leave the loop body, so the clean-up
    // below still happens.
    if (!update->saveIDs(GetPropsString(), changes).ToBool()) state.SkipWithError("not saved");

    state.PauseTiming();
    int32_t type_id = kType;
    int32_t item_id = kSaveItemService;
    update->DeleteIDs(GetPropsString(), type_id, item_id);
    ++round;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSaveCount);
}
BENCHMARK(BM_Save30000_Service)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Save30000_Bare(benchmark::State& state) {
  sqlite3* db = Fixture::Get().Bare();
  Bare insert(
      "INSERT INTO t_BarCode (FTypeID, FItemID, FBarCode, FRemark) VALUES (?1, ?2, ?3, ?4)");
  int64_t round = 0;
  for (auto _ : state) {
    // One transaction holds all the rows; without it each insert would commit by itself. IMMEDIATE
    // takes the write lock at the start instead of at the first insert.
    Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    for (int32_t n = 0; n < kSaveCount; ++n) {
      std::string code = SavedCode(round, n);
      sqlite3_bind_int(insert.get(), 1, kType);
      sqlite3_bind_int(insert.get(), 2, kSaveItemBare);
      sqlite3_bind_text(insert.get(), 3, code.c_str(), static_cast<int>(code.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_text(insert.get(), 4, "", 0, SQLITE_STATIC);
      insert.Drain();
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

    state.PauseTiming();
    // Clears this side's spare item off the clock, so each round inserts into a store of the same
    // size.
    std::string cleanup = "DELETE FROM t_BarCode WHERE FTypeID = " + std::to_string(kType) +
                          " AND FItemID = " + std::to_string(kSaveItemBare);
    Check(sqlite3_exec(db, cleanup.c_str(), nullptr, nullptr, nullptr), db, "delete");
    ++round;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSaveCount);
}
BENCHMARK(BM_Save30000_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tolvane::services
