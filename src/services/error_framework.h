// error_framework.h
//
// ErrorFramework is "Pruvel.Zent": it reports an error to the user in a
// message box of the current UI host, with the OK button, the exclamation
// icon and the suite's box title (kBoxTitle) in the session's language. The
// text is the error's description, then, after a blank line, its source and
// number:
//
//   The change set was not stored: record 1 has an empty barcode.
//
//   Sarnix.clsServerBarCodeUpdate (-2147220484)
//
// Stateless; use it on the thread of the UI host.
#pragma once

#include <string>

#include "suite/services.h"

namespace tolvane::services {

class ErrorFramework : public IErrorFramework {
 public:
  ErrorFramework() = default;

  void HandleError(Error error) override;
};

// The text of the box that HandleError shows for `error`.
std::string ErrorReportText(const Error& error);

}  // namespace tolvane::services
