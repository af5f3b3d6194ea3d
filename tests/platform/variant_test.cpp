/*
 * Checks how a Variant converts to text, Boolean, Integer, Long, Double and object, which error
 * number a refused conversion raises, and how values compare. The main test is a table in which
 * each row holds a value and its four expected outcomes; Outcome turns a result or a raised Error
 * into one string, so both fit the same column. The last tests cover ParseNumber and FormatNumber
 * directly, the two directions between text and Double.
 */
#include "platform/variant.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_is.h"

namespace tolvane {
namespace {

// An object with no content of its own, so only identity can tell two of them apart.
struct Thing : Object {};

// The result of a conversion as text, or "error N" when it raised.
std::string Outcome(const std::function<std::string()>& convert) {
  try {
    return convert();
  } catch (const Error& error) {
    // Only Error is turned into text; an exception of another type leaves this function and fails
    // the test.
    return "error " + std::to_string(error.Number());
  }
}

struct Case {
  Variant value;
  std::string text;     // ToText
  std::string boolean;  // ToBool: "True", "False" or an error
  std::string integer;  // ToInteger
  std::string long_;    // ToLong
};

TEST(Variant, ConvertsLikeAutomationValues) {
  const Variant object = Variant(std::make_shared<Thing>());
  // True converts to -1. Empty converts to 0 or False, but an empty string raises error 13, and
  // Null raises 94 throughout. Halves round to the even neighbour: 507.5 gives 508, 2.5 gives 2.
  // Integer ends at -32768 and 32767, so 32768 raises error 6 there and still fits a Long, while
  // 2147483648 fits neither. The words True and False are read by ToBool in any case, but are not
  // numbers.
  const std::vector<Case> cases = {
      {Variant(), "", "False", "0", "0"},
      {Variant::Null(), "error 94", "error 94", "error 94", "error 94"},
      {Variant(true), "True", "True", "-1", "-1"},
      {Variant(false), "False", "False", "0", "0"},
      {Variant(int16_t{-5}), "-5", "True", "-5", "-5"},
      {Variant(int32_t{1}), "1", "True", "1", "1"},
      {Variant(int32_t{32768}), "32768", "True", "error 6", "32768"},
      {Variant(int32_t{-32769}), "-32769", "True", "error 6", "-32769"},
      {Variant(int32_t{-32768}), "-32768", "True", "-32768", "-32768"},
      {Variant(507.5), "507.5", "True", "508", "508"},
      {Variant(1815.0), "1815", "True", "1815", "1815"},
      {Variant(2.5), "2.5", "True", "2", "2"},    // half to even
      {Variant(3.5), "3.5", "True", "4", "4"},
      {Variant(-2.5), "-2.5", "True", "-2", "-2"},
      {Variant(0.0), "0", "False", "0", "0"},
      {Variant(2147483648.0), "2147483648", "True", "error 6", "error 6"},
      {Variant("  42 "), "  42 ", "True", "42", "42"},
      {Variant("12.5"), "12.5", "True", "12", "12"},
      {Variant("0"), "0", "False", "0", "0"},
      {Variant("tRUe"), "tRUe", "True", "error 13", "error 13"},
      {Variant("False"), "False", "False", "error 13", "error 13"},
      {Variant(""), "", "error 13", "error 13", "error 13"},
      {Variant("4x"), "4x", "error 13", "error 13", "error 13"},
      {Variant("条形码"), "条形码", "error 13", "error 13", "error 13"},
      {object, "error 13", "error 13", "error 13", "error 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value of type " + std::to_string(static_cast<int>(c.value.Type())) + ", text " +
                 c.text);
    EXPECT_EQ(Outcome([&] { return c.value.ToText(); }), c.text);
    // The Boolean becomes text inside the lambda, so that an error raised by ToBool is still
    // caught by Outcome.
    EXPECT_EQ(Outcome([&] { return std::string(c.value.ToBool() ? "True" : "False"); }),
              c.boolean);
    EXPECT_EQ(Outcome([&] { return std::to_string(c.value.ToInteger()); }), c.integer);
    EXPECT_EQ(Outcome([&] { return std::to_string(c.value.ToLong()); }), c.long_);
  }
}

TEST(Variant, ReadsNumericText) {
  EXPECT_DOUBLE_EQ(Variant(" -3.25 ").ToDouble(), -3.25);
  EXPECT_DOUBLE_EQ(Variant("1e3").ToDouble(), 1000);
  EXPECT_DOUBLE_EQ(Variant(int16_t{7}).ToDouble(), 7);
  // An Empty value reads as 0 here too, without an error.
  EXPECT_DOUBLE_EQ(Variant().ToDouble(), 0);
}

TEST(Variant, KindsAndIdentity) {
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_TRUE(Variant::Null().IsNull());
  EXPECT_FALSE(Variant::Null().IsEmpty());
  EXPECT_TRUE(Variant::Nothing().IsNothing());
  EXPECT_EQ(Variant::Nothing().ToObject(), nullptr);
  // Empty gives a null object just as Nothing does, whereas text raises a type mismatch, as the
  // last check shows.
  EXPECT_EQ(Variant().ToObject(), nullptr);
  EXPECT_TRUE(Variant(int16_t{1}).IsNumber());
  EXPECT_TRUE(Variant(2.0).IsNumber());
  EXPECT_FALSE(Variant("1").IsNumber());

  // Same type and value; an Integer 1 is not a Long 1, objects compare by reference.
  EXPECT_EQ(Variant(int32_t{1}), Variant(int32_t{1}));
  // The type is part of equality, so numerically equal values of different widths differ.
  EXPECT_FALSE(Variant(int16_t{1}) == Variant(int32_t{1}));
  auto thing = std::make_shared<Thing>();
  EXPECT_EQ(Variant(thing), Variant(thing));
  EXPECT_FALSE(Variant(thing) == Variant(std::make_shared<Thing>()));
  EXPECT_EQ(Variant(thing).As<Thing>(), thing);

  // The lambda is handed over uncalled, so the error is raised within the matcher, which checks
  // its number.
  EXPECT_THAT([] { (void)Variant("text").ToObject(); }, testing::ErrorIs(kErrTypeMismatch));
}

TEST(ParseNumber, AcceptsDecimalNumbersOnly) {
  struct NumberCase {
    std::string text;
    std::optional<double> number;
  };
  // Spaces around the number are accepted, but not a tab or a space within it, and one sign at
  // most. Hexadecimal, "inf" and "nan" are refused, and 1e999 gives no number rather than infinity
  // because it exceeds the range of a double.
  const std::vector<NumberCase> cases = {
      {"", std::nullopt},     {"   ", std::nullopt},  {"5", 5},
      {" 7 ", 7},             {"+5", 5},              {"++5", std::nullopt},  {"+-5", std::nullopt},
      {"-", std::nullopt},    {"-0.5", -0.5},         {".5", 0.5},
      {"1e3", 1000},          {"2.5E-1", 0.25},       {"0x10", std::nullopt},
      {"1 2", std::nullopt},  {"inf", std::nullopt},  {"nan", std::nullopt},
      {"1e999", std::nullopt}, {"\t5", std::nullopt}, {"12abc", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    // Comparing the optionals keeps a refused text distinct from a text that reads as zero.
    EXPECT_EQ(ParseNumber(c.text), c.number);
  }
}

TEST(FormatNumber, ShortestDecimalThatReadsBack) {
  EXPECT_EQ(FormatNumber(507.5), "507.5");
  EXPECT_EQ(FormatNumber(1815), "1815");
  EXPECT_EQ(FormatNumber(-3), "-3");
  // 0.1 has no exact binary form; printed with 17 significant digits it would read
  // 0.10000000000000001, yet "0.1" already reads back as the same double.
  EXPECT_EQ(FormatNumber(0.1), "0.1");
  // Negative zero loses its sign, so a zero has one text form.
  EXPECT_EQ(FormatNumber(-0.0), "0");
  EXPECT_EQ(FormatNumber(1e21), "1e+21");
}

}  // namespace
}  // namespace tolvane
