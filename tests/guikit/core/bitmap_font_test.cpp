// Bitmap fonts: choosing strikes by size, measuring and drawing glyph
// cells, their record and the records they refuse.
#include "core/bitmap_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "guikit/core/recording_port.h"

namespace pdx::guikit {
namespace {

// A strike whose glyph for 'A' is 1 + 5 + 2 wide in a cell of height size.
GBitmapStrike Strike(int size) {
  GBitmapStrike s;
  s.image = GImage::CreateBlank(64, size, 1);
  for (int c = 32; c < 256; ++c) {
    s.glyphs[c] = {1, 5, 2, {0, 0, 5, static_cast<float>(size)}};
  }
  s.glyphs[int{'A'}] = {1, 5, 2, {10, 0, 15, static_cast<float>(size)}};
  s.glyphs[int{'B'}] = {0, 6, 1, {20, 0, 26, static_cast<float>(size) - 1}};
  for (int c = 0; c < 32; ++c) s.glyphs[c] = {};
  s.metrics[0] = static_cast<float>(size);
  return s;
}

GBitmapFont FontWith(std::initializer_list<int> sizes) {
  GBitmapFont f;
  for (int s : sizes) f.strikes.emplace(s, Strike(s));
  return f;
}

std::vector<std::uint8_t> Record(const GBitmapFont& f) {
  std::vector<std::uint8_t> buf(1 << 20);
  GMemoryStream s(buf.data(), static_cast<std::uint32_t>(buf.size()), 1);
  f.Write(s);
  buf.resize(s.GetPosition());
  return buf;
}

TEST(BitmapFont, SizeSnapsToAStrike) {
  struct Case {
    float asked, got;
  };
  GBitmapFont f = FontWith({9, 12, 16});
  for (const Case& c : {Case{10.4f, 9}, Case{7, 9}, Case{20, 16}, Case{12.3f, 12.3f}}) {
    f.SetSize(c.asked);
    EXPECT_FLOAT_EQ(f.GFontStyle::size, c.got) << c.asked;
  }
  // The program's strike set: 3-6 and 8-14.
  GBitmapFont own = FontWith({3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14});
  for (const Case& c : {Case{7, 6}, Case{2, 3}, Case{20, 14}}) {
    own.SetSize(c.asked);
    EXPECT_FLOAT_EQ(own.GFontStyle::size, c.got) << c.asked;
  }
}

TEST(BitmapFont, SizeListIsBuiltOnce) {
  GBitmapFont f = FontWith({9, 12});
  f.SetSize(10);
  f.strikes.emplace(20, Strike(20));
  f.SetSize(30);
  EXPECT_FLOAT_EQ(f.GFontStyle::size, 12);
}

TEST(BitmapFont, MeasuresTheDistanceThePenTravels) {
  GBitmapFont f = FontWith({9, 12});
  f.SetSize(12);
  GGeoPoint<GFloat32> size{-1, -1};
  EXPECT_FALSE(f.MeasureText("", &size, 0));
  EXPECT_FALSE(f.MeasureText("A", &size, 0.4f));  // key 0: no strike
  EXPECT_EQ(size, GGeoPoint<GFloat32>(-1, -1));
  ASSERT_TRUE(f.MeasureText("A", &size, 0));
  EXPECT_FLOAT_EQ(size.x, 2 * 1 + 5 + 2);
  EXPECT_FLOAT_EQ(size.y, 12);
  // A code without a glyph record adds nothing.
  ASSERT_TRUE(
      f.MeasureText("A\x01"
                    "B",
                    &size, 11));  // strike 9
  EXPECT_FLOAT_EQ(size.x, 1 + 8 + 0 + 7);
  EXPECT_FLOAT_EQ(size.y, 9);
}

TEST(BitmapFont, DrawsCellsAtThePen) {
  struct Copy {
    SInt32 x, y, left, top, w, h;
  };
  class CopyPort : public testing::RecordingPort {
   public:
    void CopyImageRect(GImage* img, SInt32 x, SInt32 y, SInt32 l, SInt32 t, SInt32 w,
                       SInt32 h) override {
      copies.push_back({x, y, l, t, w, h});
      tint = img->keyColour;
    }
    std::vector<Copy> copies;
    UInt32 tint = 0;
  };
  GBitmapFont f = FontWith({9, 12});
  f.SetColor(GColor::FromWord(0xFF102030));
  f.SetSize(11);  // no 11: snaps to 9
  CopyPort port;
  f.DrawText(&port, {10.7f, 5.9f},
             "A\x01"
             "B");
  ASSERT_EQ(port.copies.size(), 3u);
  EXPECT_EQ(port.tint, 0xFF102030u);
  // First glyph's leading space counts twice: 10.7 + 1 + 1.
  EXPECT_EQ(port.copies[0].x, 12);
  EXPECT_EQ(port.copies[0].y, 5);
  EXPECT_EQ(port.copies[0].left, 10);
  EXPECT_EQ(port.copies[0].w, 5);
  EXPECT_EQ(port.copies[0].h, 9);
  // The empty glyph copies an empty cell and does not move the pen.
  EXPECT_EQ(port.copies[1].w, 0);
  EXPECT_EQ(port.copies[1].x, 19);
  EXPECT_EQ(port.copies[2].x, 19);
  f.SetSize(0.4f);
  port.copies.clear();
  f.GFontStyle::size = 0.4f;
  f.DrawText(&port, {0, 0}, "A");
  EXPECT_TRUE(port.copies.empty());
}

TEST(BitmapFont, RecordRoundTrips) {
  GBitmapFont f = FontWith({3, 14});
  const std::vector<std::uint8_t> bytes = Record(f);
  GBitmapFont g;
  GMemoryStream s(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 1);
  ASSERT_TRUE(g.Read(s));
  ASSERT_EQ(g.strikes.size(), 2u);
  EXPECT_EQ(g.strikes[14].glyphs[int{'A'}].cell.left, 10);
  EXPECT_EQ(g.strikes[14].metrics[0], 14);
  EXPECT_EQ(g.strikes[3].image->width, 64);
}

// Offsets inside a written record: after the font record come the tag,
// the version, the count, then per strike the key, 4 metrics, first, end.
std::size_t StrikeFieldsAt(const std::vector<std::uint8_t>& bytes) {
  // Find the 'fnbm' tag (little-endian).
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (bytes[i] == 'm' && bytes[i + 1] == 'b' && bytes[i + 2] == 'n' && bytes[i + 3] == 'f') {
      return i;
    }
  }
  return 0;
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(BitmapFont, BadRecordsThrowConditionalError) {
  const std::vector<std::uint8_t> good = Record(FontWith({9}));
  const std::size_t tag = StrikeFieldsAt(good);
  ASSERT_GT(tag, 0u);
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  };
  const std::size_t strike = tag + 12;
  for (const Case& c :
       {Case{"tag", tag, 0x666E6200}, Case{"version 2", tag + 4, 2},
        Case{"end code 257", strike + 24, 257}, Case{"first code 256", strike + 20, 256},
        Case{"count beyond the bytes", tag + 8, 100000000}}) {
    std::vector<std::uint8_t> bad = good;
    Put32(bad, c.at, c.value);
    GBitmapFont f;
    GMemoryStream s(bad.data(), static_cast<std::uint32_t>(bad.size()), 1);
    try {
      f.Read(s);
      ADD_FAILURE() << c.what << " was read";
    } catch (const GSystemException& e) {
      EXPECT_STREQ(e.what(), "conditional error") << c.what;
    }
    if (std::string(c.what) != "count beyond the bytes") {
      EXPECT_TRUE(f.strikes.empty()) << c.what;
    }
  }
}

TEST(BitmapFont, PartialCodeRangeLeavesTheRestZero) {
  std::vector<std::uint8_t> bytes = Record(FontWith({9}));
  const std::size_t strike = StrikeFieldsAt(bytes) + 12;
  // first 32, end 127: drop the records before 32 and from 127 on.
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + strike + 20);
  auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) cut.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(32);
  put(127);
  const std::size_t glyphs = strike + 28;
  cut.insert(cut.end(), bytes.begin() + glyphs + 32 * 28, bytes.begin() + glyphs + 127 * 28);
  cut.insert(cut.end(), bytes.begin() + glyphs + 256 * 28, bytes.end());
  GBitmapFont f;
  GMemoryStream s(cut.data(), static_cast<std::uint32_t>(cut.size()), 1);
  ASSERT_TRUE(f.Read(s));
  const GBitmapStrike& st = f.strikes.at(9);
  EXPECT_EQ(st.glyphs[int{'A'}].bodyWidth, 5);
  EXPECT_EQ(st.glyphs[200].bodyWidth, 0);
  EXPECT_EQ(st.glyphs[127].cell.right, 0);
}

}  // namespace
}  // namespace pdx::guikit
