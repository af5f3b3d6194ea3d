/*
 * Tests how the client's language is detected and cached, how texts are translated through the
 * string loader, and how a form's font and texts are fetched through the form loader. The fakes
 * stand in for the registered services and record creations and calls, so the tests can check what
 * was asked as well as what came back. Language and loaders are kept per thread, so each scenario
 * runs on a fresh thread to start with nothing cached. Tests that need a service to be absent
 * first assert that it is not registered.
 */
#include "ui_support/mdl_language.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/object_registry.h"
#include "suite/prog_ids.h"
#include "support/fresh_thread.h"
#include "support/language_fakes.h"

namespace tolvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using tolvane::testing::BarCodeWindow;
using tolvane::testing::Captions;
using tolvane::testing::FakeStringList;
using tolvane::testing::RunOnFreshThread;
using tolvane::testing::ScopedFormResLoader;
using tolvane::testing::ScopedLangInfo;
using tolvane::testing::ScopedResLoader;

// The match is exact in case and spacing: only "en" gives 2 and only "cht" gives 3. Everything
// else, such as "CHT", " en", an empty answer or a raised error, falls back to 1.
TEST(DetectLanguage, MapsTheServiceAnswerExactly) {
  struct Case {
    std::optional<std::string> answer;  // nothing: the service raises
    int32_t language;
    const char* id;
  };
  const Case cases[] = {
      {"chs", 1, "chs"}, {"en", 2, "en"},   {"cht", 3, "cht"}, {"CHT", 1, "chs"},
      {"EN", 1, "chs"},  {"Cht", 1, "chs"}, {"", 1, "chs"},    {" en", 1, "chs"},
      {"zh_TW", 1, "chs"}, {std::nullopt, 1, "chs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("(raises)"));
    // A new thread for each case is essential, since GetLanguage would otherwise keep answering
    // with the language cached by an earlier case.
    RunOnFreshThread([&](HeadlessHost&) {
      ScopedLangInfo lang(c.answer);
      EXPECT_EQ(DetectLanguage(), c.language);
      EXPECT_EQ(GetLanguage(), c.language);
      EXPECT_EQ(GetLanguageID(), c.id);
    });
  }
}

TEST(DetectLanguage, NoServiceMeansSimplifiedChinese) {
  // A registration left over from another test would make the check below meaningless, so stop
  // here if there is one.
  ASSERT_FALSE(ObjectRegistry::Instance().Find(kProgIdLangInfo));
  RunOnFreshThread([](HeadlessHost&) {
    EXPECT_EQ(DetectLanguage(), kLanguageChs);
    EXPECT_EQ(GetLanguageID(), "chs");
  });
}

TEST(DetectLanguage, SeesAChangeThatTheCachedLanguageDoesNot) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedLangInfo lang(std::string("en"));
    EXPECT_EQ(GetLanguage(), kLanguageEn);
    // The cache was filled with "en" just above. DetectLanguage asks the service again and sees
    // "cht", but does not refresh the cache that GetLanguage and GetLanguageID read.
    lang.State().language = "cht";
    EXPECT_EQ(DetectLanguage(), kLanguageCht);
    EXPECT_EQ(GetLanguage(), kLanguageEn);
    EXPECT_EQ(GetLanguageID(), "en");
    // Detected once for the cache, once for the explicit call.
    EXPECT_EQ(lang.State().reads, 2);
  });
}

TEST(TranslateText, SimplifiedChineseClientReturnsEveryTextAsPassed) {
  // Every answer that means simplified Chinese, upper case included.
  for (std::optional<std::string> answer :
       {std::optional<std::string>("chs"), std::optional<std::string>("CHT"),
        std::optional<std::string>("EN"), std::optional<std::string>(""),
        std::optional<std::string>()}) {
    SCOPED_TRACE(answer.value_or("(raises)"));
    RunOnFreshThread([&](HeadlessHost&) {
      ScopedLangInfo lang(answer);
      ScopedResLoader loader;
      // A translation is planted for "chs", so that a lookup made by mistake would show up as a
      // changed text.
      loader.State().translations["chs"]["序号"] = "wrong";
      for (const std::string text : {"序号", "", "   ", "  条码: ", "\t备注 ", "Arvenza提示"}) {
        EXPECT_EQ(TranslateText(text), text);
      }
      // The loader must not even be created for simplified Chinese, let alone called.
      EXPECT_EQ(loader.State().creations, 0);
      EXPECT_THAT(loader.State().calls, IsEmpty());
    });
  }
}

