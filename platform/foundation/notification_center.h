// Notifications: named broadcasts from a sender to whoever registered
// interest. A centre delivers each posted notification synchronously, on the
// posting thread, to the observers that match its name and sender, in the
// order they were added.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/value.h"

namespace pdx::foundation {

struct Notification {
  std::string name;
  // The sender's identity; compared by address only, never dereferenced.
  const void* object = nullptr;
  Dictionary user_info;
  // Keeps the sender alive while the notification exists (a notification
  // whose object is a data block it carries, for example). Optional.
  std::shared_ptr<const void> object_ref;

  // A notification that owns its object; `object` is `ref.get()`.
  template <typename T>
  static Notification Retaining(std::string name, std::shared_ptr<const T> ref,
                                Dictionary user_info = {}) {
    Notification n{std::move(name), ref.get(), std::move(user_info), nullptr};
    n.object_ref = std::move(ref);
    return n;
  }
};

// Identifies one registration; 0 is never a valid token.
using ObserverToken = std::uint64_t;

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process-wide centre.
  static NotificationCenter& Default();

  // Registers `callback` for notifications named `name` (empty: every name)
  // from `object` (null: any sender). `owner` tags the registration so that
  // RemoveObservers(owner) drops all of an object's registrations at once.
  // May be called from any thread, also from inside a delivery; an observer
  // added during a delivery does not receive that notification.
  ObserverToken AddObserver(std::string_view name, const void* object, Callback callback,
                            const void* owner = nullptr);

  // Removes one registration. Safe during a delivery: a removed observer is
  // not called again, even later in the delivery that is under way. (A
  // callback already running on another thread finishes.) Returns false for
  // an unknown or already removed token.
  bool RemoveObserver(ObserverToken token);
  // Removes every registration tagged with `owner`.
  void RemoveObservers(const void* owner);
  // Removes the registrations tagged with `owner` whose name is `name` and
  // whose sender is `object`; an empty name or a null object matches any.
  void RemoveObservers(const void* owner, std::string_view name, const void* object);

  // Delivers `n` now, on this thread, to every matching observer.
  void Post(const Notification& n);
  void Post(std::string_view name, const void* object = nullptr, Dictionary user_info = {});

  // Number of registrations (tests).
  std::size_t ObserverCount() const;

 private:
  struct Entry {
    ObserverToken token = 0;
    std::string name;  // empty: every name
    const void* object = nullptr;
    const void* owner = nullptr;
    Callback callback;
    std::atomic<bool> alive{true};
  };
  using EntryPtr = std::shared_ptr<Entry>;

  void Unlink(const EntryPtr& e);  // mutex_ held

  mutable std::mutex mutex_;
  ObserverToken next_token_ = 1;
  // Registrations by name; those for every name are kept apart. Tokens grow
  // with each addition, so merging the two lists by token restores the order
  // of addition.
  std::unordered_map<std::string, std::vector<EntryPtr>> by_name_;
  std::vector<EntryPtr> any_name_;
  std::unordered_map<ObserverToken, EntryPtr> by_token_;
};

// Removes its registration when it goes out of scope.
class ScopedObserver {
 public:
  ScopedObserver() = default;
  ScopedObserver(NotificationCenter& center, ObserverToken token)
      : center_(&center), token_(token) {}
  ~ScopedObserver() { Reset(); }
  ScopedObserver(ScopedObserver&& o) noexcept : center_(o.center_), token_(o.token_) {
    o.token_ = 0;
  }
  ScopedObserver& operator=(ScopedObserver&& o) noexcept {
    if (this != &o) {
      Reset();
      center_ = o.center_;
      token_ = o.token_;
      o.token_ = 0;
    }
    return *this;
  }
  ScopedObserver(const ScopedObserver&) = delete;
  ScopedObserver& operator=(const ScopedObserver&) = delete;

  void Reset() {
    if (token_ != 0 && center_ != nullptr) center_->RemoveObserver(token_);
    token_ = 0;
  }
  ObserverToken token() const { return token_; }

 private:
  NotificationCenter* center_ = nullptr;
  ObserverToken token_ = 0;
};

}  // namespace pdx::foundation
