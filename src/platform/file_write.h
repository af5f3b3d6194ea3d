// file_write.h
//
// WriteFileWhole puts a program's output (a change set, a label, a sheet
// of labels) into a file without ever leaving half of it there.
//
// Free function; thread-safe for different paths.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Writes `data` to the file `path`. A regular file, or a new one, is
// replaced whole: the data goes to a new file beside it, which then takes
// its name and the old file's mode (and owner, where the writer may give
// it), so that a write cut short (a full disk, a size limit) leaves the
// file as it was. A device, a pipe or a link is written as it is, and so is
// a file whose folder takes no new file from this user. Answers 0, or the
// errno of what failed.
int WriteFileWhole(const std::string& path, std::string_view data);

}  // namespace tolvane
