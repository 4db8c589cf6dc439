#include "appkit/application.h"

#include "foundation/notification_center.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>

#include <clocale>
#include <cstdlib>

#include "appkit/event_dispatcher.h"
#include "appkit/key_map.h"
#include "appkit/window.h"
#include "foundation/user_defaults.h"

namespace pdx::appkit {

namespace {
Application* g_app = nullptr;
int g_argc = 1;
char g_arg0[] = "pendralux";
char* g_argv[] = {g_arg0, nullptr};
}  // namespace

void ResetNumericLocale() {
  std::setlocale(LC_NUMERIC, "C");
}

Application::Application() = default;

Application* Application::Shared() {
  return g_app;
}

Application& Application::Start(bool headless) {
  if (g_app) return *g_app;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (headless || ((!display || !*display) && (!wayland || !*wayland)))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  else if (display && *display && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  auto* app = new Application;
  foundation::RunLoop::SetMainThread();
  app->loop_ = foundation::RunLoop::Main().shared_from_this();
  // Qt takes ownership of the dispatcher.
  auto* dispatcher = new RunLoopEventDispatcher(app->loop_);
  QCoreApplication::setEventDispatcher(dispatcher);
  app->qt_ = std::make_unique<QApplication>(g_argc, g_argv);
  CurrentModifierMapping().swap_command_and_control =
      foundation::UserDefaults::Standard().BoolForKey(kSwapCommandAndControlDefault);
  if (QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration())
    dispatcher->SetPlatformDispatcher(platform->createEventDispatcher());
  ResetNumericLocale();
  g_app = app;
  return *app;
}

void Application::PostEvent(const Event& event, bool at_start) {
  if (at_start)
    queue_.push_front(event);
  else
    queue_.push_back(event);
  ScheduleDispatch();
}

// A perform in the common modes: it ends a waiting tracking loop's turn,
// and outside tracking hands the queued records to their windows.
void Application::ScheduleDispatch() {
  if (dispatch_pending_) return;
  dispatch_pending_ = true;
  loop_->Perform([this] {
    dispatch_pending_ = false;
    if (tracking_depth_ == 0) DispatchQueued();
  });
}

void Application::DispatchQueued() {
  while (!queue_.empty() && tracking_depth_ == 0) {
    const Event e = queue_.front();
    queue_.pop_front();
    SendEvent(e);
  }
}

std::optional<Event> Application::NextEventMatchingMask(EventMask mask, base::HostTime until,
                                                        std::string_view mode, bool dequeue) {
  ++tracking_depth_;
  std::optional<Event> found;
  for (;;) {
    RunLoopEventDispatcher::DeliverQtEvents();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->Mask() & mask) {
        found = *it;
        if (dequeue) queue_.erase(it);
        break;
      }
    }
    if (found || base::HostTimeNow() >= until) break;
    loop_->RunOnce(mode, until);
  }
  --tracking_depth_;
  // Records left for others are dispatched once tracking is over.
  if (tracking_depth_ == 0 && !queue_.empty()) ScheduleDispatch();
  return found;
}

void Application::DiscardEventsMatchingMask(EventMask mask) {
  std::erase_if(queue_, [mask](const Event& e) { return (e.Mask() & mask) != 0; });
}

void Application::SendEvent(const Event& event) {
  Window* w = WindowWithNumber(event.WindowNumber());
  if (!w) w = KeyWindow();
  if (w) w->SendEvent(event);
}

void Application::StartPeriodicEvents(double delay, double period) {
  StopPeriodicEvents();
  const base::HostTime first = base::HostTimeNow() + foundation::SecondsToHostTime(delay);
  periodic_ = foundation::Timer::Create(first, foundation::SecondsToHostTime(period),
                                        [this](foundation::Timer&) {
                                          for (const Event& e : queue_)
                                            if (e.Type() == EventType::kPeriodic) return;
                                          EventFields f;
                                          f.type = EventType::kPeriodic;
                                          f.timestamp = EventTimeNow();
                                          f.modifier_flags = CurrentModifierFlags();
                                          PostEvent(Event(std::move(f)));
                                        });
  loop_->AddTimer(periodic_, foundation::kCommonRunLoopModes);
}

void Application::StopPeriodicEvents() {
  if (periodic_) periodic_->Invalidate();
  periodic_.reset();
  DiscardEventsMatchingMask(MaskOf(EventType::kPeriodic));
}

std::uint32_t Application::CurrentModifierFlags() const {
  return flags_source_ ? flags_source_() : held_flags_;
}

void Application::SetModifierFlagsSourceForTesting(std::function<std::uint32_t()> source) {
  flags_source_ = std::move(source);
}

void Application::AddWindow(Window* window) {
  windows_.push_back(window);
}

void Application::RemoveWindow(Window* window) {
  std::erase(windows_, window);
  if (key_window_ == window) SetKeyWindow(nullptr);
}

Window* Application::WindowWithNumber(int number) const {
  for (Window* w : windows_)
    if (w->WindowNumber() == number) return w;
  return nullptr;
}

void Application::SetKeyWindow(Window* window) {
  if (window == key_window_) return;
  Window* was = key_window_;
  key_window_ = window;
  auto& center = foundation::NotificationCenter::Default();
  if (was) center.Post(kWindowDidResignKeyNotification, was);
  if (window) center.Post(kWindowDidBecomeKeyNotification, window);
}

Window* Application::KeyWindow() const {
  return key_window_;
}

void Application::RunUntilIdle() {
  RunLoopEventDispatcher::DeliverQtEvents();
  while (loop_->RunUntilIdle(foundation::kDefaultRunLoopMode))
    RunLoopEventDispatcher::DeliverQtEvents();
}

}  // namespace pdx::appkit
