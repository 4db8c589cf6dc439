// The view behaviour proper: opening and placing, resizing by anchors,
// moving and scrolling, state propagation, invalidation, drawing into
// ports, hit testing, the pointer and key entries and the value tip.
#include <algorithm>
#include <cmath>

#include "core/attachments.h"
#include "core/base_view.h"
#include "core/image.h"
#include "core/image_port.h"
#include "core/menu.h"
#include "core/port.h"
#include "core/time_base.h"
#include "core/tool_tip.h"
#include "core/view.h"

namespace pdx::guikit {
namespace {

GGeoPoint<GFloat32> g_last_local;
std::int32_t g_button_down = 0;
GToolTipFactory g_tip_factory = nullptr;

void ShiftRect(GRectF& r, GPointF d) {
  r.left += d.x;
  r.right += d.x;
  r.top += d.y;
  r.bottom += d.y;
}

bool HalfOpenContains(const GRectF& r, GPointF p) {
  return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}

// A copy of the children: hooks may change the tree while it is walked.
GView::Children Kids(const GView& v) {
  return v.children;
}

}  // namespace

GGeoPoint<GFloat32>& LastLocalPointer() {
  return g_last_local;
}
std::int32_t& ButtonDown() {
  return g_button_down;
}
void SetToolTipFactory(GToolTipFactory factory) {
  g_tip_factory = factory;
}

// --- opening and placing ---

std::int32_t GView::Open(std::int32_t enable, std::int32_t show, std::int32_t place) {
  if (Initialise() != 0) {
    flags |= kViewOpen;
  } else {
    flags &= ~kViewOpen;
    return 0;
  }
  MarkOpen(false);
  if (enable) Enable(false);
  if (show) Show(false);
  if (place) PlaceInOwnFrame(false);
  return 1;
}

std::int32_t GView::Initialise() {
  flags |= kViewInitialised;
  if (OnInitialise() == 0) return 0;
  SendToAttachments(kMsgInitialise, nullptr);
  for (GView* child : Kids(*this)) {
    if (child != nullptr && child->Initialise() == 0) return 0;
  }
  return 1;
}

void GView::PlaceInParent(const GRectF* clip, bool redraw) {
  if ((flags & kViewPlaced) == 0) {
    if (parent != nullptr) {
      GPointF o;
      parent->GetContentOrigin(o);
      ShiftRect(frame, o);
      ShiftRect(requestedFrame, o);
      ShiftRect(visibleRect, o);
    }
    flags |= kViewPlaced;
  }
  SendToAttachments(kMsgPlaceInParent, nullptr);
  OnPlaced(clip);
  for (GView* child : Kids(*this)) {
    if (child == nullptr) continue;
    const GRectF own = child->frame;
    child->PlaceInParent(own.IsEmpty() ? clip : &own, false);
  }
  if (redraw && Showable()) InvalidateRect(GRectF());
}

// --- moving and resizing ---

void GView::OffsetBy(GPointF delta) {
  if (delta.x == 0 && delta.y == 0) return;
  ShiftRect(frame, delta);
  ShiftRect(requestedFrame, delta);
  ShiftRect(visibleRect, delta);
  SendToAttachments(kMsgOffsetBy, nullptr);
  OnOffset();
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->OffsetBy(delta);
  }
}

void GView::Move(GPointF delta, bool redraw) {
  OffsetBy(delta);
  FrameMoved();
  if (redraw) InvalidateRect(GRectF());
}

void GView::FrameMoved() {
  OnFrameMoved();
  SendToAttachments(kMsgFrameMoved, nullptr);
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->FrameMoved();
  }
}

void GView::Reparent(GView* newParent, std::int32_t position) {
  // A detached view or a missing new parent has nothing to move between.
  if (newParent == nullptr) return;
  if (parent != nullptr) parent->RemoveSubview(this);
  newParent->AddSubview(this);
  const auto pos = static_cast<GFloat32>(position);
  OffsetBy(
      GPointF(newParent->frame.left + pos - frame.left, newParent->frame.top + pos - frame.top));
}

