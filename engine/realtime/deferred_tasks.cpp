#include "realtime/deferred_tasks.h"

#include <cerrno>
#include <chrono>

namespace pdx {

DeferredTaskService::DeferredTaskService() {
  ::sem_init(&signal_, 0, 0);
}

DeferredTaskService::~DeferredTaskService() {
  Stop();
  ::sem_destroy(&signal_);
}

void DeferredTaskService::Register(DriverTask* task) {
  if (!task || count_ >= kMaxTasks) return;
  for (int i = 0; i < count_; ++i)
    if (tasks_[i] == task) return;
  tasks_[count_++] = task;
}

void DeferredTaskService::Start() {
  if (thread_.joinable()) return;
  run_.store(true);
  thread_ = std::thread([this] { Loop(); });
}

void DeferredTaskService::Stop() {
  if (!thread_.joinable()) return;
  run_.store(false);
  ::sem_post(&signal_);
  thread_.join();
  // Tasks that were queued but not run are no longer pending.
  for (int i = 0; i < count_; ++i) {
    if (tasks_[i]->installed.exchange(false)) tasks_[i]->parameter.store(nullptr);
  }
}

bool DeferredTaskService::Install(DriverTask* task) noexcept {
  if (!run_.load(std::memory_order_acquire)) return false;
  task->installed.store(true, std::memory_order_release);
  ::sem_post(&signal_);
  return true;
}

void DeferredTaskService::WaitIdle() {
  for (;;) {
    bool queued = false;
    for (int i = 0; i < count_; ++i) queued = queued || tasks_[i]->installed.load();
    if (!queued && busy_.load() == 0) return;
    if (!run_.load()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void DeferredTaskService::Loop() {
  while (run_.load(std::memory_order_acquire)) {
    while (::sem_wait(&signal_) != 0 && errno == EINTR) {
    }
    if (!run_.load(std::memory_order_acquire)) break;
    for (int i = 0; i < count_; ++i) {
      DriverTask* task = tasks_[i];
      busy_.fetch_add(1);
      if (task->installed.exchange(false, std::memory_order_acq_rel)) {
        CAudioDriver* driver = task->parameter.load(std::memory_order_acquire);
        if (task->procedure)
          task->procedure(driver, task);
        else
          task->parameter.store(nullptr, std::memory_order_release);
      }
      busy_.fetch_sub(1);
    }
  }
}

}  // namespace pdx
