// Pixel blending: the combine kinds on one pixel under the channel masks,
// the gray and mixed forms, and the row operations.
#include "core/pixel_blend.h"

#include <gtest/gtest.h>

#include <vector>

namespace pdx::guikit {
namespace {

GColor Blend(std::uint32_t kind, std::uint8_t alpha, GColor back, GColor src,
             std::uint8_t channels = 15) {
  GPaint p(kind, channels, alpha);
  GColor out = back;
  BlendPixel(p, &out, &out, &src, 0, 0);
  return out;
}

TEST(PixelBlend, NormalKind) {
  const GColor back(100, 10, 20, 30);
  EXPECT_EQ(Blend(2, 255, back, GColor(255, 1, 2, 3)), GColor(255, 1, 2, 3));
  EXPECT_EQ(Blend(2, 255, back, GColor(0, 1, 2, 3)), back);
  const GColor half = Blend(2, 128, back, GColor(255, 200, 200, 200));
  EXPECT_EQ(half.alpha, 128);  // max(128, 100)
  EXPECT_EQ(half.red, ((201 * 128) + 127 * 11) >> 8);
  EXPECT_EQ(Blend(2, 128, GColor(200, 0, 0, 0), GColor(255, 0, 0, 0)).alpha, 200);
}

TEST(PixelBlend, KindTable) {
  const GColor white(255, 255, 255, 255);
  const GColor src(255, 200, 50, 0);
  struct Case {
    std::uint32_t kind;
    GColor back, src, want;
  };
  const Case cases[] = {
      {8, white, src, GColor(255, 199, 49, 0)},
      {8, GColor(255, 0, 0, 0), src, GColor(255, 0, 0, 0)},
      {9, GColor(255, 0, 0, 0), src,
       GColor(255, 255 - ((255 * 55) >> 8), 255 - ((255 * 205) >> 8), 1)},
      {11, GColor(255, 100, 100, 100), src, GColor(255, 255, 150, 100)},
      {12, GColor(255, 100, 100, 100), src, GColor(255, 0, 50, 100)},
      {13, GColor(255, 100, 100, 100), src, GColor(255, 100, 50, 100)},
      {14, GColor(255, 100, 100, 100), src, GColor(255, 100, 50, 0)},
      {15, GColor(255, 100, 100, 100), src, GColor(255, 200, 100, 100)},
      // Hard light: screen form for red (200), multiply form for green (50).
      {17, GColor(255, 100, 100, 100), src,
       GColor(255, 255 - ((155 * 55) >> 7), (100 * 50) >> 7, 0)},
      {26, GColor(255, 1, 2, 4), GColor(255, 2, 2, 2), GColor(255, 3, 2, 6)},
      {27, GColor(10, 0xF0, 0x0F, 0xFF), GColor(20, 0xFF, 0xFF, 0x0F),
       GColor(20, 0x0F, 0xF0, 0xF0)},
      {18, white, src, white},
      {19, white, src, white},
      {34, white, src, white},
      {0, white, src, GColor(255, 255, 255, 255)},
      {32, GColor(255, 0, 0, 0), GColor(255, 0x7F, 0xFF, 0x08), GColor(255, 0x78, 0xF8, 0x08)},
  };
  for (const auto& c : cases) EXPECT_EQ(Blend(c.kind, 255, c.back, c.src), c.want) << c.kind;
}

TEST(PixelBlend, XorKindRestoresAndIgnoresMask) {
  const GColor back(77, 1, 2, 3);
  for (std::uint8_t mask : {15, 7, 8}) {
    const GColor once = Blend(28, 255, back, GColor(), mask);
    EXPECT_EQ(once, GColor(77, 1 ^ 0x85, 2 ^ 0x85, 3 ^ 0x85));
    EXPECT_EQ(Blend(28, 255, once, GColor(), mask), back);
  }
}

TEST(PixelBlend, ColourMaskNeverChangesAlpha) {
  const GColor back(90, 10, 20, 30);
  const GColor src(255, 200, 100, 50);
  for (std::uint32_t kind = 0; kind <= 33; ++kind) {
    if (kind == 27 || kind == 28 || kind == 24 || kind == 31) continue;
    EXPECT_EQ(Blend(kind, 200, back, src, 7).alpha, 90) << kind;
  }
  // Alpha mask writes only alpha; other masks nothing.
  const GColor a = Blend(9, 255, back, src, 8);
  EXPECT_EQ(a, GColor(255, 10, 20, 30));
  EXPECT_EQ(Blend(2, 255, back, src, 3), back);
}

// Kind 24 adds the colour found through the data word; without a colour
// the pixel is left alone instead of reading through a null address.
TEST(PixelBlend, AddColourKindChecksItsColour) {
  const GColor add(255, 100, 100, 100);
  GPaint p(24, 255);
  p.callbackData = reinterpret_cast<std::uintptr_t>(&add);
  GColor out(255, 0, 0, 0);
  const GColor src(255, 200, 10, 0);
  BlendPixel(p, &out, &out, &src, 0, 0);
  EXPECT_EQ(out, GColor(255, 255, 110, 100));
  p.callbackData = 0;
  GColor untouched(255, 1, 1, 1);
  BlendPixel(p, &untouched, &untouched, &src, 0, 0);
  EXPECT_EQ(untouched, GColor(255, 1, 1, 1));
}

TEST(PixelBlend, PosterizeNoiseStaysInRange) {
  GPaint p(32, 255);
  p.noise = 3;
  for (int x = 0; x < 64; ++x) {
    GColor out(255, 0, 0, 0);
    const GColor src(255, static_cast<UInt8>(x * 4), 128, 250);
    BlendPixel(p, &out, &out, &src, x, x / 3);
    if (src.red < 248) {
      EXPECT_EQ(out.red & 7, 0);
    }
    EXPECT_EQ(out.green & 7, 0);
    EXPECT_EQ(out.blue, 250);  // 248 and above kept as it is
  }
}

TEST(PixelBlend, GrayForms) {
  GPaint copy(1, 255);
  std::uint8_t g = 10;
  const std::uint8_t s = 200;
  BlendGrayPixel(copy, &g, &g, &s, 0, 0);
  EXPECT_EQ(g, 200);
  GPaint half(2, 128);
  g = 0;
  BlendGrayPixel(half, &g, &g, &s, 0, 0);
  EXPECT_EQ(g, (128 * 201 + 127) >> 8);
  GPaint normal(2, 255);
  const GColor c(255, 255, 255, 255);
  std::uint8_t into = 0;
  BlendColorIntoGray(normal, &into, &into, &c, 0, 0);
  EXPECT_EQ(into, 255);
  GColor px(255, 0, 0, 0);
  BlendGrayIntoColor(normal, &px, &px, &s, 0, 0);
  EXPECT_EQ(px, GColor(255, 200, 200, 200));
}

TEST(RowBlend, RowsFollowThePixelRule) {
  std::vector<GColor> back = {GColor(255, 0, 0, 0), GColor(255, 100, 100, 100),
                              GColor(255, 255, 255, 255)};
  const std::vector<GColor> src(3, GColor(255, 200, 0, 50));
  GPaint copy(1, 128);
  auto row = back;
  BlendColorRow(copy, row.data(), row.data(), src.data(), 3, 0);
  for (int i = 0; i < 3; ++i) {
    GColor want = back[i];
    BlendPixel(copy, &want, &want, &src[i], i, 0);
    EXPECT_EQ(row[i], want);
  }
  GPaint x27(27, 3, 255);
  row = back;
  BlendColorRow(x27, row.data(), row.data(), src.data(), 3, 0);
  EXPECT_EQ(row, back);  // channels 3: nothing
  GPaint x(27, 255);
  BlendColorRow(x, row.data(), row.data(), src.data(), 3, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row[i].blue, back[i].blue ^ 50);
}

TEST(RowBlend, NoiseRestartsInEachRunAndCustomCounts) {
  GPaint p(32, 255);
  p.noise = 4;
  const std::vector<GColor> src(8, GColor(255, 100, 60, 30));
  std::vector<GColor> a(8), b(8);
  BlendColorRow(p, a.data(), a.data(), src.data(), 8, 3);
  BlendColorRow(p, b.data(), b.data(), src.data(), 4, 3);
  BlendColorRow(p, b.data() + 4, b.data() + 4, src.data(), 4, 3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i], b[i]);
    EXPECT_EQ(b[i], b[i + 4]);
  }
  struct Seen {
    std::vector<int> phases, xs;
  } seen;
  GPaint c(31, 255);
  c.callbackData = reinterpret_cast<std::uintptr_t>(&seen);
  c.callback = [](std::uintptr_t d, CallbackRecord* r) {
    auto* s = reinterpret_cast<Seen*>(d);
    s->phases.push_back(r->phase);
    if (r->phase == 3) s->xs.push_back(r->a);
  };
  BlendColorRow(c, a.data(), a.data(), src.data(), 3, 0);
  EXPECT_EQ(seen.phases, (std::vector<int>{2, 3, 3, 3}));
  EXPECT_EQ(seen.xs, (std::vector<int>{3, 4, 5}));
  seen = {};
  BlendColorRow(c, a.data(), a.data(), src.data(), 0, 0);
  EXPECT_EQ(seen.phases, (std::vector<int>{2}));
}

}  // namespace
}  // namespace pdx::guikit
