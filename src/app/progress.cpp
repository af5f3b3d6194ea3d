/*
 * Shows that long work goes on, in two ways: Progress draws a bar from the counts its caller
 * passes in, while RunWithActivity moves the work to a second thread and draws from the calling
 * one. Both return to the start of the line to redraw and erase it at the end with a terminal
 * escape sequence.
 */
#include "app/progress.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace tolvane::app {

Progress::Progress(std::ostream& out, bool enabled, std::string label, std::size_t total)
    : out_(out), active_(enabled && total >= kMinSteps), label_(std::move(label)), total_(total) {}

Progress::~Progress() { Finish(); }

void Progress::Update(std::size_t done) {
  if (!active_) return;
  // An active bar has at least kMinSteps steps, so this never divides by zero. `done` must not
  // exceed `total_`, or the count of dots below would go negative. 1010 of 2000 gives 50 percent
  // and 15 marks.
  int percent = static_cast<int>(done * 100 / total_);
  if (percent == shown_percent_) return;
  shown_percent_ = percent;
  constexpr int kWidth = 30;
  int filled = percent * kWidth / 100;
  out_ << '\r' << label_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << percent << "% ("
       << done << '/' << total_ << ")" << std::flush;
}

void Progress::Finish() {
  // Makes a second call harmless, such as the destructor's after an explicit Finish.
  if (!active_) return;
  active_ = false;
  out_ << "\r\033[K" << std::flush;
}

void RunWithActivity(std::ostream& out, bool enabled, const std::string& label,
                     const std::function<void()>& work) {
  if (!enabled) {
    work();
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // An exception that left the thread's function would end the program, so it is kept for the
      // caller's thread.
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    finished.notify_one();
  });
  constexpr const char kTurns[] = {'|', '/', '-', '\\'};
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> lock(mutex);
    // Drawn at least once, however soon the work ends.
    std::size_t turn = 0;
    do {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
      out << '\r' << label << " [" << kTurns[turn++ % 4] << "] " << seconds << " s" << std::flush;
      // Waiting releases the mutex, which the worker needs to set `done`; its notice ends the wait
      // before the 250 ms are up.
      finished.wait_for(lock, std::chrono::milliseconds(250), [&] { return done; });
    } while (!done);
  }
  // The join comes before `failure` is read and before the locals that the worker refers to go
  // away.
  worker.join();
  out << "\r\033[K" << std::flush;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tolvane::app
