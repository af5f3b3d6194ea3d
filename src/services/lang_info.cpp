#include "services/lang_info.h"

#include <cstdlib>
#include <vector>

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

namespace {

// The language the program speaks for `locale`, or "" when it speaks none
// of it. A name reads as language[_Script][_REGION], whichever of '_' and
// '-' separates them.
std::string SpokenLanguage(std::string_view locale) {
  const std::size_t end = locale.find_first_of(".@");
  if (end != std::string_view::npos) locale = locale.substr(0, end);
  std::vector<std::string> subtags;
  for (std::string_view rest = locale;;) {
    const std::size_t sep = rest.find_first_of("_-");
    subtags.push_back(ToLowerAscii(rest.substr(0, sep)));
    if (sep == std::string_view::npos) break;
    rest = rest.substr(sep + 1);
  }
  if (subtags[0] == "en") return "en";
  if (subtags[0] != "zh") return "";
  std::size_t next = 1;
  if (next < subtags.size() && subtags[next].size() == 4) {
    if (subtags[next] == "hant") return "cht";
    if (subtags[next] == "hans") return "chs";
    ++next;
  }
  if (next < subtags.size()) {
    const std::string& region = subtags[next];
    if (region == "tw" || region == "hk" || region == "mo") return "cht";
  }
  return "chs";
}

}  // namespace

std::string LanguageFromLocale(std::string_view locale) {
  std::string language = SpokenLanguage(locale);
  return language.empty() ? "chs" : language;
}

std::string LocaleFromEnvironment() {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  // The C locale's texts are fixed, whatever LANGUAGE asks for.
  if (locale.empty() || locale == "C" || locale == "POSIX") return locale;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (!SpokenLanguage(entry).empty()) return std::string(entry);
      if (colon == std::string_view::npos) break;
      rest = rest.substr(colon + 1);
    }
  }
  return locale;
}

}  // namespace tolvane::services
