#include "platform/registry_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/file_write.h"
#include "platform/text.h"

namespace tolvane::registry_file {
namespace {

struct Entry {
  std::string prog_id;
  std::string library;
};

// Reads the lines of `file`; comments and blank lines are kept as they are.
std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<Entry> ParseLine(const std::string& line) {
  std::string_view text = TrimSpaces(line);
  if (text.empty() || text.front() == '#') return std::nullopt;
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Entry{std::string(TrimSpaces(text.substr(0, eq))),
               std::string(TrimSpaces(text.substr(eq + 1)))};
}

void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  if (WriteFileWhole(file.string(), text) != 0) {
    RaiseInternal(kErrInvalidProcedureCall, "cannot write the registry file " + file.string());
  }
}

}  // namespace

std::filesystem::path DefaultPath() {
  if (const char* explicit_path = std::getenv("TOLVANE_REGISTRY"); explicit_path && *explicit_path) {
    return explicit_path;
  }
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    return std::filesystem::path(config) / "tolvane" / "registry";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".config" / "tolvane" / "registry";
}

std::optional<std::filesystem::path> Lookup(const std::filesystem::path& file,
                                            std::string_view prog_id) {
  for (const std::string& line : ReadLines(file)) {
    std::optional<Entry> entry = ParseLine(line);
    if (entry && EqualsIgnoreCaseAscii(entry->prog_id, prog_id)) return entry->library;
  }
  return std::nullopt;
}

void Write(const std::filesystem::path& file, std::string_view prog_id,
           const std::filesystem::path& library) {
  std::vector<std::string> lines;
  for (const std::string& line : ReadLines(file)) {
    std::optional<Entry> entry = ParseLine(line);
    if (!entry || !EqualsIgnoreCaseAscii(entry->prog_id, prog_id)) lines.push_back(line);
  }
  lines.push_back(std::string(prog_id) + "=" + library.string());
  WriteLines(file, lines);
}

bool Remove(const std::filesystem::path& file, std::string_view prog_id) {
  std::vector<std::string> lines;
  bool found = false;
  for (const std::string& line : ReadLines(file)) {
    std::optional<Entry> entry = ParseLine(line);
    if (entry && EqualsIgnoreCaseAscii(entry->prog_id, prog_id)) {
      found = true;
    } else {
      lines.push_back(line);
    }
  }
  if (found) WriteLines(file, lines);
  return found;
}

}  // namespace tolvane::registry_file
