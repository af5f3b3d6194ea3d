/*
 * Builds and throws the system's errors. Raise takes any source, while RaiseInternal fixes it to
 * kLibrarySource, and RaiseObjectVariableNotSet goes through RaiseInternal. All three leave the
 * help file empty and the help context 0.
 */
#include "platform/error.h"

#include <utility>

namespace tolvane {

Error::Error(int32_t number, std::string source, std::string description,
             std::string help_file, int32_t help_context)
    : number_(number),
      source_(std::move(source)),
      description_(std::move(description)),
      help_file_(std::move(help_file)),
      help_context_(help_context) {}

void Raise(int32_t number, std::string source, std::string description) {
  throw Error(number, std::move(source), std::move(description));
}

void RaiseInternal(int32_t number, std::string description) {
  throw Error(number, kLibrarySource, std::move(description));
}

void RaiseObjectVariableNotSet() {
  RaiseInternal(kErrObjectVariableNotSet, "Object variable or With block variable not set");
}

}  // namespace tolvane
