// The window context around passes, the redraw entry points with their
// update masks, hit passes, ticks and named images.
#include "base/window_context.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/engine_state.h"
#include "foundation/bundle.h"

namespace pdx::testing {
namespace {

struct Rect {
  std::int32_t x, y, w, h;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << "," << r.y << "," << r.w << "," << r.h << ")";
}

// A window: an editor record (kind 132) leading to two fields.
class WindowContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    field_a_.kind = 0x0001;  // a plain field with a box
    field_a_.x = 10;
    field_a_.y = 20;
    field_a_.width = 30;
    field_a_.height = 8;
    field_b_.kind = WindowNode::kFlagField;
    field_b_.style = 0x40;
    field_b_.x = 50;
    field_b_.y = 20;
    field_b_.width = 12;
    field_b_.height = 12;
    field_a_.next = &field_b_;
    editor_.kind = 0x80 | 0x04;  // kind 132
    editor_.link = &field_a_;

    EngineHooks& h = Engine().Hooks;
    h.SetNeedsDisplayRect = [this](std::int32_t x, std::int32_t y, std::int32_t w,
                                   std::int32_t hh) {
      marked_.push_back({x, y, w, hh});
    };
    h.DrawField = [this](const WindowNode* f, std::int32_t, std::int32_t, std::uint8_t*) {
      drawn_.push_back(f);
    };
    h.GetCurrentFenster = [this]() -> void* { return &editor_; };
    h.GetEditorGeometry = [this](void* e, EditorGeometry* g) {
      if (e != &editor_) return false;
      *g = geometry_;
      return true;
    };
    WindowContext& c = CurrentWindowContext();
    c.clipTop = 0;
    c.clipLeft = 0;
    c.clipBottom = 500;
    c.clipRight = 500;
    SetCurrentWindow(&editor_);
  }
  void TearDown() override { ResetEngineState(); }

  WindowNode editor_, field_a_, field_b_;
  EditorGeometry geometry_{200, 100, 20, 16, 0};
  std::vector<Rect> marked_;
  std::vector<const WindowNode*> drawn_;
};

TEST_F(WindowContextTest, PassesLeaveTheContextAsTheyFoundIt) {
  WindowContext& c = CurrentWindowContext();
  c.boxX = 1;
  c.updateMask = 99;
  c.currentField = nullptr;
  EngineWindows().CurrentWindowRoutine = nullptr;
  EngineWindows().TextFont = 3;
  const WindowContext before = c;
  // A full redraw walks the window and draws both fields.
  EngineWindows().LiveDrawing = true;  // no fast path
  RedrawWindow(&editor_);
  EXPECT_EQ(drawn_, (std::vector<const WindowNode*>{&field_a_, &field_b_}));
  EXPECT_EQ(c.boxX, before.boxX);
  EXPECT_EQ(c.updateMask, before.updateMask);
  EXPECT_EQ(c.currentField, nullptr);
  EXPECT_EQ(EngineWindows().CurrentWindowRoutine, nullptr);
  EXPECT_EQ(EngineWindows().TextFont, 3);

  // Push and pop: a null window saves and clears only the edit state.
  c.editState = 42;
  WindowContext saved;
  PushWindowContext(&saved, nullptr);
  EXPECT_EQ(saved.editState, 42);
  EXPECT_EQ(c.editState, 0);
  EXPECT_EQ(c.currentNodeList, &editor_);
  c.boxY = 77;
  PopWindowContext(saved);
  EXPECT_EQ(c.boxY, before.boxY);
  EXPECT_EQ(c.editState, 42);
}

TEST_F(WindowContextTest, RedrawEntryPointsWithoutTargets) {
  EngineWindows().UpdateMask = 0x1234;
  RedrawWindowParts(kUpdateAll, nullptr);
  EXPECT_EQ(EngineWindows().UpdateMask, 0x1234);
  CurrentWindowContext().currentNodeList = nullptr;
  CurrentWindowContext().currentEditor = nullptr;
  int refreshed = 0;
  Engine().Hooks.RefreshEditorView = [&] { ++refreshed; };
  RedrawCurrentWindowParts(kUpdateAll);
  EXPECT_TRUE(marked_.empty());
  EXPECT_TRUE(drawn_.empty());
  EXPECT_EQ(EngineWindows().UpdateMask, 0x1234);
}

