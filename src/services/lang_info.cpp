#include "services/lang_info.h"

#include <cstdlib>

#include "platform/error.h"
#include "platform/text.h"
#include "services/session.h"
#include "suite/mmts.h"

namespace tolvane::services {

std::string LangInfo::CurrentLanguage() {
  try {
    Session session = ParseSession(GetPropsString());
    if (!session.lang.empty()) return session.lang;
  } catch (const Error&) {
    // No session to ask (no shared properties, or a string that does not
    // parse): the user's locale decides.
  }
  return LanguageFromLocale(LocaleFromEnvironment());
}

std::string LanguageFromLocale(std::string_view locale) {
  const std::size_t end = locale.find_first_of(".@");
  if (end != std::string_view::npos) locale = locale.substr(0, end);
  const std::size_t sep = locale.find_first_of("_-");
  const std::string language = ToLowerAscii(locale.substr(0, sep));
  std::string territory;
  if (sep != std::string_view::npos) territory = ToLowerAscii(locale.substr(sep + 1));

  if (language == "en") return "en";
  if (language == "zh" && (territory == "tw" || territory == "hk")) return "cht";
  return "chs";
}

std::string LocaleFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

}  // namespace tolvane::services
