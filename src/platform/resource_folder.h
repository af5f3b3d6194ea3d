// resource_folder.h
//
// Where the product's run-time resources are (translation catalogues,
// window fonts, help pages), for every layer that reads them:
//
//  1. the environment variable TOLVANE_RESOURCE_DIR, when set and not empty;
//  2. the build tree's resource folder (<build>/share/tolvane), when the
//     running program lies in the build tree;
//  3. the folder that the installed layout puts beside the running program
//     (<bin>/../share/tolvane), when it exists: a moved install, or a
//     package unpacked under another root, finds its own resources;
//  4. the installed folder (<datadir>/tolvane), or the build tree's when
//     the installed one is missing and the build tree's is there.
//
// Reads the environment and the running program's path on every call;
// thread-safe.
#pragma once

#include <filesystem>

namespace tolvane {

std::filesystem::path ResourceFolder();

}  // namespace tolvane
