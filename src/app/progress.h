// progress.h
//
// Progress is the progress bar of long runs (an import or export of many
// lines): one line on standard error, redrawn in place, only when standard
// error is a terminal and the work is long enough to be worth one;
// otherwise it draws nothing. Not thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tolvane::app {

class Progress {
 public:
  // Work of fewer than this many steps gets no bar.
  static constexpr std::size_t kMinSteps = 2000;

  // `enabled`: the stream is a terminal (the caller asks isatty).
  Progress(std::ostream& out, bool enabled, std::string label, std::size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(std::size_t done);
  // Clears the bar's line.
  void Finish();

 private:
  std::ostream& out_;
  bool active_;
  std::string label_;
  std::size_t total_;
  int shown_percent_ = -1;
};

// Runs `work`, which cannot report how far it got (one call of a service),
// while a line on `out` shows that it goes on: the label, a turning mark
// and the seconds gone, redrawn in place and cleared at the end. Only when
// `enabled`; otherwise `work` simply runs. The work runs on a thread of its
// own meanwhile, so it must not touch the caller's thread state (the UI
// host, the call context); what it raises is raised here.
void RunWithActivity(std::ostream& out, bool enabled, const std::string& label,
                     const std::function<void()>& work);

}  // namespace tolvane::app
