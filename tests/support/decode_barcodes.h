// decode_barcodes.h
//
// Reads the barcodes in a picture back with zbarimg (Debian's zbar-tools),
// the way a scanner would: its type and its text, "EAN-13:6901234567892",
// one line per symbol found.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tolvane::testing {

// `zbarimg -q ARGS FILE`; "" when nothing was found. `args` choose the
// symbologies (UPC-A is read as EAN-13 with a leading 0 unless asked for:
// "-Supca.enable"). zbar reads Code 128 as ASCII only.
inline std::string DecodeBarcodes(const std::filesystem::path& file, const std::string& args = "") {
  const std::string command = "zbarimg -q " + args + " '" + file.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<zbarimg did not start>";
  std::string out;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  // zbarimg exits 4 when it found nothing, 127 when it is not installed.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "<zbarimg is not installed>";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace tolvane::testing
