// Many workstations at once: 16 processes, each with its own connection,
// save and delete overlapping barcodes of one item class for a while
// (TOLVANE_RACE_SECONDS, 2 by default; scripts/race.sh runs a minute). The
// store ends with no barcode held twice, and every save that lost a race
// was refused by name, never with another error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "service_test_env.h"
#include "services/store_errors.h"

namespace tolvane::services::testing {
namespace {

constexpr int kRacers = 16;
constexpr int kPool = 8;  // barcodes the racers fight over
const int32_t kItems[] = {10, 11, 12, 13};

double RaceSeconds() {
  const char* seconds = std::getenv("TOLVANE_RACE_SECONDS");
  double value = seconds ? std::atof(seconds) : 0;
  return value > 0 ? value : 2.0;
}

// Runs in a child: saves and deletes until the deadline, then writes
// "<saved> <refused>" or "BAD <what>" for the first unexpected outcome.
[[noreturn]] void Race(const std::string& props, int seed, double seconds, int out_fd) {
  std::string report;
  std::mt19937 random(static_cast<unsigned>(seed));
  int saved = 0;
  int refused = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  try {
    while (report.empty() && std::chrono::steady_clock::now() < deadline) {
      int32_t type_id = 4;
      int32_t item_id = kItems[random() % 4];
      if (random() % 4 == 0) {
        CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate)->DeleteIDs(props, type_id, item_id);
        continue;
      }
      std::string barcode = "RACE-" + std::to_string(random() % kPool);
      auto changes = ChangeSet({BarcodeRecord("0", type_id, item_id, barcode)});
      try {
        if (!CreateObject<IBarcodeUpdate>(kProgIdBarCodeUpdate)->saveIDs(props, changes).ToBool()) {
          report = "BAD saveIDs answered False";
        }
        ++saved;
      } catch (const Error& error) {
        const std::string& text = error.Description();
        if (error.Number() != kErrDuplicateBarcode ||
            text.find("\"" + barcode + "\"") == std::string::npos ||
            text.find("already holds") == std::string::npos) {
          report = "BAD " + std::to_string(error.Number()) + " " + text;
        }
        ++refused;
      }
    }
  } catch (const Error& error) {
    report = "BAD " + std::to_string(error.Number()) + " " + error.Description();
  }
  if (report.empty()) report = std::to_string(saved) + " " + std::to_string(refused);
  ssize_t written = ::write(out_fd, report.data(), report.size());
  ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 4);
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

using RacingTest = ServicesTest;

TEST_P(RacingTest, SixteenWorkstationsNeverStoreABarcodeTwice) {
  std::vector<ItemRecord> items;
  for (int32_t id : kItems)
    items.push_back({4, id, "9." + std::to_string(id), "Racer", "", false, 0});
  store_->PutItems(items);
  // Every child opens its own connection.
  store_.reset();
  ReleaseThreadStores();

  const double seconds = RaceSeconds();
  std::vector<pid_t> children;
  std::vector<int> outputs;
  for (int racer = 0; racer < kRacers; ++racer) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(out[0]);
      Race(props_, racer + 1, seconds, out[1]);
    }
    ::close(out[1]);
    children.push_back(pid);
    outputs.push_back(out[0]);
  }
  int saved = 0;
  int refused = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::string report = ReadAll(outputs[i]);
    ::close(outputs[i]);
    int status = 0;
    ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(report.rfind("BAD", 0), std::string::npos) << report;
    int racer_saved = 0;
    int racer_refused = 0;
    if (std::sscanf(report.c_str(), "%d %d", &racer_saved, &racer_refused) == 2) {
      saved += racer_saved;
      refused += racer_refused;
    }
  }
  EXPECT_GT(saved, 0);
  EXPECT_GT(refused, 0) << "no race was lost: the test did not race";

  std::map<std::string, int> held;
  std::string filter = "FTypeID = 4 and FBarCode like 'RACE-%'";
  std::string order = "0FBarCode";
  auto rows = Info()->GetAllIDSet(GetPropsString(), filter, order);
  for (const std::string& barcode : Column(*rows, "FBarCode")) ++held[barcode];
  for (const auto& [barcode, count] : held) EXPECT_EQ(count, 1) << barcode;
}

INSTANTIATE_TEST_SUITE_P(Backends, RacingTest, ::testing::ValuesIn(AllBackends()), BackendName);

}  // namespace
}  // namespace tolvane::services::testing
