#include "app/progress.h"

namespace tolvane::app {

Progress::Progress(std::ostream& out, bool enabled, std::string label, std::size_t total)
    : out_(out), active_(enabled && total >= kMinSteps), label_(std::move(label)), total_(total) {}

Progress::~Progress() { Finish(); }

void Progress::Update(std::size_t done) {
  if (!active_) return;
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
  if (!active_) return;
  active_ = false;
  out_ << "\r\033[K" << std::flush;
}

}  // namespace tolvane::app