void GView::Resize(GPointF delta, bool redraw) {
  if (delta.x == 0 && delta.y == 0) return;
  ResizeBy(delta);
  PlaceInOwnFrame(false);
  if (redraw) InvalidateRect(GRectF());
}

void GView::ResizeBy(GPointF delta) {
  GPointF grow, move;
  if (!anchors.left && !anchors.top && !anchors.right && !anchors.bottom) {
    grow = delta;
  } else {
    if (anchors.right) (anchors.left ? grow.x : move.x) = delta.x;
    if (anchors.bottom) (anchors.top ? grow.y : move.y) = delta.y;
  }
  if (move.x != 0 || move.y != 0) Move(move, false);
  if (grow.x == 0 && grow.y == 0) return;
  frame.right += grow.x;
  frame.bottom += grow.y;
  SetVisibleRect(GRectF(requestedFrame.left, requestedFrame.top, requestedFrame.right + grow.x,
                        requestedFrame.bottom + grow.y));
  SendToAttachments(kMsgResizeBy, nullptr);
  OnResized();
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->ResizeBy(delta);
  }
}

// --- scrolling ---

GPointF GView::Scroll(const GScrollRequest& request) {
  if (request.notify != 0) {
    GScrollRequest copy = request;
    if (SendToAttachments(kMsgScroll, &copy) == 0) return GPointF();
  }
  GFloat32 x0 = scrollOffset.x, y0 = scrollOffset.y;
  const GFloat32 w = frame.Width(), h = frame.Height();
  const GFloat32 mx = contentSize.x - w, my = contentSize.y - h;
  const std::uint32_t f = request.flags;
  if (f & 0x1) x0 = 0;
  if (f & 0x2) y0 = 0;
  // The far end of the content.
  if (f & 0x4) x0 = -mx;
  if (f & 0x8) y0 = -my;
  if (f & 0x10) x0 += scrollStep.x;
  if (f & 0x20) x0 -= scrollStep.x;
  if (f & 0x40) y0 += scrollStep.y;
  if (f & 0x80) y0 -= scrollStep.y;
  if (f & 0x100) x0 += w;
  if (f & 0x200) x0 -= w;
  if (f & 0x400) y0 += h;
  if (f & 0x800) y0 -= h;
  // Absolute positions; content no larger than the frame does not scroll
  // (and is never divided by).
  if (f & 0x1000) x0 = mx > 0 ? -(mx * (static_cast<GFloat32>(request.x) / mx)) : 0;
  if (f & 0x2000) y0 = my > 0 ? -(my * (static_cast<GFloat32>(request.y) / my)) : 0;
  x0 = std::min(std::max(std::round(x0), -mx), 0.0f);
  y0 = std::min(std::max(std::round(y0), -my), 0.0f);
  x0 += 0.0f;  // no negative zero
  y0 += 0.0f;
  if (x0 == scrollOffset.x && y0 == scrollOffset.y) return GPointF();
  const GPointF d(x0 - scrollOffset.x, y0 - scrollOffset.y);
  scrollOffset = {x0, y0};
  OnScrolled(d);
  for (GView* child : Kids(*this)) {
    if (child == nullptr) continue;
    ShiftRect(child->frame, d);
    ShiftRect(child->requestedFrame, d);
    ShiftRect(child->visibleRect, d);
    child->OnScrolled(d);
  }
  return d;
}

