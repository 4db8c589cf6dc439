// Drawing styles: defaults, fill switching, counted patterns, and the four
// style records.
#include "core/draw_style.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/exceptions.h"
#include "core/memory_stream.h"

namespace pdx::guikit {
namespace {

TEST(DrawStyle, Defaults) {
  GDrawStyle s;
  EXPECT_EQ(s.Stroke().color, GColor(255, 255, 0, 0));
  EXPECT_EQ(s.Stroke().lineStyle, 272u);
  EXPECT_EQ(s.Stroke().width, 0.0f);
  EXPECT_EQ(s.Fill().fillMode, 1u);
  EXPECT_EQ(s.Font().secondColor, GColor(0, 255, 0, 0));
  EXPECT_EQ(s.Font().styleWord, 5u);
  EXPECT_TRUE(s.Name().name.empty());
  EXPECT_EQ(DefaultStrokeStyle().blend.kind, 2u);
  EXPECT_EQ(DefaultFillStyle().fillMode, 1u);
  EXPECT_EQ(DefaultFontStyle().styleWord, 5u);
}

TEST(DrawStyle, FillSwitchesOnWithColourOrPattern) {
  GFillStyle f;
  f.SetColor(GColor(255, 1, 2, 3));
  f.ClearFill();
  EXPECT_EQ(f.fillMode, 0u);
  EXPECT_EQ(f.color, GColor(255, 1, 2, 3));
  f.SetColor(f.color);
  EXPECT_EQ(f.fillMode, 1u);
  f.ClearFill();
  f.SetPattern(GRP<GGradient>(new GGradient));
  EXPECT_EQ(f.fillMode, 1u);
  GFontStyle t;
  t.SetColor(GColor(7, 8, 9, 10));
  t.SecondColorFromColor();
  EXPECT_EQ(t.secondColor, GColor(7, 8, 9, 10));
}

TEST(DrawStyle, PatternIsCounted) {
  auto* g = new GGradient;
  GRP<GGradient> holder(g);
  {
    GStrokeStyle a;
    a.SetPattern(holder);
    EXPECT_EQ(g->RefCount(), 2u);
    GStrokeStyle b;
    b.Assign(a);
    EXPECT_EQ(g->RefCount(), 3u);
    GDrawStyle d;
    d.Stroke().Assign(a);
    GDrawStyle e(d);
    EXPECT_EQ(g->RefCount(), 5u);
  }
  EXPECT_EQ(g->RefCount(), 1u);
}

void Callback(std::uintptr_t, CallbackRecord*) {}

TEST(DrawStyle, RecordsRoundTrip) {
  GDrawStyle s;
  s.Stroke().SetWidth(0.5f);
  s.Stroke().SetColor(GColor(200, 10, 20, 30));
  s.Stroke().SetBlend(GPaint(9, 7, 200));
  s.Stroke().blend.callback = Callback;
  s.Fill().SetColor(GColor(255, 1, 2, 3));
  s.Fill().ClearFill();
  s.Font().SetSize(11.5f);
  s.Font().SetFontWord(3);
  s.Name().SetName("button");
  std::vector<unsigned char> buf(512);
  GMemoryStream w(buf.data(), 512, 0);
  s.Write(w);
  GDrawStyle r;
  GMemoryStream rs(buf.data(), w.GetPosition(), 0);
  r.Read(rs);
  EXPECT_EQ(rs.GetPosition(), w.GetPosition());
  EXPECT_EQ(r.Stroke().width, 0.5f);
  EXPECT_EQ(r.Stroke().lineStyle, 272u);
  EXPECT_EQ(r.Stroke().color, GColor(200, 10, 20, 30));
  EXPECT_EQ(r.Stroke().blend.kind, 9u);
  EXPECT_EQ(r.Stroke().blend.channels, 7);
  EXPECT_EQ(r.Stroke().blend.callback, nullptr);
  EXPECT_EQ(r.Fill().fillMode, 0u);
  EXPECT_EQ(r.Fill().color, GColor(255, 1, 2, 3));
  EXPECT_EQ(r.Font().size, 11.5f);
  EXPECT_EQ(r.Font().fontWord, 3u);
  EXPECT_EQ(r.Name().name, "button");
}

TEST(DrawStyle, VersionOneLineRecordSkipsItsExtraWord) {
  GStrokeStyle s;
  s.SetWidth(2.0f);
  std::vector<unsigned char> v2(128);
  GMemoryStream w(v2.data(), 128, 0);
  s.Write(w);
  // Version 1: the same fields after one more 32-bit number.
  std::vector<unsigned char> v1(v2.begin(), v2.begin() + 8);
  v1[7] = 1;
  for (int i = 0; i < 4; ++i) v1.push_back(0xEE);
  v1.insert(v1.end(), v2.begin() + 8, v2.begin() + w.GetPosition());
  GStrokeStyle r;
  GMemoryStream rs(v1.data(), static_cast<std::uint32_t>(v1.size()), 0);
  r.Read(rs);
  EXPECT_EQ(r.width, 2.0f);
  EXPECT_EQ(r.color, s.color);
}

TEST(DrawStyle, BadVersionsThrow) {
  std::vector<unsigned char> buf(128);
  {
    GNameStyle n;
    n.SetName("x");
    GMemoryStream w(buf.data(), 128, 0);
    n.Write(w);
    buf[7] = 2;
    GMemoryStream r(buf.data(), 128, 0);
    EXPECT_THROW(n.Read(r), GSystemException);
  }
  {
    GFontStyle f;
    GMemoryStream w(buf.data(), 128, 0);
    f.Write(w);
    buf[7] = 3;
    GMemoryStream r(buf.data(), 128, 0);
    EXPECT_THROW(f.Read(r), GSystemException);
  }
  {
    GFillStyle f;
    GMemoryStream w(buf.data(), 128, 0);
    f.Write(w);
    buf[8 + 4 + 4 + 7] = 1;  // the embedded paint record's version
    GMemoryStream r(buf.data(), 128, 0);
    EXPECT_THROW(f.Read(r), GSystemException);
  }
}

}  // namespace
}  // namespace pdx::guikit
