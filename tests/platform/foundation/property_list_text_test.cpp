#include <gtest/gtest.h>

#include <string>

#include "foundation/property_list.h"
#include "platform/foundation/property_list_samples.h"

namespace pdx::foundation {
namespace {

PropertyListResult<Value> ReadText(std::string_view text) {
  PropertyListFormat format = PropertyListFormat::kXml;
  auto r = ReadPropertyList(text, &format);
  EXPECT_EQ(format, PropertyListFormat::kOpenStep);
  return r;
}

TEST(PropertyListText, ReadsEveryConstruct) {
  struct Case {
    const char* name;
    const char* text;
    Value expected;
  };
  const Case cases[] = {
      {"unquoted string", "Hello_1.2-3+4/5:6$", Value("Hello_1.2-3+4/5:6$")},
      {"numbers and words stay strings", "( 5, YES, -1.5 )",
       Value(Array{Value("5"), Value("YES"), Value("-1.5")})},
      {"quoted string with escapes",
       R"("tab\t nl\n quote\" backslash\\ bell\a \q \101\342 \U00e9 \U2665")",
       Value("tab\t nl\n quote\" backslash\\ bell\a q A\xC3\xA2 \xC3\xA9 \xE2\x99\xA5")},
      {"surrogate pair escapes", R"("\UD83C\UDFB9")", Value("\xF0\x9F\x8E\xB9")},
      {"lone surrogate escape", R"("\UD83Cx")", Value("\xEF\xBF\xBDx")},
      {"UTF-8 inside quotes",
       "\"Gr\xC3\xBC\xC3\x9F"
       "e\"",
       Value("Gr\xC3\xBC\xC3\x9F"
             "e")},
      {"data with blanks", "< 0fBd 00\n 1 2 >", Value(Data{0x0F, 0xBD, 0x00, 0x12})},
      {"empty data", "<>", Value(Data{})},
      {"empty containers", "{ a = (); b = {}; }",
       Value(Dictionary{{"a", Value(Array{})}, {"b", Value(Dictionary{})}})},
      {"nested with comments",
       "// settings\n{ /* block\n comment */ Name = \"Main\"; List = (a, \"b c\", (d), {k=v;},);"
       " Blob = <01>; }\n// end",
       Value(Dictionary{{"Name", Value("Main")},
                        {"List", Value(Array{Value("a"), Value("b c"), Value(Array{Value("d")}),
                                             Value(Dictionary{{"k", Value("v")}})})},
                        {"Blob", Value(Data{1})}})},
      {"last semicolon may be left out", "{ a = b }", Value(Dictionary{{"a", Value("b")}})},
      {"dictionary without braces", "\"greeting\" = \"hello\";\n/* c */ farewell = bye;",
       Value(Dictionary{{"greeting", Value("hello")}, {"farewell", Value("bye")}})},
      {"key alone stands for key = key", "\"OK\";\n\"Cancel\" = \"Abbrechen\";",
       Value(Dictionary{{"OK", Value("OK")}, {"Cancel", Value("Abbrechen")}})},
      {"repeated key: the last wins", "{ a = 1; a = 2; }", Value(Dictionary{{"a", Value("2")}})},
      {"byte-order mark", "\xEF\xBB\xBF(x)", Value(Array{Value("x")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadText(c.text);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.expected);
  }
  auto quoted = ReadText("'single \"quoted\"'");
  ASSERT_TRUE(quoted.ok()) << quoted.error();
  EXPECT_EQ(quoted->as_string(), "single \"quoted\"");
}

TEST(PropertyListText, ReadsUtf16WithByteOrderMark) {
  // "(é, 🎹)" in UTF-16BE.
  const testing::Bytes be = {0xFE, 0xFF, 0,   '(',  0,    '"',  0x00, 0xE9, 0,   '"', 0,
                             ',',  0,    '"', 0xD8, 0x3C, 0xDF, 0xB9, 0,    '"', 0,   ')'};
  PropertyListFormat format = PropertyListFormat::kXml;
  auto r = ReadPropertyList(be, &format);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(format, PropertyListFormat::kOpenStep);
  EXPECT_EQ(*r, Value(Array{Value("\xC3\xA9"), Value("\xF0\x9F\x8E\xB9")}));

  const testing::Bytes le = {0xFF, 0xFE, 'a', 0, ' ', 0, '=', 0, ' ', 0, 'b', 0, ';', 0};
  auto dict = ReadPropertyList(le);
  ASSERT_TRUE(dict.ok()) << dict.error();
  EXPECT_EQ(*dict, Value(Dictionary{{"a", Value("b")}}));
}

TEST(PropertyListText, DamagedTextGivesAnErrorWithItsLine) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  const Case cases[] = {
      {"", "empty"},
      {"  // only a comment\n", "no value"},
      {"{ a = b;", "line 1: unterminated dictionary"},
      {"(a, b", "unterminated array"},
      {"(a b)", "expected ',' or ')'"},
      {"\n\n\"open", "line 3: unterminated quoted string"},
      {"/* open", "unterminated comment"},
      {"<0g>", "not a hexadecimal digit"},
      {"<abc>", "odd number"},
      {"<ab", "unterminated <data>"},
      {"{ a b; }", "expected '='"},
      {"{ a = b c; }", "expected ';'"},
      {"{ (a) = b; }", "key must be a string"},
      {"{ a = ; }", "unexpected character ';'"},
      {"a = b; c", "expected '='"},
      {"(a) junk", "unexpected text after the value"},
      {"\"a\" \"b\"", "unexpected text after the value"},
      {"#", "unexpected character '#'"},
      {"\"\\U\"", "without hexadecimal digits"},
      {"\"\xC3\"", "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ReadPropertyList(std::string_view(c.text));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.message_part), std::string::npos) << r.error();
  }
}

TEST(PropertyListText, NestingIsBounded) {
  const std::string deep = std::string(100'000, '(') + std::string(100'000, ')');
  auto r = ReadText(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("nest deeper"), std::string::npos) << r.error();
}

TEST(PropertyListText, DataThatLooksLikeXmlIsToldApart) {
  // '<' starts XML only as a declaration, DOCTYPE, comment or plist element.
  PropertyListFormat format = PropertyListFormat::kXml;
  auto r = ReadPropertyList(std::string_view("<dead beef>"), &format);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(format, PropertyListFormat::kOpenStep);
  EXPECT_EQ(*r, Value(Data{0xDE, 0xAD, 0xBE, 0xEF}));
}

}  // namespace
}  // namespace pdx::foundation
