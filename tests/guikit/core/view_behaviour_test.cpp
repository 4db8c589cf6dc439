// View behaviour: opening, anchors, scrolling, tri-states, invalidation,
// drawing into ports, hit testing, entries and value tips; and a tree of
// views rendered and compared with its golden PNG.
#include <gtest/gtest.h>

#include <vector>

#include "core/attachments.h"
#include "core/base_view.h"
#include "core/gradient.h"
#include "core/image.h"
#include "core/image_port.h"
#include "core/menu.h"
#include "core/port.h"
#include "core/tool_tip.h"
#include "guikit/core/golden_image.h"
#include "guikit/core/sample_editor.h"
#include "guikit/core/test_root.h"

namespace pdx::guikit {
namespace {

using testing::TestRoot;

GViewDesc Desc(std::int32_t id, int x, int y, int w, int h, bool l = true, bool t = true,
               bool r = false, bool b = false) {
  GViewDesc d;
  d.SetFull(id, x, y, w, h, w, h, 1, 1, l, t, r, b);
  return d;
}

struct Counting : GView {
  using GView::GView;
  void DrawContent(GPort&) override { ++draws; }
  // Answers `accepts`, except that a positive `acceptFirst` answers 1 that
  // many times first.
  std::int32_t AcceptsHit(GPointF) override {
    if (acceptFirst > 0) {
      --acceptFirst;
      return 1;
    }
    return accepts;
  }
  int acceptFirst = 0;
  void OnScrolled(GPointF d) override { scrolled.push_back(d); }
  int draws = 0;
  std::int32_t accepts = 1;
  std::vector<GPointF> scrolled;
};

TEST(ViewBehaviour, OpenPlacesChildrenInTheirParentsContent) {
  TestRoot root;
  auto* panel = new Counting(&root, Desc(1, 10, 20, 100, 50));
  auto* child = new Counting(panel, Desc(2, 5, 5, 10, 10));
  ASSERT_EQ(root.Open(1, 1, 1), 1);
  EXPECT_EQ(child->frame, (GRectF{15, 25, 25, 35}));
  EXPECT_EQ(child->visibilityState, 2);
  EXPECT_EQ(child->enableState, 2);
  EXPECT_TRUE(child->flags & kViewInitialised);
  root.PlaceInOwnFrame(false);  // converted once only
  EXPECT_EQ(child->frame, (GRectF{15, 25, 25, 35}));
}

TEST(ViewBehaviour, ResizeByAnchors) {
  TestRoot root;
  auto* parent = new Counting(&root, Desc(1, 0, 0, 100, 100, true, true, true, true));
  auto* both = new Counting(parent, Desc(2, 10, 10, 20, 20, true, true, true, false));
  auto* right = new Counting(parent, Desc(3, 40, 10, 20, 20, false, true, true, false));
  auto* leftOnly = new Counting(parent, Desc(4, 70, 10, 20, 20, true, true, false, false));
  auto* none = new Counting(parent, Desc(5, 10, 40, 20, 20, false, false, false, false));
  root.Open(1, 1, 1);
  parent->Resize({10, 0}, false);
  EXPECT_EQ(parent->frame, (GRectF{0, 0, 110, 100}));
  EXPECT_EQ(both->frame, (GRectF{10, 10, 40, 30}));
  EXPECT_EQ(right->frame, (GRectF{50, 10, 70, 30}));
  EXPECT_EQ(leftOnly->frame, (GRectF{70, 10, 90, 30}));
  EXPECT_EQ(none->frame, (GRectF{10, 40, 40, 60}));
}

TEST(ViewBehaviour, ScrollClampsRoundsAndGuardsSmallContent) {
  TestRoot root;
  GViewDesc d;
  d.SetFull(1, 0, 0, 100, 50, 300, 50, 1, 1, 1, 1, 0, 0);
  auto* view = new Counting(&root, d);
  auto* kid = new Counting(view, Desc(2, 0, 0, 10, 10));
  root.Open(1, 1, 1);
  view->scrollStep = {2.5f, 1};
  GScrollRequest right{0x20, 0, 0, 0};
  EXPECT_EQ(view->Scroll(right), (GPointF{-3, 0}));  // -2.5 rounds away from zero
  EXPECT_EQ(kid->frame.left, -3.0f);
  EXPECT_EQ(kid->scrolled.size(), 1u);
  GScrollRequest left{0x10 | 0x100, 0, 0, 0};
  EXPECT_EQ(view->Scroll(left), (GPointF{3, 0}));  // clamped at 0
  GScrollRequest again{0x10, 0, 0, 0};
  const auto calls = view->scrolled.size();
  EXPECT_EQ(view->Scroll(again), (GPointF{0, 0}));
  EXPECT_EQ(view->scrolled.size(), calls);
  GScrollRequest far{0x200 | 0x200, 0, 0, 0};
  view->Scroll(GScrollRequest{0x4, 0, 0, 0});
  EXPECT_EQ(view->scrollOffset.x, -200.0f);
  (void)far;
  GScrollRequest absolute{0x1000 | 0x2000, 50, 30, 0};
  view->Scroll(absolute);
  EXPECT_EQ(view->scrollOffset, (GPointF{-50, 0}));  // y content is no larger: no scroll
}

struct Veto : GAttachment {
  Veto(std::int32_t code) : GAttachment(code, 0) {}
};

TEST(ViewBehaviour, ScrollNotifyCanBeSwallowed) {
  TestRoot root;
  GViewDesc d;
  d.SetFull(1, 0, 0, 100, 50, 300, 50, 1, 1, 1, 1, 0, 0);
  auto* view = new Counting(&root, d);
  root.Open(1, 1, 1);
  view->AddAttachment(new Veto(kMsgScroll), nullptr, true);
  EXPECT_EQ(view->Scroll(GScrollRequest{0x200, 0, 0, 1}), (GPointF{0, 0}));
  EXPECT_EQ(view->Scroll(GScrollRequest{0x200, 0, 0, 0}), (GPointF{-100, 0}));
}

TEST(ViewBehaviour, TriStatesPropagate) {
  TestRoot root;
  auto* parent = new Counting(&root, Desc(1, 0, 0, 50, 50));
  auto* child = new Counting(parent, Desc(2, 0, 0, 10, 10));
  root.Open(1, 1, 1);
  parent->Hide(false);
  EXPECT_EQ(child->visibilityState, 1);
  child->Show(false);
  EXPECT_EQ(child->visibilityState, 1);  // latent under a hidden parent
  parent->Show(false);
  EXPECT_EQ(child->visibilityState, 2);
  parent->Disable(false);
  EXPECT_EQ(child->enableState, 1);
  child->Disable(false);
  child->Enable(false);
  EXPECT_EQ(child->enableState, 0);  // unchanged under a disabled parent
  root.needsRedraw = 0;
  child->dirtyRect = GRectF();
  child->Hide(true);  // the area it covered is still redrawn
  EXPECT_EQ(child->dirtyRect, child->frame);
  EXPECT_EQ(root.needsRedraw, 1);
  child->Select(false);
  EXPECT_TRUE(child->flags & kViewSelected);
  EXPECT_EQ(child->SetFocusState(0), 1);
  EXPECT_EQ(child->focusState, 2);
}

TEST(ViewBehaviour, HitTestingAndQuery) {
  TestRoot root;
  auto* parent = new Counting(&root, Desc(1, 0, 0, 100, 100));
  auto* back = new Counting(parent, Desc(2, 10, 10, 50, 50));
  auto* front = new Counting(parent, Desc(3, 20, 20, 50, 50));
  root.Open(1, 1, 1);
  GView* hit = nullptr;
  ASSERT_EQ(root.FindViewAt({30, 30}, hit, false, false), 1);
  EXPECT_EQ(hit, front);
  // The front child qualifies but then declines the hit: the parent is
  // tested next, not the back child.
  front->accepts = 0;
  front->acceptFirst = 1;
  ASSERT_EQ(root.FindViewAt({30, 30}, hit, false, false), 1);
  EXPECT_EQ(hit, parent);
  EXPECT_EQ(root.FindViewAt({30, 30}, hit, false, false), 1);
  EXPECT_EQ(hit, back);  // declining from the start, it is simply not hit
  EXPECT_EQ(root.FindViewAt({70, 70}, hit, false, false), 1);
  EXPECT_EQ(root.FindViewAt({100, 50}, hit, false, false), 1);
  EXPECT_EQ(hit, &root);  // right edge of the parent is outside it
  back->Disable(false);
  EXPECT_EQ(back->FindViewAt({15, 15}, hit, false, false), 0);
  EXPECT_EQ(back->FindViewAt({15, 15}, hit, false, true), 1);
}

TEST(ViewBehaviour, DrawingIntoPorts) {
  TestRoot root;
  auto* parent = new Counting(&root, Desc(1, 0, 0, 100, 100));
  auto* child = new Counting(parent, Desc(2, 10, 10, 20, 20));
  root.Open(1, 1, 1);
  GRP<GImage> img = GImage::CreateBlank(100, 100, 2);
  GRP<GPort> port = GImagePort::Create(img);
  parent->Draw(*port);
  EXPECT_EQ(parent->draws, 1);
  EXPECT_EQ(child->draws, 1);
  EXPECT_EQ(port->origin, (GPointF{10, 10}));
  parent->DrawRect(*port, {200, 200, 210, 210});
  EXPECT_EQ(parent->draws, 1);
  EXPECT_EQ(child->draws, 1);
  parent->DrawRect(*port, {0, 0, 5, 5});
  EXPECT_EQ(parent->draws, 2);
  EXPECT_EQ(child->draws, 1);
  // The child's port preparation fails outside its parent; children of a
  // view whose preparation fails are still drawn.
  child->visibleRect = GRectF();
  auto* grandchild = new Counting(child, Desc(3, 0, 0, 5, 5));
  grandchild->Open(1, 1, 1);
  grandchild->PlaceInOwnFrame(false);
  child->Draw(*port);
  EXPECT_EQ(child->draws, 1);
  EXPECT_EQ(grandchild->draws, 1);
}

TEST(ViewBehaviour, EntriesAndHover) {
  TestRoot root;
  auto* view = new Counting(&root, Desc(1, 0, 0, 50, 50));
  root.Open(1, 1, 1);
  GMouseDownEvent down({10, 10});
  view->MouseDown(down);
  EXPECT_EQ(ButtonDown(), 1);
  EXPECT_EQ(GCurrentInput().position, (GPointF{10, 10}));
  EXPECT_EQ(view->OtherMouseDown(down), 0);
  GMouseUpEvent up({80, 10});
  EXPECT_EQ(view->MouseUp(up), 1);
  EXPECT_EQ(ButtonDown(), 0);
  EXPECT_EQ(view->hoverState, 0);  // left
  GMouseUpEvent inside({20, 10});
  view->MouseUp(inside);
  EXPECT_EQ(view->hoverState, 1);
  view->AddAttachment(new Veto(kMsgMouseDown), nullptr, true);
  EXPECT_EQ(view->MouseDown(down), 1);
}

struct Tip : GToolTip {
  void SetText(std::intptr_t t) override { text = t; }
  void Show() override { shown = true; }
  void Hide() override { shown = false; }
  void SetStyle(std::int32_t) override {}
  void SetOffset(GGeoPoint<GFloat32>) override {}
  void MoveTo(GGeoPoint<GFloat32> w) override { where = w; }
  void MoveToIfText(GGeoPoint<GFloat32> w) override { where = w; }
  std::intptr_t text = 0;
  bool shown = false;
  GGeoPoint<GFloat32> where;
};

TEST(ViewBehaviour, ValueTipAndBroadcasts) {
  TestRoot root;
  auto* view = new Counting(&root, Desc(1, 5, 5, 50, 50));
  root.Open(1, 1, 1);
  view->SetValueTip(true, 7, 0);
  EXPECT_EQ(view->HasValueTip(), 0);  // no tool tips installed
  view->ShowValueTip();
  SetToolTipFactory([](GView*, std::int32_t) -> GToolTip* { return new Tip; });
  view->SetValueTip(true, 7, 0);
  ASSERT_EQ(view->HasValueTip(), 1);
  view->MoveValueTipTo({1, 1});
  EXPECT_EQ(static_cast<Tip*>(view->valueTip)->where, (GGeoPoint<GFloat32>{16, 26}));
  view->SetValueTip(false, 0, 0);
  EXPECT_EQ(view->HasValueTip(), 0);
  SetToolTipFactory(nullptr);

  struct Amounts : Counting {
    using Counting::Counting;
    void OnBroadcastAmount(GFloat32) override { ++amounts; }
    int amounts = 0;
  };
  auto* a = new Amounts(view, Desc(2, 0, 0, 5, 5));
  view->BroadcastAmount(0.0f);
  view->BroadcastAmount(5e-11f);
  EXPECT_EQ(a->amounts, 0);
  view->BroadcastAmount(0.5f);
  EXPECT_EQ(a->amounts, 1);
}

struct MenuControl : GAttachment {
  MenuControl(std::int32_t index) : GAttachment(-3, 1), index_(index) {}
  std::int32_t ControlIndex() const override { return index_; }
  std::int32_t AppendMenuItem(GMenuItem* item) override { return menu.AppendItem(item); }
  std::int32_t index_;
  GMenu menu;
};

TEST(ViewBehaviour, ControlMenuItems) {
  TestRoot root;
  auto* view = new Counting(&root, Desc(1, 0, 0, 50, 50));
  auto* inner = new Counting(view, Desc(2, 0, 0, 5, 5));
  auto* control = new MenuControl(4);
  inner->AddAttachment(control, nullptr, true);
  auto* item = new GMenuItem("Low", "", 1);
  EXPECT_EQ(root.AppendControlMenuItem(4, item), 1);
  EXPECT_EQ(control->menu.CountItems(), 1);
  GMenuItem stray("x", "", 2);
  EXPECT_EQ(root.AppendControlMenuItem(9, &stray), 0);
}

TEST(ViewBehaviour, EditorTreeMatchesGolden) {
  TestRoot root;
  using namespace testing::sample;
  auto* panel = new Panel(&root, Desc(1, 0, 0, 160, 100));
  new Button(panel, Desc(2, 8, 8, 60, 22));
  new Meter(panel, Desc(3, 8, 36, 60, 56));
  new Dial(panel, Desc(4, 80, 8, 40, 40));
  new Strip(panel, Desc(5, 80, 60, 44, 12));
  root.Open(1, 1, 1);
  GRP<GImage> image;
  panel->RenderToImage(2, image);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 160);
  EXPECT_EQ(testing::CompareWithGolden(*image, "view_tree"), "");
}

}  // namespace
}  // namespace pdx::guikit
