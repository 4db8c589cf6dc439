// The deferred-task service of a driver: the cycle may not touch the disk,
// so it hands the record, bounce and read work to tasks that run soon on a
// thread of normal priority. Installing a task from the cycle is an atomic
// flag and a semaphore post: no lock, no allocation. A task stays pending
// (its parameter word holds the driver) until its procedure has finished.
#pragma once

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace pdx {

class CAudioDriver;

struct DriverTask {
  using Procedure = void (*)(CAudioDriver* driver, DriverTask* task);
  // The queue type the open sets (7 for the driver's tasks).
  std::int16_t queue_type = 0;
  Procedure procedure = nullptr;
  // Non-null while the task is pending.
  std::atomic<CAudioDriver*> parameter{nullptr};
  // Set by the installation, taken by the service thread.
  std::atomic<bool> installed{false};
};

class DeferredTaskService {
 public:
  static constexpr int kMaxTasks = 8;

  DeferredTaskService();
  ~DeferredTaskService();  // stops
  DeferredTaskService(const DeferredTaskService&) = delete;
  DeferredTaskService& operator=(const DeferredTaskService&) = delete;

  // Registers a task the service may run (control thread, before Start).
  void Register(DriverTask* task);
  // Starts and stops the service thread; Stop waits for a running task
  // and drops the ones not yet run (their parameter words are cleared).
  void Start();
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // Queues a registered task to run soon. Real-time safe. False when the
  // service is not running.
  bool Install(DriverTask* task) noexcept;
  // Waits until no task is queued or running (tests and shutdown).
  void WaitIdle();

 private:
  void Loop();

  std::array<DriverTask*, kMaxTasks> tasks_{};
  int count_ = 0;
  sem_t signal_;
  std::atomic<bool> run_{false};
  std::atomic<int> busy_{0};
  std::thread thread_;
};

}  // namespace pdx