void GView::ScrollBy(std::uint32_t scrollFlags, GPointF delta, bool redraw) {
  GScrollRequest req;
  req.flags = scrollFlags;
  req.x = static_cast<std::int32_t>(delta.x);
  req.y = static_cast<std::int32_t>(delta.y);
  const GPointF d = Scroll(req);
  if (!redraw || (d.x == 0 && d.y == 0)) return;
  if (std::fabs(d.x) > visibleRect.Width() || std::fabs(d.y) > visibleRect.Height()) return;
  GGeoRect<SInt32> e(static_cast<SInt32>(visibleRect.left), static_cast<SInt32>(visibleRect.top),
                     static_cast<SInt32>(visibleRect.right),
                     static_cast<SInt32>(visibleRect.bottom));
  const auto dx = static_cast<SInt32>(d.x), dy = static_cast<SInt32>(d.y);
  if (dx > 0) e.right = e.left + dx;
  if (dx < 0) e.left = e.right + dx;
  if (dy > 0) e.bottom = e.top + dy;
  if (dy < 0) e.top = e.bottom + dy;
  if (e.IsEmpty() || e.Width() < 0 || e.Height() < 0) return;
  const GRectF ef(static_cast<GFloat32>(e.left), static_cast<GFloat32>(e.top),
                  static_cast<GFloat32>(e.right), static_cast<GFloat32>(e.bottom));
  GRP<GImage> image = GImage::CreateBlank(e.Width(), e.Height(), GImage::kARGB);
  if (!image) {
    DrawNow(nullptr, &ef, this, true);
    return;
  }
  image->Fill(0, 15);
  GRP<GPort> port = GImagePort::Create(image);
  if (!port) return;
  const GPointF rootOrigin = root != nullptr
                                 ? GPointF(root->frame.left, root->frame.top)
                                 : GPointF(frame.left - frame.left, frame.top - frame.top);
  port->baseOffset = {-(ef.left + rootOrigin.x), -(ef.top + rootOrigin.y)};
  if (DrawNow(port.get(), &ef, this, true) > 0) {
    GRP<GPort> window;
    if (GetPort(window) && window) {
      image->SetPosition(ef.left, ef.top);
      image->Draw(window.get());
    }
    ReleasePort(window);
  }
}

// --- tri-state flags ---

void GView::SetVisibilityState(std::int32_t state, bool redraw) {
  const std::int32_t old = visibilityState;
  const bool parentVisible = parent == nullptr || parent->visibilityState == 2;
  if (state == 2) {
    if (parentVisible) {
      visibilityState = 2;
      for (GView* child : Kids(*this)) {
        if (child != nullptr && child->visibilityState == 1) child->SetVisibilityState(2, false);
      }
    } else {
      visibilityState = 1;
    }
  } else if (state == 0 || state == 1) {
    visibilityState = state;
    for (GView* child : Kids(*this)) {
      if (child != nullptr && child->visibilityState == 2) child->SetVisibilityState(1, false);
    }
  } else {
    return;
  }
  if (visibilityState == old) return;
  OnVisibilityChanged(visibilityState == 2);
  SendToAttachments(kMsgVisibility, nullptr);
  if (redraw && ((old == 2) != (visibilityState == 2))) {
    forceInvalidate = true;
    Invalidate();
    forceInvalidate = false;
  }
}

namespace {

// The enable, spare and open states share one rule.
template <typename Hook>
void SetTriState(GView& v, std::int32_t GView::*field, void (GView::*self)(std::int32_t, bool),
                 std::int32_t state, bool redraw, std::int32_t code, Hook hook) {
  const std::int32_t old = v.*field;
  if (state == 2) {
    if (v.parent != nullptr && v.parent->*field != 2) return;
    v.*field = 2;
    for (GView* child : GView::Children(v.children)) {
      if (child != nullptr && child->*field == 1) (child->*self)(2, redraw);
    }
  } else if (state == 0 || state == 1) {
    v.*field = state;
    for (GView* child : GView::Children(v.children)) {
      if (child != nullptr && child->*field == 2) (child->*self)(1, redraw);
    }
  } else {
    return;
  }
  if (v.*field == old) return;
  hook(v.*field == 2);
  v.SendToAttachments(code, nullptr);
  if (redraw && v.Showable()) v.InvalidateRect(GRectF());
}

}  // namespace

void GView::SetEnableState(std::int32_t state, bool redraw) {
  SetTriState(*this, &GView::enableState, &GView::SetEnableState, state, redraw, kMsgEnable,
              [this](bool on) { OnEnableChanged(on); });
}

