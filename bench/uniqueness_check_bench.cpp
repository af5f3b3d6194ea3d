// uniqueness_check_bench.cpp
//
// Entering barcodes one after another into a maintenance window that already
// holds N stored barcodes, the way a scanner does it (a code, then Enter,
// about every 50 ms): the time per entered barcode, from the first typed
// character to the editor waiting in the next new row. Each barcode is new,
// so every check asks the info service (an in-memory fake with a hash
// index, standing for an indexed store lookup) and then scans the whole
// grid above and below the row.
//
//   BM_EnterBarcode/N/1   uniqueness check on (repeats not allowed)
//   BM_EnterBarcode/N/0   repeats allowed: no check, the baseline of typing,
//                         committing and appending the next row
//
// Each run enters 1,000 barcodes into a freshly loaded window, so the grid
// grows from N to N + 1,000 rows while it is measured. N = 5,000 is the
// window of the goal; 30,000 is close to the window's limit of 32,767 rows.
//
// Counters:
//   per_barcode    the mean time per entered barcode (the goal: far below
//                  the 50 ms between two scanned codes)
//   grid_rows      rows of the grid when the run ended
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "barcode_window/frm_bar_code.h"
#include "platform/error.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "platform/ui_host.h"
#include "suite/call_context.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane {
namespace {

constexpr int kBarcodesPerRun = 1000;

// The barcodes the store holds for the bench's item, with an index as a
// store keeps one on (FTypeID, FBarCode).
struct BenchStore {
  std::vector<std::string> barcodes;
  std::unordered_set<std::string> index;
  bool allow_repeat = false;
};

// The barcode literal of an exact-match filter "... FBarCode='...' ", with
// its doubled apostrophes undone.
std::string LiteralOf(const std::string& filter) {
  const std::string head = "FBarCode='";
  std::size_t i = filter.find(head);
  if (i == std::string::npos) RaiseInternal(kErrInvalidProcedureCall, "bench: bad filter");
  std::string out;
  for (i += head.size(); i < filter.size(); ++i) {
    if (filter[i] == '\'') {
      if (i + 1 < filter.size() && filter[i + 1] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      return out;
    }
    out += filter[i];
  }
  RaiseInternal(kErrInvalidProcedureCall, "bench: unterminated literal");
}

class BenchBarcodeInfo : public IBarcodeInfo {
 public:
  explicit BenchBarcodeInfo(const BenchStore& store) : store_(store) {}
  std::shared_ptr<Recordset> GetIDSet(const std::string&, int32_t&, int32_t&,
                                      std::string&) override {
    auto rs =
        std::make_shared<MemoryRecordset>(std::vector<std::string>{"FBarCode", "FRemark", "FID"});
    int32_t fid = 1;
    for (const std::string& barcode : store_.barcodes) {
      rs->AddRow({barcode, Variant::Null(), std::to_string(fid++)});
    }
    return rs;
  }
  std::shared_ptr<Recordset> GetAllIDSet(const std::string&, std::string&, std::string&) override {
    RaiseInternal(kErrNotSupported, "bench: GetAllIDSet is not used");
  }
  std::shared_ptr<Recordset> SeachBarCode(const std::string&, std::string& filter) override {
    auto rs = std::make_shared<MemoryRecordset>(
        std::vector<std::string>{"FNumber", "FName", "FFullName", "FBarCode"});
    const std::string barcode = LiteralOf(filter);
    if (store_.index.count(barcode)) rs->AddRow({"B-001", "Bench item", "Bench item", barcode});
    return rs;
  }
  Variant GetItemID(const std::string&, int32_t&, std::string&) override {
    return Variant::Nothing();
  }
  Variant getisrepeated(const std::string&) override { return store_.allow_repeat; }

 private:
  const BenchStore& store_;
};

class BenchShareProps : public ISharedProps {
 public:
  Variant GetProperty(int32_t&, std::string&) override { return std::string("store=bench"); }
  void SetProperty(int32_t, const std::string&, Variant) override {}
};

std::string Code(const char* prefix, int64_t n) {
  std::string digits = std::to_string(n);
  return prefix + std::string(10 - digits.size(), '0') + digits;
}

void BM_EnterBarcode(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool check = state.range(1) != 0;

  BenchStore store;
  store.allow_repeat = !check;
  for (int i = 0; i < rows; ++i) {
    store.barcodes.push_back(Code("690", i));
    store.index.insert(store.barcodes.back());
  }
  ScopedRegistration info(kProgIdBarCodeInfo,
                          [&store] { return std::make_shared<BenchBarcodeInfo>(store); });
  ScopedRegistration props(kProgIdShareProps, [] { return std::make_shared<BenchShareProps>(); });
  HeadlessHost host;
  ScopedUiHost scope(host);

  g_lTypeID = 4;
  g_lItemID = 0;  // no lock check
  g_lMode = kModeDirect;
  int64_t typed = 0;
  int32_t grid_rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<frmBarCode>();
    window->Load();
    window->DisplayIDs("");
    Grid& grid = window->Tav;
    grid.SetFocus();
    grid.UserClickCell(grid.Rows().Count(), colBarCode);
    state.ResumeTiming();

    for (int i = 0; i < kBarcodesPerRun; ++i) {
      grid.UserType(Code("750", typed++));
      grid.UserPressKey(kKeyReturn);
    }

    state.PauseTiming();
    // The header, the stored rows, the typed rows, the empty row that the
    // last Enter opened and the entry row.
    grid_rows = grid.Rows().Count();
    window.reset();
    if (grid_rows != rows + kBarcodesPerRun + 3 || !host.MessageBoxes().empty()) {
      state.SkipWithError(("not every barcode was accepted: " + std::to_string(grid_rows) +
                           " rows, " + std::to_string(host.MessageBoxes().size()) + " messages")
                              .c_str());
      break;
    }
    state.ResumeTiming();
  }
  g_lTypeID = g_lItemID = g_lMode = 0;

  state.SetItemsProcessed(state.iterations() * kBarcodesPerRun);
  state.counters["grid_rows"] = grid_rows;
  state.counters["per_barcode"] = benchmark::Counter(
      kBarcodesPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_EnterBarcode)
    ->ArgNames({"rows", "check"})
    ->ArgsProduct({{5000, 30000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace tolvane
