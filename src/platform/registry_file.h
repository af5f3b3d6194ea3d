// registry_file.h
//
// The registry file maps ProgIDs to the shared libraries that implement them,
// one "ProgID=/absolute/path/lib.so" line each; lines starting with '#' are
// comments. The path comes from the TOLVANE_REGISTRY environment setting, or
// else $XDG_CONFIG_HOME/tolvane/registry (~/.config/tolvane/registry).
//
// The file says what code a process runs, so it is read only when no one
// but its user could have written it (Distrust below), and so is a library
// loaded only through an absolute path to such a file.
//
// Functions, not thread-safe against other writers of the same file; writes
// replace the file atomically (write to a temporary file, then rename).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/account_book.h"

namespace tolvane::registry_file {

// TOLVANE_REGISTRY as given; else under $XDG_CONFIG_HOME when that is an
// absolute path; else under the home folder: $HOME when it is absolute, or
// else the one the user database gives this user. Never under the current
// folder: empty when no home folder is known.
std::filesystem::path DefaultPath();

// Why the file `path` names (symbolic links followed) must not be trusted
// with code this process runs, or empty when it may be: it must be a
// regular file, owned by this user or by root, that others may not write
// and its group may write only when the group is its owner's private
// group, as a umask of 002 leaves a user's files where each user has a
// group of his own. A private group is named after its owner, is the
// owner's primary group and lists no member but the owner, and a walk of
// the user database (the account book, account_book.h) reached its end
// without another user whose primary group it is; a database that cannot
// be read, or a walk that fails, leaves the group untrusted. The reason
// reads after the file's name ("anyone may write it"); a file that cannot
// be examined answers why (its errno text).
std::string Distrust(const std::filesystem::path& path);

// Makes Distrust, and the reads of Lookup, consult `book` (nullptr: the
// system's) and answers the book consulted before, or nullptr for the
// system's. `book` must outlive its use; set it while no other thread
// checks a file.
const AccountBook* UseAccountBook(const AccountBook* book);

// The library registered for `prog_id` (ASCII case ignored), if any, as
// written in the file. A missing file, or an empty path, holds nothing.
// Raises an Error (kErrInvalidProcedureCall) naming the file and the reason
// when the file it opens is not to be trusted (Distrust): nothing of it is
// read.
std::optional<std::filesystem::path> Lookup(const std::filesystem::path& file,
                                            std::string_view prog_id);

// Adds or replaces the entry for `prog_id`. Creates the folder and file when
// needed; a new file is writable by its user alone, whatever the umask, so
// that Lookup reads it, and never holds the entry with another mode. Raises
// an Error when the file cannot be written or the path is empty.
void Write(const std::filesystem::path& file, std::string_view prog_id,
           const std::filesystem::path& library);

// Removes the entry for `prog_id`; answers whether there was one. Raises an
// Error when the file cannot be written.
bool Remove(const std::filesystem::path& file, std::string_view prog_id);

}  // namespace tolvane::registry_file
