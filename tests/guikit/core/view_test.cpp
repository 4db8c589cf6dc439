// Attachments, framework allocation, view descriptions, input records and
// the view tree.
#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "core/allocation.h"
#include "core/attachments.h"
#include "core/input_events.h"
#include "core/time_base.h"
#include "core/view.h"
#include "core/view_desc.h"
#include "test_root.h"

namespace pdx::guikit {
namespace {

using testing::TestRoot;

// An attachment that logs the codes it acted on.
class LogAttachment : public GAttachment {
 public:
  LogAttachment(std::int32_t code, std::int32_t result, std::vector<std::int32_t>* log,
                int* deleted = nullptr)
      : GAttachment(code, result), log_(log), deleted_(deleted) {}
  ~LogAttachment() override {
    if (deleted_) ++*deleted_;
  }
  void Action(std::int32_t code, void*) override { log_->push_back(code); }

 private:
  std::vector<std::int32_t>* log_;
  int* deleted_;
};

TEST(AttachmentTest, AnswersAreAndedAndEveryAttachmentIsAsked) {
  GAttachmentOwner owner;
  EXPECT_EQ(owner.SendToAttachments(-1005, nullptr), 1u);
  std::vector<std::int32_t> log;
  auto* a = new LogAttachment(-2, 0, &log);
  auto* b = new LogAttachment(-2, 1, &log);
  auto* only = new LogAttachment(-1005, 0, &log);
  owner.AddAttachment(a, nullptr, true);
  owner.AddAttachment(b, nullptr, true);
  owner.AddAttachment(only, nullptr, true);
  EXPECT_EQ(owner.SendToAttachments(-1005, nullptr), 0u);
  EXPECT_EQ(log, (std::vector<std::int32_t>{-1005, -1005, -1005}));
  log.clear();
  // The -1005 attachment answers 1 to other codes without acting.
  owner.RemoveAttachment(a);
  EXPECT_EQ(a->Owner(), nullptr);
  EXPECT_EQ(owner.SendToAttachments(-1003, nullptr), 1u);
  EXPECT_EQ(log, (std::vector<std::int32_t>{-1003}));
  delete a;
}

TEST(AttachmentTest, OwnershipInsertionAndRemoval) {
  std::vector<std::int32_t> log;
  int deleted = 0;
  GAttachmentOwner other;
  auto* foreign = new LogAttachment(-2, 1, &log, &deleted);
  other.AddAttachment(foreign, nullptr, true);
  {
    GAttachmentOwner owner;
    auto* first = new LogAttachment(-2, 1, &log, &deleted);
    auto* second = new LogAttachment(-2, 1, &log, &deleted);
    owner.AddAttachment(first, nullptr, true);
    // Before an attachment that is not in the list: nothing is added.
    auto* stray = new LogAttachment(-2, 1, &log, &deleted);
    owner.AddAttachment(stray, foreign, true);
    EXPECT_FALSE(owner.HasAttachment(stray));
    EXPECT_EQ(stray->Owner(), nullptr);
    delete stray;
    owner.AddAttachment(second, first, true);  // in front of first
    // Listing a foreign attachment: removing it leaves its owner unchanged.
    owner.AddAttachment(foreign, nullptr, false);
    owner.RemoveAttachment(foreign);
    EXPECT_EQ(foreign->Owner(), &other);
    owner.AddAttachment(foreign, nullptr, false);
    // An attachment deleted on its own leaves the list.
    delete second;
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(owner.HasAttachment(first));
  }
  // The owner deleted only its own attachment; the foreign one lives on.
  EXPECT_EQ(deleted, 3);
  EXPECT_TRUE(other.HasAttachment(foreign));
}

TEST(AllocationTest, CounterAndByteBuffer) {
  const std::uint32_t before = GAllocCounter();
  void* p = GAlloc(0);
  ::operator delete(p);
  EXPECT_EQ(GAllocCounter(), before);
  p = GAlloc(24);
  ASSERT_NE(p, nullptr);
  ::operator delete(p);
  EXPECT_EQ(GAllocCounter(), before + 24);

  GByteBuffer buffer(16, 0);
  ASSERT_NE(buffer.data(), nullptr);
  EXPECT_EQ(buffer.size(), 16u);
  EXPECT_EQ(buffer.Allocate(0, 0), 1);
  EXPECT_EQ(buffer.data(), nullptr);
  EXPECT_EQ(buffer.size(), 0u);
  buffer.Free();
  buffer.Free();
  EXPECT_EQ(buffer.data(), nullptr);
}

TEST(ViewDescTest, SettersFillEveryFieldButTheName) {
  GViewDesc d;
  EXPECT_TRUE(d.m_Name.empty());
  EXPECT_EQ(d.m_EdgeLeft + d.m_EdgeTop + d.m_EdgeRight + d.m_EdgeBottom, 0);
  d.m_Name = "knob";
  d.Set(7, 10, 20, 30, 40, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(d.m_Frame, GRectF(10, 20, 40, 60));
  EXPECT_EQ(d.m_Size, GPointF(30, 40));
  EXPECT_EQ(d.m_Size1, GPointF(30, 40));
  EXPECT_EQ(d.m_Size2, GPointF(30, 40));
  EXPECT_EQ(d.m_DefaultSize, GPointF(30, 40));
  EXPECT_EQ(d.m_Kind, 0);
  EXPECT_EQ(d.m_Name, "knob");
  d.SetFull(7, 0, 0, 5, 5, 50, 60, 1, 1, 0, 0, 0, 1);
  EXPECT_EQ(d.m_Kind, 2);
  EXPECT_EQ(d.m_Size, GPointF(50, 60));
}

TEST(InputEventTest, CopiesKeepTheTickAndDragCopiesClearTheirDeltas) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  GResetTimeBaseForTesting();
  GMouseDragEvent drag(GGeoPoint<SInt32>(3, 4), 7, -9, 0, kShiftFlag | kCommandFlag);
  clock.AdvanceMilliseconds(25);
  const GMouseDragEvent copy(drag);
  EXPECT_EQ(copy.m_Time, drag.m_Time);
  EXPECT_EQ(copy.m_DeltaX, 0);
  EXPECT_EQ(copy.m_DeltaY, 0);
  EXPECT_EQ(copy.GetLocation(), GGeoPoint<SInt32>(3, 4));
  EXPECT_EQ(copy.IsShiftDown(), 1);
  EXPECT_EQ(copy.IsCommandDown(), 1);
  EXPECT_EQ(copy.IsOptionDown(), 0);
  const GScrollWheelEvent wheel(GGeoPoint<SInt32>(1, 1), 5, 6);
  const GScrollWheelEvent wheel_copy(wheel);
  EXPECT_EQ(wheel_copy.m_DeltaX, 5);
  EXPECT_EQ(wheel_copy.m_DeltaY, 6);
  // A new event takes a new tick.
  EXPECT_EQ(GInputEvent().m_Time - drag.m_Time, 25u);
  GMouseEvent m(GGeoPoint<SInt32>(1, 2));
  EXPECT_FALSE(m.SetLocation(GGeoPoint<SInt32>(1, 2)));
  EXPECT_TRUE(m.SetLocation(GGeoPoint<SInt32>(2, 2)));
  EXPECT_EQ(m.OffsetLocation(GGeoPoint<SInt32>(1, -1)), GGeoPoint<SInt32>(3, 1));
  EXPECT_EQ(GKeyEvent().m_Key, 0xFF);
}

TEST(InputEventTest, ModifierWordFromEventFlags) {
  GModifier m(99);
  m.SetFromEventFlags(0x001A0000);  // shift, option, command
  EXPECT_EQ(m.Value(), 13);
  m.SetFromEventFlags(kControlFlag);
  EXPECT_EQ(m.Value(), 2);
  m.SetFromEventFlags(0);
  EXPECT_EQ(m.Value(), 0);
}

TEST(ViewTest, ConstructionFromAFrameTruncatesAndStartsLatent) {
  TestRoot root;
  const GRectF f(0.5f, 0.5f, 10.9f, 10.9f);
  auto* v = new GView(&root, 5, &f, 1, 1);
  EXPECT_EQ(v->frame, GRectF(0, 0, 10, 10));
  EXPECT_EQ(v->requestedFrame, GRectF(0, 0, 10, 10));
  EXPECT_EQ(v->visibleRect, GRectF(0, 0, 10, 10));
  EXPECT_EQ(v->frameSize, GPointF(10, 10));
  EXPECT_EQ(v->visibilityState, 1);
  EXPECT_EQ(v->enableState, 1);
  EXPECT_EQ(v->spareState, 1);
  EXPECT_EQ(v->openState, 1);
  EXPECT_EQ(v->anchors, (GLogicalRect{true, true, false, false}));
  EXPECT_EQ(v->scrollStep, GPointF(1, 1));
  EXPECT_EQ(v->parent, &root);
  EXPECT_EQ(v->root, &root);
  EXPECT_TRUE(root.InViewList(v));
  // Hidden and disabled descriptions leave the states at 0.
  auto* off = new GView(&root, 6, &f, 0, 0);
  EXPECT_EQ(off->visibilityState, 0);
  EXPECT_EQ(off->enableState, 0);
}

TEST(ViewTest, AnEmptyFrameTakesTheMaximumSize) {
  GViewDesc d;
  d.Set(3, 40, 40, 0, 25, 1, 1, 0, 0, 0, 0);
  d.m_DefaultSize = GPointF(80, 25);
  GView v(nullptr, d);
  EXPECT_EQ(v.frame, GRectF(0, 0, 80, 25));
  d.m_Margin1 = GPointF(1, 2);
  d.m_Margin2 = GPointF(10, 20);
  GView sized(nullptr, d);
  EXPECT_EQ(sized.GetMaxWidth(), 91.0f);
  EXPECT_EQ(sized.GetMinHeight(), 47.0f);
}

TEST(ViewTest, FindSubviewByIdFindsTheViewItselfFirst) {
  TestRoot root;
  const GRectF f(0, 0, 10, 10);
  auto* a = new GView(&root, 1, &f, 1, 1);
  auto* a_child = new GView(a, 1, &f, 1, 1);
  auto* b = new GView(&root, 2, &f, 1, 1);
  auto* deep = new GView(a_child, 9, &f, 1, 1);
  GView* found = nullptr;
  EXPECT_EQ(a->FindSubviewById(1, found), 1);
  EXPECT_EQ(found, a);
  EXPECT_EQ(root.FindSubviewById(9, found), 1);
  EXPECT_EQ(found, deep);
  EXPECT_EQ(root.FindSubviewById(2, found), 1);
  EXPECT_EQ(found, b);
  EXPECT_EQ(root.FindSubviewById(77, found), 0);
  // Views added below a view of the tree join the root's list.
  EXPECT_EQ(deep->root, &root);
  EXPECT_TRUE(root.InViewList(deep));
}

// A view that counts its destruction and its confirmations.
class ProbeView : public GView {
 public:
  ProbeView(GView* parent, std::int32_t id, int* deleted, int* confirms, std::int32_t answer = 1)
      : GView(parent, id, &kFrame, 1, 1), deleted_(deleted), confirms_(confirms), answer_(answer) {}
  ~ProbeView() override { ++*deleted_; }
  std::int32_t Confirm() override {
    ++*confirms_;
    return answer_;
  }
  static constexpr GRectF kFrame{0, 0, 10, 10};