TEST(TranslateText, KeepsTheSpacesAroundTheTranslation) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedLangInfo lang(std::string("en"));
    ScopedResLoader loader;
    loader.State().translations["en"] = {{"序号", "No."}, {"\t备注", "Remark (tab)"}};
    // Two spaces in front and one behind are cut off, the bare key is looked up, and the same
    // spaces go back around "No.".
    EXPECT_EQ(TranslateText("  序号 "), "  No. ");
    EXPECT_EQ(TranslateText("序号"), "No.");
    // Only U+0020 is trimmed: a tab stays part of the key.
    EXPECT_EQ(TranslateText("\t备注 "), "Remark (tab) ");
    // The directory and base name are set once, when the loader is created. The language is set
    // again before every lookup, and the keys arrive without their outer spaces.
    EXPECT_THAT(loader.State().calls,
                ElementsAre("ResDirectory=", "ResFileBaseName=PlimsyBase", "LanguageID=en",
                            "LoadString=序号", "LanguageID=en", "LoadString=序号",
                            "LanguageID=en", "LoadString=\t备注"));
    EXPECT_EQ(loader.State().creations, 1);
  });
}

TEST(TranslateText, BlankTextsComeBackUnchangedWithoutALookup) {
  for (const char* language : {"en", "cht"}) {
    SCOPED_TRACE(language);
    RunOnFreshThread([&](HeadlessHost&) {
      ScopedLangInfo lang(std::string{language});
      ScopedResLoader loader;
      // Plants a text under the empty key, which a blank text would find if it were trimmed and
      // then looked up.
      loader.State().translations[language][""] = "header";
      EXPECT_EQ(TranslateText(""), "");
      EXPECT_EQ(TranslateText(" "), " ");
      EXPECT_EQ(TranslateText("    "), "    ");
      // The call list stays empty, so blank texts are answered before the loader is set up.
      EXPECT_THAT(loader.State().calls, IsEmpty());
    });
  }
}

TEST(TranslateText, AFailingKeyLeavesOnlyThatTextUntranslated) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedLangInfo lang(std::string("cht"));
    ScopedResLoader loader;
    loader.State().translations["cht"] = {{"代码", "代碼"}, {"名称", "名稱"}};
    loader.State().failing_keys = {"代码"};
    // When the lookup fails, the text comes back as passed, leading space included, not as the
    // trimmed key.
    EXPECT_EQ(TranslateText(" 代码"), " 代码");
    EXPECT_EQ(TranslateText(" 名称"), " 名稱");
    loader.State().failing_keys.clear();
    EXPECT_EQ(TranslateText("代码"), "代碼");
    // One creation in total: a failing key does not make the loader be thrown away and built
    // again.
    EXPECT_EQ(loader.State().creations, 1);
  });
}

TEST(TranslateText, RetriesALoaderThatCouldNotBeCreated) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedLangInfo lang(std::string("en"));
    ScopedResLoader loader;
    loader.State().translations["en"]["备注"] = "Remark";
    // Only the first attempt to create the loader fails; the GetResLoader call below uses it up.
    loader.State().failing_creations = 1;
    EXPECT_EQ(GetResLoader(), nullptr);
    // The failed attempt was not remembered as final, so this call creates the loader and
    // translates.
    EXPECT_EQ(TranslateText("备注"), "Remark");
    EXPECT_EQ(TranslateText("备注"), "Remark");
    // The failed attempt is not counted, and the second translation reuses the loader made by the
    // first.
    EXPECT_EQ(loader.State().creations, 1);
  });
}

TEST(TranslateText, NoLoaderInstalledLeavesTextsAsWritten) {
  ASSERT_FALSE(ObjectRegistry::Instance().Find(kProgIdResLoader));
  RunOnFreshThread([](HeadlessHost&) {
    ScopedLangInfo lang(std::string("en"));
    // Without a loader the text comes back whole, with its outer spaces.
    EXPECT_EQ(TranslateText(" 备注 "), " 备注 ");
  });
}

