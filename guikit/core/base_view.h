// GBaseView: the root view of an editor's view tree, as far as the views
// rely on it: its list of all views, its stored words and views, and the
// root operations that every view forwards to. The platform layer's root
// view implements the abstract operations against its host window (tests
// use a test root); GHostBinding is its link to that window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/view.h"

namespace pdx::guikit {

// The host window a root view is bound to. Installed by the platform
// layer's root view; without one the window answers are zero.
class GHostBinding {
 public:
  virtual ~GHostBinding() = default;
  virtual void GetWindowFrame(GRectF& out) = 0;
  virtual void GetWindowOrigin(GPointF& out) = 0;
  virtual std::int32_t SetCursor(std::int32_t cursorId) = 0;
  virtual std::int32_t StartImageDrag(const GRP<GImage>& image, GPointF offset) = 0;
};

class GBaseView : public GView {
 public:
  GBaseView(const GViewDesc& desc) : GView(nullptr, desc) {}
  // Deletes the tree while the list of all views still exists.
  ~GBaseView() override;

  GBaseView* AsBaseView() override { return this; }

  // --- the root operations the views forward to ---
  using GView::BringToFront;
  using GView::SetRootDesignated;
  using GView::TakeKeyFocus;
  // `view` becomes the key-focus and target view.
  virtual void TakeKeyFocus(GView* view) = 0;
  // Moves `view` (and each ancestor within its parent) to the end of its
  // parent's children.
  virtual void BringToFront(GView* view) = 0;
  virtual void SetRootDesignated(GView* view, bool on) = 0;
  // The root's drawing port; 1 when one came back.
  std::int32_t GetPort(GRP<GPort>& out) override = 0;
  // Takes the port back and empties the reference.
  void ReleasePort(GRP<GPort>& port) override = 0;
  // Draws `view` (with its children when asked) into `port` (the root's
  // own when null) within `rect`; answers how many views it drew.
  std::int32_t DrawNow(GPort* port, const GRectF* rect, GView* view,
                       bool withChildren) override = 0;
  void RootToWindow(GPointF& p) override = 0;
  void WindowToRoot(GPointF& p) override = 0;
  void WindowToScreen(GPointF& p) override = 0;
  void ScreenToWindow(GPointF& p) override = 0;

  // --- answered from the root's own words and its host binding ---
  void GetWindowFrame(GRectF& out) override;
  void GetWindowOrigin(GPointF& out) override;
  GView* GetTargetView() override { return targetView; }
  void* GetRootHandle() override { return handle; }
  void SetRootMode(std::int32_t mode) override { this->mode = mode; }
  std::int32_t GetRootMode() override { return mode; }
  std::int32_t SetCursor(std::int32_t cursorId) override;
  std::int32_t StartImageDrag(const GRP<GImage>& image, GPointF offset) override;
  // The root's line editor for in-place text editing: the platform layer's
  // root view provides it; a root without one edits nothing.
  virtual void BeginTextEdit(GView* /*view*/, const GRectF& /*rect*/, const std::string& /*text*/) {
  }
  virtual void EndTextEdit() {}
  virtual std::int32_t IsTextEditing() { return 0; }
  virtual std::string GetEditedText() { return std::string(); }
  virtual void SetFurtherWord(std::int32_t word) { furtherWord = word; }
  virtual std::int32_t GetFurtherWord() { return furtherWord; }

  // The list of all views of the tree.
  void AddToViewList(GView* view);
  void RemoveFromViewList(GView* view);
  bool InViewList(const GView* view) const;

  std::vector<GView*> allViews;
  std::int32_t needsRedraw = 0;
  std::int32_t oneViewAlone = 0;
  GView* trackingView = nullptr;
  GView* targetView = nullptr;
  GView* keyFocusView = nullptr;
  GView* hoveredView = nullptr;
  GView* designatedView = nullptr;
  void* handle = nullptr;
  std::int32_t mode = 0;
  std::int32_t furtherWord = 0;
  GHostBinding* host = nullptr;  // not owned
};

}  // namespace pdx::guikit
