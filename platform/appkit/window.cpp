#include "appkit/window.h"

#include <QDrag>
#include <QDropEvent>
#include <QEnterEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyleHints>
#include <QWheelEvent>
#include <cmath>

#include "appkit/application.h"
#include "appkit/display.h"
#include "appkit/key_map.h"
#include "base/system_log.h"
#include "foundation/notification_center.h"
#include "graphics2d/image_bridge.h"

namespace pdx::appkit {

namespace {

double ScreenHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

int ButtonNumber(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return 0;
    case Qt::RightButton:
      return 1;
    case Qt::MiddleButton:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

bool HostWindow::event(QEvent* e) {
  if (HandleDrag(e)) return true;
  if (auto record = owner_.EventFromQt(e)) {
    if (Application* app = Application::Shared()) app->PostEvent(*record);
    return true;
  }
  if (e->type() == QEvent::FocusIn) {
    if (Application* app = Application::Shared()) {
      // Modifiers may have changed while another window had the focus.
      app->NoteModifierFlags(ModifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers()));
      app->SetKeyWindow(&owner_);
    }
  }
  return QWindow::event(e);
}

void HostWindow::exposeEvent(QExposeEvent*) {
  if (isExposed()) owner_.Display();
}

void HostWindow::moveEvent(QMoveEvent*) {
  owner_.MoveChildren();
}

void HostWindow::resizeEvent(QResizeEvent*) {
  store_.resize(size());
}

Window::Window(Rect content_rect)
    : number_(Application::Shared() ? Application::Shared()->NextWindowNumber() : 0),
      host_(std::make_unique<HostWindow>(*this)) {
  host_->setFlags(Qt::Window);
  const double h = ScreenHeight();
  host_->setGeometry(static_cast<int>(content_rect.origin.x),
                     static_cast<int>(h - content_rect.origin.y - content_rect.size.height),
                     static_cast<int>(content_rect.size.width),
                     static_cast<int>(content_rect.size.height));
  host_->Store().resize(host_->size());
  SetContentView(std::make_unique<View>(Rect{{0, 0}, content_rect.size}));
  if (Application* app = Application::Shared()) app->AddWindow(this);
}

Window::~Window() {
  if (parent_) parent_->RemoveChildWindow(*this);
  for (Window* child : std::vector<Window*>(children_)) RemoveChildWindow(*child);
  if (Application* app = Application::Shared()) app->RemoveWindow(this);
  focus_context_.reset();
  if (painting_) host_->Store().endPaint();
}

void Window::SetContentView(std::unique_ptr<View> view) {
  content_ = std::move(view);
  content_->window_ = this;
  content_->superview_ = nullptr;
  first_responder_ = mouse_view_ = nullptr;
}

Rect Window::ContentRectInScreen() const {
  const QRect g = host_->geometry();
  return {{static_cast<double>(g.x()), ScreenHeight() - g.y() - g.height()},
          {static_cast<double>(g.width()), static_cast<double>(g.height())}};
}

Point Window::ConvertBaseToScreen(Point p) const {
  const Rect r = ContentRectInScreen();
  return {r.origin.x + p.x, r.origin.y + p.y};
}

Point Window::ConvertScreenToBase(Point p) const {
  const Rect r = ContentRectInScreen();
  return {p.x - r.origin.x, p.y - r.origin.y};
}

QPoint Window::ToQt(Point base) const {
  return QPoint(static_cast<int>(std::lround(base.x)),
                static_cast<int>(std::lround(host_->height() - base.y)));
}

void Window::Show() {
  host_->show();
  host_->requestActivate();
  if (Application* app = Application::Shared()) app->SetKeyWindow(this);
}

bool Window::EnterFullScreen(std::uint32_t display_id) {
  QScreen* screen = ScreenOfDisplay(display_id);
  if (!screen) return false;
  if (!full_screen_display_) {
    windowed_geometry_ = host_->geometry();
    windowed_flags_ = host_->flags();
  }
  full_screen_display_ = display_id;
  host_->setScreen(screen);
  host_->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  host_->setGeometry(screen->geometry());
  host_->showFullScreen();
  host_->requestActivate();
  if (Application* app = Application::Shared()) app->SetKeyWindow(this);
  return true;
}

void Window::ExitFullScreen() {
  if (!full_screen_display_) return;
  full_screen_display_ = 0;
  host_->setWindowState(Qt::WindowNoState);
  host_->setFlags(windowed_flags_);
  host_->setGeometry(windowed_geometry_);
  host_->show();
}

void Window::Close() {
  foundation::NotificationCenter::Default().Post(kWindowWillCloseNotification, this);
  host_->hide();
  if (Application* app = Application::Shared(); app && app->KeyWindow() == this)
    app->SetKeyWindow(nullptr);
}

void Window::SetFrame(Rect r, bool display) {
  const double h = ScreenHeight();
  host_->setGeometry(static_cast<int>(r.origin.x),
                     static_cast<int>(h - r.origin.y - r.size.height),
                     static_cast<int>(r.size.width), static_cast<int>(r.size.height));
  MoveChildren();
  if (display) Display();
}

void Window::AddChildWindow(Window& child, Order order) {
  if (&child == this || child.parent_ == this) return;
  if (child.parent_) child.parent_->RemoveChildWindow(child);
  child.parent_ = this;
  children_.push_back(&child);
  last_position_ = host_->position();
  // A transient child stays above its parent in every window manager;
  // below is kept by raising the parent after the child.
  child.host_->setTransientParent(host_.get());
  if (order == Order::kBelow) {
    child.host_->lower();
  } else {
    child.host_->raise();
  }
}

void Window::RemoveChildWindow(Window& child) {
  if (child.parent_ != this) return;
  std::erase(children_, &child);
  child.parent_ = nullptr;
  child.host_->setTransientParent(nullptr);
}

void Window::MoveChildren() {
  const QPoint now = host_->position();
  const QPoint delta = now - last_position_;
  last_position_ = now;
  if (delta.isNull()) return;
  for (Window* child : children_) child->host_->setPosition(child->host_->position() + delta);
}
bool Window::IsVisible() const {
  return host_->isVisible();
}
bool Window::IsKeyWindow() const {
  return Application::Shared() && Application::Shared()->KeyWindow() == this;
}

bool Window::MakeFirstResponder(View* view) {
  if (view && !view->AcceptsFirstResponder()) return false;
  first_responder_ = view;
  return true;
}

void Window::SendEvent(const Event& e) {
  if (!content_) return;
  switch (e.Type()) {
    case EventType::kLeftMouseDown:
    case EventType::kRightMouseDown:
    case EventType::kOtherMouseDown: {
      mouse_view_ = content_->HitTest(e.LocationInWindow());
      if (!mouse_view_) return;
      if (mouse_view_->AcceptsFirstResponder()) first_responder_ = mouse_view_;
      if (e.Type() == EventType::kRightMouseDown)
        mouse_view_->RightMouseDown(e);
      else
        mouse_view_->MouseDown(e);
      return;
    }
    case EventType::kLeftMouseDragged:
    case EventType::kRightMouseDragged:
    case EventType::kOtherMouseDragged:
      if (mouse_view_) mouse_view_->MouseDragged(e);
      return;
    case EventType::kLeftMouseUp:
    case EventType::kRightMouseUp:
    case EventType::kOtherMouseUp:
      if (mouse_view_) {
        View* v = mouse_view_;
        mouse_view_ = nullptr;
        e.Type() == EventType::kRightMouseUp ? v->RightMouseUp(e) : v->MouseUp(e);
      }
      return;
    case EventType::kMouseMoved:
    case EventType::kMouseEntered:
    case EventType::kMouseExited:
    case EventType::kScrollWheel: {
      View* v = content_->HitTest(e.LocationInWindow());
      if (!v) v = content_.get();
      if (e.Type() == EventType::kMouseMoved)
        v->MouseMoved(e);
      else if (e.Type() == EventType::kMouseEntered)
        v->MouseEntered(e);
      else if (e.Type() == EventType::kMouseExited)
        v->MouseExited(e);
      else
        v->ScrollWheel(e);
      return;
    }
    case EventType::kKeyDown:
    case EventType::kKeyUp:
    case EventType::kFlagsChanged: {
      View* v = first_responder_ ? first_responder_ : content_.get();
      if (e.Type() == EventType::kKeyDown)
        v->KeyDown(e);
      else if (e.Type() == EventType::kKeyUp)
        v->KeyUp(e);
      else
        v->FlagsChanged(e);
      return;
    }
    default:
      return;
  }
}

std::optional<Event> Window::EventFromQt(QEvent* qe) {
  EventFields f;
  f.window_number = number_;
  f.timestamp = EventTimeNow();
  switch (qe->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(qe);
      const QPointF p = me->position();
      f.location = {p.x(), host_->height() - p.y()};
      f.modifier_flags = ModifierFlagsFromQt(me->modifiers());
      const int button = ButtonNumber(me->button());
      f.button_number = button;
      if (qe->type() == QEvent::MouseMove) {
        const Qt::MouseButtons held = me->buttons();
        if (held & Qt::LeftButton)
          f.type = EventType::kLeftMouseDragged;
        else if (held & Qt::RightButton)
          f.type = EventType::kRightMouseDragged;
        else if (held)
          f.type = EventType::kOtherMouseDragged;
        else
          f.type = EventType::kMouseMoved;
        f.button_number = held & Qt::LeftButton ? 0 : held & Qt::RightButton ? 1 : held ? 2 : 0;
        if (f.type != EventType::kMouseMoved) f.click_count = click_count_;
      } else if (qe->type() == QEvent::MouseButtonRelease) {
        f.type = button == 0   ? EventType::kLeftMouseUp
                 : button == 1 ? EventType::kRightMouseUp
                               : EventType::kOtherMouseUp;
        f.click_count = click_count_;
      } else {
        f.type = button == 0   ? EventType::kLeftMouseDown
                 : button == 1 ? EventType::kRightMouseDown
                               : EventType::kOtherMouseDown;
        const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
        const bool near = std::abs(f.location.x - last_click_location_.x) <= 4 &&
                          std::abs(f.location.y - last_click_location_.y) <= 4;
        if (button == last_click_button_ && near && f.timestamp - last_click_time_ <= interval)
          ++click_count_;
        else
          click_count_ = 1;
        last_click_time_ = f.timestamp;
        last_click_location_ = f.location;
        last_click_button_ = button;
        f.click_count = click_count_;
        f.event_number = NextEventNumber();
      }
      if (Application* app = Application::Shared()) app->NoteModifierFlags(f.modifier_flags);
      return Event(std::move(f));
    }
    case QEvent::Enter:
    case QEvent::Leave: {
      f.type = qe->type() == QEvent::Enter ? EventType::kMouseEntered : EventType::kMouseExited;
      if (qe->type() == QEvent::Enter) {
        const QPointF p = static_cast<QEnterEvent*>(qe)->position();
        f.location = {p.x(), host_->height() - p.y()};
      }
      if (Application* app = Application::Shared()) f.modifier_flags = app->CurrentModifierFlags();
      return Event(std::move(f));
    }
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(qe);
      const QPointF p = we->position();
      f.type = EventType::kScrollWheel;
      f.location = {p.x(), host_->height() - p.y()};
      f.modifier_flags = ModifierFlagsFromQt(we->modifiers());
      // One notch (120) is one line.
      f.delta_x = we->angleDelta().x() / 120.0;
      f.delta_y = we->angleDelta().y() / 120.0;
      return Event(std::move(f));
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* ke = static_cast<QKeyEvent*>(qe);
      const bool press = qe->type() == QEvent::KeyPress;
      std::uint32_t flags = ModifierFlagsFromQt(ke->modifiers());
      if (const std::uint32_t key_flag = ModifierFlagOfKey(ke->key())) {
        // A modifier alone: a flags-changed record with the flags after it.
        flags = press ? (flags | key_flag) : (flags & ~key_flag);
        if (flags == last_flags_) return std::nullopt;
        last_flags_ = flags;
        f.type = EventType::kFlagsChanged;
        f.modifier_flags = flags;
        f.key_code = KeyFieldsFromQt(ke->key(), ke->modifiers(), {}).key_code;
        if (Application* app = Application::Shared()) app->NoteModifierFlags(flags);
        return Event(std::move(f));
      }
      last_flags_ = flags;
      const std::u32string text = ke->text().toStdU32String();
      KeyFields k = KeyFieldsFromQt(ke->key(), ke->modifiers(), text);
      if (k.keypad) flags |= kNumericPadKeyMask;
      f.type = press ? EventType::kKeyDown : EventType::kKeyUp;
      f.modifier_flags = flags;
      f.key_code = k.key_code;
      f.characters = std::move(k.characters);
      f.characters_ignoring_modifiers = std::move(k.characters_ignoring_modifiers);
      f.is_a_repeat = ke->isAutoRepeat();
      if (Application* app = Application::Shared())
        app->NoteModifierFlags(flags & ~kNumericPadKeyMask);
      return Event(std::move(f));
    }
    default:
      return std::nullopt;
  }
}

