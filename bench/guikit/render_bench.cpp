// The framework's software renderer against QPainter on a QImage, the same
// work in the same run (source-over, antialiasing on): a filled rectangle,
// a set of anti-aliased lines and a kind-2 image transfer over a 348 x 248
// image, reported per pixel; and the full redraw of a test editor tree as a
// share of the 1/30 s pulse.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "core/base_view.h"
#include "core/gradient.h"
#include "core/image.h"
#include "core/image_port.h"
#include "core/image_transfer.h"
#include "core/port.h"
#include "guikit/core/sample_editor.h"

namespace pdx::guikit {
namespace {

constexpr int kW = 348;
constexpr int kH = 248;
constexpr int kLines = 64;

GRP<GImage> Source() {
  GRP<GImage> img = GImage::CreateBlank(kW, kH, 2);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = img->GetPixelAddress(x, y);
      p[0] = static_cast<std::uint8_t>((x + y) & 0xFF);
      p[1] = static_cast<std::uint8_t>(x);
      p[2] = static_cast<std::uint8_t>(y);
      p[3] = 0x80;
    }
  }
  return img;
}

QImage QSource() {
  QImage q(kW, kH, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      q.setPixelColor(x, y, QColor(x & 0xFF, y & 0xFF, 0x80, (x + y) & 0xFF));
    }
  }
  return q;
}

void FillRect_Framework(benchmark::State& state) {
  GRP<GImage> img = GImage::CreateBlank(kW, kH, 2);
  GRP<GPort> port = GImagePort::Create(img);
  port->style.Fill().SetColor(GColor(200, 0x30, 0x60, 0x90));
  for (auto _ : state) {
    port->FillRect({0, 0, kW - 1, kH - 1});
    benchmark::DoNotOptimize(img->pixels);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(FillRect_Framework);

void FillRect_QPainter(benchmark::State& state) {
  QImage q(kW, kH, QImage::Format_ARGB32_Premultiplied);
  q.fill(Qt::transparent);
  QPainter p(&q);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (auto _ : state) {
    p.fillRect(QRect(0, 0, kW, kH), QColor(0x30, 0x60, 0x90, 200));
    benchmark::DoNotOptimize(q.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(FillRect_QPainter);

void Lines_Framework(benchmark::State& state) {
  GRP<GImage> img = GImage::CreateBlank(kW, kH, 2);
  GRP<GPort> port = GImagePort::Create(img);
  port->style.Stroke().SetColor(GColor(255, 0x20, 0x30, 0x90));
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      port->DrawLine({2.0f, 2.0f + i * 3.7f}, {kW - 3.0f, kH - 3.0f - i * 2.1f}, true);
    }
    benchmark::DoNotOptimize(img->pixels);
  }
  state.SetItemsProcessed(state.iterations() * kLines * kW);  // pixels along the major axis
}
BENCHMARK(Lines_Framework);

void Lines_QPainter(benchmark::State& state) {
  QImage q(kW, kH, QImage::Format_ARGB32_Premultiplied);
  q.fill(Qt::transparent);
  QPainter p(&q);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(0x20, 0x30, 0x90), 1.0));
  for (auto _ : state) {
    for (int i = 0; i < kLines; ++i) {
      p.drawLine(QPointF(2.0, 2.0 + i * 3.7), QPointF(kW - 3.0, kH - 3.0 - i * 2.1));
    }
    benchmark::DoNotOptimize(q.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kLines * kW);
}
BENCHMARK(Lines_QPainter);

void Transfer_Framework(benchmark::State& state) {
  GRP<GImage> src = Source();
  GRP<GImage> dst = GImage::CreateBlank(kW, kH, 2);
  dst->Fill(0xFF808080, 15);
  for (auto _ : state) {
    src->blitter->TransferBlock(dst.get(), src.get(), 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(dst->pixels);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(Transfer_Framework);

void Transfer_QPainter(benchmark::State& state) {
  const QImage src = QSource();
  QImage q(kW, kH, QImage::Format_ARGB32_Premultiplied);
  q.fill(QColor(0x80, 0x80, 0x80));
  QPainter p(&q);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (auto _ : state) {
    p.drawImage(0, 0, src);
    benchmark::DoNotOptimize(q.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(Transfer_QPainter);

// A test editor of fifteen buttons, dials and meters and an image strip.
class BenchRoot : public GBaseView {
 public:
  static GViewDesc Desc() {
    GViewDesc d;
    d.Set(1000, 0, 0, kW, kH, 1, 1, 0, 0, 0, 0);
    return d;
  }
  BenchRoot() : GBaseView(Desc()) {}
  void TakeKeyFocus(GView*) override {}
  void BringToFront(GView*) override {}
  void SetRootDesignated(GView*, bool) override {}
  std::int32_t GetPort(GRP<GPort>&) override { return 0; }
  void ReleasePort(GRP<GPort>&) override {}
  std::int32_t DrawNow(GPort*, const GRectF*, GView*, bool) override { return 0; }
  void RootToWindow(GPointF&) override {}
  void WindowToRoot(GPointF&) override {}
  void WindowToScreen(GPointF&) override {}
  void ScreenToWindow(GPointF&) override {}
};

GViewDesc At(int id, int x, int y, int w, int h) {
  GViewDesc d;
  d.Set(id, x, y, w, h, 1, 1, 1, 1, 0, 0);
  return d;
}

void EditorRedraw_Framework(benchmark::State& state) {
  BenchRoot root;
  using namespace testing::sample;
  auto* panel = new Panel(&root, At(1, 0, 0, kW, kH));
  int id = 2;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 5; ++col) {
      const int x = 8 + col * 68, y = 8 + row * 80;
      new Button(panel, At(id++, x, y, 60, 20));
      new Dial(panel, At(id++, x + 10, y + 22, 40, 40));
      new Meter(panel, At(id++, x, y + 64, 60, 12));
    }
  }
  new Strip(panel, At(id++, 8, kH - 14, 44, 12));
  root.Open(1, 1, 1);
  GRP<GImage> img = GImage::CreateBlank(kW, kH, 2);
  GRP<GPort> port = GImagePort::Create(img);
  for (auto _ : state) {
    root.Draw(*port);
    benchmark::DoNotOptimize(img->pixels);
  }
  // Counters: the redraw's share of one 1/30 s pulse.
  state.counters["pulse_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 30.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(EditorRedraw_Framework);

}  // namespace
}  // namespace pdx::guikit

BENCHMARK_MAIN();
