// attempt.h
//
// Attempt runs one step of a sequence whose steps are each tried on their
// own (a window's resize and load steps, a list's sorting): a step that
// raises an Error is skipped and the caller goes on with the next one.
// Other exceptions pass through. Stateless; thread-safe.
#pragma once

#include <utility>

#include "platform/error.h"

namespace tolvane {

template <class Step>
void Attempt(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const Error&) {
    // Skipped on purpose: the next step still runs.
  }
}

}  // namespace tolvane