void GView::SetSpareState(std::int32_t state, bool redraw) {
  SetTriState(*this, &GView::spareState, &GView::SetSpareState, state, redraw, kMsgEnable,
              [this](bool on) { OnEnableChanged(on); });
}

void GView::SetOpenState(std::int32_t state, bool redraw) {
  SetTriState(*this, &GView::openState, &GView::SetOpenState, state, redraw, kMsgOpenState,
              [this](bool on) { OnOpenChanged(on); });
}

void GView::SetSelected(bool on, bool redraw) {
  if (((flags & kViewSelected) != 0) == on) return;
  flags = on ? (flags | kViewSelected) : (flags & ~kViewSelected);
  SendToAttachments(kMsgSelect, nullptr);
  OnSelectionChanged(on);
  if (redraw && Showable()) InvalidateRect(GRectF());
}

std::int32_t GView::SetFocusState(std::int32_t state) {
  if (state == 1) focusState = 1;
  if (state == 0) focusState = 2;
  if (state == 2) focusState = 0;
  std::int32_t copy = state;
  if (SendToAttachments(kMsgFocus, &copy) != 0) OnFocusChanged(state);
  return 1;
}

// --- broadcasts ---

void GView::BroadcastAmount(GFloat32 amount) {
  if (std::fabs(amount) <= 1e-10f) return;
  OnBroadcastAmount(amount);
  SendToAttachments(kMsgBroadcastAmount, &amount);
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->BroadcastAmount(amount);
  }
}

void GView::BroadcastPair(std::int32_t a, std::int32_t b, bool redraw) {
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->BroadcastPair(a, b, false);
  }
  OnBroadcastPair(a, b);
  SendToAttachments(kMsgBroadcastPair, &a);
  if (redraw && Showable()) InvalidateRect(GRectF());
}

void GView::BroadcastWord(std::int32_t word) {
  OnBroadcastWord(word);
  SendToAttachments(kMsgBroadcastWord, nullptr);
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->BroadcastWord(word);
  }
}

void GView::BroadcastPlain() {
  OnBroadcastPlain();
  SendToAttachments(kMsgBroadcastPlain, nullptr);
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->BroadcastPlain();
  }
}

// --- invalidation ---

void GView::InvalidateRootRect(const GRectF& rect, bool on) {
  if (!Showable() && !forceInvalidate) return;
  if (on) {
    flags |= kViewDirty;
    GView* r = root != nullptr ? static_cast<GView*>(root) : this;
    if (GBaseView* b = r->AsBaseView()) b->needsRedraw = 1;
    dirtyRect = GRectF::Union(dirtyRect, rect);
  } else {
    flags &= ~kViewDirty;
    dirtyRect = GRectF();
  }
}

void GView::InvalidateRect(const GRectF& rect) {
  GRectF r = frame;
  if (!rect.IsEmpty()) {
    r = rect;
    ShiftRect(r, GPointF(frame.left, frame.top));
  }
  InvalidateRootRect(r, true);
}

// --- drawing ---

std::int32_t GView::PreparePort(GPort& port) {
  const GPointF at(frame.left + scrollOffset.x, frame.top + scrollOffset.y);
  if (root == nullptr && AsBaseView() == nullptr) {
    port.SetOrigin({frame.left, frame.top});
    return port.SetClip(frame);
  }
  GBaseView* r = root != nullptr ? root : AsBaseView();
  if (r->oneViewAlone != 0) {
    port.SetOrigin(at);
    return 1;
  }
  if (parent == nullptr) {
    if (visibleRect.IsEmpty()) return 0;
    port.SetOrigin(at);
    port.SetClip(visibleRect);
    return 1;
  }
  GRectF c;
  if (!GRectF::GetIntersection(visibleRect, parent->frame, c)) return 0;
  port.SetOrigin(at);
  port.SetClip(c);
  return 1;
}

void GView::DrawSelf(GPort& port) {
  auto body = [&]() {
    if (SendToAttachments(kMsgDrawSelf, &port) != 0) DrawContent(port);
  };
  if ((flags & kViewInitialised) == 0) {
    body();
    return;
  }
  const std::int64_t before = GGetMicrosecondsSinceStart();
  body();
  lastDrawTime = GGetMicrosecondsSinceStart() - before;
}

