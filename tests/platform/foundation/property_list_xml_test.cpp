#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/property_list.h"
#include "platform/foundation/property_list_samples.h"

namespace pdx::foundation {
namespace {

using testing::EveryTypeSample;

PropertyListResult<Value> ReadXml(std::string_view text) {
  PropertyListFormat format = PropertyListFormat::kBinary;
  auto r = ReadPropertyList(text, &format);
  EXPECT_EQ(format, PropertyListFormat::kXml);
  return r;
}

Value RoundTrip(const Value& v) {
  auto xml = WritePropertyListXml(v);
  EXPECT_TRUE(xml.ok()) << xml.error();
  if (!xml) return Value();
  auto back = ReadXml(*xml);
  EXPECT_TRUE(back.ok()) << back.error();
  return back ? *back : Value();
}

constexpr char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist>\n"
    "<plist version=\"1.0\">\n";

TEST(PropertyListXml, WritesTheStandardLayout) {
  const Value v(Dictionary{
      {"a&b", Value("x<y>&\"z\"\r")},
      {"big", Value(std::numeric_limits<std::uint64_t>::max())},
      {"data", Value(Data{0, 1, 2, 3})},
      {"date", Value(Date{-0.5})},  // written to the whole second, toward the past
      {"empty", Value(Array{})},
      {"flag", Value(true)},
      {"list", Value(Array{Value(1.5), Value(false), Value(-3)})},
      {"nested", Value(Dictionary{})},
      {"uid", Value(Uid{7})},
  });
  auto xml = WritePropertyListXml(v);
  ASSERT_TRUE(xml.ok()) << xml.error();
  EXPECT_EQ(*xml, std::string(kHead) +
                      "<dict>\n"
                      "\t<key>a&amp;b</key>\n"
                      "\t<string>x&lt;y&gt;&amp;\"z\"&#13;</string>\n"
                      "\t<key>big</key>\n"
                      "\t<integer>18446744073709551615</integer>\n"
                      "\t<key>data</key>\n"
                      "\t<data>\n"
                      "\tAAECAw==\n"
                      "\t</data>\n"
                      "\t<key>date</key>\n"
                      "\t<date>2000-12-31T23:59:59Z</date>\n"
                      "\t<key>empty</key>\n"
                      "\t<array/>\n"
                      "\t<key>flag</key>\n"
                      "\t<true/>\n"
                      "\t<key>list</key>\n"
                      "\t<array>\n"
                      "\t\t<real>1.5</real>\n"
                      "\t\t<false/>\n"
                      "\t\t<integer>-3</integer>\n"
                      "\t</array>\n"
                      "\t<key>nested</key>\n"
                      "\t<dict/>\n"
                      "\t<key>uid</key>\n"
                      "\t<dict>\n"
                      "\t\t<key>CF$UID</key>\n"
                      "\t\t<integer>7</integer>\n"
                      "\t</dict>\n"
                      "</dict>\n"
                      "</plist>\n");
}

TEST(PropertyListXml, RoundTripsEveryType) {
  const Value sample = EveryTypeSample();
  const Value back = RoundTrip(sample);
  EXPECT_EQ(back, sample);
  // Spot checks that equality alone would not show.
  EXPECT_EQ(back.find("uint64_max")->as_integer(), (Integer{-1, true}));
  EXPECT_EQ(back.find("int64_min")->as_int(), std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(back.find("uid")->is_uid());
  EXPECT_EQ(back.find("markup")->as_string(), "a<b & c>d \"q\" 'x' ]]> \ttab\nline\rreturn");
  EXPECT_EQ(back.find("real_tiny")->as_real(), 4.9e-324);
  EXPECT_TRUE(std::isnan(back.find("real_nan")->as_real()));
  // XML has no sharing: both copies arrive, equal but separate.
  EXPECT_EQ(*back.find("first"), *back.find("second"));
}

TEST(PropertyListXml, EveryScalarCanBeTheTopValue) {
  for (const Value& v : {Value(true), Value(-12), Value(0.25), Value("top"), Value(Data{9}),
                         Value(Date{1}), Value(Uid{0}), Value(Array{}), Value(Dictionary{})}) {
    EXPECT_EQ(RoundTrip(v), v);
  }
}

TEST(PropertyListXml, ReadsWhatOtherWritersProduce) {
  struct Case {
    const char* name;
    const char* xml;
    Value expected;
  };
  const Case cases[] = {
      {"no declaration, no DOCTYPE", "<plist><string>a</string></plist>", Value("a")},
      {"bare value without plist element", "<?xml version=\"1.0\"?><array><true/></array>",
       Value(Array{Value(true)})},
      {"comments and blanks between elements",
       "<plist>\n <!-- c --> <dict> <!-- c -->\n <key>k</key> <!-- c --> <integer> 5 </integer>"
       "</dict></plist>",
       Value(Dictionary{{"k", Value(5)}})},
      {"CDATA and character references",
       "<plist><string><![CDATA[<raw>&]]>&#233;&#x1F3B9;&amp;</string></plist>",
       Value("<raw>&\xC3\xA9\xF0\x9F\x8E\xB9&")},
      {"hexadecimal and signed integers",
       "<plist><array><integer>0x7f</integer><integer>+3</integer>"
       "<integer>-9223372036854775808</integer></array></plist>",
       Value(Array{Value(127), Value(3), Value(std::numeric_limits<std::int64_t>::min())})},
      {"reals in other spellings",
       "<plist><array><real>1</real><real>-.5</real><real>1E3</real><real>-inf</real>"
       "</array></plist>",
       Value(Array{Value(1.0), Value(-0.5), Value(1000.0),
                   Value(-std::numeric_limits<double>::infinity())})},
      {"date with a fraction", "<plist><date>2001-01-01T00:00:01.5Z</date></plist>",
       Value(Date{1.5})},
      {"leap day", "<plist><date>2024-02-29T12:00:00Z</date></plist>", Value(Date{730'900'800})},
      {"base64 over several lines", "<plist><data>\n\tAAEC\n\tAw==\n</data></plist>",
       Value(Data{0, 1, 2, 3})},
      {"empty elements", "<plist><array><string/><data/><dict></dict></array></plist>",
       Value(Array{Value(""), Value(Data{}), Value(Dictionary{})})},
      {"CF$UID form", "<plist><dict><key>CF$UID</key><integer>12</integer></dict></plist>",
       Value(Uid{12})},
      {"CF$UID beside another key stays a dictionary",
       "<plist><dict><key>CF$UID</key><integer>1</integer><key>x</key><true/></dict></plist>",
       Value(Dictionary{{"CF$UID", Value(1)}, {"x", Value(true)}})},
      {"repeated key: the last wins",
       "<plist><dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>"
       "</plist>",
       Value(Dictionary{{"k", Value(2)}})},
      {"leading blanks before the declaration",
       "\n  <?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><false/></plist>", Value(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadXml(c.xml);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(PropertyListXml, ReadsUtf16WithByteOrderMark) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><string>\xC3\xA9"
      "</string></plist>";
  // Encode the text (ASCII plus one two-byte character) as UTF-16LE.
  std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xC3) {
      bytes.push_back(0xE9);
      bytes.push_back(0x00);
      ++i;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(text[i]));
      bytes.push_back(0);
    }
  }
  PropertyListFormat format = PropertyListFormat::kBinary;
  auto r = ReadPropertyList(bytes, &format);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(format, PropertyListFormat::kXml);
  EXPECT_EQ(r->as_string(), "\xC3\xA9");
}

TEST(PropertyListXml, DamagedInputGivesAnError) {
  struct Case {
    const char* xml;
    const char* message_part;
  };
  const Case cases[] = {
      {"<plist><dict><key>a</key><string>b</string>", "damaged XML"},  // truncated
      {"<plist><string>a</strin></plist>", "damaged XML"},
      {"<plist></plist>", "holds no value"},
      {"<plist><true/><false/></plist>", "more than one value"},
      {"<plist><dict><key>a</key></dict></plist>", "has no value"},
      {"<plist><dict><string>a</string><true/></dict></plist>", "expected <key>"},
      {"<plist><integer>12a</integer></plist>", "not an integer"},
      {"<plist><integer></integer></plist>", "not an integer"},
      {"<plist><integer>18446744073709551616</integer></plist>", "out of range"},
      {"<plist><integer>-9223372036854775809</integer></plist>", "out of range"},
      {"<plist><real>1.5x</real></plist>", "not a real"},
      {"<plist><date>2001-02-30T00:00:00Z</date></plist>", "not a date"},
      {"<plist><date>2001-01-01 00:00:00</date></plist>", "not a date"},
      {"<plist><data>AA=A</data></plist>", "not valid base64"},
      {"<plist><data>A</data></plist>", "not valid base64"},
      {"<plist><data>AA*=</data></plist>", "not valid base64"},
      {"<plist><true>x</true></plist>", "unexpected text"},
      {"<plist><array>text<true/></array></plist>", "unexpected text"},
      {"<plist><string>a<b/></string></plist>", "unexpected element"},
      {"<plist><set/></plist>", "unknown element <set>"},
      {"<plist><key>a</key></plist>", "outside a <dict>"},
      {"<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>",
       "entity reference &e;"},
      {"<!DOCTYPE plist SYSTEM \"file:///etc/passwd\"><plist><string>a</string></plist>",
       nullptr},  // the external DTD is never loaded: the list reads fine
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto r = ReadXml(c.xml);
    if (c.message_part == nullptr) {
      EXPECT_TRUE(r.ok()) << r.error();
      continue;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.message_part), std::string::npos) << r.error();
  }
}

TEST(PropertyListXml, NestingIsBounded) {
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<array>";
  for (int i = 0; i < 2000; ++i) deep += "</array>";
  auto r = ReadXml("<plist>" + deep + "</plist>");
  EXPECT_FALSE(r.ok());

  Value v(Array{});
  for (int i = 0; i < kMaxPropertyListDepth + 1; ++i) v = Value(Array{v});
  auto xml = WritePropertyListXml(v);
  ASSERT_FALSE(xml.ok());
  EXPECT_NE(xml.error().find("nest deeper"), std::string::npos);
}

TEST(PropertyListXml, WriterRefusesWhatXmlCannotCarry) {
  struct Case {
    Value v;
    const char* message_part;
  };
  const Case cases[] = {
      {Value(), "null"},
      {Value(Array{Value(1), Value()}), "null"},
      {Value("bell\a"), "U+0007"},
      {Value(Dictionary{{std::string("k\x01"), Value(1)}}), "U+0001"},
      {Value("\xC3"), "not valid UTF-8"},
      {Value("\xEF\xBF\xBF"), "U+FFFE or U+FFFF"},
      {Value(Date{1e15}), "outside the years"},
      {Value(Date{std::numeric_limits<double>::quiet_NaN()}), "outside the years"},
  };
  for (const Case& c : cases) {
    auto xml = WritePropertyListXml(c.v);
    ASSERT_FALSE(xml.ok());
    EXPECT_NE(xml.error().find(c.message_part), std::string::npos) << xml.error();
  }
}

TEST(PropertyListXml, DatesAtTheEdgesOfTheCalendar) {
  struct Case {
    const char* text;
    double seconds;
  };
  const Case cases[] = {
      {"2001-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:00Z", -978'307'200},
      {"2000-02-29T23:59:59Z", -26'438'401},
      {"0000-01-01T00:00:00Z", -63'145'526'400},
      {"9999-12-31T23:59:59Z", 252'423'993'599},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string xml = std::string("<plist><date>") + c.text + "</date></plist>";
    auto r = ReadXml(xml);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->as_date().seconds, c.seconds);
    auto back = WritePropertyListXml(*r);
    ASSERT_TRUE(back.ok());
    EXPECT_NE(back->find(c.text), std::string::npos);
  }
}

}  // namespace
}  // namespace pdx::foundation
