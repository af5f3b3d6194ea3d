// fuzz_check.h
//
// What the fuzz targets share: the check of an oracle (a failed check
// prints what failed and aborts, which libFuzzer reports as a crash and
// saves the input that made it), a small SQLite store to run statements
// against, and the input as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace tolvane::fuzz {

[[noreturn]] inline void Fail(const char* check, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n  %.*s\n", check, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// An Error that no sound input may raise.
[[noreturn]] inline void FailOn(const Error& error) {
  Fail("no error raised",
       "error " + std::to_string(error.Number()) + ": " + error.Description());
}

inline std::string_view AsText(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tolvane::fuzz

#define FUZZ_CHECK(condition, detail)                                 \
  do {                                                                \
    if (!(condition)) ::tolvane::fuzz::Fail(#condition, (detail));   \
  } while (false)
