#include "core/base_view.h"

#include <algorithm>

namespace pdx::guikit {

GBaseView::~GBaseView() {
  try {
    DeleteAllSubviews();
  } catch (...) {
    // A destructor lets nothing out.
  }
  // Anything left in the list (views of the tree that were detached from
  // their parents) no longer has a root to report to.
  for (GView* v : allViews) {
    if (v != nullptr && v->root == this) v->root = nullptr;
  }
  allViews.clear();
}

void GBaseView::GetWindowFrame(GRectF& out) {
  if (host != nullptr) {
    host->GetWindowFrame(out);
  } else {
    out = GRectF();
  }
}

void GBaseView::GetWindowOrigin(GPointF& out) {
  if (host != nullptr) {
    host->GetWindowOrigin(out);
  } else {
    out = GPointF();
  }
}

std::int32_t GBaseView::SetCursor(std::int32_t cursorId) {
  return host != nullptr ? host->SetCursor(cursorId) : 0;
}

std::int32_t GBaseView::StartImageDrag(const GRP<GImage>& image, GPointF offset) {
  return host != nullptr ? host->StartImageDrag(image, offset) : 0;
}

void GBaseView::AddToViewList(GView* view) {
  if (!InViewList(view)) allViews.push_back(view);
}

void GBaseView::RemoveFromViewList(GView* view) {
  auto it = std::find(allViews.begin(), allViews.end(), view);
  if (it != allViews.end()) allViews.erase(it);
}

bool GBaseView::InViewList(const GView* view) const {
  return std::find(allViews.begin(), allViews.end(), view) != allViews.end();
}

}  // namespace pdx::guikit
