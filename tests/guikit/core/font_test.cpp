// Font objects: the style a font starts with, colour and size changes,
// and platform fonts made through the system font service.
#include "core/font.h"

#include <gtest/gtest.h>

#include "core/constants.h"

namespace pdx::guikit {
namespace {

class CountingFont : public GFont {
 public:
  void DrawText(GPort*, const GGeoPoint<GFloat32>&, const char*) override {}
  bool MeasureText(const char* text, GGeoPoint<GFloat32>* size, float) override {
    if (!text || !*text) return false;
    *size = {10, 5};
    return true;
  }
  bool Read(GStream&) override { return false; }
  bool SizeChanged() override {
    ++changes;
    return true;
  }
  float GetLineHeight() override { return 0; }
  int changes = 0;
};

TEST(Font, StartsBlackAndFollowsColourAndSize) {
  CountingFont f;
  EXPECT_EQ(f.Font().color, kColorBlack);
  EXPECT_EQ(f.Font().size, 0.0f);
  EXPECT_EQ(f.Stroke().width, 0.0f);
  EXPECT_EQ(f.kind, 0);
  EXPECT_EQ(f.GetPlatformFontNumber(), 0);
  f.Fill().ClearFill();
  f.SetColor(GColor(255, 10, 20, 30));
  EXPECT_EQ(f.Font().color, GColor(255, 10, 20, 30));
  EXPECT_EQ(f.Fill().color, GColor(255, 10, 20, 30));
  EXPECT_EQ(f.Fill().fillMode, 1u);
  f.SetSize(12.0f);
  EXPECT_EQ(f.Font().size, 12.0f);
  EXPECT_EQ(f.changes, 1);
  GGeoPoint<GFloat32> size(3, 3);
  EXPECT_FALSE(f.MeasureText("", &size, 0));
  EXPECT_EQ(size, (GGeoPoint<GFloat32>{3, 3}));
}

TEST(Font, PlatformFontsThroughTheService) {
  GPlatformFontService saved = PlatformFontService();
  EXPECT_FALSE(GPlatformFont::Create({"Sans", 10, 0}));  // no service
  PlatformFontService().GetFNum = [](const std::string& n) -> std::int16_t {
    return n == "Sans" ? 7 : 0;
  };
  PlatformFontService().GetSystemFontName = []() { return std::string("System"); };
  PlatformFontService().GetDefaultInterfaceFontName = []() { return std::string("Sans"); };
  GRP<GFont> f = GPlatformFont::Create({"Sans", 10, 0});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetPlatformFontNumber(), 7);
  GGeoPoint<GFloat32> size;
  EXPECT_FALSE(f->MeasureText("abc", &size, 0));
  EXPECT_EQ(GPlatformFont::Create({"", 10, 0})->GetPlatformFontNumber(), 7);
  // Number 0 is accepted only for the system font itself.
  EXPECT_TRUE(GPlatformFont::Create({"SYSTEM", 10, 0}));
  EXPECT_FALSE(GPlatformFont::Create({"Unknown", 10, 0}));
  PlatformFontService() = saved;
}

}  // namespace
}  // namespace pdx::guikit
