// Fonts, resizing and the polygon rasteriser against their peers, the same
// work in the same run: a 40-character line at 12 px in the built-in Type 1
// font against FreeType rendering the same font file; Lanczos resizing of
// a 350 x 501 image to half size against QImage's smooth scaling; a
// 100-point star filled by the anti-aliased polygon rasteriser against
// QPainter's anti-aliased path fill.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

#include "core/font_registry.h"
#include "core/framework_statics.h"
#include "core/image.h"
#include "core/image_port.h"
#include "core/image_resize.h"
#include "graph/vector_path.h"

namespace pdx::guikit {
namespace {

constexpr const char* kLine = "Cutoff 1250 Hz  Resonance 0.72  Drive 3dB";  // 40 characters

void Type1Text_Framework(benchmark::State& state) {
  std::int32_t id = 0;
  GRP<GFont> font = GFontRegistry::LoadResourceFont(GetBuiltInResource("u004323t"), id);
  GRP<GImage> img = GImage::CreateBlank(320, 20, GImage::kARGB);
  GRP<GPort> port = GImagePort::Create(img);
  font->SetColor(GColor(255, 0, 0, 0));
  font->SetSize(12);
  for (auto _ : state) {
    font->DrawText(port.get(), {2, 2}, kLine);
    benchmark::DoNotOptimize(img->pixels);
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(Type1Text_Framework);

void Type1Text_FreeType(benchmark::State& state) {
  const GResFormat* r = GetBuiltInResource("u004323t");
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, r->GetData(), static_cast<FT_Long>(r->GetSize()), 0, &face) != 0) {
    state.SkipWithError("FreeType cannot open the font");
    FT_Done_FreeType(lib);
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 12);
  std::vector<std::uint8_t> canvas(320 * 20 * 4, 255);
  for (auto _ : state) {
    int pen = 2;
    for (const char* c = kLine; *c; ++c) {
      if (FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      for (unsigned y = 0; y < g->bitmap.rows; ++y) {
        const int row = 14 - g->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= 20) continue;
        for (unsigned x = 0; x < g->bitmap.width; ++x) {
          const int col = pen + g->bitmap_left + static_cast<int>(x);
          if (col < 0 || col >= 320) continue;
          const std::uint8_t a = g->bitmap.buffer[y * static_cast<unsigned>(g->bitmap.pitch) + x];
          std::uint8_t* p = &canvas[static_cast<std::size_t>((row * 320 + col) * 4)];
          for (int ch = 1; ch < 4; ++ch) p[ch] = static_cast<std::uint8_t>(p[ch] * (255 - a) / 255);
        }
      }
      pen += static_cast<int>(g->advance.x >> 6);
    }
    benchmark::DoNotOptimize(canvas.data());
  }
  state.SetItemsProcessed(state.iterations() * 40);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(Type1Text_FreeType);

constexpr int kSrcW = 350;
constexpr int kSrcH = 501;

void ScaleImage_Framework(benchmark::State& state) {
  GRP<GImage> source = GImage::CreateBlank(kSrcW, kSrcH, GImage::kARGB);
  for (int y = 0; y < kSrcH; ++y) {
    for (int x = 0; x < kSrcW; ++x) {
      std::uint8_t* p = source->GetPixelAddress(x, y);
      p[0] = 255;
      p[1] = static_cast<std::uint8_t>(x * 3);
      p[2] = static_cast<std::uint8_t>(y);
      p[3] = static_cast<std::uint8_t>(x ^ y);
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    GRP<GImage> img = GImage::CreateBlank(kSrcW, kSrcH, GImage::kARGB);
    img->Assign(source);
    state.ResumeTiming();
    ScaleImage(img.get(), 0.5, kFilterLanczos3);
    benchmark::DoNotOptimize(img->pixels);
  }
}
BENCHMARK(ScaleImage_Framework)->Unit(benchmark::kMillisecond);

void ScaleImage_QImage(benchmark::State& state) {
  QImage source(kSrcW, kSrcH, QImage::Format_ARGB32);
  for (int y = 0; y < kSrcH; ++y) {
    for (int x = 0; x < kSrcW; ++x)
      source.setPixel(x, y, qRgba(x * 3 & 255, y & 255, (x ^ y) & 255, 255));
  }
  for (auto _ : state) {
    QImage half = source.scaled(175, 251, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(half.constBits());
  }
}
BENCHMARK(ScaleImage_QImage)->Unit(benchmark::kMillisecond);

constexpr int kStarSize = 420;

std::vector<GGeoPoint<GFloat32>> Star() {
  std::vector<GGeoPoint<GFloat32>> p;
  for (int i = 0; i < 100; ++i) {
    const double a = i * 3.14159265358979 * 2 / 100;
    const double r = i % 2 ? 80.0 : 200.0;
    p.push_back({static_cast<GFloat32>(210 + r * std::cos(a)),
                 static_cast<GFloat32>(210 + r * std::sin(a))});
  }
  return p;
}

void Star_Framework(benchmark::State& state) {
  GRP<GImage> img = GImage::CreateBlank(kStarSize, kStarSize, GImage::kARGB);
  GRP<GPort> port = GImagePort::Create(img);
  VectorPath path;
  const auto pts = Star();
  path.MoveTo(pts[0]);
  for (std::size_t i = 1; i < pts.size(); ++i) path.LineTo(pts[i]);
  path.Close();
  path.GFillStyle::SetColor(GColor(200, 0x20, 0x60, 0xA0));
  path.GStrokeStyle::SetWidth(0);
  for (auto _ : state) {
    path.Draw(port.get());
    benchmark::DoNotOptimize(img->pixels);
  }
}
BENCHMARK(Star_Framework)->Unit(benchmark::kMicrosecond);

void Star_QPainter(benchmark::State& state) {
  QImage q(kStarSize, kStarSize, QImage::Format_ARGB32_Premultiplied);
  q.fill(Qt::transparent);
  QPainterPath path;
  const auto pts = Star();
  path.moveTo(pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i].x, pts[i].y);
  path.closeSubpath();
  for (auto _ : state) {
    QPainter p(&q);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path, QColor(0x20, 0x60, 0xA0, 200));
    p.end();
    benchmark::DoNotOptimize(q.constBits());
  }
}
BENCHMARK(Star_QPainter)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pdx::guikit
