// registry_file.h
//
// The registry file maps ProgIDs to the shared libraries that implement them,
// one "ProgID=/absolute/path/lib.so" line each; lines starting with '#' are
// comments. The path comes from the TOLVANE_REGISTRY environment setting, or
// else $XDG_CONFIG_HOME/tolvane/registry (~/.config/tolvane/registry).
//
// Functions, not thread-safe against other writers of the same file; writes
// replace the file atomically (write to a temporary file, then rename).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::registry_file {

std::filesystem::path DefaultPath();

// The library registered for `prog_id` (ASCII case ignored), if any. A missing
// file holds nothing.
std::optional<std::filesystem::path> Lookup(const std::filesystem::path& file,
                                            std::string_view prog_id);

// Adds or replaces the entry for `prog_id`. Creates the folder and file when
// needed. Raises an Error when the file cannot be written.
void Write(const std::filesystem::path& file, std::string_view prog_id,
           const std::filesystem::path& library);

// Removes the entry for `prog_id`; answers whether there was one.
bool Remove(const std::filesystem::path& file, std::string_view prog_id);

}  // namespace tolvane::registry_file
