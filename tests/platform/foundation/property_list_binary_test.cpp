#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "base/endian.h"
#include "foundation/property_list.h"
#include "platform/foundation/property_list_samples.h"

namespace pdx::foundation {
namespace {

using testing::Bytes;
using testing::EveryTypeSample;
using testing::ToBytes;

constexpr std::size_t kTrailer = 32;

Bytes WriteBinary(const Value& v) {
  auto r = WritePropertyListBinary(v);
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? *r : Bytes{};
}

PropertyListResult<Value> ReadBinary(const Bytes& b) {
  PropertyListFormat format = PropertyListFormat::kXml;
  auto r = ReadPropertyList(b, &format);
  EXPECT_EQ(format, PropertyListFormat::kBinary);
  return r;
}

std::uint64_t TrailerObjectCount(const Bytes& b) {
  return base::LoadBE64(&b[b.size() - 24]);
}
std::uint8_t TrailerRefSize(const Bytes& b) {
  return b[b.size() - 25];
}

// Builds a list by hand from raw objects: offsets and trailer are computed.
Bytes Assemble(const std::vector<Bytes>& objects, std::uint64_t top = 0,
               std::uint8_t ref_size = 1) {
  Bytes out = ToBytes("bplist00");
  std::vector<std::uint64_t> offsets;
  for (const Bytes& o : objects) {
    offsets.push_back(out.size());
    out.insert(out.end(), o.begin(), o.end());
  }
  const std::uint64_t table = out.size();
  const std::uint8_t offset_size = table > 0xFF ? 2 : 1;
  for (const std::uint64_t off : offsets) {
    if (offset_size == 2) out.push_back(static_cast<std::uint8_t>(off >> 8));
    out.push_back(static_cast<std::uint8_t>(off));
  }
  out.insert(out.end(), 6, 0);
  out.push_back(offset_size);
  out.push_back(ref_size);
  for (const std::uint64_t v : {std::uint64_t{objects.size()}, top, table}) {
    std::uint8_t be[8];
    base::StoreBE64(be, v);
    out.insert(out.end(), be, be + 8);
  }
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PropertyListBinary, WritesTheDocumentedLayout) {
  const Bytes b = WriteBinary(Value(Array{Value("ab"), Value(5)}));
  const Bytes expected = Cat({ToBytes("bplist00"),
                              {0xA2, 0x01, 0x02},             // object 0: array of objects 1 and 2
                              {0x52, 'a', 'b'},               // object 1: ASCII string
                              {0x10, 0x05},                   // object 2: one-byte integer
                              {0x08, 0x0B, 0x0E},             // offset table
                              {0, 0, 0, 0, 0, 0, 1, 1},       // sizes of offsets and references
                              {0, 0, 0, 0, 0, 0, 0, 3},       // object count
                              {0, 0, 0, 0, 0, 0, 0, 0},       // top object
                              {0, 0, 0, 0, 0, 0, 0, 0x10}});  // offset table offset
  EXPECT_EQ(b, expected);
}

TEST(PropertyListBinary, RoundTripsEveryTypeAndKeepsSharing) {
  const Value sample = EveryTypeSample();
  const Bytes b = WriteBinary(sample);
  auto back = ReadBinary(b);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, sample);
  EXPECT_EQ(back->find("uint64_max")->as_integer(), (Integer{-1, true}));
  EXPECT_EQ(back->find("uint64_above_int64")->as_uint(), std::uint64_t{1} << 63);
  EXPECT_EQ(back->find("date")->as_date().seconds, 694'224'000);
  EXPECT_TRUE(std::isnan(back->find("real_nan")->as_real()));
  EXPECT_EQ(back->find("unicode")->as_string(), sample.find("unicode")->as_string());
  // The shared dictionary is written once and comes back shared.
  EXPECT_EQ(back->find("first")->container_identity(), back->find("second")->container_identity());
  // Writing what was read gives the same bytes.
  EXPECT_EQ(WriteBinary(*back), b);
}

TEST(PropertyListBinary, IdenticalObjectsAreWrittenOnce) {
  const Value shared(Array{Value("in shared")});
  const Value v(Array{Value("s"), Value("s"), Value(7), Value(std::uint64_t{7}), Value(7.0),
                      Value(7.0), Value(Data{1}), Value(Data{1}), Value(true), Value(true), shared,
                      shared, Value(Dictionary{{"s", Value("s")}})});
  const Bytes b = WriteBinary(v);
  // Top array, "s", 7, 7.0, data, true, the shared array, "in shared", the
  // dictionary (its key and value are the "s" already written).
  EXPECT_EQ(TrailerObjectCount(b), 9u);
  auto back = ReadBinary(b);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, v);
  // Equal values built apart give the same bytes.
  const Value twin(Array{Value("s"), Value("s"), Value(7), Value(7), Value(7.0), Value(7.0),
                         Value(Data{1}), Value(Data{1}), Value(true), Value(true),
                         Value(Array{Value("in shared")}), shared,
                         Value(Dictionary{{"s", Value("s")}})});
  EXPECT_NE(WriteBinary(twin), b);  // two separate containers are two objects
  EXPECT_EQ(WriteBinary(v), b);
}

