// window_watch.h
//
// ClosingWatch is the UI host as the component sees it during a window run
// of the program: every call goes on to the host that shows the windows
// (the display's or the headless one), and what the maintenance window left
// unsaved when it closed is kept, with the text of the last box shown, so
// that the program can tell whether the clerk's confirmed rows were lost.
//
// On the UI thread, for one run.
#pragma once

#include <cstdint>
#include <string>

#include "app/save_watch.h"
#include "platform/forwarding_ui_host.h"
#include "platform/grid.h"

namespace tolvane::app {

// The rows of the maintenance window's grid that are not stored: typed
// (with a barcode), changed or deleted.
RowCounts UnsavedRows(Grid& grid);

class ClosingWatch : public ForwardingUiHost {
 public:
  explicit ClosingWatch(UiHost& shown_by) : ForwardingUiHost(shown_by) {}

  void ShowModal(Form& form) override;
  int32_t MessageBox(const std::string& text, int32_t flags, const std::string& title) override;

  // True once a maintenance window closed; what it left unsaved then.
  bool Closed() const { return closed_; }
  const RowCounts& Unsaved() const { return unsaved_; }
  const std::string& LastBox() const { return last_box_; }

 private:
  bool closed_ = false;
  RowCounts unsaved_;
  std::string last_box_;
};

}  // namespace tolvane::app