 private:
  int* deleted_;
  int* confirms_;
  std::int32_t answer_;
};

TEST(ViewTest, ADeletedChildLeavesANullEntryThatEveryWalkSkips) {
  int deleted = 0, confirms = 0;
  auto* root = new TestRoot();
  auto* a = new ProbeView(root, 1, &deleted, &confirms);
  auto* b = new ProbeView(root, 2, &deleted, &confirms);
  new ProbeView(a, 3, &deleted, &confirms);
  delete a;
  EXPECT_EQ(deleted, 2);  // a and its child
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0], nullptr);
  EXPECT_FALSE(root->InViewList(a));
  GView* found = nullptr;
  EXPECT_EQ(root->FindSubviewById(2, found), 1);
  EXPECT_EQ(found, b);
  EXPECT_EQ(root->ConfirmAll(), 1);
  EXPECT_EQ(confirms, 1);
  delete root;
  EXPECT_EQ(deleted, 3);
}

TEST(ViewTest, ConfirmAllAsksOnlyDirectChildrenAndStopsAtZero) {
  int deleted = 0, confirms = 0;
  TestRoot root;
  auto* a = new ProbeView(&root, 1, &deleted, &confirms);
  new ProbeView(a, 2, &deleted, &confirms);  // a grandchild: not asked
  new ProbeView(&root, 3, &deleted, &confirms, 0);
  new ProbeView(&root, 4, &deleted, &confirms);
  EXPECT_EQ(root.ConfirmAll(), 0);
  EXPECT_EQ(confirms, 2);
}

