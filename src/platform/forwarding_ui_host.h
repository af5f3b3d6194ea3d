// forwarding_ui_host.h
//
// ForwardingUiHost passes every call of UiHost on to another host. A host
// that changes or watches some calls derives from it and overrides those
// only; a method added to UiHost is added here once, so no wrapper meets
// UiHost's default in place of the host it wraps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_host.h"

namespace tolvane {

class ForwardingUiHost : public UiHost {
 public:
  explicit ForwardingUiHost(UiHost& inner) : inner_(inner) {}

  void ShowModal(Form& form) override { inner_.ShowModal(form); }
  int32_t MessageBox(const std::string& text, int32_t flags, const std::string& title) override {
    return inner_.MessageBox(text, flags, title);
  }
  int32_t MousePointer() const override { return inner_.MousePointer(); }
  void SetMousePointer(int32_t pointer) override { inner_.SetMousePointer(pointer); }
  void ShowHelp(const std::string& help_file, int32_t topic) override {
    inner_.ShowHelp(help_file, topic);
  }
  bool PrintDrawings(const std::vector<Drawing>& pages, PrintTarget target,
                     const std::string& title) override {
    return inner_.PrintDrawings(pages, target, title);
  }

 private:
  UiHost& inner_;
};

}  // namespace tolvane
