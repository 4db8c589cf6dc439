// The view tree: rectangles in their superview's coordinates, drawn and
// hit back-to-front. A view's own coordinates have their origin at the
// bottom-left with y upward, unless the view is flipped (top-left, y
// downward). Subclasses override the event and drawing hooks; the window
// routes records to them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appkit/dragging.h"
#include "appkit/event.h"
#include "graphics2d/context.h"

namespace pdx::appkit {

class Window;

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  bool Contains(Point p) const {
    return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width &&
           p.y < origin.y + size.height;
  }
  bool operator==(const Rect&) const = default;
};

class View {
 public:
  explicit View(Rect frame = {}) : frame_(frame) {}
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  const Rect& Frame() const { return frame_; }
  void SetFrame(Rect frame) { frame_ = frame; }
  Rect Bounds() const { return {{0, 0}, frame_.size}; }
  virtual bool IsFlipped() const { return false; }

  View* Superview() const { return superview_; }
  Window* GetWindow() const;
  // Takes ownership of `view`; returns it.
  View* AddSubview(std::unique_ptr<View> view);
  const std::vector<std::unique_ptr<View>>& Subviews() const { return subviews_; }

  // A point in `other`'s coordinates (nullptr: the window's base
  // coordinates) in this view's, and back.
  Point ConvertPointFromView(Point p, const View* other) const;
  Point ConvertPointToView(Point p, const View* other) const;
  // The deepest view under `p` (in the superview's coordinates), or null.
  View* HitTest(Point p);

  // --- Event hooks (the window calls them) ------------------------------
  virtual void MouseDown(const Event&) {}
  virtual void MouseDragged(const Event&) {}
  virtual void MouseUp(const Event&) {}
  virtual void RightMouseDown(const Event& e) { MouseDown(e); }
  virtual void RightMouseUp(const Event& e) { MouseUp(e); }
  virtual void MouseMoved(const Event&) {}
  virtual void MouseEntered(const Event&) {}
  virtual void MouseExited(const Event&) {}
  virtual void ScrollWheel(const Event&) {}
  virtual void KeyDown(const Event&) {}
  virtual void KeyUp(const Event&) {}
  virtual void FlagsChanged(const Event&) {}
  virtual bool AcceptsFirstResponder() const { return false; }

  // --- Drag destination (the window calls them) ---------------------------
  void RegisterForDraggedTypes(std::vector<std::string> types) { drag_types_ = std::move(types); }
  const std::vector<std::string>& RegisteredDraggedTypes() const { return drag_types_; }
  virtual std::uint32_t DraggingEntered(const DraggingInfo& info) { return DraggingUpdated(info); }
  virtual std::uint32_t DraggingUpdated(const DraggingInfo&) { return kDragOperationNone; }
  virtual void DraggingExited(const DraggingInfo&) {}
  virtual bool PrepareForDragOperation(const DraggingInfo&) { return true; }
  virtual bool PerformDragOperation(const DraggingInfo&) { return false; }
  virtual void ConcludeDragOperation(const DraggingInfo&) {}

  // --- Drawing ------------------------------------------------------------
  // Draws the view's content; `ctx` is in the view's own coordinates.
  virtual void DrawRect(graphics2d::Context& ctx, const Rect& dirty) {
    (void)ctx;
    (void)dirty;
  }
  void SetNeedsDisplay();
  // Immediate drawing: between these the view draws into the window at
  // once (a paint bracket on the window's backing store, flushed at the
  // outermost unlock). Nested brackets share one context. Returns null
  // when the view is in no visible window.
  graphics2d::Context* LockFocus();
  void UnlockFocus();

 private:
  friend class Window;
  // Origin of this view's coordinates in window base coordinates, and
  // whether its y axis points down there.
  Point OriginInWindow() const;
  Rect frame_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;  // set on the content view only
  std::vector<std::unique_ptr<View>> subviews_;
  std::vector<std::string> drag_types_;
};

}  // namespace pdx::appkit