void GView::Draw(GPort& port) {
  if (!Showable()) return;
  if (PreparePort(port) != 0) DrawSelf(port);
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->Draw(port);
  }
}

void GView::DrawRect(GPort& port, const GRectF& rect) {
  if (!Showable()) return;
  if (PreparePort(port) != 0) {
    GRectF cut;
    if (!GRectF::GetIntersection(frame, rect, cut)) return;
    DrawSelf(port);
  }
  for (GView* child : Kids(*this)) {
    if (child != nullptr) child->DrawRect(port, rect);
  }
}

void GView::RenderToImage(std::int32_t pixelFormat, GRP<GImage>& out) {
  const auto w = static_cast<std::int32_t>(std::ceil(frame.Width()));
  const auto h = static_cast<std::int32_t>(std::ceil(frame.Height()));
  out = GImage::CreateBlank(w, h, pixelFormat);
  if (!out) return;
  out->Fill(0, 15);
  GRP<GPort> port = GImagePort::Create(out);
  if (!port) return;
  port->baseOffset = {-frame.left, -frame.top};
  Draw(*port);
}

// --- hit testing ---

std::int32_t GView::FindViewAt(GPointF point, GView*& out, bool includeHidden,
                               bool includeDisabled) {
  const Children kids = Kids(*this);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if (*it == nullptr) continue;
    GView* found = nullptr;
    if ((*it)->FindViewAt(point, found, includeHidden, includeDisabled) != 0) {
      if (found->AcceptsHit(point) != 0) {
        out = found;
        return 1;
      }
      break;  // the parent is tested next, not the remaining children
    }
  }
  const bool shown = includeHidden || Showable();
  const bool enabled = includeDisabled || enableState == 2;
  if (shown && enabled &&
      (HalfOpenContains(frame, point) || HalfOpenContains(requestedFrame, point)) &&
      AcceptsHit(point) != 0) {
    out = this;
    return 1;
  }
  return 0;
}

GFloat32 GView::QueryAt(GPointF point) {
  for (GView* child : Kids(*this)) {
    if (child != nullptr && HalfOpenContains(child->frame, point)) return child->QueryAt(point);
  }
  return OnQueryAt(GPointF(point.x - frame.left, point.y - frame.top));
}

// --- pointer and key entries ---

namespace {

void RecordPointer(const GMouseEvent& e) {
  const GGeoPoint<SInt32> at = e.GetLocation();
  GCurrentInput().position = {static_cast<GFloat32>(at.x), static_cast<GFloat32>(at.y)};
  GCurrentInput().modifier.SetFromEventFlags(e.GetModifiers());
}

}  // namespace

std::int32_t GView::MouseDown(GMouseDownEvent& event) {
  RecordPointer(event);
  g_button_down = 1;
  GMouseDownEvent copy = event;
  if (SendToAttachments(kMsgMouseDown, &copy) == 0) return 1;
  const std::int32_t r = OnMouseDown(event);
  const std::int32_t c = UpdateCursor();
  return (c != 0 || r != 0) ? 1 : 0;
}

std::int32_t GView::MouseDoubleClick(GMouseDownEvent& event) {
  if (event.m_LongClick != 0) return 1;
  GMouseDownEvent copy = event;
  if (SendToAttachments(kMsgMouseDoubleClick, &copy) == 0) return 1;
  const std::int32_t r = OnMouseDoubleClick(event);
  const std::int32_t c = UpdateCursor();
  return (c != 0 || r != 0) ? 1 : 0;
}

std::int32_t GView::MouseUp(GMouseUpEvent& event) {
  RecordPointer(event);
  g_button_down = 0;
  GMouseUpEvent copy = event;
  if (SendToAttachments(kMsgMouseUp, &copy) == 0) return 1;
  const std::int32_t r = OnMouseUp(event);
  const GPointF at = GCurrentInput().position;
  const std::int32_t h = UpdateHover(at, HalfOpenContains(frame, at) ? 1 : 2);
  return (h != 0 || r != 0) ? 1 : 0;
}