namespace {

// The deepest view under `p` that registered one of the data's types.
View* DestinationAt(View& content, Point p, const DragData& data) {
  for (View* v = content.HitTest(p); v; v = v->Superview())
    for (const std::string& type : v->RegisteredDraggedTypes())
      if (data.count(type)) return v;
  return nullptr;
}

}  // namespace

std::uint32_t Window::DragMovedTo(const DraggingInfo& info) {
  if (!content_ || !info.data) return kDragOperationNone;
  View* v = DestinationAt(*content_, info.location, *info.data);
  if (v != drag_view_) {
    if (drag_view_) drag_view_->DraggingExited(info);
    drag_view_ = v;
    return v ? v->DraggingEntered(info) & info.source_operation_mask : kDragOperationNone;
  }
  return v ? v->DraggingUpdated(info) & info.source_operation_mask : kDragOperationNone;
}

void Window::DragExited(const DraggingInfo& info) {
  if (drag_view_) drag_view_->DraggingExited(info);
  drag_view_ = nullptr;
}

bool Window::Drop(const DraggingInfo& info) {
  const std::uint32_t op = DragMovedTo(info);
  View* v = drag_view_;
  drag_view_ = nullptr;
  if (!v || op == kDragOperationNone || !v->PrepareForDragOperation(info)) {
    if (v) v->DraggingExited(info);
    return false;
  }
  const bool done = v->PerformDragOperation(info);
  if (done) v->ConcludeDragOperation(info);
  return done;
}

