// error_is.h
//
// ErrorIs(number, source, description) is a GoogleMock matcher for the
// system's Error. Each part is a value or a matcher (`_`, HasSubstr, Not, ...);
// ErrorIs(number) leaves source and description free. It matches either
//  - an Error:  EXPECT_THAT(user.LastError(), ErrorIs(13, "Tolvane", _));
//  - a call, which it runs and which must raise an Error that matches:
//      EXPECT_THAT([&] { grid.Cell(9, 0); }, ErrorIs(kErrSubscriptOutOfRange));
// A call that raises nothing, or raises anything but an Error, does not match.
// For the help file and context, combine it with Property inside Throws<Error>.
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/error.h"

namespace tolvane {

// How test failures show an Error: Error(number, "source", "description").
inline void PrintTo(const Error& error, std::ostream* out) {
  *out << "Error(" << error.Number() << ", " << ::testing::PrintToString(error.Source()) << ", "
       << ::testing::PrintToString(error.Description()) << ")";
}

namespace testing {
namespace internal {

class ErrorIsMatcher {
 public:
  ErrorIsMatcher(::testing::Matcher<int32_t> number, ::testing::Matcher<const std::string&> source,
                 ::testing::Matcher<const std::string&> description)
      : number_(std::move(number)),
        source_(std::move(source)),
        description_(std::move(description)) {}

  template <typename T>
  bool MatchAndExplain(const T& subject, ::testing::MatchResultListener* listener) const {
    if constexpr (std::is_invocable_v<const T&>) {
      try {
        (void)subject();
      } catch (const Error& error) {
        *listener << "raised " << ::testing::PrintToString(error);
        return Matches(error, ", ", listener);
      } catch (const std::exception& other) {
        *listener << "raised a " << ::testing::internal::GetTypeName(typeid(other))
                  << " that is no Error: " << other.what();
        return false;
      } catch (...) {
        *listener << "raised something that is no Error";
        return false;
      }
      *listener << "raised nothing";
      return false;
    } else {
      const Error& error = subject;
      return Matches(error, "", listener);
    }
  }

  void DescribeTo(std::ostream* out) const {
    *out << "is (or raises) an Error whose number ";
    number_.DescribeTo(out);
    *out << ", whose source ";
    source_.DescribeTo(out);
    *out << " and whose description ";
    description_.DescribeTo(out);
  }

  void DescribeNegationTo(std::ostream* out) const {
    *out << "is no such Error (number ";
    number_.DescribeTo(out);
    *out << ", source ";
    source_.DescribeTo(out);
    *out << ", description ";
    description_.DescribeTo(out);
    *out << ")";
  }

 private:
  // `lead` goes before an explanation of a mismatch.
  bool Matches(const Error& error, const char* lead,
               ::testing::MatchResultListener* listener) const {
    const char* wrong = !number_.Matches(error.Number())             ? "number"
                        : !source_.Matches(error.Source())           ? "source"
                        : !description_.Matches(error.Description()) ? "description"
                                                                     : nullptr;
    if (wrong) *listener << lead << "whose " << wrong << " is wrong";
    return wrong == nullptr;
  }

  ::testing::Matcher<int32_t> number_;
  ::testing::Matcher<const std::string&> source_;
  ::testing::Matcher<const std::string&> description_;
};

}  // namespace internal

template <typename Number, typename Source, typename Description>
::testing::PolymorphicMatcher<internal::ErrorIsMatcher> ErrorIs(Number&& number, Source&& source,
                                                                Description&& description) {
  return ::testing::MakePolymorphicMatcher(internal::ErrorIsMatcher(
      ::testing::MatcherCast<int32_t>(std::forward<Number>(number)),
      ::testing::MatcherCast<const std::string&>(std::forward<Source>(source)),
      ::testing::MatcherCast<const std::string&>(std::forward<Description>(description))));
}

template <typename Number>
::testing::PolymorphicMatcher<internal::ErrorIsMatcher> ErrorIs(Number&& number) {
  return ErrorIs(std::forward<Number>(number), ::testing::_, ::testing::_);
}

}  // namespace testing
}  // namespace tolvane
