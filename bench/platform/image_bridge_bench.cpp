// The image bridge (swizzle, premultiply, flip) of a 640×480 framework
// image, against a plain copy of a QImage of the same size.
#include <benchmark/benchmark.h>

#include "graphics2d/image_bridge.h"

namespace {

pdx::graphics2d::Image TestImage() {
  pdx::graphics2d::Image img(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      img.SetPixel(x, y, static_cast<std::uint8_t>(x % 2 ? 255 : 128), static_cast<std::uint8_t>(x),
                   static_cast<std::uint8_t>(y), 77);
  return img;
}

void BM_ImageBridgeToWindow(benchmark::State& state) {
  const auto img = TestImage();
  for (auto _ : state) {
    auto q = pdx::graphics2d::ToWindowImage(pdx::graphics2d::ViewOf(img));
    benchmark::DoNotOptimize(q->constBits());
  }
}
BENCHMARK(BM_ImageBridgeToWindow);

void BM_QImageCopy(benchmark::State& state) {
  QImage src(640, 480, QImage::Format_ARGB32_Premultiplied);
  src.fill(Qt::red);
  for (auto _ : state) {
    QImage copy = src.copy();
    benchmark::DoNotOptimize(copy.constBits());
  }
}
BENCHMARK(BM_QImageCopy);

}  // namespace

BENCHMARK_MAIN();
