#include "core/view.h"

#include <algorithm>
#include <cassert>

#include "core/base_view.h"
#include "core/constants.h"
#include "core/tool_tip.h"

namespace pdx::guikit {

GView::GView(GView* parent, const GViewDesc& desc) : created(GDateTime::Now()) {
  ApplyDesc(parent, desc);
}

GView::GView(GView* parent, std::int32_t id, const GRectF* frame, std::int32_t shown,
             std::int32_t enabled)
    : created(GDateTime::Now()) {
  GViewDesc desc;
  const GRectF f = frame != nullptr ? *frame : kEmptyRect;
  desc.Set(id, TruncToInt(f.left), TruncToInt(f.top), TruncToInt(f.right - f.left),
           TruncToInt(f.bottom - f.top), shown, enabled, 1, 1, 0, 0);
  ApplyDesc(parent, desc);
}

void GView::ApplyDesc(GView* parent_view, const GViewDesc& desc) {
  DeleteAllSubviews();
  spareWord = 0;
  userWord = 0;
  root = nullptr;
  id = desc.m_ID;
  parent = parent_view;
  anchors = GLogicalRect{desc.m_EdgeLeft != 0, desc.m_EdgeTop != 0, desc.m_EdgeRight != 0,
                         desc.m_EdgeBottom != 0};
  scrollOffset = desc.m_Offset;
  contentSize = desc.m_Size;
  scrollStep = GPointF(1.0f, 1.0f);
  visibilityState = 0;
  enableState = 0;
  focusState = 0;
  hoverState = 0;
  spareState = 1;
  openState = 1;
  callback = G42();
  GRectF f = desc.m_Frame;
  if (f.IsEmpty()) f = GRectF(0.0f, 0.0f, desc.m_DefaultSize.x, desc.m_DefaultSize.y);
  minSize = desc.m_Size1;
  preferredSize = desc.m_Size2;
  maxSize = desc.m_DefaultSize;
  extraSizeA = desc.m_Margin1;
  extraSizeB = desc.m_Margin2;
  if (desc.m_Shown != 0) visibilityState = 1;
  if (desc.m_Enabled != 0) enableState = 1;
  if (parent != nullptr) parent->AddSubview(this);
  frame = f;
  requestedFrame = f;
  visibleRect = frame;
  frameSize = GPointF(f.right - f.left, f.bottom - f.top);
  dirtyRect = kEmptyRect;
  lastDrawTime = 0;
  valueTip = nullptr;
  rawReleasePoint = false;
  forceInvalidate = false;
}

GView::~GView() {
  if (parent != nullptr) {
    auto& siblings = parent->children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    // The entry stays as a null that every walk skips.
    if (it != siblings.end()) *it = nullptr;
  }
  try {
    delete valueTip;
    valueTip = nullptr;
    DeleteChildren();
  } catch (...) {
    // The rest of the step is skipped; destruction goes on.
  }
  // A deleted view must not stay in its root's list of all views.
  if (root != nullptr && root != this) root->RemoveFromViewList(this);
}

void GView::AddRef() {
  assert(parent == nullptr && "a view in a tree is owned by its parent, not counted");
  if (parent != nullptr) return;
  GRefCounted::AddRef();
}

int GView::Release() {
  assert(parent == nullptr && "a view in a tree is owned by its parent, not counted");
  if (parent != nullptr) return 0;
  return GRefCounted::Release();
}

GBaseView* GView::TreeRoot() {
  return root != nullptr ? root : AsBaseView();
}

void GView::SetSize(GPointF size, bool redraw) {
  Resize(GPointF(size.x - (frame.right - frame.left), size.y - (frame.bottom - frame.top)), redraw);
}

void GView::MoveTo(GPointF position, bool redraw) {
  GView* r = root != nullptr ? static_cast<GView*>(root) : this;
  const GPointF origin(frame.left - r->frame.left, frame.top - r->frame.top);
  Move(position - origin, redraw);
}

void GView::SetRequestedFrame(const GRectF& rect) {
  requestedFrame = rect;
  if (parent != nullptr) {
    requestedFrame.left += parent->frame.left;
    requestedFrame.right += parent->frame.left;
    requestedFrame.top += parent->frame.top;
    requestedFrame.bottom += parent->frame.top;
  }
}

std::int32_t GView::SetVisibleRect(const GRectF& rect) {
  const GRectF r = GRectF::Intersect(rect, frame);
  if (r.IsEmpty()) return 0;
  visibleRect = r;
  return 1;
}

void GView::GrowRequestedFrame(GFloat32 dx, GFloat32 dy) {
  requestedFrame.right += dx;
  requestedFrame.bottom += dy;
}

void GView::TakeKeyFocus() {
  if (root != nullptr) root->TakeKeyFocus(this);
}

void GView::BringToFront() {
  if (root != nullptr) root->BringToFront(this);
}

GFloat32 GView::GetMinWidth() {
  return minSize.x + extraSizeA.x + extraSizeB.x;
}
GFloat32 GView::GetPreferredWidth() {
  return preferredSize.x + extraSizeA.x + extraSizeB.x;
}
GFloat32 GView::GetMaxWidth() {
  return maxSize.x + extraSizeA.x + extraSizeB.x;
}
GFloat32 GView::GetMinHeight() {
  return minSize.y + extraSizeA.y + extraSizeB.y;
}
GFloat32 GView::GetPreferredHeight() {
  return preferredSize.y + extraSizeA.y + extraSizeB.y;
}
GFloat32 GView::GetMaxHeight() {
  return maxSize.y + extraSizeA.y + extraSizeB.y;
}

void GView::GetWindowFrame(GRectF& out) {
  if (root != nullptr) {
    root->GetWindowFrame(out);
  } else {
    out = kEmptyRect;
  }
}

void GView::GetWindowOrigin(GPointF& out) {
  if (root != nullptr) {
    root->GetWindowOrigin(out);
  } else {
    out = kZeroPoint;
  }
}

void GView::Place(const GRectF* clip, bool redraw) {
  PlaceInParent(clip, redraw);
  FrameMoved();
}

void GView::PlaceInOwnFrame(bool redraw) {
  const GRectF own = frame;
  Place(&own, redraw);
}

std::int32_t GView::ConfirmAll() {
  if (Confirm() == 0) return 0;
  // A copy: a confirmation may change the tree.
  const Children kids = children;
  for (GView* child : kids) {
    if (child != nullptr && child->Confirm() == 0) return 0;
  }
  return 1;
}

void GView::GetLocalBounds(GRectF& out) {
  out = GRectF(0.0f, 0.0f, contentSize.x, contentSize.y);
}

void GView::GetContentOrigin(GPointF& out) {
  out = scrollOffset;
  LocalToRoot(out);
}

void GView::AddSubview(GView* child) {
  children.push_back(child);
  GBaseView* r = TreeRoot();
  child->root = r;
  child->parent = this;
  if (r != nullptr) r->AddToViewList(child);
  SubviewAdded(child);
}

void GView::RemoveSubview(GView* child) {
  auto it = std::find(children.begin(), children.end(), child);
  if (it != children.end()) {
    child->parent = nullptr;
    children.erase(it);
  }
  GBaseView* r = TreeRoot();
  child->root = r;
  if (r != nullptr && r->InViewList(child)) {
    child->root = nullptr;
    r->RemoveFromViewList(child);
  }
}

void GView::DeleteAllSubviews() {
  DeleteChildren();
}

void GView::DeleteChildren() {
  for (std::size_t i = 0; i < children.size(); ++i) {
    GView* child = children[i];
    if (child == nullptr) continue;
    children[i] = nullptr;
    // Deleting through the tree, not the count.
    child->parent = nullptr;
    delete child;
  }
  children.clear();
}

GView* GView::GetTargetView() {
  return root != nullptr ? root->GetTargetView() : nullptr;
}

void* GView::GetRootHandle() {
  return root != nullptr ? root->GetRootHandle() : nullptr;
}

void GView::SetRootDesignated(bool on) {
  if (root != nullptr) root->SetRootDesignated(this, on);
}

std::int32_t GView::GetPort(GRP<GPort>& out) {
  if (root == nullptr || visibilityState != 2 || frame.IsEmpty()) return 0;
  return root->GetPort(out);
}

void GView::ReleasePort(GRP<GPort>& port) {
  if (root != nullptr && port) root->ReleasePort(port);
}

void GView::ClearDirtyRect() {
  dirtyRect = kEmptyRect;
}

void GView::Refresh() {
  if (visibilityState == 2 && !frame.IsEmpty()) Invalidate();
}

std::int32_t GView::DrawNow(GPort* port, const GRectF* rect, GView* view, bool withChildren) {
  if (root == nullptr) return 0;
  return root->DrawNow(port, rect != nullptr ? rect : &frame, view, withChildren);
}

void GView::LocalToRoot(GPointF& p) {
  p.x += frame.left;
  p.y += frame.top;
}

void GView::LocalToWindow(GPointF& p) {
  LocalToRoot(p);
  RootToWindow(p);
}

void GView::LocalToScreen(GPointF& p) {
  LocalToWindow(p);
  if (root != nullptr) root->WindowToScreen(p);
}

void GView::RootToLocal(GPointF& p) {
  p.x -= frame.left;
  p.y -= frame.top;
}

void GView::RootToWindow(GPointF& p) {
  if (root != nullptr) root->RootToWindow(p);
}

void GView::RootToScreen(GPointF& p) {
  RootToWindow(p);
  if (root != nullptr) root->WindowToScreen(p);
}

void GView::WindowToLocal(GPointF& p) {
  WindowToRoot(p);
  RootToLocal(p);
}

void GView::WindowToRoot(GPointF& p) {
  if (root != nullptr) root->WindowToRoot(p);
}

void GView::WindowToScreen(GPointF& p) {
  if (root != nullptr) root->WindowToScreen(p);
}

void GView::ScreenToLocal(GPointF& p) {
  ScreenToRoot(p);
  RootToLocal(p);
}

void GView::ScreenToRoot(GPointF& p) {
  ScreenToWindow(p);
  WindowToRoot(p);
}

void GView::ScreenToWindow(GPointF& p) {
  if (root != nullptr) root->ScreenToWindow(p);
}

void GView::LocalRectToRoot(GRectF& r) {
  r.left += frame.left;
  r.right += frame.left;
  r.top += frame.top;
  r.bottom += frame.top;
}

std::int32_t GView::Confirm() {
  SendToAttachments(kMsgConfirm, nullptr);
  return 1;
}

void GView::SubviewAdded(GView* child) {
  if (SendToAttachments(kMsgSubviewAdded, child) == 0) return;
  OnSubviewAdded(child);
}

void GView::NotifyWord(std::intptr_t word) {
  // The word itself travels as the message's data.
  if (SendToAttachments(kMsgNotifyWord, reinterpret_cast<void*>(word)) == 0) return;
  OnNotifyWord(word);
}

std::int32_t GView::ModifiersChanged(GInputEvent& event) {
  const std::int32_t cursor = UpdateCursor();
  const std::int32_t own = OnModifiersChanged(event);
  return (cursor != 0 || own != 0) ? 1 : 0;
}

void GView::NotifyWordAlways(std::int32_t word) {
  SendToAttachments(kMsgNotifyWordAlways, nullptr);
  OnNotifyWordAlways(word);
}

void GView::SetRootMode(std::int32_t mode) {
  if (root != nullptr) root->SetRootMode(mode);
}

std::int32_t GView::GetRootMode() {
  return root != nullptr ? root->GetRootMode() : 0;
}

std::int32_t GView::SetCursor(std::int32_t cursorId) {
  return root != nullptr ? root->SetCursor(cursorId) : 0;
}

std::int32_t GView::StartImageDrag(const GRP<GImage>& image, GPointF offset) {
  return root != nullptr ? root->StartImageDrag(image, offset) : 0;
}

std::int32_t GView::FindSubviewById(std::int32_t wanted, GView*& out) {
  if (id == wanted) {
    out = this;
    return 1;
  }
  for (GView* child : children) {
    if (child != nullptr && child->FindSubviewById(wanted, out) != 0) return 1;
  }
  return 0;
}

}  // namespace pdx::guikit