TEST_F(WindowContextTest, RectanglesByUpdateMask) {
  EngineWindows().UpdateMask = kUpdateAll;
  RedrawWindowRect(10, 10, 0, 20, 0);
  EXPECT_TRUE(marked_.empty()) << "an empty rectangle";
  RedrawWindowRect(10, 10, 30, 20, 2);
  EXPECT_EQ(marked_, (std::vector<Rect>{{8, 8, 34, 24}}));

  // The corner only: marked, then the fields inside are drawn at once.
  marked_.clear();
  EngineWindows().UpdateMask = 0x4000;
  RedrawWindowRect(0, 0, 100, 40, 0);
  EXPECT_EQ(marked_, (std::vector<Rect>{{0, 0, 20, 16}}));
  EXPECT_EQ(drawn_, (std::vector<const WindowNode*>{&field_a_, &field_b_}));
  EXPECT_EQ(EngineWindows().PassDepth, 0);

  // With 0x01 and 0x04: the content part of the rectangle is marked.
  marked_.clear();
  drawn_.clear();
  EngineWindows().UpdateMask = 0x4005;
  RedrawWindowRect(0, 0, 100, 40, 0);
  EXPECT_EQ(marked_, (std::vector<Rect>{{0, 0, 20, 16}, {20, 16, 80, 24}}));
  EXPECT_TRUE(drawn_.empty());

  EngineWindows().RedrawSuppressed = 1;
  marked_.clear();
  RedrawWindowRect(0, 0, 100, 40, 0);
  EXPECT_TRUE(marked_.empty());
}

TEST_F(WindowContextTest, RedrawingTheEditorByParts) {
  EngineWindows().UpdateMask = 0x4000;
  RedrawWindow(&editor_);
  EXPECT_EQ(marked_, (std::vector<Rect>{{0, 0, 20, 16}}));
  EXPECT_EQ(drawn_.size(), 2u) << "the content row does not apply: fields are drawn";

  marked_.clear();
  drawn_.clear();
  EngineWindows().UpdateMask = 0x4005;
  RedrawWindow(&editor_);
  EXPECT_EQ(marked_, (std::vector<Rect>{{0, 0, 20, 16}, {20, 16, 180, 84}}));
  EXPECT_TRUE(drawn_.empty());

  // All bits of the fast path: the view is redrawn as a whole.
  marked_.clear();
  int views = 0;
  Engine().Hooks.RedrawView = [&] { ++views; };
  EngineWindows().UpdateMask = kUpdateAll;
  RedrawWindow(&editor_);
  EXPECT_EQ(views, 1);
  EXPECT_TRUE(drawn_.empty());
}

TEST_F(WindowContextTest, ASingleFieldIsMarkedOrDrawn) {
  // The flag field with bit 0x40 marks its box widened by one pixel.
  EngineWindows().UpdateMask = 0x0007;
  RedrawWindow(&field_b_);
  EXPECT_EQ(marked_, (std::vector<Rect>{{49, 19, 14, 14}}));
  EXPECT_TRUE(drawn_.empty());
  // A value field that erases itself is drawn at once.
  field_b_.kind = 0x1010;
  marked_.clear();
  RedrawWindow(&field_b_);
  EXPECT_TRUE(marked_.empty());
  EXPECT_EQ(drawn_, std::vector<const WindowNode*>{&field_b_});
}

TEST_F(WindowContextTest, ValueRangesRedrawTheirFields) {
  std::uint8_t record[64] = {};
  WindowNode group;
  group.kind = 0x80 | 0x01;  // a value group (129) at an offset
  group.value = 8;
  group.valueSize = 16;
  group.link = &field_a_;
  field_a_.kind = 0x0010;  // value fields
  field_b_.kind = 0x0010;
  field_b_.value = 12;
  editor_.link = &group;
  editor_.kind = 0x80 | 0x40 | 0x04;
  editor_.value = reinterpret_cast<std::intptr_t>(record);
  RedrawValues(record + 8, 16);
  EXPECT_EQ(drawn_.size(), 2u) << "a group wholly in the range is drawn at once";
  drawn_.clear();
  RedrawValues(record + 18, 4);
  EXPECT_TRUE(drawn_.empty());
  EXPECT_EQ(marked_, (std::vector<Rect>{{50, 20, 12, 12}}))
      << "only the field whose value is there";
  marked_.clear();
  RedrawValues(record + 40, 4);
  EXPECT_TRUE(marked_.empty()) << "a group outside the range is passed over";
}

