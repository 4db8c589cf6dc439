// String and number utilities.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "core/strings.h"

namespace pdx::guikit {
namespace {

TEST(StringsTest, NumbersToText) {
  EXPECT_EQ(LongToString(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(LongLongToString(9007199254740993LL), "9007199254740993");
  EXPECT_EQ(FormatString("%s=%d", "knob", 7), "knob=7");
  EXPECT_EQ(FormatString("%.2f", 1.5), "1.50");
  // Longer output than the work buffer is kept whole.
  EXPECT_EQ(FormatString("%2000d", 1).size(), 2000u);
}

TEST(StringsTest, FormatGroupedTruncatesAndGroups) {
  const struct {
    double value;
    int decimals;
    const char* want;
  } cases[] = {
      {999.999, 2, "999.99"},
      {1000, 2, "1,000.00"},
      {0.5, 2, "0.50"},
      {1.005, 2, "1.00"},
      {1234567.891, 2, "1,234,567.89"},
      {123456, 1, "123,456.0"},
      {12.5, 0, "12.500000"},
      {1234.5, 9, "1,234.500000000"},
      {-1234.5, 2, "-1,234.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGrouped(c.value, c.decimals), c.want) << c.value;
}

TEST(StringsTest, NumbersIgnoreTheUsersLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // Any locale with a decimal comma, when the machine has one.
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(FormatString("%.1f", 2.5), "2.5");
  EXPECT_EQ(FormatGrouped(1234.5, 1), "1,234.5");
  EXPECT_EQ(StringToFloat("2.5"), 2.5f);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_SKIP() << "no decimal-comma locale installed";
}

TEST(StringsTest, TextToNumbers) {
  EXPECT_EQ(StringToLong("  -42xyz"), -42);
  EXPECT_EQ(StringToLong("+7"), 7);
  EXPECT_EQ(StringToLong(""), 0);
  EXPECT_EQ(StringToLong("abc"), 0);
  EXPECT_EQ(StringToLong("99999999999"), 2147483647);
  EXPECT_EQ(StringToLong("-99999999999"), -2147483647 - 1);
  EXPECT_EQ(StringToLongLong("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StringToFloat(" 3.25dB"), 3.25f);
  EXPECT_EQ(StringToFloat("-1e3"), -1000.0f);
  EXPECT_EQ(StringToFloat("x"), 0.0f);
}

TEST(StringsTest, LengthPrefixedStringsAndThePool) {
  const unsigned char pascal[] = {3, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(PascalToString(pascal), "abc");
  unsigned char buf[8] = {};
  StringToPascal("abcdefgh", buf, 5);
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(std::memcmp(buf + 1, "abcde", 5), 0);
  unsigned char* first = StringToPascalTemp("one");
  for (int i = 0; i < 7; ++i) EXPECT_NE(StringToPascalTemp("x"), first);
  EXPECT_EQ(StringToPascalTemp("ninth"), first);
  EXPECT_EQ(PascalToString(first), "ninth");
  EXPECT_EQ(StringToPascalTemp(std::string(300, 'z'))[0], 255);
  EXPECT_EQ(CStringToPascalTemp(nullptr), nullptr);
}

TEST(StringsTest, ReverseTypographicCopy) {
  char text[] = "abc";
  EXPECT_EQ(ReverseInPlace(text), text);
  EXPECT_STREQ(text, "cba");
  char empty[] = "";
  EXPECT_EQ(ReverseInPlace(empty), empty);
  EXPECT_EQ(ReverseInPlace(nullptr), nullptr);
  const std::string t = MakeTypographic("\"a\" \"b'\n");
  EXPECT_EQ(t, std::string("\xD2"
                           "a\xD3 \xD2"
                           "b\xD5\r"));
  EXPECT_EQ(CopyString(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(StringsTest, WildcardMatch) {
  const struct {
    const char* pattern;
    const char* s;
    std::int32_t want;
  } cases[] = {
      {"*.png", "knob.png", 1},
      {"*.png", "knob.jpg", 3},
      {"knob?", "knob", 3},
      {"[a-c]x", "dx", 4},
      {"[c-a]x", "bx", 1},
      {"[!a-c]x", "bx", 4},
      {"[]x", "x", 6},
      {"a\\", "ab", 6},
      {"a\\", "a", 3},
      {"*", "", 1},
      {"", "a", 2},
      {"a", "b", 5},
      {"\\*", "*", 1},
      {"[a-", "a", 6},
      {"[a-]", "a", 6},
      {"*?x", "ax", 1},
      {"b*[0-9]", "b12", 1},
      {"[ab", "c", 6},
      {"k*b.p?g", "knob.png", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.s), c.want) << c.pattern << " / " << c.s;
  }
  EXPECT_TRUE(WildcardMatches("*.png", "a.png"));
  EXPECT_FALSE(WildcardMatches("*.png", "a.pn"));
}

}  // namespace
}  // namespace pdx::guikit
