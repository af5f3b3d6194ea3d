// command_output.h
//
// Runs a shell command for a test and answers what it wrote on standard
// output (its errors are dropped); "" when it did not start. For checking
// files with the system's tools (pdfinfo, pdftotext, pdffonts).
#pragma once

#include <cstdio>
#include <string>

namespace tolvane::testing {

inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace tolvane::testing
