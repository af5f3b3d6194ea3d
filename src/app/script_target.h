// script_target.h
//
// The check a scripted run makes before each action of its script reaches
// the headless host.
#pragma once

#include <string>

#include "platform/form.h"
#include "platform/headless_host.h"

namespace tolvane::app {

// Raises ScriptError when `action` points outside its control on `form`: a
// cell the grid does not have or a column hidden from the clerk (width 0,
// not fixed), an entry a drop-down list does not have, a column a list view
// does not have, or an `input` while the grid has no editor open. No user
// can act there, so it is a fault of the script and not an error of the
// window. A control that is
// missing is left to the host, which names it; other actions pass.
void CheckScriptTarget(Form& form, const ScriptAction& action);

// What `error` says, in the program's language where the host told what
// it found wrong.
std::string ScriptErrorText(const ScriptError& error);

}  // namespace tolvane::app
