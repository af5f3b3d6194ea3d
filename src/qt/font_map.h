// font_map.h
//
// Maps the fonts that the windows ask for (a family name as the
// form-resource loader gives it, in points) to fonts installed here, so that
// every text of the windows has glyphs: the Song and Hei families of
// simplified-Chinese windows become Noto Sans CJK SC, the Ming families of
// traditional-Chinese windows Noto Sans CJK TC, Latin families the Latin font
// when installed or DejaVu Sans; each font falls back to the CJK family of
// its script for texts the first family lacks. Functions; call them on the
// thread that owns the QApplication.
#pragma once

#include <QFont>
#include <QStringList>
#include <string>

#include "platform/control.h"

namespace tolvane {

// The installed families to use for `family`, best first.
QStringList InstalledFamiliesFor(const std::string& family);

// The font of a model's FontSpec.
QFont QtFontFor(const FontSpec& spec);

// The font of standard boxes and help windows for a language id ("chs",
// "cht", "en"): 9 points in that language's families.
QFont QtFontForLanguage(const std::string& language_id);

}  // namespace tolvane