std::uint32_t Window::DragImage(const graphics2d::Image& image, Point at, const DragData& data,
                                std::uint32_t source_mask) {
  Application* app = Application::Shared();
  const std::uint32_t flags = app ? app->CurrentModifierFlags() : 0;
  if (const DragResponder& responder = CurrentDragResponder()) {
    const ScriptedDrag drag = responder(data);
    std::uint32_t op = kDragOperationNone;
    DraggingInfo info{{}, &data, source_mask, flags};
    for (const Point& p : drag.path) {
      info.location = p;
      op = DragMovedTo(info);
    }
    if (!drag.drop || drag.path.empty()) {
      DragExited(info);
      return kDragOperationNone;
    }
    return Drop(info) ? op : kDragOperationNone;
  }
  if (QGuiApplication::platformName() == "offscreen") {
    base::SystemLog("Drag: no drag responder without a screen; the drag ends at once");
    return kDragOperationNone;
  }
  auto* mime = new QMimeData;
  for (const auto& [type, bytes] : data)
    mime->setData(QString::fromStdString(DragMimeType(type)),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size())));
  QDrag drag(host_.get());
  drag.setMimeData(mime);
  if (auto q = graphics2d::ToWindowImage(graphics2d::ViewOf(image))) {
    drag.setPixmap(QPixmap::fromImage(*q));
    (void)at;
  }
  Qt::DropActions actions;
  if (source_mask & kDragOperationCopy) actions |= Qt::CopyAction;
  if (source_mask & kDragOperationMove) actions |= Qt::MoveAction;
  if (source_mask & kDragOperationLink) actions |= Qt::LinkAction;
  switch (drag.exec(actions ? actions : Qt::CopyAction)) {
    case Qt::CopyAction:
      return kDragOperationCopy;
    case Qt::MoveAction:
      return kDragOperationMove;
    case Qt::LinkAction:
      return kDragOperationLink;
    default:
      return kDragOperationNone;
  }
}