TEST_F(WindowContextTest, TheEditorUnderTheMouse) {
  editor_.kind |= 0x20;
  editor_.x = 100;
  editor_.y = 50;
  std::int32_t mx = 150, my = 60;
  Engine().Hooks.GetMousePosition = [&](std::int32_t* x, std::int32_t* y) {
    *x = mx;
    *y = my;
  };
  const WindowContext before = CurrentWindowContext();
  EXPECT_EQ(FindEditorUnderMouse(), &editor_);
  EXPECT_EQ(EngineWindows().HoverResult.boxX, 100);
  EXPECT_EQ(EngineWindows().HoverResult.boxWidth, 200);
  EXPECT_EQ(EngineWindows().HoverResult.updateMask, kPassHit);
  EXPECT_EQ(CurrentWindowContext().updateMask, before.updateMask) << "the context is restored";
  mx = 99;
  EXPECT_EQ(FindEditorUnderMouse(), nullptr);
  mx = 150;
  CurrentWindowContext().clipBottom = 55;
  EXPECT_EQ(FindEditorUnderMouse(), nullptr) << "outside the clip box";
}

TEST_F(WindowContextTest, NodeBoxesAreFoundByNodeAndValue) {
  std::uint8_t record[64] = {};
  WindowNode group;
  group.kind = 0x80 | 0x01;  // a value group at offset 8, placed relative to the editor
  group.value = 8;
  group.x = 5;
  group.y = 6;
  group.width = 40;
  group.height = 10;
  group.link = &field_a_;
  editor_.kind = 0x80 | 0x40 | 0x04;
  editor_.value = reinterpret_cast<std::intptr_t>(record);
  editor_.x = 100;
  editor_.y = 50;
  editor_.link = &group;
  EngineWindows().RedrawTarget = &field_b_;
  const WindowRoutine routine = EngineWindows().CurrentWindowRoutine;

  NodeBoxRecord out;
  ASSERT_TRUE(LookUpNodeBox(&group, nullptr, &out));
  EXPECT_EQ((Rect{out.x, out.y, out.width, out.height}), (Rect{5, 6, 40, 10}));
  out = {};
  ASSERT_TRUE(LookUpNodeBox(&group, record + 8, &out)) << "the value address it has";
  EXPECT_EQ(out.width, 40);
  EXPECT_FALSE(LookUpNodeBox(&group, record + 9, &out)) << "another value address";
  // An editor record's size comes from its geometry.
  ASSERT_TRUE(LookUpNodeBox(&editor_, nullptr, &out));
  EXPECT_EQ((Rect{out.x, out.y, out.width, out.height}), (Rect{100, 50, 200, 100}));
  EXPECT_FALSE(LookUpNodeBox(nullptr, nullptr, &out));
  // The lookup leaves the window state as it found it and draws nothing.
  EXPECT_EQ(EngineWindows().RedrawTarget, &field_b_);
  EXPECT_EQ(EngineWindows().CurrentWindowRoutine, routine);
  EXPECT_TRUE(drawn_.empty());
  EXPECT_TRUE(marked_.empty());
}

struct ReplayLog {
  static inline std::vector<std::string> lines;
  static inline bool raise = false;
  static std::intptr_t Routine(const WindowNode* a, std::int32_t b, std::int32_t c,
                               std::uint8_t* d) {
    lines.push_back("call " + std::to_string(b) + "," + std::to_string(c) +
                    (a != nullptr ? " field" : "") + (d != nullptr ? " value" : ""));
    if (raise) throw std::runtime_error("drawing failed");
    return 9;
  }
};

