/*
 * Generates repeatable SQLite stores of barcodes and supplies the clock, the statement wrappers
 * and the result lines with which a service call is timed against plain SQL. A run takes a path
 * from CachedStore, or from WorkingCopy when it will write, and hands it to UseStore, which
 * publishes it in the property string under the process id. Batches wrapped by PerCall go to
 * Alternate, whose medians ReportPaired prints. A SQLite error that reaches Check ends the process
 * through Fail, so callers have no error path of their own. The list behind Removals lives until
 * exit, when it tells which copies to delete.
 */
#include "bench_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "services/register_services.h"
#include "services/session.h"
#include "services/sqlite_store.h"
#include "services/store_access.h"
#include "suite/gtin.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::bench {

namespace fs = std::filesystem;

// The multiplier is odd and does not end in 5, so it shares no factor with 10^10 and the
// remainders do not collide. The remainder stays below 10^10, which keeps the body at 12 digits: n
// = 1 gives 692654435761, n = 4 wraps round to 690617743044.
std::string Ean13(int64_t n) {
  const int64_t body = 690000000000LL + (n * 2654435761LL) % 10000000000LL;
  return WithGtinCheckDigit(std::to_string(body));
}

std::string ItemNumber(int32_t id) { return "1." + std::to_string(100000 + id); }

// std::exit runs the atexit handlers, so working copies are still removed, but the destructors of
// the caller's locals do not run.
void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

// SQLITE_ROW and SQLITE_DONE count as success so that the result of a step can be passed as well.
// Call it straight after the failing call, since sqlite3_errmsg describes the connection's latest
// one.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    Fail(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

std::string CacheDir() {
  const char* dir = std::getenv("TOLVANE_BENCH_CACHE");
  fs::path path = dir && *dir ? fs::path(dir) : fs::current_path() / "bench-cache";
  fs::create_directories(path);
  return path.string();
}

namespace {

void BuildStore(const StoreShape& shape, const std::string& path) {
  std::fprintf(stderr, "bench: building a store of %lld barcodes in %s ...\n",
               static_cast<long long>(shape.barcodes), path.c_str());
  {
    std::shared_ptr<services::BarcodeStore> store = services::CreateStore(path);
    store->PutItemClass({kType, "04", "Materials"});
    std::vector<services::ItemRecord> items;
    for (int32_t id = 1; id <= shape.items() + kSpareItems; ++id) {
      items.push_back({kType, id, ItemNumber(id), "Item " + std::to_string(id),
                       "Materials/Item " + std::to_string(id), false, 0});
    }
    // Items go in before the barcodes that refer to them, the spare ones included.
    store->PutItems(items);
    std::vector<services::BarcodeRow> rows;
    rows.reserve(static_cast<std::size_t>(shape.barcodes));
    for (int64_t n = 0; n < shape.barcodes; ++n) {
      rows.push_back({kType, shape.ItemOf(n), Ean13(n),
                      n % 3 == 0 ? std::optional<std::string>("r") : std::nullopt});
    }
    store->ImportBarcodes(rows);
  }
  // The block above has dropped its own reference by now; the thread's stores are let go before
  // the bare connection does its maintenance.
  services::ReleaseThreadStores();
  BareDb db(path);
  // CachedStore keeps the main file alone, so the write-ahead log has to be folded into it;
  // closing this last connection does the same for the pages VACUUM writes.
  db.Exec("PRAGMA wal_checkpoint(TRUNCATE); VACUUM");
}

std::vector<std::string>& Removals() {
  // Allocated and never freed, so that the list is still there when the exit handler walks it,
  // whatever the order of static destruction.
  static auto* paths = new std::vector<std::string>;
  return *paths;
}

}  // namespace

