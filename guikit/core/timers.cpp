#include "core/timers.h"

#include <algorithm>
#include <vector>

#include "core/interface_thread.h"
#include "core/time_base.h"

namespace pdx::guikit {
namespace {

// A registry whose walks survive removal and creation inside a callback:
// a removal during a walk leaves a null that the walk skips and that is
// swept out when the outermost walk ends; entries added during a walk wait
// for the next one.
template <typename T>
class Registry {
 public:
  void Add(T* item) { items_.push_back(item); }
  void Remove(T* item) {
    for (auto& entry : items_) {
      if (entry == item) entry = nullptr;
    }
    if (walking_ == 0) Sweep();
  }
  template <typename F>
  void Walk(F&& visit) {
    ++walking_;
    const std::size_t count = items_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (T* item = items_[i]) visit(item);
    }
    if (--walking_ == 0) Sweep();
  }

 private:
  void Sweep() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }
  std::vector<T*> items_;
  int walking_ = 0;
};

Registry<GTimer>& Timers() {
  static Registry<GTimer> registry;
  return registry;
}

Registry<GPulseClient>& PulseClients() {
  static Registry<GPulseClient> registry;
  return registry;
}

std::int32_t Now() {
  return static_cast<std::int32_t>(GGetMillisecondsSinceStart());
}

}  // namespace

GTimer::GTimer(std::uint32_t interval, std::int32_t running)
    : running_(running), interval_(interval), last_fire_(0), fire_count_(running != 0 ? 1 : 0) {
  GAssertInterfaceThread();
  Timers().Add(this);
  last_fire_ = Now();
}

GTimer::~GTimer() {
  if (deleted_flag_ != nullptr) *deleted_flag_ = true;
  Timers().Remove(this);
}

void GTimer::Start() {
  fire_count_ = 1;
  running_ = 1;
  last_fire_ = Now();
}

void GTimer::Stop() {
  fire_count_ = 0;
  running_ = 0;
}

void GTimer::Poll(std::uint32_t now) {
  // Signed differences keep polling right across the tick's wrap.
  const std::int32_t elapsed =
      static_cast<std::int32_t>(now - static_cast<std::uint32_t>(last_fire_));
  if (elapsed < static_cast<std::int32_t>(interval_)) return;
  last_fire_ = static_cast<std::int32_t>(now);
  bool deleted = false;
  deleted_flag_ = &deleted;
  Fire(now);
  if (deleted) return;
  deleted_flag_ = nullptr;
  ++fire_count_;
}

void PollAllTimers() {
  GAssertInterfaceThread();
  const std::uint32_t now = GGetMillisecondsSinceStart();
  Timers().Walk([now](GTimer* t) {
    if (t->Running() != 0) t->Poll(now);
  });
}

GPulseClient::GPulseClient(std::int32_t enabled) : enabled_(enabled) {
  GAssertInterfaceThread();
  PulseClients().Add(this);
}

GPulseClient::~GPulseClient() {
  PulseClients().Remove(this);
}

void PulseAll(G42 callback) {
  GAssertInterfaceThread();
  PulseClients().Walk([&callback](GPulseClient* c) {
    if (c->Enabled() != 0) c->Pulse(callback);
  });
}

void HookAAll() {
  PulseClients().Walk([](GPulseClient* c) {
    if (c->Enabled() != 0) c->HookA();
  });
}

void HookBAll() {
  PulseClients().Walk([](GPulseClient* c) {
    if (c->Enabled() != 0) c->HookB();
  });
}

void GFrameworkPulse() {
  PollAllTimers();
  PulseAll(GFrameworkCallback());
}

}  // namespace pdx::guikit
