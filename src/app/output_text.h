// output_text.h
//
// Small text helpers shared by the commands of `tolvane` for what they
// print. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/variant.h"

namespace tolvane::app {

// `text` on one line: every line break (CR LF, CR or LF) becomes a space.
std::string OneLine(std::string_view text);

// A field's value as printed: Null and Empty print as nothing.
std::string FieldText(const Variant& value);

// The name under which a file the user named is printed: "<stdin>" for "-".
std::string InputName(const std::string& file);

}  // namespace tolvane::app