TEST(ViewTest, RemoveSubviewDetachesFromParentAndRootList) {
  TestRoot root;
  const GRectF f(0, 0, 10, 10);
  auto* a = new GView(&root, 1, &f, 1, 1);
  root.RemoveSubview(a);
  EXPECT_EQ(a->parent, nullptr);
  EXPECT_EQ(a->root, nullptr);
  EXPECT_TRUE(root.children.empty());
  EXPECT_FALSE(root.InViewList(a));
  delete a;
}

TEST(ViewTest, CountingAViewInATreeIsRefused) {
  int deleted = 0, confirms = 0;
  TestRoot root;
  auto* child = new ProbeView(&root, 1, &deleted, &confirms);
  EXPECT_DEBUG_DEATH(
      {
        GRP<GView> held(child);
        held = GRP<GView>();
      },
      "owned by its parent");
  // In a release build the count is refused: the tree still owns the child.
  EXPECT_EQ(deleted, 0);
  // A detached view is counted like any object.
  auto* loose = new ProbeView(nullptr, 2, &deleted, &confirms);
  { GRP<GView> held(loose); }
  EXPECT_EQ(deleted, 1);
}

TEST(ViewTest, SubviewAddedIsSentToAttachmentsAndMaySwallowTheHook) {
  class Hooked : public GView {
   public:
    using GView::GView;
    void OnSubviewAdded(GView* child) override { added.push_back(child); }
    std::vector<GView*> added;
  };
  std::vector<std::int32_t> log;
  TestRoot root;
  const GRectF f(0, 0, 10, 10);
  auto* parent = new Hooked(&root, 1, &f, 1, 1);
  auto* veto = new LogAttachment(kMsgSubviewAdded, 0, &log);
  parent->AddAttachment(veto, nullptr, true);
  auto* swallowed = new GView(parent, 2, &f, 1, 1);
  EXPECT_TRUE(parent->added.empty());
  EXPECT_EQ(log, (std::vector<std::int32_t>{kMsgSubviewAdded}));
  veto->SetResult(1);
  auto* heard = new GView(parent, 3, &f, 1, 1);
  EXPECT_EQ(parent->added, (std::vector<GView*>{heard}));
  EXPECT_EQ(swallowed->parent, parent);  // the child is added either way
}

