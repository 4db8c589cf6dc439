// Windows: a Qt window with a backing store, a content view and the
// translation of its Qt input into event records. Frames are in screen
// coordinates with the origin at the bottom-left of the main screen (the
// menu bar is 0 high on Linux); a window's base coordinates have their
// origin at the bottom-left of its content.
#pragma once

#include <QBackingStore>
#include <QPainter>
#include <QWindow>
#include <memory>
#include <optional>
#include <vector>

#include "appkit/dragging.h"
#include "appkit/event.h"
#include "appkit/view.h"
#include "graphics2d/context.h"
#include "graphics2d/image.h"

namespace pdx::appkit {

class Window;

// Posted on the default notification centre with the window as sender.
inline constexpr const char* kWindowDidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
inline constexpr const char* kWindowDidResignKeyNotification = "NSWindowDidResignKeyNotification";
inline constexpr const char* kWindowWillCloseNotification = "NSWindowWillCloseNotification";

// The Qt side of a window: passes input and exposure to its Window.
class HostWindow final : public QWindow {
 public:
  explicit HostWindow(appkit::Window& owner) : owner_(owner) {}
  QBackingStore& Store() { return store_; }

 protected:
  bool event(QEvent* e) override;
  void exposeEvent(QExposeEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;

 private:
  bool HandleDrag(QEvent* e);
  appkit::Window& owner_;
  QBackingStore store_{this};
};

class Window {
 public:
  // A window whose content rectangle is `content_rect` in screen coordinates.
  explicit Window(Rect content_rect);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int WindowNumber() const { return number_; }
  HostWindow& Host() { return *host_; }
  View* ContentView() const { return content_.get(); }
  void SetContentView(std::unique_ptr<View> view);

  // Content rectangle in screen coordinates (bottom-left origin).
  Rect ContentRectInScreen() const;
  Point ConvertBaseToScreen(Point p) const;
  Point ConvertScreenToBase(Point p) const;

  void Show();  // order front and make key
  // Posts kWindowWillCloseNotification, then hides the window (it can be
  // shown again).
  void Close();

  // Moves the frame (screen coordinates) and redraws when `display`.
  void SetFrame(Rect content_rect, bool display);

  // Child windows stay above their parent and move with it; a child is
  // removed from its parent when either goes away.
  enum class Order { kAbove = 1, kBelow = -1 };
  void AddChildWindow(Window& child, Order order = Order::kAbove);
  void RemoveChildWindow(Window& child);
  Window* ParentWindow() const { return parent_; }
  const std::vector<Window*>& ChildWindows() const { return children_; }
  bool IsVisible() const;
  bool IsKeyWindow() const;
  // Full screen on a display (appkit/display.h): the window covers it,
  // without a frame, above the others; ExitFullScreen gives back the frame
  // and place it had. False, and nothing changed, for an unknown display.
  bool EnterFullScreen(std::uint32_t display_id);
  void ExitFullScreen();
  std::uint32_t FullScreenDisplay() const { return full_screen_display_; }

  View* FirstResponder() const { return first_responder_; }
  bool MakeFirstResponder(View* view);

  // Routes a record to the view it belongs to: mouse-downs to the view
  // hit, later drags and the release to that same view, keys to the first
  // responder.
  virtual void SendEvent(const Event& event);

  // --- Dragging ------------------------------------------------------------
  // Starts a drag of `data` with `image` (framework image, its bottom-left
  // at `at` in base coordinates) and returns the operation it ended with.
  // Runs until the drag ends; the scripted responder moves it when one is
  // installed, otherwise the window system's drag does (none headless).
  std::uint32_t DragImage(const graphics2d::Image& image, Point at, const DragData& data,
                          std::uint32_t source_mask = kDragOperationEvery);
  // A drag over this window at `location` (base coordinates): routes to the
  // view under it that takes one of the data's types, telling the view it
  // left when that changes. Returns the operation the destination accepts.
  std::uint32_t DragMovedTo(const DraggingInfo& info);
  void DragExited(const DraggingInfo& info);
  // The drop at info.location; true when the destination took it.
  bool Drop(const DraggingInfo& info);

  // Redraws the content now (DrawRect of every view) and shows it.
  void Display();
  void SetNeedsDisplay();

  // The immediate-drawing bracket of View::LockFocus.
  graphics2d::Context* LockFocusOn(View* view);
  void UnlockFocus();

  // Base coordinates to Qt window pixels (top-left origin).
  QPoint ToQt(Point base) const;
  // A record of a Qt input event, or nothing for events that give none.
  std::optional<Event> EventFromQt(QEvent* e);

 private:
  friend class HostWindow;
  void DrawTree(View& view, graphics2d::Context& ctx);
  void MoveChildren();
  void PlaceFocus(const View& view);

  const int number_;
  std::unique_ptr<HostWindow> host_;
  std::unique_ptr<View> content_;
  View* first_responder_ = nullptr;
  View* mouse_view_ = nullptr;  // the view a mouse-down went to
  View* drag_view_ = nullptr;   // the destination a drag is over
  DragData foreign_drag_;       // data of a drag from the window system
  bool inside_ = false;
  // Immediate drawing state.
  std::vector<View*> focus_views_;  // views with focus locked, innermost last
  bool painting_ = false;
  std::unique_ptr<graphics2d::Context> focus_context_;
  // Click counting.
  double last_click_time_ = -1;
  Point last_click_location_;
  int last_click_button_ = -1;
  int click_count_ = 0;
  std::uint32_t last_flags_ = 0;
  bool needs_display_ = false;
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  QPoint last_position_;  // where the children were placed against
  // Full screen: the display, and the frame and flags to go back to.
  std::uint32_t full_screen_display_ = 0;
  QRect windowed_geometry_;
  Qt::WindowFlags windowed_flags_;
};

}  // namespace pdx::appkit
