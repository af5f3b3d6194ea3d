#include "services/lang_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/object_registry.h"
#include "suite/prog_ids.h"
#include "support/language_fakes.h"

namespace tolvane::services {
namespace {

using tolvane::testing::ScopedEnv;
using tolvane::testing::ScopedShareProps;

TEST(LanguageFromLocale, MapsChineseAndEnglishLocales) {
  struct Case {
    const char* locale;
    const char* language;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", "chs"}, {"zh_CN", "chs"},       {"zh", "chs"},
      {"zh.UTF-8", "chs"},    {"zh_SG.UTF-8", "chs"}, {"zh_TW.UTF-8", "cht"},
      {"zh_TW.Big5", "cht"},  {"zh_HK", "cht"},       {"zh_HK.UTF-8@stroke", "cht"},
      {"en", "en"},           {"en_US.UTF-8", "en"},  {"en_GB@euro", "en"},
      {"C", "chs"},           {"POSIX", "chs"},       {"C.UTF-8", "chs"},
      {"", "chs"},            {"de_DE.UTF-8", "chs"}, {"ja_JP", "chs"},
      {"eng", "chs"},         {"zhx_TW", "chs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(LanguageFromLocale(c.locale), c.language);
  }
}

TEST(LocaleFromEnvironment, TakesTheFirstSetOfLcAllLcMessagesLang) {
  struct Case {
    std::optional<std::string> lc_all, lc_messages, lang;
    const char* locale;
  };
  const Case cases[] = {
      {"zh_TW.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8"},
      {"", "en_US.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8"},
      {std::nullopt, std::nullopt, "zh_HK", "zh_HK"},
      {std::nullopt, "", "", ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ScopedEnv all("LC_ALL", c.lc_all);
    ScopedEnv messages("LC_MESSAGES", c.lc_messages);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(LocaleFromEnvironment(), c.locale);
  }
}

TEST(LangInfo, TheSessionLanguageWinsOverTheLocale) {
  ScopedEnv all("LC_ALL", "zh_TW.UTF-8");
  struct Case {
    const char* props;
    const char* language;
  };
  const Case cases[] = {
      {"store=/tmp/a.db;user=ana;lang=en", "en"},
      {"store=/tmp/a.db;lang=chs;user=ana", "chs"},
      {"LANG = cht", "cht"},
      {"lang=EN", "EN"},                         // as the host set it
      {"store=/tmp/a.db;user=ana", "cht"},       // none set: the locale
      {"store=/tmp/a.db;lang=;user=ana", "cht"},
      {"store=\"unclosed;lang=en", "cht"},      // does not parse: the locale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.props);
    ScopedShareProps props(c.props);
    EXPECT_EQ(LangInfo().CurrentLanguage(), c.language);
  }
}

TEST(LangInfo, WithoutSharedPropertiesTheLocaleDecides) {
  ASSERT_FALSE(ObjectRegistry::Instance().Find(kProgIdShareProps));
  ScopedEnv all("LC_ALL", std::nullopt);
  ScopedEnv messages("LC_MESSAGES", "en_AU.UTF-8");
  EXPECT_EQ(LangInfo().CurrentLanguage(), "en");
}

}  // namespace
}  // namespace tolvane::services
