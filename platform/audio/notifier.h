// The layer's one notification thread. Property listeners of devices and of
// the hardware are called here and nowhere else: never on the thread that
// changed a property, never on a device's I/O thread. Control threads post
// through a queue; I/O threads (and other callbacks that must not block,
// such as a sound server's shutdown hook) post through a fixed lock-free
// ring that takes no lock and allocates nothing.
#pragma once

#include <semaphore.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/records.h"

namespace pdx::audio {

// The section of a device event: one direction, or the whole device.
enum class Section : std::uint8_t { kOutput = 0, kInput = 1, kGlobal = 2 };

struct Event {
  enum class Kind : std::uint8_t {
    kDevice,    // a device property changed: call the device's listeners
    kHardware,  // a hardware property changed: call the hardware listeners
    kBackend,   // a backend asks for work on this thread (device, property)
  };
  Kind kind = Kind::kDevice;
  Section section = Section::kGlobal;
  DeviceID device = kNoDevice;
  std::uint32_t channel = 0;
  PropertyID property = 0;
  std::uint64_t seq = 0;  // set when posted
};

// A bounded multi-producer, single-consumer queue of trivially copyable
// values. Push and pop are lock-free and allocation-free.
template <typename T, std::size_t N>
class MpscRing {
  static_assert((N & (N - 1)) == 0, "capacity must be a power of two");

 public:
  MpscRing() {
    for (std::size_t i = 0; i < N; ++i) cells_[i].seq.store(i, std::memory_order_relaxed);
  }
  bool Push(const T& v) noexcept {
    std::size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& c = cells_[pos & (N - 1)];
      const std::size_t seq = c.seq.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
      if (diff == 0) {
        if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          c.value = v;
          c.seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // full
      } else {
        pos = tail_.load(std::memory_order_relaxed);
      }
    }
  }
  // Positions claimed so far (pushed or being pushed).
  std::size_t Claimed() const noexcept { return tail_.load(std::memory_order_acquire); }
  bool Pop(T* out) noexcept {
    Cell& c = cells_[head_ & (N - 1)];
    if (c.seq.load(std::memory_order_acquire) != head_ + 1) return false;
    *out = c.value;
    c.seq.store(head_ + N, std::memory_order_release);
    ++head_;
    return true;
  }

 private:
  struct Cell {
    std::atomic<std::size_t> seq;
    T value;
  };
  std::array<Cell, N> cells_;
  std::atomic<std::size_t> tail_{0};
  std::size_t head_ = 0;  // the consumer's alone
};

class Notifier {
 public:
  using BackendHandler = std::function<void(DeviceID, PropertyID)>;

  explicit Notifier(BackendHandler backend_handler = {});
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Registrations. A device listener names a device, a channel (or
  // kWildcardChannel), a section (0 output, 1 input, kWildcardSection) and
  // a property (or kWildcardProperty). Adding the same registration again
  // only replaces its client data. A listener hears only of changes posted
  // after it was added.
  Status AddDeviceListener(DeviceID device, std::uint32_t channel, std::uint8_t section,
                           PropertyID property, DevicePropertyListenerProc proc, void* client);
  // After this returns the listener is not called again (when called on
  // another thread, it waits for a call in progress to end).
  Status RemoveDeviceListener(DeviceID device, std::uint32_t channel, std::uint8_t section,
                              PropertyID property, DevicePropertyListenerProc proc);
  Status AddHardwareListener(PropertyID property, HardwarePropertyListenerProc proc, void* client);
  Status RemoveHardwareListener(PropertyID property, HardwarePropertyListenerProc proc);
  std::size_t DeviceListenerCount(DeviceID device) const;
  std::size_t HardwareListenerCount() const;

  // Posts an event from a thread that may block briefly (never an I/O thread).
  void Post(Event e);
  // Posts from an I/O thread or a callback that must not block; false when
  // the ring is full and the event was dropped.
  bool PostFromRealtime(Event e) noexcept;
  // Blocks until every event posted before the call has been delivered.
  // Returns at once on the notification thread itself.
  void Drain();

  bool OnNotificationThread() const { return std::this_thread::get_id() == thread_id_.load(); }
  std::thread::id ThreadId() const { return thread_id_.load(); }
  std::uint64_t DroppedRealtimeEvents() const { return dropped_.load(); }

 private:
  struct DeviceListener {
    std::uint64_t key;
    std::uint64_t since;  // events up to this sequence number came before it
    DeviceID device;
    std::uint32_t channel;
    std::uint8_t section;
    PropertyID property;
    DevicePropertyListenerProc proc;
    void* client;
  };
  struct HardwareListener {
    std::uint64_t key;
    std::uint64_t since;
    PropertyID property;
    HardwarePropertyListenerProc proc;
    void* client;
  };

  void Run();
  void Deliver(const Event& e);
  bool StillRegistered(std::uint64_t key) const;
  void Delivered();

  BackendHandler backend_handler_;

  mutable std::mutex registry_mutex_;
  std::vector<DeviceListener> device_listeners_;
  std::vector<HardwareListener> hardware_listeners_;
  std::uint64_t next_key_ = 1;
  std::atomic<std::uint64_t> next_seq_{1};

  // Held by the notification thread while it calls listeners, and by
  // removers on other threads, so that a removed listener is never called.
  std::mutex dispatch_mutex_;

  std::mutex queue_mutex_;
  std::deque<Event> queue_;
  MpscRing<Event, 1024> ring_;
  sem_t wake_;

  // Drain compares what was posted with what has been delivered, per source.
  std::uint64_t queue_posted_ = 0;  // under queue_mutex_
  std::atomic<std::uint64_t> queue_delivered_{0};
  std::atomic<std::uint64_t> ring_delivered_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::mutex drain_mutex_;
  std::condition_variable drained_;

  std::atomic<bool> stop_{false};
  std::atomic<std::thread::id> thread_id_{};
  std::thread thread_;
};

}  // namespace pdx::audio
