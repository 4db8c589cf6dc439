// Key-value observing: an observer registers with an object for a key or a
// two-segment key path ("keyboardLayer.keyboardIndex") and is told,
// synchronously on the changing thread, the old and new values whenever the
// object brackets a change of that key with WillChangeValueForKey and
// DidChangeValueForKey. A key can depend on others (a change of any of them
// reports it too). For a two-segment path the observer follows the object
// that the first key names: when the first key changes, the observation
// moves to the new object. Observers are not retained; an observer removes
// itself before it goes away, and an observed object drops its
// registrations when it goes away.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/object.h"

namespace pdx::foundation {

enum KeyValueObservingOptions : unsigned {
  kObserveNew = 1,
  kObserveOld = 2,
  kObserveInitial = 4,  // report once at registration
  kObservePrior = 8,    // report before the change as well
};

struct KeyValueChange {
  ObjectRef old_value;  // when kObserveOld was asked
  ObjectRef new_value;  // when kObserveNew was asked
  bool is_prior = false;
};

class KeyValueObserver {
 public:
  virtual ~KeyValueObserver() = default;
  virtual void ObserveValueForKeyPath(std::string_view key_path, Object* object,
                                      const KeyValueChange& change, void* context) = 0;
};

// Dependent keys: a change of any key in `affecting` also changes `key` of
// every object of `class_name` (and of derived classes). Thread-safe.
void RegisterDependentKeys(std::string_view class_name, std::string_view key,
                           std::vector<std::string> affecting);

void AddObserver(Object& object, KeyValueObserver* observer, std::string_view key_path,
                 unsigned options, void* context = nullptr);
// Removes the registration of `observer` for `key_path` (and `context` when
// it is not null); a missing registration logs one line and is ignored.
void RemoveObserver(Object& object, KeyValueObserver* observer, std::string_view key_path,
                    void* context = nullptr);
std::size_t ObserverCount(const Object& object);

// Brackets of a change of `key` on `object`; they nest and pair.
void WillChangeValueForKey(Object& object, std::string_view key);
void DidChangeValueForKey(Object& object, std::string_view key);

// Both brackets around `change`.
template <typename F>
void ChangeValueForKey(Object& object, std::string_view key, F&& change) {
  WillChangeValueForKey(object, key);
  change();
  DidChangeValueForKey(object, key);
}

// The value along a one- or two-segment key path.
ObjectRef ValueForKeyPath(const Object& object, std::string_view key_path);

// The per-object bookkeeping (created on first use, freed with the object).
class ObservationInfo {
 public:
  struct Registration;
  struct Pending;
  ObservationInfo();
  ~ObservationInfo();
  std::mutex mutex;
  std::vector<std::shared_ptr<Registration>> registrations;
  std::vector<Pending> pending;
};

}  // namespace pdx::foundation