// Drags from the window system arrive as Qt drag events.
bool HostWindow::HandleDrag(QEvent* e) {
  appkit::Window& w = owner_;
  auto info_of = [&](QDropEvent* de) {
    const QPointF p = de->position();
    w.foreign_drag_.clear();
    const QString prefix = QString::fromStdString(DragMimeType(""));
    for (const QString& f : de->mimeData()->formats())
      if (f.startsWith(prefix)) {
        const QByteArray b = de->mimeData()->data(f);
        w.foreign_drag_[f.mid(prefix.size()).toStdString()] =
            std::vector<std::uint8_t>(b.begin(), b.end());
      }
    std::uint32_t mask = 0;
    if (de->possibleActions() & Qt::CopyAction) mask |= kDragOperationCopy;
    if (de->possibleActions() & Qt::MoveAction) mask |= kDragOperationMove;
    if (de->possibleActions() & Qt::LinkAction) mask |= kDragOperationLink;
    return DraggingInfo{
        {p.x(), height() - p.y()}, &w.foreign_drag_, mask, ModifierFlagsFromQt(de->modifiers())};
  };
  auto accept = [](QDropEvent* de, std::uint32_t op) {
    if (op & kDragOperationCopy)
      de->setDropAction(Qt::CopyAction);
    else if (op & kDragOperationMove)
      de->setDropAction(Qt::MoveAction);
    else if (op & kDragOperationLink)
      de->setDropAction(Qt::LinkAction);
    if (op != kDragOperationNone)
      de->accept();
    else
      de->ignore();
  };
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* de = static_cast<QDropEvent*>(e);
      accept(de, w.DragMovedTo(info_of(de)));
      return true;
    }
    case QEvent::DragLeave:
      w.DragExited(DraggingInfo{{}, &w.foreign_drag_, kDragOperationEvery, 0});
      return true;
    case QEvent::Drop: {
      auto* de = static_cast<QDropEvent*>(e);
      const DraggingInfo info = info_of(de);
      const std::uint32_t op = w.DragMovedTo(info);
      if (w.Drop(info))
        accept(de, op);
      else
        de->ignore();
      return true;
    }
    default:
      return false;
  }
}

