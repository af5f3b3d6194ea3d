// error_number.h
//
// ErrorNumberOf runs an action and answers the number of the Error it
// raised, or 0 when it raised nothing. For the platform tests.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/error.h"

namespace tolvane::testing {

inline int32_t ErrorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.Number();
  }
  return 0;
}

}  // namespace tolvane::testing