TEST_F(WindowContextTest, ADeferredCallReplaysInsideItsClip) {
  ReplayLog::lines.clear();
  ReplayLog::raise = false;
  EngineHooks& h = Engine().Hooks;
  h.SaveClip = [] {
    ReplayLog::lines.push_back("save");
    return 7;
  };
  h.SetClipRect = [](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t hh) {
    ReplayLog::lines.push_back(fmt::format("clip {},{},{},{}", x, y, w, hh));
  };
  h.RestoreClip = [](std::int32_t token) {
    ReplayLog::lines.push_back("restore " + std::to_string(token));
  };
  std::uint8_t value = 0;
  const DeferredDrawCall call{3, 0x22, {1, 2, 30, 40}, &editor_, &ReplayLog::Routine};
  EngineWindows().ReplayCall = &call;

  CurrentWindowContext().updateMask = kPassMessages;
  EXPECT_EQ(ReplayClippedCall(&field_a_, 4, 5, &value), 0);
  EXPECT_TRUE(ReplayLog::lines.empty()) << "nothing in the message pass";

  CurrentWindowContext().updateMask = kPassRedraw;
  EXPECT_EQ(ReplayClippedCall(&field_a_, 4, 5, &value), 9);
  EXPECT_EQ(ReplayLog::lines, (std::vector<std::string>{"save", "clip 1,2,30,40",
                                                        "call 4,5 field value", "restore 7"}));
  EXPECT_EQ(EngineWindows().TextFont, 3);
  EXPECT_EQ(EngineWindows().DrawingMode, 0x22);
  EXPECT_EQ(CurrentWindowContext().currentEditor, &editor_);

  ReplayLog::lines.clear();
  ReplayLog::raise = true;
  EXPECT_THROW(ReplayClippedCall(nullptr, 0, 0, nullptr), std::runtime_error);
  EXPECT_EQ(ReplayLog::lines.back(), "restore 7") << "the clip comes back when drawing fails";
  ReplayLog::raise = false;
}

TEST_F(WindowContextTest, BlinkAndDisplayTicks) {
  base::ManualClock clock;
  base::ScopedClock use(clock);
  BlinkTick();
  EXPECT_EQ(EngineWindows().BlinkState, 1);
  EXPECT_EQ(Engine().MessageQueue.EnginePhase, 13);
  clock.AdvanceMilliseconds(419);
  BlinkTick();
  EXPECT_EQ(EngineWindows().BlinkState, 1) << "twice within 420 ms toggles once";
  EXPECT_EQ(Engine().MessageQueue.EnginePhase, 3);
  clock.AdvanceMilliseconds(1);
  BlinkTick();
  EXPECT_EQ(EngineWindows().BlinkState, 0);

  EXPECT_EQ(DisplayTick(), 1);
  clock.AdvanceMilliseconds(29);
  EXPECT_EQ(DisplayTick(), 0);
  clock.AdvanceMilliseconds(1);
  Engine().MessageQueue.TrackingMode = 1;
  EXPECT_EQ(DisplayTick(), 0) << "not while the mouse is tracked";
  Engine().MessageQueue.TrackingMode = 0;
  EXPECT_EQ(DisplayTick(), 1);
}

struct TestImage : EngineImage {};

TEST_F(WindowContextTest, NamedImagesAreTiled) {
  namespace fs = std::filesystem;
  const fs::path resources = fs::path(std::getenv("PDX_TEST_HOME")) / "window-resources";
  fs::create_directories(resources);
  std::ofstream(resources / "Stripes.tiff") << "image";
  foundation::Bundle::SetMainResourceRoot(resources);
  std::vector<Rect> tiles;
  Engine().Hooks.CreateImageFromFile = [](const std::string&) {
    auto image = std::make_shared<TestImage>();
    image->width = 10;
    image->height = 10;
    return std::shared_ptr<EngineImage>(image);
  };
  Engine().Hooks.DrawImage = [&](EngineImage*, float x, float y, float w, float h) {
    tiles.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                     static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)});
  };
  NamedImage missing{"Nothing"};
  EXPECT_EQ(TileNamedImage(&missing, 0, 0, 20, 20, 0, 0), 0);

  NamedImage stripes{"Stripes"};
  EXPECT_EQ(TileNamedImage(&stripes, 20, 0, -1, 25, 0, 0), 1);
  EXPECT_EQ(stripes.width, 10.0f);
  EXPECT_EQ(tiles, (std::vector<Rect>{{20, 0, 10, 10}, {20, 10, 10, 10}, {20, 20, 10, 10}}))
      << "one column of tiles";
  tiles.clear();
  // Aligned to the corner instead of the grid.
  EXPECT_EQ(DrawNamedImageAligned(&stripes, 5, 5, 15, 8), 1);
  EXPECT_EQ(tiles, (std::vector<Rect>{{5, 5, 10, 10}, {15, 5, 10, 10}}));
  foundation::Bundle::SetMainResourceRoot({});
}

}  // namespace
}  // namespace pdx::testing
