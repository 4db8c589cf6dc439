#include "foundation/notification_center.h"

#include <algorithm>

namespace pdx::foundation {

NotificationCenter& NotificationCenter::Default() {
  // Never destroyed: threads may still post while the process exits.
  static auto* center = new NotificationCenter;
  return *center;
}

ObserverToken NotificationCenter::AddObserver(std::string_view name, const void* object,
                                              Callback callback, const void* owner) {
  auto e = std::make_shared<Entry>();
  e->name = std::string(name);
  e->object = object;
  e->owner = owner;
  e->callback = std::move(callback);
  std::lock_guard lock(mutex_);
  e->token = next_token_++;
  if (e->name.empty()) {
    any_name_.push_back(e);
  } else {
    by_name_[e->name].push_back(e);
  }
  by_token_.emplace(e->token, e);
  return e->token;
}

void NotificationCenter::Unlink(const EntryPtr& e) {
  e->alive.store(false, std::memory_order_release);
  auto drop = [&](std::vector<EntryPtr>& list) {
    list.erase(std::remove(list.begin(), list.end(), e), list.end());
  };
  if (e->name.empty()) {
    drop(any_name_);
  } else if (auto it = by_name_.find(e->name); it != by_name_.end()) {
    drop(it->second);
    if (it->second.empty()) by_name_.erase(it);
  }
  by_token_.erase(e->token);
}

bool NotificationCenter::RemoveObserver(ObserverToken token) {
  std::lock_guard lock(mutex_);
  auto it = by_token_.find(token);
  if (it == by_token_.end()) return false;
  EntryPtr e = it->second;
  Unlink(e);
  return true;
}

void NotificationCenter::RemoveObservers(const void* owner) {
  std::lock_guard lock(mutex_);
  std::vector<EntryPtr> doomed;
  for (const auto& [token, e] : by_token_) {
    if (e->owner == owner) doomed.push_back(e);
  }
  for (const auto& e : doomed) Unlink(e);
}

void NotificationCenter::RemoveObservers(const void* owner, std::string_view name,
                                         const void* object) {
  std::lock_guard lock(mutex_);
  std::vector<EntryPtr> doomed;
  for (const auto& [token, e] : by_token_) {
    if (e->owner != owner) continue;
    if (!name.empty() && e->name != name) continue;
    if (object != nullptr && e->object != object) continue;
    doomed.push_back(e);
  }
  for (const auto& e : doomed) Unlink(e);
}

void NotificationCenter::Post(const Notification& n) {
  // Take the matching registrations under the lock, deliver without it, so
  // observers may add and remove registrations (and post) as they please.
  std::vector<EntryPtr> targets;
  {
    std::lock_guard lock(mutex_);
    const std::vector<EntryPtr>* named = nullptr;
    if (auto it = by_name_.find(n.name); it != by_name_.end()) named = &it->second;
    const std::size_t n_named = named ? named->size() : 0;
    targets.reserve(n_named + any_name_.size());
    std::size_t i = 0, j = 0;
    auto wants = [&](const EntryPtr& e) { return e->object == nullptr || e->object == n.object; };
    while (i < n_named || j < any_name_.size()) {
      const EntryPtr* next;
      if (j == any_name_.size() || (i < n_named && (*named)[i]->token < any_name_[j]->token)) {
        next = &(*named)[i++];
      } else {
        next = &any_name_[j++];
      }
      if (wants(*next)) targets.push_back(*next);
    }
  }
  for (const EntryPtr& e : targets) {
    if (!e->alive.load(std::memory_order_acquire)) continue;
    e->callback(n);
  }
}

void NotificationCenter::Post(std::string_view name, const void* object, Dictionary user_info) {
  Post(Notification{std::string(name), object, std::move(user_info), nullptr});
}

std::size_t NotificationCenter::ObserverCount() const {
  std::lock_guard lock(mutex_);
  return by_token_.size();
}

}  // namespace pdx::foundation
