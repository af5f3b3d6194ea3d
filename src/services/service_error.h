// service_error.h
//
// How a service reports an error: one raised inside this library (an empty
// source, or the library's own) takes the service's ProgID as its source,
// as a component's errors carry its name; one that came from another
// component keeps its source. ServiceCall applies it to every service
// method; a command that calls a store directly applies it too.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace tolvane::services {

// True when `error` was raised inside this library.
inline bool RaisedInThisLibrary(const Error& error) {
  return error.Source().empty() || error.Source() == kLibrarySource;
}

// `error` as the service `source` reports it (RaisedInThisLibrary: with the
// service's ProgID as its source; else as it is).
inline Error AsServiceError(std::string_view source, const Error& error) {
  if (!RaisedInThisLibrary(error)) return error;
  return Error(error.Number(), std::string(source), error.Description(), error.HelpFile(),
               error.HelpContext());
}

}  // namespace tolvane::services
