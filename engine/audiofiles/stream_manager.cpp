#include "audiofiles/stream_manager.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "audiofiles/audio_file_converter.h"
#include "audiofiles/file_use_guard.h"

namespace pdx {
namespace {

std::atomic<StreamManager*> g_manager{nullptr};


}  // namespace

StreamManager* StreamManagerInstance() { return g_manager.load(std::memory_order_acquire); }
void SetStreamManagerInstance(StreamManager* manager) {
  g_manager.store(manager, std::memory_order_release);
}

// --- feeder pool ---

FeederPool::FeederPool() : serve_(&ServeFeederRequest) { Initialize(); }

FeederPool::~FeederPool() {
  Stop();
  Destroy();
}

void FeederPool::Initialize() {
  ring_.assign(kSlots, Request{});
  count_ = read_index_ = write_index_ = 0;
  running_.fill(false);
  worker_count_ = 1;
  draining_ = stopped_ = 0;
}

OSStatus FeederPool::Start(pthread_attr_t* attributes, int priority) {
  ring_.assign(kSlots, Request{});
  count_ = read_index_ = write_index_ = 0;
  running_.fill(false);
  if (int e = pthread_mutex_init(&mutex_, nullptr); e != 0) return e;
  pthread_cond_init(&drained_, nullptr);
  pthread_cond_init(&space_, nullptr);
  pthread_cond_init(&work_, nullptr);
  initialised_ = true;
  priority_ = priority;
  int policy = SCHED_OTHER;
  if (attributes) pthread_attr_getschedpolicy(attributes, &policy);
  const bool realtime = policy == SCHED_RR || policy == SCHED_FIFO;
  if (realtime) {
    sched_param param{};
    param.sched_priority = priority;
    pthread_attr_setschedparam(attributes, &param);
  }
  for (std::uint32_t i = 0; i < worker_count_; ++i) {
    int e = pthread_create(&workers_[i], realtime ? attributes : nullptr, &FeederPool::WorkerMain,
                           this);
    if (e != 0) return e;
    running_[i] = true;
  }
  Resume();
  return 0;
}

void FeederPool::Resume() {
  pthread_mutex_lock(&mutex_);
  draining_ = stopped_ = 0;
  pthread_cond_broadcast(&work_);
  pthread_cond_broadcast(&space_);
  pthread_mutex_unlock(&mutex_);
}

OSStatus FeederPool::Enqueue(AudioFileConverter* target, const AudioFileRequest& request) {
  if (!initialised_) return -1;
  pthread_mutex_lock(&mutex_);
  while ((write_index_ + 1) % kSlots == read_index_) {
    if (draining_ || stopped_) {
      pthread_mutex_unlock(&mutex_);
      return -1;
    }
    pthread_cond_wait(&space_, &mutex_);
  }
  if (draining_ || stopped_) {
    pthread_mutex_unlock(&mutex_);
    return -1;
  }
  ring_[write_index_].target = target;
  ring_[write_index_].request = request;
  ++count_;
  write_index_ = (write_index_ + 1) % kSlots;
  pthread_cond_broadcast(&work_);
  pthread_mutex_unlock(&mutex_);
  return 0;
}

std::uint32_t FeederPool::pending() {
  if (!initialised_) return 0;
  pthread_mutex_lock(&mutex_);
  const std::uint32_t n = count_;
  pthread_mutex_unlock(&mutex_);
  return n;
}

OSStatus FeederPool::Stop() {
  if (!initialised_) return 0;
  pthread_mutex_lock(&mutex_);
  if (draining_ || stopped_) {
    pthread_mutex_unlock(&mutex_);
  } else {
    draining_ = 1;
    while (read_index_ != write_index_) pthread_cond_wait(&drained_, &mutex_);
    stopped_ = 1;
    draining_ = 0;
    pthread_cond_broadcast(&work_);
    pthread_cond_broadcast(&space_);
    pthread_mutex_unlock(&mutex_);
  }
  // Workers end between requests, when they find the ring empty and the
  // pool stopped: a stop flag, a broadcast and a join.
  for (std::uint32_t i = 0; i < kMaxWorkers; ++i) {
    if (running_[i]) {
      pthread_join(workers_[i], nullptr);
      running_[i] = false;
    }
  }
  return 0;
}

void FeederPool::Destroy() {
  if (!initialised_) return;
  pthread_mutex_destroy(&mutex_);
  pthread_cond_destroy(&drained_);
  pthread_cond_destroy(&space_);
  pthread_cond_destroy(&work_);
  initialised_ = false;
}

void* FeederPool::WorkerMain(void* self) {
  SetAudioFileThreadRole(AudioFileThreadRole::kWorker);
  auto* pool = static_cast<FeederPool*>(self);
  if (pool->nice_offset_ != 0) {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, tid, getpriority(PRIO_PROCESS, tid) + pool->nice_offset_);
  }
  pool->Work();
  return nullptr;
}

