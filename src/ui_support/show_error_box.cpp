/*
 * Joins an error's source and description with a colon and shows them in a message box.
 */
#include "ui_support/show_error_box.h"

#include <string>

#include "platform/ui_host.h"
#include "suite/box_title.h"
#include "ui_support/mdl_language.h"

namespace tolvane {

void ShowErrorBox(const Error& error) {
  const std::string text = error.Source() + ":" + error.Description();
  MsgBox(text, kMbOkOnly | kMbExclamation, TranslateText(kBoxTitle));
}

}  // namespace tolvane
