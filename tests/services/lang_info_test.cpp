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
      // Macau, and a script tag in either spelling, with or without a region.
      {"zh_MO.UTF-8", "cht"}, {"ZH_tw", "cht"},       {"zh_Hant", "cht"},
      {"zh_Hant_TW", "cht"},  {"zh-Hant-HK", "cht"},  {"zh-hant.UTF-8", "cht"},
      {"zh_Hant_CN", "cht"},  {"zh_HANT@stroke", "cht"},
      {"zh_Hans", "chs"},     {"zh-Hans-CN", "chs"},  {"zh_Hans_HK", "chs"},
      {"zh-SG", "chs"},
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
    ScopedEnv language("LANGUAGE", std::nullopt);
    EXPECT_EQ(LocaleFromEnvironment(), c.locale);
  }
}

TEST(LocaleFromEnvironment, TheFirstSpokenEntryOfLanguageWinsUnlessTheLocaleIsC) {
  struct Case {
    std::optional<std::string> lc_all, lang, language;
    const char* locale;
  };
  const Case cases[] = {
      {std::nullopt, "en_US.UTF-8", "zh_TW:en", "zh_TW"},
      {"en_US.UTF-8", "en_US.UTF-8", "fr:de_DE:zh_Hant_HK:en", "zh_Hant_HK"},
      {std::nullopt, "zh_TW.UTF-8", "::en_GB", "en_GB"},
      {std::nullopt, "zh_TW.UTF-8", "fr:de", "zh_TW.UTF-8"},  // none spoken
      {std::nullopt, "zh_TW.UTF-8", "", "zh_TW.UTF-8"},
      {std::nullopt, "C.UTF-8", "zh_TW", "zh_TW"},
      // The C locale ignores LANGUAGE, as does a locale that nothing sets.
      {"C", "en_US.UTF-8", "zh_TW:en", "C"},
      {std::nullopt, "POSIX", "zh_TW", "POSIX"},
      {std::nullopt, std::nullopt, "zh_TW", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ScopedEnv all("LC_ALL", c.lc_all);
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    ScopedEnv lang("LANG", c.lang);
    ScopedEnv language("LANGUAGE", c.language);
    EXPECT_EQ(LocaleFromEnvironment(), c.locale);
  }
}

TEST(LangInfo, TheSessionLanguageWinsOverTheLocale) {
  ScopedEnv all("LC_ALL", "zh_TW.UTF-8");
  ScopedEnv language("LANGUAGE", std::nullopt);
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
  ScopedEnv language("LANGUAGE", std::nullopt);
  EXPECT_EQ(LangInfo().CurrentLanguage(), "en");
  ScopedEnv traditional("LANGUAGE", "zh_MO");
  EXPECT_EQ(LangInfo().CurrentLanguage(), "cht");
}

}  // namespace
}  // namespace tolvane::services