TEST(PropertyListBinary, ScalarEncodings) {
  struct Case {
    Value v;
    Bytes object;
  };
  const Case cases[] = {
      {Value(0), {0x10, 0x00}},
      {Value(255), {0x10, 0xFF}},
      {Value(256), {0x11, 0x01, 0x00}},
      {Value(65536), {0x12, 0x00, 0x01, 0x00, 0x00}},
      {Value(std::int64_t{0x1'0000'0000}), {0x13, 0, 0, 0, 1, 0, 0, 0, 0}},
      {Value(-1), {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {Value(std::numeric_limits<std::int64_t>::min()), {0x13, 0x80, 0, 0, 0, 0, 0, 0, 0}},
      {Value(std::numeric_limits<std::uint64_t>::max()),
       {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {Value(std::numeric_limits<std::uint64_t>::max() / 2),
       {0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {Value(1.5), {0x23, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {Value(Date{1.0}), {0x33, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {Value(false), {0x08}},
      {Value(true), {0x09}},
      {Value(), {0x00}},
      {Value(Uid{42}), {0x80, 42}},
      {Value(Uid{0x1234}), {0x81, 0x12, 0x34}},
      {Value(Uid{0x1'0000'0000}), {0x87, 0, 0, 0, 1, 0, 0, 0, 0}},
      {Value("\xC3\xA9"), {0x61, 0x00, 0xE9}},                      // é as UTF-16
      {Value("\xF0\x9F\x8E\xB9"), {0x62, 0xD8, 0x3C, 0xDF, 0xB9}},  // a surrogate pair
      {Value(std::string(15, 'a')), Cat({{0x5F, 0x10, 15}, Bytes(15, 'a')})},
      {Value(Data{}), {0x40}},
  };
  for (const Case& c : cases) {
    const Bytes b = WriteBinary(c.v);
    ASSERT_GE(b.size(), 8 + c.object.size() + kTrailer);
    SCOPED_TRACE(::testing::PrintToString(c.object));
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 8 + static_cast<std::ptrdiff_t>(c.object.size())),
              c.object);
    auto back = ReadBinary(b);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, c.v);
  }
}

TEST(PropertyListBinary, ReferencesWidenPast255Objects) {
  Array many;
  for (int i = 0; i < 300; ++i) many.push_back(Value(i));
  const Value v(std::move(many));
  const Bytes b = WriteBinary(v);
  EXPECT_EQ(TrailerRefSize(b), 2);
  auto back = ReadBinary(b);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, v);
}

TEST(PropertyListBinary, WriterRefusesInvalidUtf8AndDeepNesting) {
  auto r = WritePropertyListBinary(Value(Array{Value("ok"), Value("\xFF")}));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("UTF-8"), std::string::npos);
  Value deep(Array{});
  for (int i = 0; i < kMaxPropertyListDepth + 1; ++i) deep = Value(Array{deep});
  EXPECT_FALSE(WritePropertyListBinary(deep).ok());
}

TEST(PropertyListBinary, ReadsFormsOtherWritersUse) {
  const auto be_float = [](float f) {
    std::uint8_t b[4];
    base::StoreBEFloat(b, f);
    return Bytes(b, b + 4);
  };
  struct Case {
    const char* name;
    std::vector<Bytes> objects;
    std::uint8_t ref_size;
    Value expected;
  };
  const Case cases[] = {
      {"four-byte real", {Cat({{0x22}, be_float(1.5f)})}, 1, Value(1.5)},
      {"sign-extended 16-byte integer", {Cat({{0x14}, Bytes(15, 0xFF), {0xFE}})}, 1, Value(-2)},
      {"two-byte integer is unsigned", {{0x11, 0xFF, 0xFE}}, 1, Value(65534)},
      {"three-byte UID", {{0x82, 1, 2, 3}}, 1, Value(Uid{0x010203})},
      {"lone surrogate", {{0x61, 0xD8, 0x00}}, 1, Value("\xEF\xBF\xBD")},
      {"Latin-1 byte in an ASCII string", {{0x51, 0xE9}}, 1, Value("\xC3\xA9")},
      {"UTF-8 string", {{0x72, 0xC3, 0xA9}}, 1, Value("\xC3\xA9")},
      {"sets read as arrays",
       {{0xC2, 1, 2}, {0x10, 1}, {0x10, 2}},
       1,
       Value(Array{Value(1), Value(2)})},
      {"ordered set", {{0xB1, 1}, {0x10, 1}}, 1, Value(Array{Value(1)})},
      {"fill and null", {{0xA2, 1, 2}, {0x0F}, {0x00}}, 1, Value(Array{Value(), Value()})},
      {"count in a two-byte integer",
       {Cat({{0x4F, 0x11, 0x00, 0x11}, Bytes(17, 7)})},
       1,
       Value(Data(17, 7))},
      {"two-byte references", {{0xA1, 0x00, 0x01}, {0x10, 9}}, 2, Value(Array{Value(9)})},
      {"one key object used twice: the last value wins",
       {{0xD2, 1, 1, 2, 3}, {0x51, 'k'}, {0x10, 1}, {0x10, 2}},
       1,
       Value(Dictionary{{"k", Value(2)}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadBinary(Assemble(c.objects, 0, c.ref_size));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(PropertyListBinary, DamagedObjectsGiveAnError) {
  struct Case {
    const char* name;
    std::vector<Bytes> objects;
    const char* message_part;
  };
  const Case cases[] = {
      {"array contains itself", {{0xA1, 0}}, "contains itself"},
      {"indirect cycle", {{0xA1, 1}, {0xD1, 2, 0}, {0x51, 'k'}}, "contains itself"},
      {"reference past the last object", {{0xA1, 5}}, "reference to object 5"},
      {"dictionary key is not a string", {{0xD1, 1, 1}, {0x10, 1}}, "not a string"},
      {"string runs into the offset table", {{0x55, 'a', 'b'}}, "run past"},
      {"UTF-16 string runs into the offset table", {{0x62, 0, 'a', 0}}, "run past"},
      {"huge data count", {Cat({{0x4F, 0x13}, Bytes(8, 0xFF)})}, "run past"},
      {"huge array count", {Cat({{0xAF, 0x13, 0x7F}, Bytes(7, 0xFF)})}, "run past"},
      {"dictionary count past the end", {{0xD3, 1, 1}}, "run past"},
      {"count that is not an integer", {{0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0}}, "not an integer"},
      {"count missing", {{0x5F}}, "count is missing"},
      {"integer of 32 bytes", {Cat({{0x15}, Bytes(32, 0)})}, "integer of 2^5"},
      {"16-byte integer beyond 64 bits",
       {Cat({{0x14}, Bytes(7, 0), {1}, Bytes(8, 0)})},
       "does not fit"},
      {"integer cut short", {{0x13, 0, 0}}, "run past"},
      {"two-byte real", {{0x21, 0, 0}}, "real of 2^1"},
      {"date marker variant", {Cat({{0x34}, Bytes(8, 0)})}, "unknown marker 0x34"},
      {"UTF-8 string that is not UTF-8", {{0x71, 0xFF}}, "not valid UTF-8"},
      {"unknown marker", {{0x90}}, "unknown marker 0x90"},
      {"unknown low marker", {{0x01}}, "unknown marker 0x01"},
      {"unknown high marker", {{0xE0}}, "unknown marker 0xE0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadBinary(Assemble(c.objects));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.message_part), std::string::npos) << r.error();
  }
}

TEST(PropertyListBinary, DamagedTrailerGivesAnError) {
  const Bytes good = WriteBinary(Value(Array{Value("a"), Value(1)}));
  ASSERT_TRUE(ReadBinary(good).ok());
  const std::size_t t = good.size() - kTrailer;
  struct Case {
    const char* name;
    std::size_t offset;  // within the trailer
    std::size_t size;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"offset size 0", 6, 1, 0},
      {"offset size 9", 6, 1, 9},
      {"reference size 0", 7, 1, 0},
      {"reference size 9", 7, 1, 9},
      {"no objects", 8, 8, 0},
      {"more objects than offsets", 8, 8, 4},
      {"object count that overflows", 8, 8, std::uint64_t{1} << 62},
      {"object count at the maximum", 8, 8, ~std::uint64_t{0}},
      {"top object past the last", 16, 8, 3},
      {"top object at the maximum", 16, 8, ~std::uint64_t{0}},
      {"offset table inside the header", 24, 8, 3},
      {"offset table in the trailer", 24, 8, t},
      {"offset table past the end", 24, 8, ~std::uint64_t{0}},
      {"offset table that overflows with its size", 24, 8, ~std::uint64_t{0} - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good;
    for (std::size_t i = 0; i < c.size; ++i) {
      b[t + c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * (c.size - 1 - i)));
    }
    auto r = ReadBinary(b);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("trailer"), std::string::npos) << r.error();
  }
}

TEST(PropertyListBinary, BadOffsetsGiveAnError) {
  Bytes b = Assemble({{0xA1, 1}, {0x10, 1}});
  const std::size_t table = b.size() - kTrailer - 2;
  for (const std::uint8_t off : {0, 7, static_cast<int>(table), 0xFF}) {
    Bytes bad = b;
    bad[table + 1] = off;  // the second object's offset
    auto r = ReadBinary(bad);
    ASSERT_FALSE(r.ok()) << static_cast<int>(off);
    EXPECT_NE(r.error().find("outside the object table"), std::string::npos) << r.error();
  }
}

TEST(PropertyListBinary, EveryTruncationGivesAnError) {
  const Bytes full = WriteBinary(EveryTypeSample());
  for (std::size_t n = 0; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(ReadBinaryPropertyList(cut).ok()) << n;
  }
}

TEST(PropertyListBinary, NestingIsBoundedAndSharingIsNotExpanded) {
  // 600 arrays, each holding the next.
  std::vector<Bytes> chain;
  for (std::uint16_t i = 0; i < 600; ++i) {
    chain.push_back(i + 1 < 600 ? Bytes{0xA1, static_cast<std::uint8_t>((i + 1) >> 8),
                                        static_cast<std::uint8_t>(i + 1)}
                                : Bytes{0xA0});
  }
  auto deep = ReadBinary(Assemble(chain, 0, 2));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().find("nest deeper than 512"), std::string::npos) << deep.error();

  // 64 arrays, each holding the next twice: 2^64 paths, 64 objects.
  std::vector<Bytes> doubling;
  for (std::uint8_t i = 0; i < 64; ++i) {
    doubling.push_back(
        i + 1 < 64 ? Bytes{0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)}
                   : Bytes{0x51, 'x'});
  }
  auto wide = ReadBinary(Assemble(doubling));
  ASSERT_TRUE(wide.ok()) << wide.error();
  EXPECT_EQ(wide->at(0)->container_identity(), wide->at(1)->container_identity());
}

TEST(PropertyListBinary, RepeatedLongStringsAreCapped) {
  // One 4000-byte string referenced 6000 times would expand to 24 MB of text.
  std::vector<Bytes> objects;
  Bytes array = {0xAF, 0x11, 6000 >> 8, 6000 & 0xFF};
  for (int i = 0; i < 6000; ++i) array.push_back(1);
  objects.push_back(array);
  objects.push_back(Cat({{0x5F, 0x11, 4000 >> 8, 4000 & 0xFF}, Bytes(4000, 'z')}));
  auto r = ReadBinary(Assemble(objects));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("size limit"), std::string::npos) << r.error();
}

TEST(PropertyListBinary, OtherVersionsAreRefused) {
  auto r = ReadPropertyList(ToBytes("bplist15xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("\"bplist15\""), std::string::npos) << r.error();
}

// The distribution's plist tool reads what we write, and we read what it
// writes back.
TEST(PropertyListBinary, InteroperatesWithPlistutil) {
  namespace fs = std::filesystem;
  if (std::system("command -v plistutil >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "plistutil is not installed";
  }
  const fs::path dir = fs::path(std::getenv("PDX_TEST_HOME") ? std::getenv("PDX_TEST_HOME")
                                                             : fs::temp_directory_path()) /
                       "plistutil";
  fs::create_directories(dir);
  const Value sample = EveryTypeSample();
  ASSERT_TRUE(WritePropertyListFile(dir / "in.bplist", sample, PropertyListFormat::kBinary).ok());
  const std::string convert =
      "plistutil -i '" + (dir / "in.bplist").string() + "' -o '" + (dir / "out.xml").string() + "'";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  std::ifstream in(dir / "out.xml");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string xml = ss.str();
  for (const char* expected : {
           "<key>unicode</key>\n\t<string>Gr\xC3\xBC\xC3\x9F"
           "e \xE6\x97\xA5\xE6\x9C\xAC "
           "\xF0\x9F\x8E\xB9</string>",
           "<integer>-9223372036854775808</integer>",
           "<integer>9223372036854775807</integer>",
           "<integer>18446744073709551615</integer>",
           "<integer>3000000000</integer>",
           "<real>3.25</real>",
           "<date>2023-01-01T00:00:00Z</date>",
           "<date>1970-01-01T00:00:00Z</date>",
           "<key>CF$UID</key>",
           "<integer>42</integer>",
           "<key>array_empty</key>\n\t<array/>",
           "<key>shared</key>\n\t\t<string>twice</string>",
           "<string>a&lt;b &amp; c&gt;d",
           "<true/>",
           "<false/>",
           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g",
       }) {
    EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
  }
  // Its XML reads back as the same value (its writer keeps a carriage
  // return literal, which XML reading turns into a line feed).
  auto back = ReadPropertyListFile(dir / "out.xml");
  ASSERT_TRUE(back.ok()) << back.error();
  Dictionary expected = sample.as_dictionary();
  Dictionary got = back->as_dictionary();
  expected.erase("markup");
  got.erase("markup");
  EXPECT_EQ(Value(got), Value(expected));

  // And its binary form of our XML reads back too.
  ASSERT_TRUE(WritePropertyListFile(dir / "ours.xml", sample).ok());
  const std::string to_binary = "plistutil -i '" + (dir / "ours.xml").string() + "' -o '" +
                                (dir / "theirs.bplist").string() + "'";
  ASSERT_EQ(std::system(to_binary.c_str()), 0);
  PropertyListFormat format = PropertyListFormat::kXml;
  auto theirs = ReadPropertyListFile(dir / "theirs.bplist", &format);
  ASSERT_TRUE(theirs.ok()) << theirs.error();
  EXPECT_EQ(format, PropertyListFormat::kBinary);
  // Its XML reader keeps the CF$UID form as a dictionary; all else matches.
  Dictionary theirs_without_uids = theirs->as_dictionary();
  Dictionary sample_without_uids = sample.as_dictionary();
  for (const char* key : {"uid", "uid_wide"}) {
    EXPECT_EQ(theirs_without_uids.at(key),
              Value(Dictionary{{"CF$UID", Value(sample.find(key)->as_uid().value)}}));
    theirs_without_uids.erase(key);
    sample_without_uids.erase(key);
  }
  EXPECT_EQ(Value(theirs_without_uids), Value(sample_without_uids));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pdx::foundation