std::string CachedStore(const StoreShape& shape) {
  const std::string name = "store-" + std::to_string(shape.barcodes) + "-v" +
                           std::to_string(services::SqliteBarcodeStore::kSchemaVersion) + ".db";
  const fs::path path = fs::path(CacheDir()) / name;
  if (fs::exists(path)) return path.string();
  // Building under a name of its own and renaming at the end means that an interrupted build is
  // never taken for a finished store, and two processes building at once do not write into one
  // file.
  const fs::path partial = path.string() + ".part-" + std::to_string(::getpid());
  BuildStore(shape, partial.string());
  // The error code overload makes a missing side file no failure.
  std::error_code ec;
  fs::remove(partial.string() + "-wal", ec);
  fs::remove(partial.string() + "-shm", ec);
  fs::rename(partial, path);
  return path.string();
}

std::string WorkingCopy(const StoreShape& shape) {
  const std::string source = CachedStore(shape);
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolvane-bench-XXXXXX";
  // mkdtemp overwrites the X's in place, so `pattern` holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  const fs::path copy = fs::path(pattern) / "store.db";
  fs::copy_file(source, copy);
  // The list is empty just before the first copy, which registers the handler once; the push below
  // must therefore stay after this test.
  if (Removals().empty()) {
    // The thread's stores may be gone by now (thread-local objects go
    // first at exit); the files can go with connections open.
    std::atexit([] {
      std::error_code ec;
      for (const std::string& dir : Removals()) fs::remove_all(dir, ec);
    });
  }
  Removals().push_back(pattern);
  return copy.string();
}

void UseStore(const std::string& path) {
  // Every case times the program's work on a store the system has cached,
  // as a store in daily use is: read once here, the file no longer costs
  // whichever side happens to touch a page first (in `enter`, the window's
  // check ran first and paid the disk for the bare lookups of the same
  // codes). The cached stores of 1M barcodes go cold between runs.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::vector<char> block(std::size_t{1} << 20);
    // A short read ends the loop; a file of exact MiB blocks ends with a read of 0 bytes.
    while (std::fread(block.data(), 1, block.size(), file) == block.size()) {
    }
    std::fclose(file);
  }
  services::RegisterServices();
  services::Session session;
  session.store = path;
  session.user = "bench";
  CreateObject<ISharedProps>(kProgIdShareProps)
      ->SetProperty(static_cast<int32_t>(::getpid()), "PropsString", session.ToPropsString());
}

// --- Bare SQLite -----------------------------------------------------------

BareDb::BareDb(const std::string& path) {
  // Without SQLITE_OPEN_CREATE a wrong path is an error and not a new empty store. NOMUTEX leaves
  // it to the caller to use the connection from one thread at a time.
  Check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr),
        db_, "open");
  sqlite3_busy_timeout(db_, 5000);
  // The journal mode stays with the file, while the other two settings hold for this connection
  // only and are needed on each open.
  Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
}

BareDb::~BareDb() { sqlite3_close(db_); }

void BareDb::Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "?";
    sqlite3_free(message);
    Fail(sql + ": " + text);
  }
}

int64_t BareDb::QueryInt(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), db_, "prepare");
  int64_t value = 0;
  // A query that yields no row answers 0, as does a NULL in the first column.
  if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

void BareDb::DropTriggers() {
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db_,
                           "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger' AND "
                           "tbl_name = 't_BarCode'",
                           -1, &stmt, nullptr),
        db_, "prepare");
  std::vector<std::string> names;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    triggers_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
  }
  // The names are collected and the query finalized first, so that nothing is still reading
  // sqlite_schema while the drops change it.
  sqlite3_finalize(stmt);
  for (const std::string& name : names) Exec("DROP TRIGGER \"" + name + "\"");
}

void BareDb::RestoreTriggers() {
  for (const std::string& sql : triggers_) Exec(sql);
  // Clearing the list makes a second restore do nothing instead of creating the triggers twice.
  triggers_.clear();
}

// The statement must be destroyed before its BareDb, because sqlite3_close refuses to close a
// connection with open statements.
BareStatement::BareStatement(BareDb& db, const std::string& sql) : db_(db.get()) {
  Check(sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr), db_,
        "prepare");
}

BareStatement::~BareStatement() { sqlite3_finalize(stmt_); }

