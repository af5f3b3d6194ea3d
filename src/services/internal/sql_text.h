// sql_text.h
//
// Lexical helpers over SQL text for the item-information query. Pure
// functions.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::services::internal {

// `sql` with every call IsNull( ... ) (the name in any letter case, spaces
// allowed before the parenthesis) renamed to `replacement`, so that a
// database whose parser reserves ISNULL runs the two-argument form. Text
// inside quotes, quoted names and comments is left alone, and so is the
// postfix operator "x ISNULL".
std::string RenameIsNullCalls(std::string_view sql, std::string_view replacement);

}  // namespace tolvane::services::internal
