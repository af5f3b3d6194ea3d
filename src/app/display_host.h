// display_host.h
//
// The seam through which a front end that shows windows on a display (the
// Qt front end) plugs into the program: `tolvane edit` and `tolvane browse`
// without --script ask the registered factory for a UI host and install it
// for the call. With no factory registered, or when the factory finds no
// display, the program says so and points to --script.
//
// A factory registers itself once, before main() runs the command, from a
// static initializer in one of the program's own objects
// (qt_display_factory.cpp, built when the target `tolvane_qt` exists).
//
// Process-wide; register before any command runs.
#pragma once

#include <memory>
#include <string>

#include "platform/ui_host.h"

namespace tolvane::app {

// Answers a host that shows windows on the display, or nothing with
// `why_not` saying why none can run here (for example no display found).
// `argc` and `argv` are the program's, for toolkits that want them; they
// live as long as the program.
using DisplayHostFactory = std::unique_ptr<UiHost> (*)(int& argc, char** argv,
                                                       std::string& why_not);

// Registers the factory (the last registration wins). Answers true, so that
// a static initializer can call it: `static bool r = Register...(&Make);`.
bool RegisterDisplayHostFactory(DisplayHostFactory factory);

// The registered factory, or nullptr.
DisplayHostFactory RegisteredDisplayHostFactory();

}  // namespace tolvane::app
