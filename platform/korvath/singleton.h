// The base of the performance layer's singletons. A class T derives from
// KtSingleton<T>; users call T::sharedInstance(), which makes the one
// instance on first use and keeps it in the class's own slot, reached
// through T::singleton() and T::setSingleton() (a class may declare its own
// pair to keep the instance elsewhere). releaseSharedInstance() drops it;
// the next sharedInstance() makes a new one.
//
// A class whose constructor is not public names KtSingleton<T> its friend.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace pdx::korvath {

template <typename T>
class KtSingleton {
 public:
  static std::shared_ptr<T> sharedInstance() {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    std::shared_ptr<T> instance = T::singleton();
    if (!instance) {
      instance = std::shared_ptr<T>(new T());
      T::setSingleton(instance);
    }
    return instance;
  }

  static void releaseSharedInstance() {
    std::shared_ptr<T> old;
    {
      std::lock_guard<std::recursive_mutex> lock(Mutex());
      old = T::singleton();
      T::setSingleton(nullptr);
    }
    // The instance goes (when nobody else holds it) outside the lock, so its
    // destructor may use other singletons, or this one again.
  }

  static std::shared_ptr<T> singleton() { return Slot(); }
  static void setSingleton(std::shared_ptr<T> instance) { Slot() = std::move(instance); }

 protected:
  KtSingleton() = default;
  ~KtSingleton() = default;

 private:
  static std::shared_ptr<T>& Slot() {
    static std::shared_ptr<T> slot;
    return slot;
  }
  static std::recursive_mutex& Mutex() {
    static std::recursive_mutex mutex;
    return mutex;
  }
};

}  // namespace pdx::korvath