BareStatement& BareStatement::Int(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

BareStatement& BareStatement::Text(int index, const std::string& value) {
  // SQLITE_TRANSIENT has SQLite copy the text, so a temporary string may be passed.
  sqlite3_bind_text(stmt_, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}

int BareStatement::Drain() {
  int rows = 0;
  int rc = 0;
  const int columns = sqlite3_column_count(stmt_);
  // Volatile, so that the compiler cannot drop the column reads being timed.
  volatile int64_t sink = 0;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    for (int i = 0; i < columns; ++i) {
      if (sqlite3_column_type(stmt_, i) == SQLITE_TEXT) {
        sink = sink + sqlite3_column_bytes(stmt_, i) + *sqlite3_column_text(stmt_, i);
      } else {
        sink = sink + sqlite3_column_int64(stmt_, i);
      }
    }
    ++rows;
  }
  // After the loop `rc` is SQLITE_DONE or an error. The reset then allows new bindings; parameters
  // not bound again keep their values.
  Check(rc, db_, "step");
  sqlite3_reset(stmt_);
  return rows;
}

// --- Timing ----------------------------------------------------------------

double NowUs() {
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double Median(std::vector<double> values) {
  // An even count averages the middle two: 4, 1, 3, 2 gives 2.5. No values give 0.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Paired Alternate(int rounds, const Round& service, const Round& bare) {
  service();
  bare();
  std::vector<double> a;
  std::vector<double> b;
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    a.push_back(service());
    b.push_back(bare());
    // Each ratio pairs neighbouring rounds, so a slow spell of the machine hits both sides.
    // Service 10, 12, 30 and bare 10, 4, 10 give ratios 1, 3, 3 and the median 3, not 12 / 10.
    ratios.push_back(a.back() / b.back());
  }
  return {Median(a), Median(b), Median(ratios)};
}

Round PerCall(int calls, std::function<void()> call) {
  return PerCall(calls, [call = std::move(call)](int) { call(); });
}

Round PerCall(int calls, std::function<void(int)> call) {
  return [calls, call = std::move(call)] {
    const double start = NowUs();
    for (int i = 0; i < calls; ++i) call(i);
    // The clock is read once around the batch, so its cost is spread over the calls; `calls` must
    // be above 0.
    return (NowUs() - start) / calls;
  };
}

double TimeUs(const std::function<void()>& work) {
  const double start = NowUs();
  work();
  return NowUs() - start;
}

int Rounds(int fallback) {
  const char* text = std::getenv("TOLVANE_BENCH_ROUNDS");
  if (text && *text) {
    int value = std::atoi(text);
    // Text that is no number, zero and negative values fall through to the fallback.
    if (value > 0) return value;
  }
  return fallback;
}

void Report(const std::string& name, int64_t size, const std::map<std::string, double>& values) {
  std::printf("RESULT\t%s\t%lld", name.c_str(), static_cast<long long>(size));
  for (const auto& [key, value] : values) std::printf("\t%s=%.6g", key.c_str(), value);
  std::printf("\n");
  // Flushed so that a finished case is out even if a later one ends the process.
  std::fflush(stdout);
}

void ReportPaired(const std::string& name, int64_t size, const Paired& result,
                  std::map<std::string, double> extra) {
  // These three overwrite entries of the same name in `extra`.
  extra["service_us"] = result.service_us;
  extra["bare_us"] = result.bare_us;
  extra["ratio"] = result.ratio;
  Report(name, size, extra);
}

int DrainRecordset(Recordset& recordset, std::initializer_list<const char*> fields) {
  static volatile std::size_t sink = 0;
  int rows = 0;
  while (!recordset.Eof()) {
    for (const char* field : fields) {
      Variant value = recordset.Field(field);
      // Nulls are skipped, but their row still counts.
      if (!value.IsNull()) sink = sink + value.ToText().size();
    }
    recordset.MoveNext();
    ++rows;
  }
  return rows;
}

// For a size that is no multiple of the prime 7919, the first `size` picks hit each index once:
// size 10 starts 3, 2, 1. `size` must be above 0.
int64_t Pick(int64_t i, int64_t size) { return (i * 7919 + 13) % size; }

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace tolvane::bench
