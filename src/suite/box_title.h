// box_title.h
//
// The title of the suite's message boxes, before translation (callers pass
// it through TranslateText where the box is shown in the clerk's language).
#pragma once

namespace tolvane {

inline constexpr const char* kBoxTitle = "Arvenza提示";

}  // namespace tolvane
