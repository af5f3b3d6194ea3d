// service_call.h
//
// ServiceCall runs the body of a service method and gives the errors raised
// inside this library (empty source, or the library's own) the service's
// ProgID as their source, as a component's errors carry its name. Errors
// that came from another component keep their source. The form with the
// call's property string makes the texts of the body speak that session's
// language (ScopedServiceSession).
#pragma once

#include <string_view>
#include <utility>

#include "platform/error.h"
#include "services/messages.h"

namespace tolvane::services::internal {

template <class Body>
decltype(auto) ServiceCall(std::string_view source, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const Error& error) {
    if (!error.Source().empty() && error.Source() != kLibrarySource) throw;
    throw Error(error.Number(), std::string(source), error.Description(), error.HelpFile(),
                error.HelpContext());
  }
}

template <class Body>
decltype(auto) ServiceCall(std::string_view source, std::string_view props, Body&& body) {
  ScopedServiceSession session(props);
  return ServiceCall(source, std::forward<Body>(body));
}

}  // namespace tolvane::services::internal
