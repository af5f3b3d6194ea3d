// greeter.h
//
// IGreeter is the interface of the test plug-in library: a small object
// that the object registry creates from a shared library named in the
// registry file. Header only, so that the plug-in and the tests agree on
// the type without linking each other.
#pragma once

#include <string>

#include "platform/object.h"

namespace tolvane::testing {

inline constexpr const char* kGreeterProgId = "TolvaneTest.Greeter";

class IGreeter : public Object {
 public:
  virtual std::string Greet(const std::string& name) = 0;
};

}  // namespace tolvane::testing
