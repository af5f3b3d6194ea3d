// window_load_bench.cpp
//
// Loading barcodes into the maintenance window's grid from a recordset (the
// direct-mode loader), at 1,000, 8,000 and 32,767 rows (the window's limit):
// the time of the load alone, and the memory it takes. The cost must grow
// linearly with the number of rows (the complexity fit is printed as BigO).
// A source one row over the limit must fail at once with nothing shown.
//
// Counters:
//   peak_bytes     the most heap the load had in use at one time, above what
//                  the started window already held (operator new, counted)
//   held_bytes     the heap the loaded grid keeps once the load returned
//   peak_bytes/row peak_bytes divided by the number of rows
//   max_rss_kb     the process's peak resident set so far (getrusage)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "platform/error.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

// ---- Heap accounting --------------------------------------------------------

namespace {

std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void* CountedAlloc(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const std::size_t now = heap_in_use += malloc_usable_size(p);
  std::size_t peak = heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void CountedFree(void* p) noexcept {
  if (!p) return;
  heap_in_use -= malloc_usable_size(p);
  std::free(p);
}

// Starts a new peak from what is in use now; answers that baseline.
std::size_t ResetPeak() {
  const std::size_t now = heap_in_use.load();
  heap_peak.store(now);
  return now;
}

}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace tolvane {
namespace {

using Row = std::array<Variant, 3>;  // FBarCode, FRemark, FID
using Rows = std::vector<Row>;

// A forward-only recordset over rows built once, so that handing out a new
// one costs nothing and the measure is the window's alone.
class RowsRecordset : public Recordset {
 public:
  explicit RowsRecordset(std::shared_ptr<const Rows> rows) : rows_(std::move(rows)) {}
  bool Eof() const override { return position_ >= rows_->size(); }
  void MoveNext() override {
    if (Eof()) RaiseInternal(kErrNoCurrentRecord, "No current record");
    ++position_;
  }
  void Close() override { state_ = kStateClosed; }
  int32_t State() const override { return state_; }
  Variant Field(std::string_view name) const override {
    if (Eof()) RaiseInternal(kErrNoCurrentRecord, "No current record");
    const Row& row = (*rows_)[position_];
    if (name == "FBarCode") return row[0];
    if (name == "FRemark") return row[1];
    if (name == "FID") return row[2];
    RaiseInternal(kErrFieldNotFound, "Item not found in this collection");
  }

 private:
  std::shared_ptr<const Rows> rows_;
  std::size_t position_ = 0;
  int32_t state_ = kStateOpen;
};

class BenchBarcodeInfo : public IBarcodeInfo {
 public:
  explicit BenchBarcodeInfo(std::shared_ptr<const Rows> rows) : rows_(std::move(rows)) {}
  std::shared_ptr<Recordset> GetIDSet(const std::string&, int32_t&, int32_t&,
                                      std::string&) override {
    return std::make_shared<RowsRecordset>(rows_);
  }
  std::shared_ptr<Recordset> GetAllIDSet(const std::string&, std::string&, std::string&) override {
    return std::make_shared<RowsRecordset>(rows_);
  }
  std::shared_ptr<Recordset> SeachBarCode(const std::string&, std::string&) override {
    return std::make_shared<RowsRecordset>(std::make_shared<const Rows>());
  }
  Variant GetItemID(const std::string&, int32_t&, std::string&) override { return Variant::Nothing(); }
  Variant getisrepeated(const std::string&) override { return false; }

 private:
  std::shared_ptr<const Rows> rows_;
};

class BenchShareProps : public ISharedProps {
 public:
  Variant GetProperty(int32_t&, std::string&) override { return std::string("bench"); }
  void SetProperty(int32_t, const std::string&, Variant) override {}
};

// EAN-13-like barcodes, every fourth row with a remark.
std::shared_ptr<const Rows> MakeRows(int32_t count) {
  auto rows = std::make_shared<Rows>();
  rows->reserve(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "690%010d", i);
    Variant remark = i % 4 == 0 ? Variant(std::string("箱装")) : Variant::Null();
    rows->push_back({Variant(std::string(code)), remark, Variant(std::to_string(100000 + i))});
  }
  return rows;
}

long MaxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The services the window's start-up and loader call, for one benchmark.
struct BenchSuite {
  explicit BenchSuite(std::shared_ptr<const Rows> rows)
      : info(kProgIdBarCodeInfo,
             [rows] { return std::make_shared<BenchBarcodeInfo>(rows); }),
        props(kProgIdShareProps, [] { return std::make_shared<BenchShareProps>(); }) {
    g_lTypeID = 7;
    g_lItemID = 0;  // no lock check
    g_lMode = kModeDirect;
  }
  ScopedRegistration info;
  ScopedRegistration props;
};

void BM_LoadFromRecordset(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  BenchSuite suite(MakeRows(count));
  std::size_t peak_bytes = 0;
  std::size_t held_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<frmBarCode>();
    window->Load();
    const std::size_t baseline = ResetPeak();
    state.ResumeTiming();

    window->DisplayIDs("");

    state.PauseTiming();
    peak_bytes = std::max(peak_bytes, heap_peak.load() - baseline);
    held_bytes = std::max(held_bytes, heap_in_use.load() - baseline);
    if (window->Tav.Rows().Count() != count + 2) {
      state.SkipWithError("the grid does not hold every barcode");
    }
    window.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["peak_bytes"] = static_cast<double>(peak_bytes);
  state.counters["held_bytes"] = static_cast<double>(held_bytes);
  state.counters["peak_bytes/row"] = static_cast<double>(peak_bytes) / count;
  state.counters["max_rss_kb"] = static_cast<double>(MaxRssKb());
}
BENCHMARK(BM_LoadFromRecordset)
    ->Arg(1000)
    ->Arg(8000)
    ->Arg(32767)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One row over the limit: refused whole, the grid left empty.
void BM_LoadOverTheLimitFails(benchmark::State& state) {
  BenchSuite suite(MakeRows(kMaxGridRows + 1));
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<frmBarCode>();
    window->Load();
    state.ResumeTiming();
    bool refused = false;
    try {
      window->DisplayIDs("");
    } catch (const Error& error) {
      refused = error.Number() == kErrOverflow;
    }
    state.PauseTiming();
    if (!refused) state.SkipWithError("a source over the limit was not refused");
    if (window->Tav.Rows().Count() != 2) state.SkipWithError("part of the source was shown");
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadOverTheLimitFails)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane
