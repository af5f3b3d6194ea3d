/*
 * Checks the error object that the library throws, the helpers that raise it, and the matcher
 * other tests use to recognise it. The first tests build an Error and compare its parts, then
 * raise one and compare it with an equal value. The matcher test runs ErrorIs over a table of
 * callables, both matching and failing ones, and reads the explanation it gives.
 */
#include "platform/error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "support/error_is.h"

namespace tolvane {
namespace {

using ::testing::_;
using ::testing::HasSubstr;
using ::testing::Throws;
using testing::ErrorIs;

TEST(Error, CarriesAllFiveParts) {
  Error error(1001, "Sarnix.clsServerBarCodeInfo", "条码已存在", "help.chm", 370094);
  EXPECT_EQ(error.Number(), 1001);
  EXPECT_EQ(error.Source(), "Sarnix.clsServerBarCodeInfo");
  EXPECT_EQ(error.Description(), "条码已存在");
  EXPECT_EQ(error.HelpFile(), "help.chm");
  EXPECT_EQ(error.HelpContext(), 370094);
  // what() gives the description, so code that catches std::exception still sees the message.
  EXPECT_STREQ(error.what(), "条码已存在");
}

// Throws<Error>(an Error) compares all five parts.
TEST(Error, RaiseThrowsTheErrorObject) {
  EXPECT_THAT([] { Raise(5, "Pruvel.Zent", "boom"); },
              Throws<Error>(Error(5, "Pruvel.Zent", "boom")));
}

TEST(Error, RaiseInternalNamesThisLibrary) {
  // The caller gives only number and text; the source is filled in with kLibrarySource. The
  // constant's value is 9.
  EXPECT_THAT([] { RaiseInternal(kErrSubscriptOutOfRange, "Subscript out of range"); },
              Throws<Error>(Error(9, kLibrarySource, "Subscript out of range")));
}

// The matcher the tests use for raised errors: it must refuse every wrong part.
TEST(ErrorIs, MatchesEachPartAndOnlyARaisedError) {
  const Error error(3021, "Olmet.ItemInfo", "No current record");
  struct Case {
    const char* name;
    std::function<void()> call;
    ::testing::Matcher<std::function<void()>> matcher;
    bool matches;
    // A part of what the matcher must say. Matching rows leave it empty, and an empty text is
    // found in every string.
    const char* explanation;
  };
  // Holds its own copy of the error, so the std::function copies in the table do not depend on the
  // local one.
  const auto raise = [error] { throw error; };
  const Case cases[] = {
      {"all parts", raise, ErrorIs(3021, "Olmet.ItemInfo", "No current record"), true, ""},
      {"number only", raise, ErrorIs(3021), true, ""},
      {"part matchers", raise, ErrorIs(_, HasSubstr("Item"), HasSubstr("current")), true, ""},
      {"wrong number", raise, ErrorIs(3022, _, _), false, "whose number is wrong"},
      {"wrong source", raise, ErrorIs(3021, "Olmet", _), false, "whose source is wrong"},
      {"wrong description", raise, ErrorIs(_, _, HasSubstr("record 2")), false,
       "whose description is wrong"},
      {"nothing raised", [] {}, ErrorIs(_), false, "raised nothing"},
      {"other exception", [] { throw std::runtime_error("disk full"); }, ErrorIs(_), false,
       "disk full"},
      {"not an exception", [] { throw 7; }, ErrorIs(_), false, "no Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::StringMatchResultListener listener;
    // Called directly rather than through EXPECT_THAT, because a refusal is the expected result in
    // half of the table and its explanation is needed.
    EXPECT_EQ(c.matcher.MatchAndExplain(c.call, &listener), c.matches);
    EXPECT_THAT(listener.str(), HasSubstr(c.explanation));
  }
  // An Error value matches without being raised.
  EXPECT_THAT(error, ErrorIs(3021, "Olmet.ItemInfo", _));
  // The negative case for a plain value: number 3021 must not pass for 5.
  EXPECT_THAT(error, ::testing::Not(ErrorIs(5)));
}

TEST(Error, ObjectVariableNotSet) {
  // Takes no arguments: number, source and text are all fixed by the helper.
  EXPECT_THAT([] { RaiseObjectVariableNotSet(); },
              Throws<Error>(Error(kErrObjectVariableNotSet, kLibrarySource,
                                  "Object variable or With block variable not set")));
}

}  // namespace
}  // namespace tolvane
