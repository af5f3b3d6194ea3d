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

// The language id of a POSIX locale name or language tag ("zh_CN.UTF-8",
// "zh_Hant_TW", "zh-Hant-HK", "en_GB@euro"), in any letter case: Chinese
// with the Hant script, or without a script in Taiwan, Hong Kong or Macau
// (zh_TW, zh_HK, zh_MO), is "cht"; any other Chinese (zh, zh_CN, zh_SG,
// zh_Hans, zh_Hans_HK) "chs"; en and en_* "en"; anything else (C, POSIX,
// empty, other languages) "chs". The encoding (".UTF-8") and the modifier
// ("@euro") do not count.
std::string LanguageFromLocale(std::string_view locale);

// The locale that decides message texts. The locale in effect is the first
// non-empty of LC_ALL, LC_MESSAGES and LANG; unless it is C or POSIX (or
// none is set), the first entry of the colon-separated LANGUAGE list that
// names Chinese or English wins over it ("fr:zh_TW:en" gives "zh_TW").
// Otherwise the locale in effect, or "" when none is set.
std::string LocaleFromEnvironment();

}  // namespace tolvane::services
