#include "services/error_framework.h"

#include "platform/ui_host.h"
#include "services/messages.h"
#include "suite/box_title.h"

namespace tolvane::services {

std::string ErrorReportText(const Error& error) {
  std::string text = error.Description();
  text += "\r\n\r\n";
  if (!error.Source().empty()) text += error.Source() + " ";
  text += "(" + std::to_string(error.Number()) + ")";
  return text;
}

void ErrorFramework::HandleError(Error error) {
  // The title is the windows' text, keyed by its simplified-Chinese literal.
  const std::string title = Messages(SessionLanguage()).Text("", kBoxTitle);
  MsgBox(ErrorReportText(error), kMbOkOnly | kMbExclamation, title);
}

}  // namespace tolvane::services
