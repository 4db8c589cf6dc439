// Drawing port: origin, clip and base offset, the state saver, the raster
// tables and the shape operations, checked pixel by pixel on an image port.
#include "core/port.h"

#include <gtest/gtest.h>

#include <set>

#include "core/font.h"
#include "core/image_port.h"
#include "guikit/core/recording_port.h"

namespace pdx::guikit {
namespace {

using testing::RecordingPort;

struct Canvas {
  explicit Canvas(int w = 20, int h = 20) : image(GImage::CreateBlank(w, h, 2)) {
    port = GImagePort::Create(image);
  }
  int CountSet() const {
    int n = 0;
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) n += Set(x, y) ? 1 : 0;
    }
    return n;
  }
  bool Set(int x, int y) const {
    GColor c;
    image->GetPixel(x, y, c);
    return c.alpha != 0;
  }
  GColor At(int x, int y) const {
    GColor c;
    image->GetPixel(x, y, c);
    return c;
  }
  GRP<GImage> image;
  GRP<GPort> port;
};

TEST(Port, RasterTables) {
  Canvas c;
  ASSERT_TRUE(RasterTablesBuilt());
  const GRasterTables& t = GetRasterTables();
  EXPECT_EQ(t.slopeTable[0], 181);
  EXPECT_EQ(t.slopeTable[31], 254);
  EXPECT_EQ(t.falloffTable[0], 255);
  EXPECT_EQ(t.falloffTable[63], 0);
}

TEST(Port, OriginClipAndBaseOffset) {
  RecordingPort p;
  p.baseOffset = {-5, -5};
  p.SetClip({0, 0, 10, 10});
  EXPECT_EQ(p.clip, (GGeoRect<GFloat32>{-5, -5, 5, 5}));
  p.SetOrigin({1, 1});
  p.SetOrigin({2, 3});
  EXPECT_EQ(p.origin, (GGeoPoint<GFloat32>{-3, -2}));
  SInt32 x, y;
  p.origin = {-1.7f, 2.9f};
  p.GetOriginInt(x, y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 2);
  { GDrawStateSaver none(nullptr); }
  p.style.Stroke().SetWidth(3.0f);
  {
    GDrawStateSaver saver(&p);
    p.style.Stroke().SetWidth(9.0f);
    p.SetOrigin({50, 50});
    p.baseOffset = {1, 1};
    p.SetClip({0, 0, 1, 1});
  }
  EXPECT_EQ(p.style.Stroke().width, 3.0f);
  EXPECT_EQ(p.origin, (GGeoPoint<GFloat32>{-1.7f, 2.9f}));
  EXPECT_EQ(p.baseOffset, (GGeoPoint<GFloat32>{-5, -5}));
  EXPECT_EQ(p.clip, (GGeoRect<GFloat32>{1, 1, 2, 2}));  // the clip is not restored
}

TEST(Port, FillRectIncludesRightAndBottomUnderTheClip) {
  Canvas tight;
  tight.port->SetClip({0, 0, 10, 10});
  tight.port->style.Fill().SetColor(GColor(255, 1, 2, 3));
  tight.port->FillRect({0, 0, 10, 10});
  EXPECT_EQ(tight.CountSet(), 100);
  Canvas wide;
  wide.port->style.Fill().SetColor(GColor(255, 1, 2, 3));
  wide.port->FillRect({0, 0, 10, 10});
  EXPECT_EQ(wide.CountSet(), 121);
  EXPECT_TRUE(wide.Set(10, 10));
}

TEST(Port, SpansClipAndOrder) {
  RecordingPort p;
  p.clip = {0, 0, 10, 10};
  p.FillSpan(8, 2, 3);
  EXPECT_EQ(p.filled.size(), 7u);
  p.filled.clear();
  p.FillSpan(-5, 50, 9);
  EXPECT_EQ(p.filled.size(), 10u);
  p.filled.clear();
  p.FillSpan(0, 5, 10);  // the clip's bottom row is outside
  p.FillSpan(11, 15, 2);
  EXPECT_TRUE(p.filled.empty());
}

TEST(Port, StrokeRectOutlinesInside) {
  RecordingPort p;
  p.StrokeRect({0, 0, 10, 10});
  std::set<std::pair<SInt32, SInt32>> want;
  for (int i = 0; i < 10; ++i) {
    want.insert({i, 0});
    want.insert({i, 9});
    want.insert({0, i});
    want.insert({9, i});
  }
  std::set<std::pair<SInt32, SInt32>> got;
  for (auto& [k, v] : p.stroked) got.insert(k);
  EXPECT_EQ(got, want);
}

TEST(Port, FillPixelAddsTheTruncatedOrigin) {
  Canvas c;
  c.port->SetOrigin({10.7f, 3.2f});
  c.port->FillPixel(2, 4, GColor(255, 9, 9, 9));
  EXPECT_EQ(c.At(12, 7), GColor(255, 9, 9, 9));
  EXPECT_EQ(c.CountSet(), 1);
  GColor read;
  ASSERT_TRUE(static_cast<GImagePort*>(c.port.get())->GetPixel(2, 4, read));
  EXPECT_EQ(read, GColor(255, 9, 9, 9));
}

