#include "appkit/view.h"

#include "appkit/window.h"

namespace pdx::appkit {

View::~View() = default;

Window* View::GetWindow() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return v->window_;
}

View* View::AddSubview(std::unique_ptr<View> view) {
  view->superview_ = this;
  subviews_.push_back(std::move(view));
  return subviews_.back().get();
}

// Window base coordinates of this view's bounds origin corner: the
// bottom-left corner for an unflipped view, the top-left for a flipped one.
Point View::OriginInWindow() const {
  // Walk up, converting the frame's corner through each superview.
  Point corner_in_super{frame_.origin.x, IsFlipped() ? frame_.origin.y : frame_.origin.y};
  if (!superview_) {
    // The content view: its frame is in base coordinates (y up).
    return {frame_.origin.x, IsFlipped() ? frame_.origin.y + frame_.size.height : frame_.origin.y};
  }
  // The corner of this view that is its origin, in the superview's space.
  const bool super_flipped = superview_->IsFlipped();
  double y;
  if (super_flipped)
    y = IsFlipped() ? frame_.origin.y : frame_.origin.y + frame_.size.height;
  else
    y = IsFlipped() ? frame_.origin.y + frame_.size.height : frame_.origin.y;
  corner_in_super.y = y;
  return superview_->ConvertPointToView(corner_in_super, nullptr);
}

Point View::ConvertPointToView(Point p, const View* other) const {
  const Point o = OriginInWindow();
  const Point base{o.x + p.x, IsFlipped() ? o.y - p.y : o.y + p.y};
  return other ? other->ConvertPointFromView(base, nullptr) : base;
}

Point View::ConvertPointFromView(Point p, const View* other) const {
  const Point base = other ? other->ConvertPointToView(p, nullptr) : p;
  const Point o = OriginInWindow();
  return {base.x - o.x, IsFlipped() ? o.y - base.y : base.y - o.y};
}

View* View::HitTest(Point p) {
  if (!frame_.Contains(p)) return nullptr;
  // `p` in this view's coordinates.
  const Point local =
      superview_ ? ConvertPointFromView(p, superview_) : ConvertPointFromView(p, nullptr);
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (View* hit = (*it)->HitTest(local)) return hit;
  return this;
}

void View::SetNeedsDisplay() {
  if (Window* w = GetWindow()) w->SetNeedsDisplay();
}

graphics2d::Context* View::LockFocus() {
  Window* w = GetWindow();
  return w ? w->LockFocusOn(this) : nullptr;
}

void View::UnlockFocus() {
  if (Window* w = GetWindow()) w->UnlockFocus();
}

}  // namespace pdx::appkit
