// Style maps: the fallback chain, setters that create the exact entry and
// report real changes only.
#include "core/style_maps.h"

#include <gtest/gtest.h>

#include "core/gradient.h"

namespace pdx::guikit {
namespace {

class Maps : public GStrokeStyleMap, public GFillStyleMap, public GFontStyleMap {};

TEST(StyleMaps, LookupFallsBackToElementThenZeroThenDefault) {
  Maps m;
  const GColor red = GColor::FromWord(0xFF20A040);  // not the default
  const GColor blue = GColor::FromWord(0xFF0000FF);
  EXPECT_EQ(m.GetStrokeStyle(3, 3).color, DefaultStrokeStyle().color);
  EXPECT_TRUE(m.SetStrokeColor(red, 1, 0));
  EXPECT_EQ(m.GetStrokeStyle(1, 7).color, red);
  EXPECT_EQ(m.GetStrokeStyle2(1, 7).color, red);
  // (2, 7): no (2, 7), no (2, 0), no (0, 0): the default.
  EXPECT_EQ(m.GetStrokeStyle(2, 7).color, DefaultStrokeStyle().color);
  EXPECT_TRUE(m.SetStrokeColor(blue, 0, 0));
  EXPECT_EQ(m.GetStrokeStyle(2, 7).color, blue);
  EXPECT_EQ(m.GetStrokeStyle(1, 7).color, red);
  // A new entry starts as a copy of its fallback.
  EXPECT_TRUE(m.SetStrokeWidth(3, 1, 5));
  EXPECT_EQ(m.GetStrokeStyle(1, 5).color, red);
  EXPECT_EQ(m.GetStrokeStyle(1, 5).width, 3);
  EXPECT_EQ(m.GetStrokeStyle(1, 0).width, DefaultStrokeStyle().width);
}

TEST(StyleMaps, UnchangedValuesReportFalseButCreateTheEntry) {
  Maps m;
  EXPECT_FALSE(m.SetStrokeWidth(DefaultStrokeStyle().width, 1, 0));
  EXPECT_EQ(m.StrokeStyles().count({1, 0}), 1u);
  EXPECT_FALSE(m.SetLineStyle(DefaultStrokeStyle().lineStyle, 2, 0));
  EXPECT_TRUE(m.SetLineStyle(0x220, 2, 0));
  EXPECT_FALSE(m.SetLineStyle(0x220, 2, 0));
  // Blends are always applied.
  EXPECT_TRUE(m.SetStrokeBlend(DefaultStrokeStyle().blend, 1, 0));
  EXPECT_TRUE(m.SetFillBlendKind(DefaultFillStyle().blend.kind, 1, 0));
  EXPECT_TRUE(m.SetFillBlend(DefaultFillStyle().blend, 1, 0));
}

TEST(StyleMaps, FillSetters) {
  Maps m;
  GFillStyle cleared = DefaultFillStyle();
  cleared.ClearFill();
  m.SetFillStyle(0, 0, cleared);
  // A colour also switches filling on.
  EXPECT_TRUE(m.SetFillColor(GColor::FromWord(0xFF00FF00), 1, 0));
  EXPECT_EQ(m.GetFillStyle(1, 0).fillMode, 1u);
  EXPECT_FALSE(m.ClearFill(0, 0));
  EXPECT_TRUE(m.ClearFill(1, 0));
  EXPECT_FALSE(m.SetFillBlendAlpha(DefaultFillStyle().blend.alpha, 1, 0));
  EXPECT_TRUE(m.SetFillBlendAlpha(17, 1, 0));
  EXPECT_TRUE(m.SetFillBlendChannels(7, 1, 0));
  EXPECT_FALSE(m.SetFillBlendChannels(7, 1, 0));
  EXPECT_EQ(m.GetFillStyle2(1, 3).blend.alpha, 17);
  GRP<GGradient> g(new GGradient);
  EXPECT_TRUE(m.SetFillPattern(g, 2, 0));
  EXPECT_FALSE(m.SetFillPattern(g, 2, 0));
  EXPECT_EQ(m.GetFillStyle(2, 0).fillMode, 1u);
  EXPECT_TRUE(m.SetStrokePattern(g, 2, 0));
  EXPECT_FALSE(m.SetStrokePattern(g, 2, 0));
}

TEST(StyleMaps, TextSetters) {
  Maps m;
  GColor second = DefaultFontStyle().secondColor;
  second.alpha = static_cast<UInt8>(second.alpha ^ 0x40);
  EXPECT_FALSE(m.SetSecondTextColor(second, 1, 0));
  EXPECT_EQ(m.GetFontStyle(1, 0).secondColor, DefaultFontStyle().secondColor);
  second.red = static_cast<UInt8>(second.red ^ 1);
  EXPECT_TRUE(m.SetSecondTextColor(second, 1, 0));
  EXPECT_TRUE(m.SetTextColor(GColor::FromWord(0xFF123456), 1, 0));
  EXPECT_FALSE(m.SetTextColor(GColor::FromWord(0xFF123456), 1, 0));
  EXPECT_TRUE(m.SetFontWord(3, 1, 0));
  EXPECT_TRUE(m.SetStyleWord(4, 1, 0));
  EXPECT_TRUE(m.SetTextSize(11.5f, 1, 0));
  EXPECT_FALSE(m.SetTextSize(11.5f, 1, 0));
  const GFontStyle s = m.GetFontStyle2(1, 9);
  EXPECT_EQ(s.fontWord, 3u);
  EXPECT_EQ(s.styleWord, 4u);
  EXPECT_EQ(s.size, 11.5f);
  GFontStyle whole;
  whole.SetSize(20);
  m.SetFontStyle(1, 0, whole);
  EXPECT_EQ(m.GetFontStyle(1, 9).size, 20);
}

}  // namespace
}  // namespace pdx::guikit
