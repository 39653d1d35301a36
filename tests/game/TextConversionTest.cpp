/*
 * Pins down the edge cases of three helpers: splitting text into ints, printing an int and taking
 * the larger of two floats.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Utils.h"

TEST(TextConversion, getArrayFromStringReadsFieldsLikeALineReaderAndAtoi) {
  struct Case {
    const char* text;
    std::vector<int> values;
  };
  // A trailing comma adds no field, so "5," gives one value, while "," gives one 0 for the empty
  // field before it.
  const Case cases[] = {
      {"3,0,12", {3, 0, 12}},
      {"3,,12", {3, 0, 12}},
      {",5", {0, 5}},
      {"5,", {5}},
      {"", {}},
      {",", {0}},
      {" 7,8 ,x9,4y", {7, 8, 0, 4}},
      {"-3,+4", {-3, 4}},
      {"111,27,51", {111, 27, 51}},
      {"99999999999,-99999999999", {INT_MAX, INT_MIN}},
  };
  for (const Case& c : cases) EXPECT_EQ(Utils::getArrayFromString(c.text, ','), c.values) << '"' << c.text << '"';
}

TEST(TextConversion, toStringWritesPlainDecimal) {
  EXPECT_EQ(dotgame::to_string(0), "0");
  EXPECT_EQ(dotgame::to_string(-15), "-15");
  EXPECT_EQ(dotgame::to_string(1234567), "1234567");  // no digit grouping
  EXPECT_EQ(dotgame::to_string(INT_MIN), "-2147483648");
}

TEST(TextConversion, getMaxPrefersTheFirstOnTies) {
  EXPECT_EQ(Utils::getMax(2.0f, 3.5f), 3.5f);
  EXPECT_EQ(Utils::getMax(3.5f, 2.0f), 3.5f);
  // The two zeros compare equal, so only the sign bit tells which argument came back.
  EXPECT_TRUE(std::signbit(Utils::getMax(-0.0f, 0.0f)));
}
