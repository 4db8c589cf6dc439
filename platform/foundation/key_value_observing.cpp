#include "foundation/key_value_observing.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "base/system_log.h"

namespace pdx::foundation {
namespace {

struct DependentKey {
  std::string class_name;
  std::string key;
  std::vector<std::string> affecting;
};

std::mutex& DependentMutex() {
  static std::mutex m;
  return m;
}
std::vector<DependentKey>& DependentKeys() {
  static std::vector<DependentKey> keys;
  return keys;
}

// The keys of `object` that change when `key` changes: the key itself and
// every key registered as depending on it.
std::vector<std::string> AffectedKeys(const Object& object, std::string_view key) {
  std::vector<std::string> keys{std::string(key)};
  std::lock_guard lock(DependentMutex());
  for (const DependentKey& d : DependentKeys()) {
    if (std::find(d.affecting.begin(), d.affecting.end(), key) == d.affecting.end()) continue;
    if (!object.IsKindOfClass(d.class_name)) continue;
    if (std::find(keys.begin(), keys.end(), d.key) == keys.end()) keys.push_back(d.key);
  }
  return keys;
}

std::pair<std::string, std::string> SplitKeyPath(std::string_view path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos) return {std::string(path), std::string()};
  return {std::string(path.substr(0, dot)), std::string(path.substr(dot + 1))};
}

// Observes the object named by a path's first key for the rest of the path
// and reports its changes to the outer observer as changes of the whole
// path of the outer object.
class Forwarder final : public KeyValueObserver {
 public:
  Forwarder(KeyValueObserver* outer, std::string key_path, Object* owner, void* context)
      : outer_(outer), key_path_(std::move(key_path)), owner_(owner), context_(context) {}
  void ObserveValueForKeyPath(std::string_view, Object*, const KeyValueChange& change,
                              void*) override {
    outer_->ObserveValueForKeyPath(key_path_, owner_, change, context_);
  }

 private:
  KeyValueObserver* outer_;
  std::string key_path_;
  Object* owner_;
  void* context_;
};

}  // namespace

struct ObservationInfo::Registration {
  KeyValueObserver* observer = nullptr;
  std::string key_path;
  std::string first;
  std::string rest;
  unsigned options = 0;
  void* context = nullptr;
  std::atomic<bool> active{true};
  // Two-segment paths: the observation of the inner object.
  std::unique_ptr<Forwarder> forwarder;
  std::weak_ptr<Object> inner;
};

struct ObservationInfo::Pending {
  std::string key;
  std::vector<std::pair<std::shared_ptr<Registration>, ObjectRef>> old_values;
};

ObservationInfo::ObservationInfo() = default;

namespace {

void Unbind(ObservationInfo::Registration& r) {
  if (!r.forwarder) return;
  if (ObjectRef inner = r.inner.lock()) RemoveObserver(*inner, r.forwarder.get(), r.rest);
  r.inner.reset();
}

void Bind(Object& owner, ObservationInfo::Registration& r) {
  Unbind(r);
  ObjectRef inner = owner.ValueForKey(r.first);
  if (!inner) return;
  if (!r.forwarder)
    r.forwarder = std::make_unique<Forwarder>(r.observer, r.key_path, &owner, r.context);
  AddObserver(*inner, r.forwarder.get(), r.rest, r.options & ~kObserveInitial);
  r.inner = inner;
}

}  // namespace

ObservationInfo::~ObservationInfo() {
  // The inner objects of two-segment paths may outlive this object: their
  // registrations of our forwarders go first.
  for (auto& r : registrations) Unbind(*r);
}

void RegisterDependentKeys(std::string_view class_name, std::string_view key,
                           std::vector<std::string> affecting) {
  std::lock_guard lock(DependentMutex());
  DependentKeys().push_back({std::string(class_name), std::string(key), std::move(affecting)});
}

ObjectRef ValueForKeyPath(const Object& object, std::string_view key_path) {
  auto [first, rest] = SplitKeyPath(key_path);
  ObjectRef value = object.ValueForKey(first);
  if (rest.empty() || !value) return value;
  return value->ValueForKey(rest);
}

