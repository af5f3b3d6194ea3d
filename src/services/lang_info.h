// lang_info.h
//
// LangInfo is the language-information service "Ambry.LangInfo": the
// language the client runs in. A session that names a language (the `lang`
// key of the property string) decides it; otherwise the user's locale does.
// Stateless; one object per call site. Thread-compatible.
#pragma once

#include <string>
#include <string_view>

#include "suite/services.h"

namespace tolvane::services {

class LangInfo : public ILangInfo {
 public:
  LangInfo() = default;

  // The session's `lang` as the host set it, when the property string can
  // be fetched and parsed and names one; otherwise
  // LanguageFromLocale(LocaleFromEnvironment()). Never raises.
  std::string CurrentLanguage() override;
};

// The language id of a POSIX locale name ("zh_CN.UTF-8", "en_GB@euro"):
// zh_CN and plain zh are "chs", zh_TW and zh_HK "cht", en and en_* "en",
// anything else (C, POSIX, empty, other languages) "chs". The encoding
// (".UTF-8") and the modifier ("@euro") do not count.
std::string LanguageFromLocale(std::string_view locale);

// The locale that decides message texts: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, or "" when none is set.
std::string LocaleFromEnvironment();

}  // namespace tolvane::services
