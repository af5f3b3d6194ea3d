// error_of.h
//
// ErrorOf runs a call that must raise and answers the Error it raised; a
// call that raises nothing fails the test and answers an empty error.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/error.h"

namespace tolvane::testing {

inline Error ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "the call raised nothing";
  return Error(0, "", "");
}

}  // namespace tolvane::testing
