// qt_texts.h
//
// The Qt front end's own few texts (why pages could not be printed or
// written, a help topic without a page). They are written as the windows
// write theirs, in simplified Chinese with {fields} filled after the
// translation, and translated by the translator the program registers
// (the windows' TranslateText); without one they stay as written.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane {

// Answers `key` in the language of the windows.
using QtTextTranslator = std::string (*)(const std::string& key);

// Registers the translator; answers true, for a static initializer.
bool RegisterQtTextTranslator(QtTextTranslator translator);

// `key` translated, with every {name} of `fields` filled in.
std::string QtText(const std::string& key,
                   const std::vector<std::pair<std::string_view, std::string>>& fields = {});

}  // namespace tolvane
