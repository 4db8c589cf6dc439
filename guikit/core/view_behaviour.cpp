// The view operations whose behaviour is the view behaviour proper: opening
// and placing, resizing by anchors, moving and scrolling, state
// propagation, invalidation, drawing, hit testing and the events. That
// behaviour is built by the view-behaviour work in this folder, which
// replaces these bodies; until then each one does nothing and answers 0,
// and a debug build says so once.
#include "base/system_log.h"
#include "core/view.h"

namespace pdx::guikit {
namespace {
void NotBuiltYet() {
#ifndef NDEBUG
  static bool said = false;
  if (!said) {
    said = true;
    base::SystemLog("view behaviour is not built yet: view operations do nothing");
  }
#endif
}
}  // namespace

std::int32_t GView::Open(std::int32_t, std::int32_t, std::int32_t) {
  NotBuiltYet();
  return 0;
}
void GView::Resize(GPointF, bool) {
  NotBuiltYet();
}
void GView::Move(GPointF, bool) {
  NotBuiltYet();
}
void GView::Reparent(GView*, std::int32_t) {
  NotBuiltYet();
}
void GView::RenderToImage(std::int32_t, GRP<GImage>&) {
  NotBuiltYet();
}
void GView::ScrollBy(std::uint32_t, GPointF, bool) {
  NotBuiltYet();
}
void GView::Draw(GPort&) {
  NotBuiltYet();
}
void GView::DrawRect(GPort&, const GRectF&) {
  NotBuiltYet();
}
void GView::InvalidateRootRect(const GRectF&, bool) {
  NotBuiltYet();
}
void GView::InvalidateRect(const GRectF&) {
  NotBuiltYet();
}
std::int32_t GView::PreparePort(GPort&) {
  NotBuiltYet();
  return 0;
}
void GView::SetValueTip(bool, std::intptr_t, std::int32_t) {
  NotBuiltYet();
}
void GView::BroadcastAmount(GFloat32) {
  NotBuiltYet();
}
void GView::BroadcastPair(std::int32_t, std::int32_t, bool) {
  NotBuiltYet();
}
void GView::SetVisibilityState(std::int32_t, bool) {
  NotBuiltYet();
}
void GView::SetSelected(bool, bool) {
  NotBuiltYet();
}
void GView::SetSpareState(std::int32_t, bool) {
  NotBuiltYet();
}
void GView::SetEnableState(std::int32_t, bool) {
  NotBuiltYet();
}
void GView::SetOpenState(std::int32_t, bool) {
  NotBuiltYet();
}
void GView::ResizeBy(GPointF) {
  NotBuiltYet();
}
void GView::OffsetBy(GPointF) {
  NotBuiltYet();
}
void GView::BroadcastWord(std::int32_t) {
  NotBuiltYet();
}
void GView::FrameMoved() {
  NotBuiltYet();
}
void GView::BroadcastPlain() {
  NotBuiltYet();
}
GPointF GView::Scroll(const GScrollRequest&) {
  NotBuiltYet();
  return scrollOffset;
}
void GView::Signal(std::int32_t) {
  NotBuiltYet();
}
std::int32_t GView::MouseDown(GMouseDownEvent&) {
  NotBuiltYet();
  return 0;
}
std::int32_t GView::MouseDoubleClick(GMouseDownEvent&) {
  NotBuiltYet();
  return 0;
}
std::int32_t GView::MouseUp(GMouseUpEvent&) {
  NotBuiltYet();
  return 0;
}
std::int32_t GView::MouseDragged(GMouseDragEvent&) {
  NotBuiltYet();
  return 0;
}
std::int32_t GView::OtherMouseDown(GMouseDownEvent&) {
  NotBuiltYet();
  return 0;
}
std::int32_t GView::ScrollWheel(GScrollWheelEvent&) {
  NotBuiltYet();
  return 0;
}
void GView::DrawSelf(GPort&) {
  NotBuiltYet();
}
std::int32_t GView::Initialise() {
  NotBuiltYet();
  return 0;
}
std::int32_t GView::UpdateHover(GPointF, std::int32_t) {
  NotBuiltYet();
  return 0;
}
std::int32_t GView::SetFocusState(std::int32_t) {
  NotBuiltYet();
  return 0;
}
void GView::PlaceInParent(const GRectF*, bool) {
  NotBuiltYet();
}
GFloat32 GView::QueryAt(GPointF) {
  NotBuiltYet();
  return 0.0f;
}

}  // namespace pdx::guikit
