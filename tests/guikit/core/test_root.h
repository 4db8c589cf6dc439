// A root view for tests: records what the views forward to it.
#pragma once

#include <vector>

#include "core/base_view.h"

namespace pdx::guikit::testing {

class TestRoot : public GBaseView {
 public:
  explicit TestRoot(const GViewDesc& desc) : GBaseView(desc) {}
  static GViewDesc Desc() {
    GViewDesc d;
    d.Set(1000, 0, 0, 400, 300, 1, 1, 0, 0, 0, 0);
    return d;
  }
  TestRoot() : GBaseView(Desc()) {}

  void TakeKeyFocus(GView* view) override {
    keyFocusView = view;
    targetView = view;
  }
  void BringToFront(GView* view) override { fronted.push_back(view); }
  void SetRootDesignated(GView* view, bool on) override { designatedView = on ? view : nullptr; }
  std::int32_t GetPort(GRP<GPort>&) override { return ++port_requests, 0; }
  void ReleasePort(GRP<GPort>&) override {}
  std::int32_t DrawNow(GPort*, const GRectF* rect, GView*, bool) override {
    last_draw_rect = *rect;
    return 1;
  }
  // The window sits at (100, 50) on screen; the root at (10, 20) in the window.
  void RootToWindow(GPointF& p) override { p = p + GPointF(10, 20); }
  void WindowToRoot(GPointF& p) override { p = p - GPointF(10, 20); }
  void WindowToScreen(GPointF& p) override { p = p + GPointF(100, 50); }
  void ScreenToWindow(GPointF& p) override { p = p - GPointF(100, 50); }

  std::vector<GView*> fronted;
  int port_requests = 0;
  GRectF last_draw_rect;
};

}  // namespace pdx::guikit::testing
