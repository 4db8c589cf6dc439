// The font registry: IDs for resource and platform fonts, loading a record
// once, lookups by ID, name and size, the lookup hook, and records it
// refuses.
#include "core/font_registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/bitmap_font.h"
#include "core/memory_stream.h"
#include "core/port.h"
#include "core/type1_font.h"
#include "core/type1_writer.h"

namespace pdx::guikit {
namespace {

std::vector<std::uint8_t> BitmapRecord(std::uint32_t endCode = 256) {
  GBitmapFont f;
  GBitmapStrike s;
  s.image = GImage::CreateBlank(8, 9, 1);
  s.glyphs[int{'A'}] = {1, 5, 2, {0, 0, 5, 9}};
  f.strikes.emplace(9, s);
  std::vector<std::uint8_t> buf(1 << 16);
  GMemoryStream st(buf.data(), static_cast<std::uint32_t>(buf.size()), 1);
  f.Write(st);
  buf.resize(st.GetPosition());
  if (endCode != 256) {
    for (std::size_t i = 0; i + 4 <= buf.size(); ++i) {
      if (buf[i] == 'm' && buf[i + 1] == 'b' && buf[i + 2] == 'n' && buf[i + 3] == 'f') {
        const std::size_t at = i + 12 + 24;
        for (int b = 0; b < 4; ++b) buf[at + b] = static_cast<std::uint8_t>(endCode >> (8 * b));
        break;
      }
    }
  }
  return buf;
}

std::vector<std::uint8_t> Type1Record() {
  type1::Writer w;
  w.glyphs.push_back({"A", type1::CharString().Hsbw(0, 500).EndChar()});
  return w.Pfb();
}

class FontRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GFontRegistry::ClearFontRegistry();
    saved_ = PlatformFontService();
    PlatformFontService().GetFNum = [](const std::string& n) -> std::int16_t {
      return n == "Sans" ? 3 : n == "Serif" ? 4 : 0;
    };
    PlatformFontService().GetSystemFontName = [] { return std::string("System"); };
    PlatformFontService().GetDefaultInterfaceFontName = [] { return std::string("Sans"); };
  }
  void TearDown() override {
    GFontRegistry::ClearFontRegistry();
    PlatformFontService() = saved_;
  }
  GPlatformFontService saved_;
};

TEST_F(FontRegistryTest, IdsAndLoadingOnce) {
  ASSERT_TRUE(GFontRegistry::InitFontRegistry());
  const auto bitmap = BitmapRecord();
  GResFormatFontBitmap record("arial", 0, static_cast<std::uint32_t>(bitmap.size()), bitmap.data());
  std::int32_t id = -99;
  GRP<GFont> a = GFontRegistry::LoadResourceFont(&record, id);
  ASSERT_TRUE(a);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(a->kind, 4);
  EXPECT_EQ(a->name, "arial");
  std::int32_t again = 0;
  EXPECT_EQ(GFontRegistry::LoadResourceFont(&record, again).get(), a.get());
  EXPECT_EQ(again, 1);

  const auto t1 = Type1Record();
  GResFormatFontTYPE_1 type1("u004322t", 0, static_cast<std::uint32_t>(t1.size()), t1.data());
  GRP<GFont> b = GFontRegistry::LoadResourceFont(&type1, id);
  ASSERT_TRUE(b);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(b->kind, 2);

  std::int32_t p = 0;
  ASSERT_TRUE(GFontRegistry::LoadPlatformFont({"Sans", 12, 0}, p));
  EXPECT_EQ(p, -1);
  // Another family of the same size is the same font: only sizes match.
  std::int32_t q = 0;
  ASSERT_TRUE(GFontRegistry::LoadPlatformFont({"Serif", 12, 0}, q));
  EXPECT_EQ(q, -1);
  ASSERT_TRUE(GFontRegistry::LoadPlatformFont({"Serif", 10, 0}, q));
  EXPECT_EQ(q, -2);
  EXPECT_FALSE(GFontRegistry::LoadPlatformFont({"Nothing", 11, 0}, q));
  EXPECT_EQ(q, 0);

  EXPECT_EQ(GFontRegistry::FindFontByID(2).get(), b.get());
  EXPECT_EQ(GFontRegistry::FindFontByName("arial").get(), a.get());
  EXPECT_FALSE(GFontRegistry::FindFontByName("Arial"));
  EXPECT_EQ(GFontRegistry::FindFontByID(-1)->GetPlatformFontNumber(), 3);
  // The ports' hook finds fonts by ID.
  EXPECT_EQ(GetFontLookup()(1).get(), a.get());
}

TEST_F(FontRegistryTest, RefusedRecordsRegisterNothing) {
  const auto badBitmap = BitmapRecord(257);
  const std::vector<std::uint8_t> junk(200, 'z');
  GResFormatFontBitmap bad("bad", 0, static_cast<std::uint32_t>(badBitmap.size()),
                           badBitmap.data());
  GResFormatFontTYPE_1 notType1("junk", 0, 200, junk.data());
  GResFormatImagePNG image("img", 0, 200, junk.data());
  GResFormat otherFormat(kResKindFont, 0x74746620, 0, "ttf", 0, 200, junk.data());
  for (const GResFormat* r :
       std::initializer_list<const GResFormat*>{&bad, &notType1, &image, &otherFormat}) {
    std::int32_t id = 77;
    EXPECT_FALSE(GFontRegistry::LoadResourceFont(r, id)) << r->GetName();
    EXPECT_TRUE(GFontRegistry::Instance()->Fonts().empty()) << r->GetName();
  }
  // The first good record still gets ID 1.
  const auto good = BitmapRecord();
  GResFormatFontBitmap record("arial", 0, static_cast<std::uint32_t>(good.size()), good.data());
  std::int32_t id = 0;
  ASSERT_TRUE(GFontRegistry::LoadResourceFont(&record, id));
  EXPECT_EQ(id, 1);
}

TEST_F(FontRegistryTest, ClearingReleasesEveryFontOnce) {
  const auto bitmap = BitmapRecord();
  GResFormatFontBitmap record("arial", 0, static_cast<std::uint32_t>(bitmap.size()), bitmap.data());
  std::int32_t id = 0;
  GRP<GFont> kept = GFontRegistry::LoadResourceFont(&record, id);
  ASSERT_TRUE(kept);
  const auto before = kept->RefCount();
  GFontRegistry::ClearFontRegistry();
  EXPECT_EQ(kept->RefCount(), before - 1);
  EXPECT_FALSE(GFontRegistry::FindFontByID(1));
  EXPECT_TRUE(GFontRegistry::Instance()->Fonts().empty());
}

TEST_F(FontRegistryTest, CreateFontByKind) {
  for (int kind : {0, 1, 3, 5}) EXPECT_EQ(GFontRegistry::CreateFont(kind), nullptr);
  GRP<GFont> t1(GFontRegistry::CreateFont(2));
  GRP<GFont> bm(GFontRegistry::CreateFont(4));
  EXPECT_NE(dynamic_cast<GType1Font*>(t1.get()), nullptr);
  EXPECT_NE(dynamic_cast<GBitmapFont*>(bm.get()), nullptr);
  // A new font draws in opaque black.
  EXPECT_EQ(bm->GFontStyle::color.Word(), 0xFF000000u);
}

}  // namespace
}  // namespace pdx::guikit