void AddObserver(Object& object, KeyValueObserver* observer, std::string_view key_path,
                 unsigned options, void* context) {
  if (!observer || key_path.empty()) return;
  auto r = std::make_shared<ObservationInfo::Registration>();
  r->observer = observer;
  r->key_path = std::string(key_path);
  std::tie(r->first, r->rest) = SplitKeyPath(key_path);
  r->options = options;
  r->context = context;
  if (!r->rest.empty()) Bind(object, *r);
  ObservationInfo& info = object.Observations();
  {
    std::lock_guard lock(info.mutex);
    info.registrations.push_back(r);
  }
  if (options & kObserveInitial) {
    KeyValueChange change;
    if (options & kObserveNew) change.new_value = ValueForKeyPath(object, key_path);
    observer->ObserveValueForKeyPath(key_path, &object, change, context);
  }
}

void RemoveObserver(Object& object, KeyValueObserver* observer, std::string_view key_path,
                    void* context) {
  ObservationInfo* info = object.ObservationsIfAny();
  std::shared_ptr<ObservationInfo::Registration> removed;
  if (info) {
    std::lock_guard lock(info->mutex);
    auto& regs = info->registrations;
    // The most recent matching registration goes, as registrations pair.
    for (auto it = regs.rbegin(); it != regs.rend(); ++it) {
      const auto& r = *it;
      if (r->observer == observer && r->key_path == key_path &&
          (!context || r->context == context)) {
        removed = r;
        regs.erase(std::next(it).base());
        break;
      }
    }
  }
  if (!removed) {
    base::SystemLogF(
        "Cannot remove an observer for the key path \"{}\" because it is not registered", key_path);
    return;
  }
  removed->active.store(false, std::memory_order_release);
  Unbind(*removed);
}

std::size_t ObserverCount(const Object& object) {
  ObservationInfo* info = object.ObservationsIfAny();
  if (!info) return 0;
  std::lock_guard lock(info->mutex);
  return info->registrations.size();
}

void WillChangeValueForKey(Object& object, std::string_view key) {
  ObservationInfo* info = object.ObservationsIfAny();
  if (!info) return;
  const std::vector<std::string> keys = AffectedKeys(object, key);
  std::vector<std::shared_ptr<ObservationInfo::Registration>> matching;
  {
    std::lock_guard lock(info->mutex);
    for (const auto& r : info->registrations)
      if (std::find(keys.begin(), keys.end(), r->first) != keys.end()) matching.push_back(r);
  }
  ObservationInfo::Pending pending{std::string(key), {}};
  for (const auto& r : matching) {
    ObjectRef old_value;
    if (r->options & kObserveOld) old_value = ValueForKeyPath(object, r->key_path);
    if ((r->options & kObservePrior) && r->active.load(std::memory_order_acquire)) {
      KeyValueChange prior;
      prior.old_value = old_value;
      prior.is_prior = true;
      r->observer->ObserveValueForKeyPath(r->key_path, &object, prior, r->context);
    }
    pending.old_values.emplace_back(r, std::move(old_value));
  }
  std::lock_guard lock(info->mutex);
  info->pending.push_back(std::move(pending));
}

void DidChangeValueForKey(Object& object, std::string_view key) {
  ObservationInfo* info = object.ObservationsIfAny();
  if (!info) return;
  ObservationInfo::Pending pending;
  {
    std::lock_guard lock(info->mutex);
    auto& stack = info->pending;
    auto it = std::find_if(stack.rbegin(), stack.rend(),
                           [&](const ObservationInfo::Pending& p) { return p.key == key; });
    if (it == stack.rend()) return;  // no matching WillChange (or nobody observed then)
    pending = std::move(*it);
    stack.erase(std::next(it).base());
  }
  for (auto& [r, old_value] : pending.old_values) {
    if (!r->active.load(std::memory_order_acquire)) continue;
    if (!r->rest.empty()) Bind(object, *r);
    KeyValueChange change;
    change.old_value = std::move(old_value);
    if (r->options & kObserveNew) change.new_value = ValueForKeyPath(object, r->key_path);
    r->observer->ObserveValueForKeyPath(r->key_path, &object, change, r->context);
  }
}

}  // namespace pdx::foundation