void FeederPool::Work() {
  for (;;) {
    pthread_mutex_lock(&mutex_);
    while (count_ == 0) {
      if (stopped_) {
        pthread_mutex_unlock(&mutex_);
        return;
      }
      pthread_cond_wait(&work_, &mutex_);
    }
    if (stopped_) {
      pthread_mutex_unlock(&mutex_);
      return;
    }
    Request r = ring_[read_index_];
    read_index_ = (read_index_ + 1) % kSlots;
    --count_;
    pthread_cond_broadcast(&space_);
    if (count_ == 0) pthread_cond_signal(&drained_);
    pthread_mutex_unlock(&mutex_);
    serve_(r.target, &r.request);
  }
}

void ServeFeederRequest(AudioFileConverter* target, AudioFileRequest* request) {
  if (!target || !request) return;
  // The completion runs last: once it has run the caller may go on and
  // close the file, so nothing here touches the converter after it but
  // the end of the request, which a close waits for.
  const AudioFileCompletionProc completion = request->completion;
  void* refcon = request->completionRefcon;
  request->completion = nullptr;
  try {
    if (target->client_position() != request->position) {
      target->set_client_position(request->position);
      target->SeekToFrame(request->position);
    }
    target->ReadFrames(request);
    target->set_client_position(target->client_position() +
                                static_cast<std::int32_t>(request->requestCount));
  } catch (...) {
    // The request is dropped; a waiting reader learns it from the status.
    target->FailRequest(request);
  }
  if (completion) completion(refcon);
  target->EndRequest();
}

// --- manager ---

StreamManager::StreamManager() {
  InitDiskList(&disks_);
  statistics_.Init();
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy_, &param);
  priority_ = param.sched_priority;
  min_priority_ = sched_get_priority_min(policy_);
  max_priority_ = sched_get_priority_max(policy_);
  pthread_attr_init(&attributes_);
  pthread_attr_setinheritsched(&attributes_, PTHREAD_EXPLICIT_SCHED);
  const bool realtime = policy_ == SCHED_RR || policy_ == SCHED_FIFO;
  pthread_attr_setschedpolicy(&attributes_, realtime ? SCHED_RR : SCHED_OTHER);
  pthread_attr_setschedparam(&attributes_, &param);
}

StreamManager::~StreamManager() {
  if (started()) Stop();
  statistics_.End();
  pthread_attr_destroy(&attributes_);
}

DeferredReadQueue* StreamManager::StreamEntry(std::uint32_t disk_index) {
  return disk_index < streams_.size() ? streams_[disk_index].get() : nullptr;
}

void StreamManager::TearDown() {
  for (auto& s : streams_) {
    if (s) s->StopIfRunning();
  }
  streams_.clear();
  pool_b_.reset();
  pool_a_.reset();
  flags_ &= static_cast<std::uint16_t>(~1u);
}

OSStatus StreamManager::Start() {
  if (started()) return 0;
  statistics_.Begin();
  StreamPrefFlags();
  StreamPrefTrace();
  StreamPrefReadAhead();
  StreamPrefFeederRange();
  const bool realtime = policy_ == SCHED_RR || policy_ == SCHED_FIFO;
  auto make_pool = [&](std::unique_ptr<FeederPool>& pool, int priority, int nice_offset) {
    pool = std::make_unique<FeederPool>();
    pool->set_nice_offset(nice_offset);
    return pool->Start(&attributes_, priority);
  };
  OSStatus st = make_pool(pool_a_, priority_, 0);
  if (st == 0) {
    const int lower = realtime ? std::max(min_priority_, priority_ - 2) : priority_;
    st = make_pool(pool_b_, lower, realtime ? 0 : 2);
  }
  if (st == 0) {
    // One deferred-read queue for asynchronous raw byte reads (queue 0);
    // every file uses it whatever its disk.
    auto queue = std::make_unique<DeferredReadQueue>();
    st = queue->Start(nullptr, 0);
    if (st == 0) streams_.push_back(std::move(queue));
  }
  if (st != 0) {
    TearDown();
    return st;
  }
  flags_ |= 1;
  return 0;
}

OSStatus StreamManager::Stop() {
  if (!started()) return 0;
  statistics_.End();
  StreamPrefFlags();
  StreamPrefTrace();
  StreamPrefReadAhead();
  StreamPrefFeederRange();
  OSStatus st = 0;
  for (auto& s : streams_) {
    if (s) st = s->StopIfRunning();
  }
  streams_.clear();
  if (pool_b_) st = pool_b_->Stop();
  pool_b_.reset();
  if (pool_a_) st = pool_a_->Stop();
  pool_a_.reset();
  flags_ &= static_cast<std::uint16_t>(~1u);
  return st;
}

}  // namespace pdx
