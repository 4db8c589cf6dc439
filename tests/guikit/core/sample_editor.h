// The views of a small sample editor (a panel with bevelled frames, a
// gradient button, a meter of anti-aliased lines, a dial and an image
// strip), drawn by the golden-image test and by the renderer benchmark.
#pragma once

#include <cstring>

#include "core/gradient.h"
#include "core/image.h"
#include "core/port.h"
#include "core/view.h"

namespace pdx::guikit::testing::sample {

struct Panel : GView {
  using GView::GView;
  void DrawContent(GPort& p) override {
    p.style.Fill().SetColor(GColor(255, 0xC8, 0xCC, 0xD0));
    p.FillRect({0, 0, frame.Width() - 1, frame.Height() - 1});
    p.DrawRaisedFrame({0, 0, frame.Width(), frame.Height()});
  }
};
struct Button : GView {
  using GView::GView;
  void DrawContent(GPort& p) override {
    GDrawStateSaver saver(&p);
    GRP<GGradient> g(new GGradient);
    g->SetStop(0xFFFFFFFF, 0, 0.0f);
    g->SetStop(0xFF6080C0, 1, 1.0f);
    g->SetBlendCurve(2);
    g->SetKind(1);
    p.style.Fill().SetPattern(g);
    p.FillRect({1, 1, frame.Width() - 2, frame.Height() - 2});
    p.DrawRaisedRoundFrame({0, 0, frame.Width(), frame.Height()}, 3, 3);
  }
};
struct Meter : GView {
  using GView::GView;
  void DrawContent(GPort& p) override {
    p.DrawSunkenFrame({0, 0, frame.Width(), frame.Height()});
    GDrawStateSaver saver(&p);
    p.style.Stroke().SetPattern(GRP<GGradient>());
    p.style.Stroke().SetBlend(GPaint(2, 15, 255));
    p.style.Stroke().SetColor(GColor(255, 0x10, 0x60, 0x20));
    for (int i = 0; i < 5; ++i) {
      p.DrawLine({4.0f + i * 9.0f, frame.Height() - 4}, {8.0f + i * 10.0f, 4.0f + i * 3.0f}, true);
    }
  }
};
struct Dial : GView {
  using GView::GView;
  void DrawContent(GPort& p) override {
    p.style.Stroke().SetPattern(GRP<GGradient>());
    p.style.Stroke().SetBlend(GPaint());
    p.style.Stroke().SetColor(GColor(255, 0x30, 0x30, 0x30));
    const GFloat32 c = frame.Width() / 2;
    p.StrokeEllipse({c, c}, c - 2, c - 2);
    p.StrokeEllipse({c, c}, c - 6, c - 9);
    p.DrawLine({c, c}, {c + 8, c - 10}, true);
  }
};
struct Strip : GView {
  using GView::GView;
  void DrawContent(GPort& p) override {
    GRP<GImage> strip = GImage::CreateBlank(12, 12, 2);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        std::uint8_t* px = strip->GetPixelAddress(x, y);
        px[0] = static_cast<std::uint8_t>(255 - y * 12);
        px[1] = 0xE0;
        px[2] = static_cast<std::uint8_t>(x * 20);
        px[3] = 0x20;
      }
    }
    for (int i = 0; i < 3; ++i) p.CopyImageRect(strip.get(), i * 14, 0, 0, 0, 12, 12);
  }
};

}  // namespace pdx::guikit::testing::sample