// Callers may translate a message while they are handling an error. The failing lookup raises and
// handles an error of its own inside the handler, and the caller's error must survive that.
TEST(TranslateText, LeavesTheErrorThatTheCallerHandlesUntouched) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedLangInfo lang(std::string("en"));
    ScopedResLoader loader;
    loader.State().failing_keys = {"Arvenza提示"};
    loader.State().translations["en"]["备注"] = "Remark";
    const Error original(3021, "Tolvane.frmBarCode", "No current record", "help.chm", 77);
    try {
      throw original;
    } catch (const Error& handled) {
      // A failing lookup and a good one, both inside the handler.
      EXPECT_EQ(TranslateText("Arvenza提示"), "Arvenza提示");
      EXPECT_EQ(TranslateText("备注"), "Remark");
      EXPECT_EQ(handled, original);
      EXPECT_EQ(handled.HelpFile(), "help.chm");
      EXPECT_EQ(handled.HelpContext(), 77);
      try {
        // A bare throw raises the exception currently being handled, so this proves that it is
        // still the original and not the one from the failed lookup.
        throw;
      } catch (const Error& rethrown) {
        EXPECT_EQ(rethrown, original);
      }
    }
  });
}

TEST(GetResLoader, IsCreatedOnceAndTakesTheLanguageOnEveryCall) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedLangInfo lang(std::string("cht"));
    ScopedResLoader loader;
    auto first = GetResLoader();
    auto second = GetResLoader();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(loader.State().creations, 1);
    // The second call sets only the language; the directory and base name are not repeated.
    EXPECT_THAT(loader.State().calls, ElementsAre("ResDirectory=", "ResFileBaseName=PlimsyBase",
                                                  "LanguageID=cht", "LanguageID=cht"));
  });
}

// The fakes are installed outside the threads, so all three threads share their state and the
// creations add up.
TEST(GetResLoader, EachThreadHasItsOwnLanguageAndLoader) {
  ScopedResLoader loader;
  ScopedLangInfo lang(std::string("en"));
  // This thread asks only for the language, so it creates no loader.
  RunOnFreshThread([](HeadlessHost&) { EXPECT_EQ(GetLanguageID(), "en"); });
  // The next thread starts without a cached language and therefore sees the new answer.
  lang.State().language = "cht";
  RunOnFreshThread([](HeadlessHost&) {
    EXPECT_EQ(GetLanguageID(), "cht");
    EXPECT_NE(GetResLoader(), nullptr);
  });
  RunOnFreshThread([](HeadlessHost&) { EXPECT_NE(GetResLoader(), nullptr); });
  // One creation for each of the two threads that asked for a loader.
  EXPECT_EQ(loader.State().creations, 2);
}