TEST(Port, LinesPlainAndAntialiased) {
  RecordingPort p;
  p.DrawLine({2, 2}, {8, 5}, false);
  EXPECT_EQ(p.stroked.size(), 7u);
  EXPECT_TRUE(p.stroked.count({2, 2}) && p.stroked.count({8, 5}));
  p.stroked.clear();
  p.DrawLine({-10, 3}, {-2, 3}, false);  // wholly outside the clip
  EXPECT_TRUE(p.stroked.empty());
  p.style.Stroke().SetColor(GColor(255, 0, 0, 0));
  p.DrawLine({2.0f, 5.0f}, {12.0f, 5.0f}, true);
  ASSERT_FALSE(p.stroked.empty());
  // Along a horizontal line the centre row is the strongest.
  int centre = 0, off = 0;
  for (auto& [k, v] : p.stroked) {
    if (k.first == 7)
      (k.second == 5 ? centre : off) = std::max<int>(k.second == 5 ? centre : off, v.alpha);
  }
  EXPECT_GT(centre, off);
  p.stroked.clear();
  p.DrawLine({3, 3}, {3, 3}, true);
  EXPECT_TRUE(p.stroked.empty());
}

TEST(Port, EllipseAndRoundRectAreSymmetric) {
  RecordingPort p;
  p.StrokeEllipse({50, 50}, 10, 6);
  for (auto& [k, v] : p.stroked) {
    const int dx = k.first - 50, dy = k.second - 50;
    EXPECT_TRUE(p.stroked.count({50 - dx, 50 + dy}) && p.stroked.count({50 + dx, 50 - dy}));
    EXPECT_LE(std::abs(dx), 10);
    EXPECT_LE(std::abs(dy), 6);
  }
  EXPECT_TRUE(p.stroked.count({60, 50}) && p.stroked.count({50, 44}));
  p.stroked.clear();
  p.StrokeRoundRect({0, 0, 20, 10}, 3, 3);
  EXPECT_TRUE(p.stroked.count({10, 0}) && p.stroked.count({19, 5}));
  EXPECT_FALSE(p.stroked.count({0, 0}));  // the corner is cut
}

TEST(Port, FramesLeaveTheirGradientAndEngravedLinesRestore) {
  Canvas c;
  c.image->Fill(0xFFFFFFFF, 15);
  c.port->DrawSunkenFrame({2, 2, 12, 12});
  ASSERT_TRUE(c.port->style.Stroke().pattern);
  EXPECT_EQ(c.port->style.Stroke().pattern->kind, 4);
  EXPECT_EQ(c.port->style.Stroke().blend.kind, 9u);
  EXPECT_NE(c.At(2, 2), GColor(255, 255, 255, 255));
  c.port->style.Fill().SetColor(GColor(255, 1, 1, 1));
  c.port->DrawEngravedLine(0, 5, 15);
  EXPECT_EQ(c.port->style.Fill().color, GColor(255, 1, 1, 1));
  EXPECT_EQ(c.port->style.Fill().blend.alpha, 255);
  EXPECT_LT(c.At(3, 15).red, 255);
  EXPECT_EQ(c.At(3, 16).red, 255);
}

// A font that records where it was asked to draw.
class PlacedFont : public GFont {
 public:
  void DrawText(GPort*, const GGeoPoint<GFloat32>& at, const char*) override { where = at; }
  bool MeasureText(const char* t, GGeoPoint<GFloat32>* size, float) override {
    if (!t || !*t) return false;
    *size = {10, 4};
    return true;
  }
  bool Read(GStream&) override { return false; }
  bool SizeChanged() override { return true; }
  float GetLineHeight() override { return 0; }
  GGeoPoint<GFloat32> where{-1, -1};
};
PlacedFont* g_font = nullptr;

TEST(Port, TextPlacedByAlignment) {
  PlacedFont font;
  font.AddRef();  // kept alive by the test
  g_font = &font;
  const GFontLookup saved = GetFontLookup();
  SetFontLookup([](std::uint32_t) { return GRP<GFont>(g_font); });
  RecordingPort p;
  struct Case {
    std::uint32_t word;
    GGeoPoint<GFloat32> at;
  };
  for (auto c :
       {Case{0, {0, 0}}, Case{4, {15, 8}}, Case{8, {30, 16}}, Case{9, {0, 0}}, Case{5, {0, 8}}}) {
    p.style.Font().SetStyleWord(c.word);
    p.DrawTextInRect({0, 0, 40, 20}, {0, 0}, "abc");
    EXPECT_EQ(font.where, c.at) << c.word;
  }
  font.where = {-1, -1};
  p.DrawTextInRect({0, 0, 40, 20}, {0, 0}, "");
  EXPECT_EQ(font.where, (GGeoPoint<GFloat32>{-1, -1}));
  SetFontLookup(saved);
}

TEST(Port, FillClipFillsTheClipKeepingStyle) {
  Canvas c(10, 10);
  c.port->style.Stroke().SetWidth(4);
  c.port->FillClip(GColor(255, 5, 6, 7));
  EXPECT_EQ(c.At(9, 9), GColor(255, 5, 6, 7));
  EXPECT_EQ(c.port->style.Stroke().width, 4.0f);
}

}  // namespace
}  // namespace pdx::guikit
