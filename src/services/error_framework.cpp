#include "services/error_framework.h"

#include "platform/ui_host.h"

namespace tolvane::services {

std::string ErrorReportText(const Error& error) {
  std::string text = error.Description();
  text += "\r\n\r\n";
  if (!error.Source().empty()) text += error.Source() + " ";
  text += "(" + std::to_string(error.Number()) + ")";
  return text;
}

void ErrorFramework::HandleError(Error error) {
  MsgBox(ErrorReportText(error), kMbOkOnly | kMbExclamation, kErrorBoxTitle);
}

}  // namespace tolvane::services