std::int32_t GView::MouseDragged(GMouseDragEvent& event) {
  if (SendToAttachments(kMsgMouseDragged, nullptr) == 0) return 1;
  const std::int32_t r = OnMouseDragged(event);
  const std::int32_t c = UpdateCursor();
  return (c != 0 || r != 0) ? 1 : 0;
}

std::int32_t GView::OtherMouseDown(GMouseDownEvent& event) {
  GMouseDownEvent copy = event;
  if (SendToAttachments(kMsgOtherMouseDown, &copy) != 0) {
    OnOtherMouseDown(event);
    UpdateCursor();
  }
  return 0;
}

std::int32_t GView::ScrollWheel(GScrollWheelEvent& event) {
  if (SendToAttachments(kMsgMouseDragged, nullptr) == 0) return 1;
  return OnScrollWheel(event);
}

std::int32_t GView::UpdateHover(GPointF point, std::int32_t state) {
  if (!Showable() || enableState != 2) return 0;
  if (state == 0) hoverState = 2;
  if (state == 1) hoverState = 1;
  if (state == 2) hoverState = 0;
  if (SendToAttachments(kMsgUpdateHover, nullptr) == 0) return 1;
  GPointF local = point;
  RootToLocal(local);
  g_last_local = local;
  OnHover(point, state);
  if (state == 2) {
    SetCursor(0);
  } else {
    UpdateCursor();
  }
  return 1;
}

void GView::Signal(std::int32_t word) {
  std::int32_t copy = word;
  SendToAttachments(kMsgSignal, &copy);
  OnSignal(copy);
}

// --- value tip, text editing, control menus ---

void GView::SetValueTip(bool on, std::intptr_t textWord, std::int32_t styleWord) {
  delete valueTip;
  valueTip = nullptr;
  if (!on || g_tip_factory == nullptr) return;
  valueTip = g_tip_factory(this, styleWord);
  if (valueTip != nullptr) valueTip->SetText(textWord);
}

void GView::ShowValueTip() {
  if (valueTip) valueTip->Show();
}
void GView::HideValueTip() {
  if (valueTip) valueTip->Hide();
}
void GView::SetValueTipStyle(std::int32_t style) {
  if (valueTip) valueTip->SetStyle(style);
}
void GView::SetValueTipOffset(std::int32_t x, std::int32_t y) {
  if (valueTip) valueTip->SetOffset({static_cast<GFloat32>(x), static_cast<GFloat32>(y)});
}
void GView::MoveValueTipTo(GPointF local) {
  if (!valueTip) return;
  LocalToWindow(local);
  valueTip->MoveTo(local);
}
void GView::MoveValueTipToIfText(GPointF local) {
  if (!valueTip) return;
  LocalToWindow(local);
  valueTip->MoveToIfText(local);
}

void GView::BeginTextEdit(const GRectF& rect, const std::string& text) {
  if (root != nullptr) root->BeginTextEdit(this, rect, text);
}
void GView::EndTextEdit() {
  if (root != nullptr) root->EndTextEdit();
}
std::int32_t GView::IsTextEditing() {
  return root != nullptr ? root->IsTextEditing() : 0;
}
std::string GView::GetEditedText() {
  return root != nullptr ? root->GetEditedText() : std::string();
}

std::int32_t GView::AppendControlMenuItem(std::int32_t controlIndex, GMenuItem* item) {
  if (const auto* list = Attachments()) {
    for (GAttachment* a : *list) {
      if (a != nullptr && a->ControlIndex() >= 0 && a->ControlIndex() == controlIndex) {
        a->AppendMenuItem(item);
        return 1;
      }
    }
  }
  for (GView* child : Kids(*this)) {
    if (child != nullptr && child->AppendControlMenuItem(controlIndex, item) != 0) return 1;
  }
  return 0;
}

}  // namespace pdx::guikit