TEST(ViewTest, ConversionsAndRootForwarders) {
  TestRoot root;
  GViewDesc d;
  d.Set(4, 30, 40, 20, 20, 1, 1, 0, 0, 0, 0);
  auto* v = new GView(&root, d);
  GPointF p(1, 2);
  v->LocalToScreen(p);
  EXPECT_EQ(p, GPointF(1 + 30 + 10 + 100, 2 + 40 + 20 + 50));
  v->ScreenToLocal(p);
  EXPECT_EQ(p, GPointF(1, 2));
  GRectF r(0, 0, 5, 5);
  v->LocalRectToRoot(r);
  EXPECT_EQ(r, GRectF(30, 40, 35, 45));
  v->TakeKeyFocus();
  EXPECT_EQ(v->GetTargetView(), v);
  v->SetRootMode(7);
  EXPECT_EQ(v->GetRootMode(), 7);
  EXPECT_EQ(v->DrawNow(nullptr, nullptr, v, true), 1);
  EXPECT_EQ(root.last_draw_rect, v->frame);
  v->SetRootDesignated(true);
  EXPECT_EQ(root.designatedView, v);
  // Without a root the forwarders do nothing.
  GView loose(nullptr, d);
  GRectF wf(1, 1, 1, 1);
  loose.GetWindowFrame(wf);
  EXPECT_EQ(wf, GRectF());
  EXPECT_EQ(loose.GetTargetView(), nullptr);
  EXPECT_EQ(loose.SetCursor(3), 0);
  // SetRequestedFrame is relative to the parent's origin.
  auto* inner = new GView(v, d);
  inner->SetRequestedFrame(GRectF(1, 1, 2, 2));
  EXPECT_EQ(inner->requestedFrame, GRectF(31, 41, 32, 42));
  EXPECT_EQ(inner->SetVisibleRect(GRectF(100, 100, 200, 200)), 0);
  EXPECT_EQ(inner->SetVisibleRect(GRectF(0, 0, 35, 45)), 1);
  EXPECT_EQ(inner->visibleRect, GRectF(30, 40, 35, 45));
}

}  // namespace
}  // namespace pdx::guikit

namespace pdx::guikit {
namespace {

class FakeHost : public GHostBinding {
 public:
  void GetWindowFrame(GRectF& out) override { out = GRectF(100, 50, 500, 350); }
  void GetWindowOrigin(GPointF& out) override { out = GPointF(100, 50); }
  std::int32_t SetCursor(std::int32_t id) override { return cursor = id, 1; }
  std::int32_t StartImageDrag(const GRP<GImage>&, GPointF) override { return ++drags; }
  std::int32_t cursor = 0;
  int drags = 0;
};

TEST(BaseViewTest, StoredWordsAndTheHostBindingAnswerForTheTree) {
  testing::TestRoot root;
  const GRectF f(0, 0, 10, 10);
  auto* v = new GView(&root, 1, &f, 1, 1);
  GRectF frame(1, 1, 1, 1);
  v->GetWindowFrame(frame);
  EXPECT_EQ(frame, GRectF());  // no host yet
  FakeHost host;
  root.host = &host;
  v->GetWindowFrame(frame);
  EXPECT_EQ(frame, GRectF(100, 50, 500, 350));
  GPointF origin;
  v->GetWindowOrigin(origin);
  EXPECT_EQ(origin, GPointF(100, 50));
  EXPECT_EQ(v->SetCursor(-3), 1);
  EXPECT_EQ(host.cursor, -3);
  root.handle = &host;
  EXPECT_EQ(v->GetRootHandle(), &host);
  root.SetFurtherWord(12);
  EXPECT_EQ(root.GetFurtherWord(), 12);
  root.host = nullptr;
}

}  // namespace
}  // namespace pdx::guikit
