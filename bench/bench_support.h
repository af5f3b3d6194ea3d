// bench_support.h
//
// What the store benchmarks share: the generated stores (13-digit EAN-13
// barcodes, 10 per item, built once into a cache folder and reused by every
// later run), bare SQLite statements, alternating timing of a service side
// and a bare side in one process, and the result lines that bench/run.sh
// gathers into its table.
//
// A result line is tab-separated: "RESULT", the case, the store size, then
// key=value pairs (times in microseconds per operation, medians over the
// rounds; ratio is the median of the per-round ratios service / bare).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace tolvane {
class Recordset;
}

namespace tolvane::bench {

inline constexpr int32_t kType = 4;
inline constexpr int32_t kBarcodesPerItem = 10;
// Items past the stored ones, with no barcodes: saves and imports go there.
inline constexpr int32_t kSpareItems = 40;

// The n-th barcode: "69", ten digits that no other n below 10^10 gives, and
// the EAN-13 check digit.
std::string Ean13(int64_t n);

// The item code (FNumber) of item `id`.
std::string ItemNumber(int32_t id);

// A generated store of `barcodes` barcodes: items 1 .. barcodes / 10 hold
// barcodes Ean13(n) for n in 0 .. barcodes - 1, n going to item
// 1 + n % items, FID n + 1; every third has the remark "r". Items
// items + 1 .. items + kSpareItems hold none.
struct StoreShape {
  int64_t barcodes = 0;
  int32_t items() const { return static_cast<int32_t>(barcodes / kBarcodesPerItem); }
  int32_t ItemOf(int64_t n) const { return static_cast<int32_t>(1 + n % items()); }
};

// The cache folder: $TOLVANE_BENCH_CACHE, else bench-cache in the working
// folder.
std::string CacheDir();

// The path of the cached store of `shape`, built first when missing. The
// file name carries the store's schema version, so a new schema builds new
// stores.
std::string CachedStore(const StoreShape& shape);

// A private copy of the cached store (for benchmarks that write), removed
// by the process at exit.
std::string WorkingCopy(const StoreShape& shape);

// Reads `path` through once (so that the system caches it), registers the
// real services and makes `path` the store of the process's property
// string.
void UseStore(const std::string& path);

[[noreturn]] void Fail(const std::string& what);
void Check(int rc, sqlite3* db, const char* what);

// A bare connection on a store file, as a program using SQLite directly
// would open it.
class BareDb {
 public:
  explicit BareDb(const std::string& path);
  ~BareDb();
  BareDb(const BareDb&) = delete;
  BareDb& operator=(const BareDb&) = delete;
  sqlite3* get() const { return db_; }
  void Exec(const std::string& sql);
  int64_t QueryInt(const std::string& sql);

  // Drops the triggers of t_BarCode (remembering them), so that the bare
  // side writes with no index upkeep; Restore puts them back.
  void DropTriggers();
  void RestoreTriggers();

 private:
  sqlite3* db_ = nullptr;
  std::vector<std::string> triggers_;
};

// A bare statement, prepared once.
class BareStatement {
 public:
  BareStatement(BareDb& db, const std::string& sql);
  ~BareStatement();
  BareStatement(const BareStatement&) = delete;
  BareStatement& operator=(const BareStatement&) = delete;
  BareStatement& Int(int index, int64_t value);
  BareStatement& Text(int index, const std::string& value);
  // Steps to the end reading every column of every row, then resets;
  // answers the rows.
  int Drain();

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Monotonic clock, microseconds.
double NowUs();

double Median(std::vector<double> values);

// One round of one side: runs its batch and answers microseconds per
// operation.
using Round = std::function<double()>;

struct Paired {
  double service_us = 0;
  double bare_us = 0;
  double ratio = 0;
};

// Runs one warm-up of each side, then `rounds` rounds of service, bare,
// service, bare ...: the medians and the median of the per-round ratios.
Paired Alternate(int rounds, const Round& service, const Round& bare);

// A round of `calls` calls of `call` (given the call's index, 0 .. calls -
// 1, in the second form): microseconds per call.
Round PerCall(int calls, std::function<void()> call);
Round PerCall(int calls, std::function<void(int)> call);

// The microseconds `work` takes (for rounds that time part of their work).
double TimeUs(const std::function<void()>& work);

// Rounds from $TOLVANE_BENCH_ROUNDS, else `fallback`.
int Rounds(int fallback);

// Prints one result line.
void Report(const std::string& name, int64_t size, const std::map<std::string, double>& values);

// Prints the result line of a paired case: service_us, bare_us and ratio,
// and any `extra` values.
void ReportPaired(const std::string& name, int64_t size, const Paired& result,
                  std::map<std::string, double> extra = {});

// Reads every named field of every row, as the window's loaders do;
// answers the rows.
int DrainRecordset(Recordset& recordset, std::initializer_list<const char*> fields);

// The i-th of a spread over 0 .. size - 1.
int64_t Pick(int64_t i, int64_t size);

// The process's peak resident set so far, in KiB.
long MaxRssKb();

}  // namespace tolvane::bench
