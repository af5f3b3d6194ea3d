// service_call.h
//
// ServiceCall runs the body of a service method and reports its errors as
// the service does (AsServiceError, services/service_error.h): those raised
// inside this library take the service's ProgID as their source, those that
// came from another component keep theirs. The form with the
// call's property string makes the texts of the body speak that session's
// language (ScopedServiceSession).
#pragma once

#include <string_view>
#include <utility>

#include "platform/error.h"
#include "services/messages.h"
#include "services/service_error.h"

namespace tolvane::services::internal {

template <class Body>
decltype(auto) ServiceCall(std::string_view source, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const Error& error) {
    if (!RaisedInThisLibrary(error)) throw;
    throw AsServiceError(source, error);
  }
}

template <class Body>
decltype(auto) ServiceCall(std::string_view source, std::string_view props, Body&& body) {
  ScopedServiceSession session(props);
  return ServiceCall(source, std::forward<Body>(body));
}

}  // namespace tolvane::services::internal