// Every item is followed by a line end, the last one included, so the bounds 1 to 2 with "a" and
// "b" give two line ends. An empty item still gives its own line end. A lower bound above the
// upper one, as in 3 to 1, gives an empty text even though the list holds items.
TEST(LoadFormTexts, JoinsTheListWithLineEnds) {
  struct Case {
    int32_t lower;
    int32_t upper;
    std::map<int32_t, std::string> items;
    std::string joined;
  };
  const Case cases[] = {
      {1, 0, {}, ""},
      {3, 1, {{1, "x"}, {2, "y"}, {3, "z"}}, ""},
      {1, 2, {{1, "a"}, {2, "b"}}, "a\r\nb\r\n"},
      {0, 0, {{0, "cmdOK=&OK"}}, "cmdOK=&OK\r\n"},
      {1, 3, {{1, "a"}, {2, ""}, {3, "c"}}, "a\r\n\r\nc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined);
    RunOnFreshThread([&](HeadlessHost&) {
      ScopedFormResLoader loader;
      std::vector<std::string> reads;
      loader.State().list = std::make_shared<FakeStringList>(c.lower, c.upper, c.items, &reads);
      BarCodeWindow window;
      EXPECT_EQ(LoadFormTexts(window), c.joined);
      // Each bound is read once, the upper one first, however many items are joined.
      EXPECT_THAT(reads, ElementsAre("UBound", "LBound"));
    });
  }
}

TEST(LoadFormTexts, CallsTheLoaderWithTheLanguageIdEvenInSimplifiedChinese) {
  for (const char* language : {"chs", "en", "cht"}) {
    SCOPED_TRACE(language);
    RunOnFreshThread([&](HeadlessHost&) {
      ScopedLangInfo lang(std::string{language});
      ScopedResLoader strings;
      ScopedFormResLoader loader;
      loader.State().list = std::make_shared<FakeStringList>(1, 1, std::map<int32_t, std::string>{{1, "w"}});
      BarCodeWindow window;
      EXPECT_EQ(LoadFormTexts(window), "w\r\n");
      // The object passed here is an empty list, yet the answer is still the loader's "w": the
      // argument is handed on to the loader and is not itself joined.
      EXPECT_EQ(LoadFormTexts(window, std::make_shared<FakeStringList>(1, 0, std::map<int32_t, std::string>{})),
                "w\r\n");
      const std::string id = language;
      // Each call sets the font before it loads the strings, and both get the language ID, "chs"
      // included. The last word shows whether an object was passed along.
      EXPECT_THAT(loader.State().calls,
                  ElementsAre("SetFrmFont frmBarCode " + id,
                              "LoadLorrinStrings frmBarCode " + id + " [] PlimsyBase nothing",
                              "SetFrmFont frmBarCode " + id,
                              "LoadLorrinStrings frmBarCode " + id + " [] PlimsyBase object"));
      EXPECT_EQ(loader.State().creations, 1);
      // Form texts never go through the string loader.
      EXPECT_EQ(strings.State().creations, 0);
    });
  }
}

// Errors do not leave LoadFormTexts; their description is returned in place of the joined text, so
// a caller cannot tell the two apart by type.
TEST(LoadFormTexts, AnswersTheDescriptionOfTheErrorThatStoppedIt) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedFormResLoader loader;
    BarCodeWindow window;

    loader.State().strings_fail = true;
    EXPECT_EQ(LoadFormTexts(window), "no strings");

    loader.State().strings_fail = false;
    // A missing list counts as an error, unlike an empty one, which gives an empty text.
    loader.State().list = nullptr;
    EXPECT_EQ(LoadFormTexts(window), "Object variable or With block variable not set");

    // An item that cannot be read stops the join.
    loader.State().list = std::make_shared<FakeStringList>(1, 2, std::map<int32_t, std::string>{{1, "a"}});
    // The bounds promise items 1 and 2 but only 1 exists. The "a" already joined is dropped, and
    // only the description is answered.
    EXPECT_EQ(LoadFormTexts(window), "Subscript out of range");

    // A failing font call does not stop the texts.
    loader.State().font_fails = true;
    loader.State().list = std::make_shared<FakeStringList>(1, 1, std::map<int32_t, std::string>{{1, "a"}});
    // Called directly, the font step answers with its own error text; LoadFormTexts below ignores
    // that answer.
    EXPECT_EQ(SetFormFont(window), "no fonts");
    EXPECT_EQ(LoadFormTexts(window), "a\r\n");
  });
}

TEST(SetFormFont, AnswersTheLoaderAnswerAsText) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedFormResLoader loader;
    BarCodeWindow window;
    EXPECT_EQ(SetFormFont(window), "font set");
    loader.State().font_answer = Variant(true);
    // The answer is converted to text, so a Boolean comes back as the word "True".
    EXPECT_EQ(SetFormFont(window), "True");
    loader.State().font_answer = Variant::Null();
    // Null has no text form, so the conversion raises and the description of that error is
    // answered.
    EXPECT_EQ(SetFormFont(window), "Invalid use of Null");
  });
}

TEST(LoadFormTexts, KeepsTheDesignedCaptionsWithoutALoader) {
  ASSERT_FALSE(ObjectRegistry::Instance().Find(kProgIdFormResLoader));
  RunOnFreshThread([](HeadlessHost&) {
    ScopedLangInfo lang(std::string("en"));
    BarCodeWindow window;
    // Taken before any call, to compare with the captions after the failed ones.
    const std::vector<std::string> designed = Captions(window);
    EXPECT_EQ(GetFormResLoader(), nullptr);
    // The calls go to an object that is not there.
    EXPECT_EQ(LoadFormTexts(window), "Object variable or With block variable not set");
    EXPECT_EQ(SetFormFont(window), "Object variable or With block variable not set");
    EXPECT_EQ(Captions(window), designed);
    // The form and its button keep the default font, so the failed calls changed nothing on the
    // window.
    EXPECT_EQ(window.Font(), FontSpec{});
    EXPECT_EQ(window.cmdOK.Font(), FontSpec{});

    // Installed later, it is created on the next use.
    ScopedFormResLoader loader;
    // The bounds 1 to 0 make an empty list, so the empty answer below means success and not an
    // error text.
    loader.State().list = std::make_shared<FakeStringList>(1, 0, std::map<int32_t, std::string>{});
    EXPECT_EQ(LoadFormTexts(window), "");
    EXPECT_EQ(loader.State().creations, 1);
  });
}

}  // namespace
}  // namespace tolvane
