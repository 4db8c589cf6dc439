#include "appkit/dragging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appkit_test_support.h"
#include "base/system_log.h"

namespace pdx::appkit {
namespace {

class DropView : public View {
 public:
  DropView(Rect frame, std::uint32_t answer) : View(frame), answer_(answer) {}
  std::uint32_t DraggingEntered(const DraggingInfo& i) override { return Note("entered", i); }
  std::uint32_t DraggingUpdated(const DraggingInfo& i) override { return Note("updated", i); }
  void DraggingExited(const DraggingInfo& i) override { Note("exited", i); }
  bool PerformDragOperation(const DraggingInfo& i) override {
    Note("perform", i);
    dropped = i.data->at("org.pendralux.region");
    return true;
  }
  void ConcludeDragOperation(const DraggingInfo& i) override { Note("conclude", i); }

  std::vector<std::string> log;
  std::vector<std::uint8_t> dropped;

 private:
  std::uint32_t Note(const char* what, const DraggingInfo&) {
    log.push_back(what);
    return answer_;
  }
  std::uint32_t answer_;
};

struct Fixture {
  Fixture() : window(Rect{{0, 0}, {200, 100}}) {
    left = static_cast<DropView*>(window.ContentView()->AddSubview(
        std::make_unique<DropView>(Rect{{0, 0}, {100, 100}}, kDragOperationCopy)));
    right = static_cast<DropView*>(window.ContentView()->AddSubview(
        std::make_unique<DropView>(Rect{{100, 0}, {100, 100}}, kDragOperationCopy)));
    left->RegisterForDraggedTypes({"org.pendralux.region"});
    right->RegisterForDraggedTypes({"org.pendralux.other"});  // does not take this drag
  }
  Window window;
  DropView* left;
  DropView* right;
};

TEST(Dragging, ScriptedDragReachesTheRegisteredDestination) {
  Fixture f;
  const DragData data{{"org.pendralux.region", {7, 8}}, {"public.utf8-plain-text", {'x'}}};
  SetDragResponder([](const DragData& d) {
    EXPECT_EQ(d.size(), 2u);
    return ScriptedDrag{{{150, 50}, {50, 50}, {60, 40}}, true};
  });
  const std::uint32_t op = f.window.DragImage(graphics2d::Image(4, 4), {0, 0}, data);
  SetDragResponder(nullptr);
  EXPECT_EQ(op, std::uint32_t{kDragOperationCopy});
  EXPECT_TRUE(f.right->log.empty());  // never a destination for this data
  EXPECT_EQ(f.left->log,
            (std::vector<std::string>{"entered", "updated", "updated", "perform", "conclude"}));
  EXPECT_EQ(f.left->dropped, (std::vector<std::uint8_t>{7, 8}));
}

TEST(Dragging, LeavingWithoutDropAndOperationMasks) {
  Fixture f;
  const DragData data{{"org.pendralux.region", {1}}};
  SetDragResponder([](const DragData&) { return ScriptedDrag{{{50, 50}, {150, 50}}, false}; });
  EXPECT_EQ(f.window.DragImage(graphics2d::Image(4, 4), {0, 0}, data), 0u);
  EXPECT_EQ(f.left->log, (std::vector<std::string>{"entered", "exited"}));
  // A source that allows only moving gets no operation from a copy-only destination.
  SetDragResponder([](const DragData&) { return ScriptedDrag{{{50, 50}}, true}; });
  EXPECT_EQ(f.window.DragImage(graphics2d::Image(4, 4), {0, 0}, data, kDragOperationMove), 0u);
  SetDragResponder(nullptr);
  EXPECT_EQ(f.left->log.back(), "exited");
  EXPECT_TRUE(f.left->dropped.empty());
}

TEST(Dragging, HeadlessWithoutResponderEndsAtOnce) {
  Fixture f;
  base::SystemLogCapture log;
  EXPECT_EQ(f.window.DragImage(graphics2d::Image(4, 4), {0, 0}, {{"org.pendralux.region", {1}}}),
            0u);
  EXPECT_EQ(log.Count("no drag responder"), 1);
  EXPECT_TRUE(f.left->log.empty());
}

}  // namespace
}  // namespace pdx::appkit