void Window::DrawTree(View& view, graphics2d::Context& ctx) {
  ctx.SaveGState();
  view.DrawRect(ctx, view.Bounds());
  for (const auto& sub : view.Subviews()) {
    // Each subview draws in its own coordinates: place its origin corner.
    const Point o = sub->OriginInWindow();
    ctx.SaveGState();
    ctx.Painter().resetTransform();
    ctx.Painter().translate(o.x, host_->height() - o.y);
    if (!sub->IsFlipped()) ctx.Painter().scale(1, -1);
    const Rect b = sub->Bounds();
    ctx.ClipToRect({0, 0, b.size.width, b.size.height});
    DrawTree(*sub, ctx);
    ctx.RestoreGState();
  }
  ctx.RestoreGState();
}

void Window::Display() {
  needs_display_ = false;
  if (!content_ || !focus_views_.empty()) return;
  QBackingStore& store = host_->Store();
  const QRect all(QPoint(0, 0), host_->size());
  store.beginPaint(all);
  {
    graphics2d::Context ctx(store.paintDevice(), host_->width(), host_->height(),
                            content_->IsFlipped());
    ctx.SetFillColor({1, 1, 1, 1});
    ctx.FillRect({0, 0, static_cast<double>(host_->width()), static_cast<double>(host_->height())});
    DrawTree(*content_, ctx);
  }
  store.endPaint();
  if (host_->isVisible()) store.flush(all);
}

void Window::SetNeedsDisplay() {
  if (needs_display_) return;
  needs_display_ = true;
  if (Application* app = Application::Shared())
    app->Loop().Perform([this] {
      if (needs_display_) Display();
    });
}

graphics2d::Context* Window::LockFocusOn(View* view) {
  if (!host_->isVisible()) return nullptr;
  if (focus_views_.empty()) {
    QBackingStore& store = host_->Store();
    store.beginPaint(QRect(QPoint(0, 0), host_->size()));
    painting_ = true;
    focus_context_ = std::make_unique<graphics2d::Context>(store.paintDevice(), host_->width(),
                                                           host_->height(), true);
  }
  focus_views_.push_back(view);
  PlaceFocus(*view);
  return focus_context_.get();
}

// Puts the shared context in `view`'s coordinates.
void Window::PlaceFocus(const View& view) {
  QPainter& p = focus_context_->Painter();
  const Point o = view.OriginInWindow();
  p.setClipping(false);
  p.resetTransform();
  p.translate(o.x, host_->height() - o.y);
  if (!view.IsFlipped()) p.scale(1, -1);
}

void Window::UnlockFocus() {
  if (focus_views_.empty()) return;
  focus_views_.pop_back();
  if (!focus_views_.empty()) {
    PlaceFocus(*focus_views_.back());
    return;
  }
  focus_context_.reset();
  QBackingStore& store = host_->Store();
  store.endPaint();
  painting_ = false;
  store.flush(QRect(QPoint(0, 0), host_->size()));
}

}  // namespace pdx::appkit
