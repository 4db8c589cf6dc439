// The framework's start-up objects: the program's own records, the fonts
// the start loads before any resource plug-in, and the built-in fonts
// themselves.
#include "core/framework_statics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitmap_font.h"
#include "core/crc_stream.h"
#include "core/font_registry.h"
#include "core/image_port.h"
#include "core/memory_stream.h"
#include "core/type1_font.h"
#include "guikit/core/golden_image.h"
#include "guikit/core/recording_port.h"

namespace pdx::guikit {
namespace {

class FrameworkStaticsTest : public ::testing::Test {
 protected:
  void SetUp() override { ShutdownFrameworkStatics(); }
  void TearDown() override { ShutdownFrameworkStatics(); }
};

std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

TEST_F(FrameworkStaticsTest, TheProgramsOwnRecords) {
  struct Want {
    const char* name;
    std::uint32_t kind, format;
    int width, height;  // images only
    bool alpha, checksummed;
  };
  const Want want[] = {
      {"arial", kResKindFont, kResFormatBitmap, 0, 0, false, true},
      {"tessvin_vks_29", kResKindImage, kResFormatPNG, 63, 55, true, true},
      {"menusymbols", kResKindImage, kResFormatPNG, 19, 19, true, true},
      {"u004322t", kResKindFont, kResFormatType1, 0, 0, false, true},
      {"u004323t", kResKindFont, kResFormatType1, 0, 0, false, true},
      {"uv_zarn_back_visualeq", kResKindImage, kResFormatPNG, 348, 248, false, false},
      {"uv_zarn_button_52", kResKindImage, kResFormatPNG, 51, 11, true, false},
      {"uv_zarn_button_51", kResKindImage, kResFormatPNG, 66, 16, true, false},
      {"uv_zarn_back_visualeq_02", kResKindImage, kResFormatPNG, 350, 501, true, false}};
  ASSERT_EQ(BuiltInResourceCount(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Want& w = want[i];
    const GResFormat* r = BuiltInResourceAt(i);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->GetName(), w.name);
    EXPECT_EQ(r->GetKind(), w.kind) << w.name;
    EXPECT_EQ(r->GetFormat(), w.format) << w.name;
    EXPECT_EQ(GetBuiltInResource(w.name), r);
    const std::uint32_t crc = ~GCrc32Update(0xFFFFFFFFu, r->GetData(), r->GetSize());
    EXPECT_EQ(r->GetChecksum(), w.checksummed ? ~crc : 0u) << w.name;
    if (w.format == kResFormatPNG) {
      const unsigned char* d = r->GetData();
      ASSERT_GT(r->GetSize(), 33u);
      EXPECT_EQ(std::memcmp(d, "\x89PNG", 4), 0) << w.name;
      EXPECT_EQ(BigEndian(d + 16), static_cast<std::uint32_t>(w.width)) << w.name;
      EXPECT_EQ(BigEndian(d + 20), static_cast<std::uint32_t>(w.height)) << w.name;
      EXPECT_EQ(d[25], w.alpha ? 6 : 2) << w.name;  // RGBA or RGB
    }
  }
  EXPECT_EQ(GetBuiltInResource("nothing"), nullptr);
}

TEST_F(FrameworkStaticsTest, StartLoadsTheBuiltInFontsFirst) {
  ViewFrameworkFlags() = 0;
  ASSERT_TRUE(StartFrameworkStatics());
  EXPECT_EQ(ViewFrameworkFlags() & 3u, 3u);
  GRP<GFont> arial = GFontRegistry::FindFontByID(1);
  GRP<GFont> outline = GFontRegistry::FindFontByID(2);
  ASSERT_TRUE(arial);
  ASSERT_TRUE(outline);
  EXPECT_EQ(arial->name, "arial");
  EXPECT_EQ(outline->name, "u004322t");
  // The records are found by name, as the resource plug-ins' are.
  const GResFormat* found = nullptr;
  ASSERT_TRUE(GResManager::Instance()->Get("u004323t", &found));
  EXPECT_EQ(found, GetBuiltInResource("u004323t"));
  ShutdownFrameworkStatics();
  EXPECT_FALSE(GResManager::Instance()->Get("u004323t", &found));
  EXPECT_FALSE(GFontRegistry::FindFontByID(1));
}

TEST_F(FrameworkStaticsTest, TheBitmapFont) {
  std::int32_t id = 0;
  GRP<GFont> f = GFontRegistry::LoadResourceFont(GetBuiltInResource("arial"), id);
  ASSERT_TRUE(f);
  auto* font = dynamic_cast<GBitmapFont*>(f.get());
  ASSERT_NE(font, nullptr);
  std::vector<std::int32_t> sizes;
  for (const auto& [k, s] : font->strikes) {
    sizes.push_back(k);
    const int d = k <= 6 ? 1 : k == 8 ? 2 : 3;
    EXPECT_EQ(s.metrics[0], k);
    EXPECT_EQ(s.metrics[1], d);
    EXPECT_EQ(s.metrics[2], d);
    EXPECT_EQ(s.metrics[3], k + d);
  }
  EXPECT_EQ(sizes, (std::vector<std::int32_t>{3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}));
  for (auto [asked, got] : {std::pair{7.0f, 6.0f}, {2.0f, 3.0f}, {20.0f, 14.0f}}) {
    font->SetSize(asked);
    EXPECT_EQ(font->GFontStyle::size, got) << asked;
  }
  font->SetSize(12);
  const GBitmapGlyph& a = font->strikes.at(12).glyphs[int{'A'}];
  EXPECT_GT(a.bodyWidth, 0);
  GGeoPoint<GFloat32> size;
  ASSERT_TRUE(font->MeasureText("A", &size, 0));
  EXPECT_FLOAT_EQ(size.x, 2 * a.preSpace + a.bodyWidth + a.postSpace);
  // Code 8 has no glyph record: it neither draws nor moves the pen.
  GGeoPoint<GFloat32> with;
  ASSERT_TRUE(
      font->MeasureText("A\x08"
                        "A",
                        &with, 0));
  ASSERT_TRUE(font->MeasureText("AA", &size, 0));
  EXPECT_EQ(with.x, size.x);
  // The record is the framework's own layout: reading it uses every byte.
  const GResFormat* r = GetBuiltInResource("arial");
  GBitmapFont copy;
  GMemoryStream in(r->GetData(), r->GetSize(), 1);
  ASSERT_TRUE(copy.Read(in));
  EXPECT_EQ(in.GetPosition(), r->GetSize());
  EXPECT_EQ(copy.strikes.at(9).image->format, GImage::kGray);
}

TEST_F(FrameworkStaticsTest, TheOutlineFontsDrawAAndEacute) {
  for (const char* name : {"u004322t", "u004323t"}) {
    std::int32_t id = 0;
    GRP<GFont> f = GFontRegistry::LoadResourceFont(GetBuiltInResource(name), id);
    ASSERT_TRUE(f) << name;
    auto* font = dynamic_cast<GType1Font*>(f.get());
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->GlyphFor(65)->Empty());
    EXPECT_EQ(font->GlyphFor(65)->name, "A");
    EXPECT_EQ(font->GlyphFor(130)->name, "eacute");
    EXPECT_FALSE(font->GlyphFor(130)->Empty()) << name;
    EXPECT_GT(font->metricHeight, 0);
  }
  std::int32_t id = 0;
  GRP<GFont> f = GFontRegistry::LoadResourceFont(GetBuiltInResource("u004323t"), id);
  GRP<GImage> img = GImage::CreateBlank(40, 24, GImage::kARGB);
  img->Fill(0xFFFFFFFF, 15);
  GRP<GPort> port = GImagePort::Create(img);
  f->SetColor(GColor::FromWord(0xFF000000));
  f->SetSize(20);
  f->DrawText(port.get(), {2, 0}, "A\202");
  EXPECT_EQ(testing::CompareWithGolden(*img, "builtin_type1_text"), "");
}

TEST_F(FrameworkStaticsTest, TheBitmapFontDraws) {
  std::int32_t id = 0;
  GRP<GFont> f = GFontRegistry::LoadResourceFont(GetBuiltInResource("arial"), id);
  GRP<GImage> img = GImage::CreateBlank(48, 16, GImage::kARGB);
  img->Fill(0xFFFFFFFF, 15);
  GRP<GPort> port = GImagePort::Create(img);
  f->SetColor(GColor::FromWord(0xFF0000A0));
  f->SetSize(12);
  f->DrawText(port.get(), {1, 1}, "Ab\202 9");
  EXPECT_EQ(testing::CompareWithGolden(*img, "builtin_bitmap_text"), "");
}

}  // namespace
}  // namespace pdx::guikit
