// program_text.h
//
// The texts of the `tolvane` program itself (its answers, refusals,
// progress lines and help) in the clerk's language. They are written in
// English in the code and translated in the PlimsyBase catalogues under
// the message context "tolvane" (services/messages.h); a text a catalogue
// lacks stays English. What machines read stays as it is: CSV headers,
// JSON keys and event names, option and command names.
//
// The language is the program's one setting, made once at start-up
// (before any text is made) from --lang or the locale, the same language
// as the session's. Until then it is English. Thread-safe once set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "services/messages.h"

namespace tolvane::app {

inline constexpr const char* kProgramContext = "tolvane";

// Sets the language of the program's texts: "chs", "cht" or "en" (anything
// else reads as "chs", as everywhere).
void SetProgramLanguage(std::string_view language_id);
const std::string& ProgramLanguage();

// A text of the program in its language, with its {fields} filled.
std::string Tr(std::string_view msgid, std::initializer_list<services::MessageField> fields = {});
// The same for a text with a number: `singular` for n == 1 in English.
std::string TrN(std::string_view singular, std::string_view plural, uint64_t n,
                std::initializer_list<services::MessageField> fields = {});

}  // namespace tolvane::app
