// The anti-aliased polygon rasteriser: coverage of squares on and off the
// pixel grid, the two winding rules, clipping at the cell range, the gamma
// table and filling a vector path into an image.
#include "core/polygon_rasterizer.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "graph/vector_path.h"
#include "guikit/core/recording_port.h"

namespace pdx::guikit {
namespace {

using Coverage = std::map<std::pair<SInt32, SInt32>, SInt32>;

void Collect(GPolygonRasterizer*, SInt32 x, SInt32 y, SInt32 count, SInt32 c, void* ctx) {
  auto* out = static_cast<Coverage*>(ctx);
  for (SInt32 i = 0; i < count; ++i) (*out)[{x + i, y}] += c;
}

void AddRect(GPolygonRasterizer& r, float l, float t, float rt, float b) {
  r.AddLine({l, t}, {rt, t});
  r.AddLine({rt, t}, {rt, b});
  r.AddLine({rt, b}, {l, b});
  r.AddLine({l, b}, {l, t});
}

Coverage Sweep(GPolygonRasterizer& r) {
  Coverage c;
  r.Sweep(Collect, &c);
  return c;
}

TEST(PolygonRasterizer, UnitSquareCoversOnePixel) {
  GPolygonRasterizer r;
  ASSERT_NE(r.Reset(), 0);
  AddRect(r, 0, 0, 1, 1);
  EXPECT_EQ(Sweep(r), (Coverage{{{0, 0}, 255}}));
}

TEST(PolygonRasterizer, HalfPixelShiftSplitsCoverage) {
  GPolygonRasterizer r;
  r.Reset();
  AddRect(r, 0.5f, 0, 1.5f, 1);
  EXPECT_EQ(Sweep(r), (Coverage{{{0, 0}, 127}, {{1, 0}, 129}}));
}

TEST(PolygonRasterizer, WindingRules) {
  for (int rule : {1, 0}) {
    GPolygonRasterizer r;
    r.Reset();
    r.nonZero = rule;
    AddRect(r, 0, 0, 4, 1);
    AddRect(r, 2, 0, 6, 1);
    const Coverage c = Sweep(r);
    for (SInt32 x = 0; x < 6; ++x) {
      const bool overlap = x >= 2 && x < 4;
      const SInt32 want = (overlap && rule == 0) ? 0 : 255;
      auto it = c.find({x, 0});
      EXPECT_EQ(it == c.end() ? 0 : it->second, want) << "rule " << rule << " x " << x;
    }
  }
}

TEST(PolygonRasterizer, InteriorRunsAreOneSpan) {
  GPolygonRasterizer r;
  r.Reset();
  AddRect(r, 0, 0, 100, 2);
  std::vector<SInt32> counts;
  r.Sweep([](GPolygonRasterizer*, SInt32, SInt32, SInt32 count, SInt32,
             void* ctx) { static_cast<std::vector<SInt32>*>(ctx)->push_back(count); },
          &counts);
  // Per row: the first pixel, the run between and nothing at the far edge.
  EXPECT_EQ(counts, (std::vector<SInt32>{1, 99, 1, 99}));
}

TEST(PolygonRasterizer, ClipsAboveAndLeftOfTheOrigin) {
  GPolygonRasterizer r;
  r.Reset();
  AddRect(r, -3, -2, 2, 1);
  EXPECT_EQ(Sweep(r), (Coverage{{{0, 0}, 255}, {{1, 0}, 255}}));
}

TEST(PolygonRasterizer, OutlinesBeyondTheCellRangeAreClippedNotWrapped) {
  GPolygonRasterizer r;
  r.Reset();
  // Right edge past column 4095, bottom past row 2047.
  AddRect(r, 4094, 2046, 5000, 3000);
  const Coverage c = Sweep(r);
  for (const auto& [at, cov] : c) {
    EXPECT_GE(at.first, 4094);
    EXPECT_GE(at.second, 2046);
    EXPECT_EQ(cov, 255);
  }
  EXPECT_EQ(c.size(), 4u);
  EXPECT_TRUE(c.count({4095, 2047}));
}

TEST(PolygonRasterizer, HorizontalAndDegenerateEdgesAddNoCells) {
  GPolygonRasterizer r;
  r.Reset();
  r.AddLine({0, 0}, {10, 0.1f});
  r.AddLine({3, 3}, {3, 3});
  EXPECT_EQ(r.CellCount(), 0u);
}

TEST(PolygonRasterizer, GammaTable) {
  const std::uint8_t* t = CoverageGammaTable();
  std::vector<int> distinct;
  for (int i = 0; i < 256; ++i) {
    if (distinct.empty() || distinct.back() != t[i]) distinct.push_back(t[i]);
  }
  EXPECT_EQ(distinct, (std::vector<int>{0, 98, 134, 161, 184, 203, 221, 237, 252}));
}

TEST(PolygonRasterizer, VectorPathFillsThroughTheGammaFormOnlyForSmallText) {
  for (float size : {12.0f, 16.0f}) {
    testing::RecordingPort port;
    VectorPath path;
    path.MoveTo({0, 0});
    path.LineTo({0.5f, 0});
    path.LineTo({0.5f, 1});
    path.LineTo({0, 1});
    path.Close();
    path.GFillStyle::SetColor(GColor::FromWord(0xFFFFFFFF));
    path.GStrokeStyle::SetWidth(0);
    path.GFontStyle::SetFontWord(1);
    path.GFontStyle::SetSize(size);
    path.Draw(&port);
    ASSERT_EQ(port.filled.size(), 1u);
    // Half coverage (129) as it stands, or through the gamma table.
    const int coverage = size < 16 ? CoverageGammaTable()[129] : 129;
    EXPECT_EQ(CoverageGammaTable()[129], 184);
    EXPECT_EQ(port.Filled(0, 0).alpha, (256 * coverage) >> 8) << size;
    EXPECT_TRUE(port.stroked.empty());
  }
}

TEST(PolygonRasterizer, VectorPathCurvesStayInsideTheirHull) {
  testing::RecordingPort port;
  VectorPath path;
  path.MoveTo({10, 10});
  path.CurveTo({10, 30}, {30, 30}, {30, 10});
  path.Close();
  path.GFillStyle::SetColor(GColor::FromWord(0xFF000000));
  path.GStrokeStyle::SetWidth(0);
  path.Draw(&port);
  EXPECT_FALSE(port.filled.empty());
  for (const auto& [at, c] : port.filled) {
    EXPECT_GE(at.first, 10);
    EXPECT_LE(at.first, 30);
    EXPECT_GE(at.second, 10);
    EXPECT_LE(at.second, 25);
  }
  const GGeoRect<GFloat32> b = path.GetLocalBounds();
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.bottom, 30);
}

}  // namespace
}  // namespace pdx::guikit
