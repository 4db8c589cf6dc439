#include "audiofiles/file_use_guard.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "audiofiles/audio_file_object.h"
#include "audiofiles/data_source.h"

namespace pdx {
namespace {

pthread_mutex_t g_guard_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_guard_cond = PTHREAD_COND_INITIALIZER;

// Waits (mutex held) until the file is free or closing.
void WaitTurn(AudioFileFormatBase* file) {
  if (file->busy_count != 0) {
    ++file->waiting_count;
    while (file->busy_count != 0 && !file->closing) {
      pthread_cond_wait(&g_guard_cond, &g_guard_mutex);
    }
    --file->waiting_count;
  }
}

}  // namespace

bool BeginFileUse(AudioFileFormatBase* file) {
  pthread_mutex_lock(&g_guard_mutex);
  if (file->closing && pthread_equal(file->closer, pthread_self())) {
    ++file->busy_count;
    pthread_mutex_unlock(&g_guard_mutex);
    return true;
  }
  WaitTurn(file);
  if (file->closing) {
    // A closer waits for the waiting count to reach 0: let it look again.
    pthread_cond_broadcast(&g_guard_cond);
    pthread_mutex_unlock(&g_guard_mutex);
    return false;
  }
  ++file->busy_count;
  pthread_mutex_unlock(&g_guard_mutex);
  return true;
}

bool BeginFileClose(AudioFileFormatBase* file) {
  pthread_mutex_lock(&g_guard_mutex);
  WaitTurn(file);
  if (file->closing) {
    pthread_cond_broadcast(&g_guard_cond);
    pthread_mutex_unlock(&g_guard_mutex);
    return false;
  }
  ++file->busy_count;
  file->closing = 1;
  file->closer = pthread_self();
  pthread_cond_broadcast(&g_guard_cond);
  while (file->waiting_count != 0) pthread_cond_wait(&g_guard_cond, &g_guard_mutex);
  pthread_mutex_unlock(&g_guard_mutex);
  return true;
}

void EndFileUse(AudioFileFormatBase* file) {
  pthread_mutex_lock(&g_guard_mutex);
  if (file->busy_count != 0) --file->busy_count;
  pthread_cond_broadcast(&g_guard_cond);
  pthread_mutex_unlock(&g_guard_mutex);
}

std::uint32_t WaitingUsers(AudioFileFormatBase* file) {
  pthread_mutex_lock(&g_guard_mutex);
  const std::uint32_t n = file->waiting_count;
  pthread_mutex_unlock(&g_guard_mutex);
  return n;
}

// --- deferred-read queue ---

DeferredReadQueue::DeferredReadQueue() = default;

DeferredReadQueue::~DeferredReadQueue() {
  StopIfRunning();
  Destroy();
}

OSStatus DeferredReadQueue::Start(pthread_attr_t* attributes, int priority) {
  entries_.fill(Entry{});
  for (auto& t : threads_) t = ThreadRecord{};
  count_ = read_index_ = write_index_ = 0;
  if (int e = pthread_mutex_init(&mutex_, nullptr); e != 0) return e;
  pthread_cond_init(&drained_, nullptr);
  pthread_cond_init(&space_, nullptr);
  pthread_cond_init(&work_, nullptr);
  initialised_ = true;
  if (attributes) {
    sched_param param{};
    param.sched_priority = priority;
    pthread_attr_setschedparam(attributes, &param);
  }
  stopped_ = 0;
  stopping_ = 0;
  for (std::uint32_t i = 0; i < thread_count_ && i < kMaxThreads; ++i) {
    int e = pthread_create(&threads_[i].thread, attributes, &DeferredReadQueue::WorkerMain, this);
    if (e != 0 && attributes) {
      // Real-time scheduling needs rights the process may not have: the
      // queue then runs at the normal level.
      e = pthread_create(&threads_[i].thread, nullptr, &DeferredReadQueue::WorkerMain, this);
    }
    if (e != 0) return e;
    threads_[i].running = true;
  }
  return Reset();
}

OSStatus DeferredReadQueue::Reset() {
  pthread_mutex_lock(&mutex_);
  sorted_read_ = sorted_write_ = 0;
  stopping_ = stopped_ = 0;
  fixed_direction = 0;
  pthread_cond_broadcast(&work_);
  pthread_cond_broadcast(&space_);
  pthread_mutex_unlock(&mutex_);
  return 0;
}

OSStatus DeferredReadQueue::Enqueue(DataSourceBase* data_source, const AudioFileRequest& request) {
  if (!initialised_) return -1;
  pthread_mutex_lock(&mutex_);
  while ((write_index_ + 1) % kSlots == read_index_) {
    if (stopping_ || stopped_) {
      pthread_mutex_unlock(&mutex_);
      return -1;
    }
    pthread_cond_wait(&space_, &mutex_);
  }
  if (stopping_ || stopped_) {
    pthread_mutex_unlock(&mutex_);
    return -1;
  }
  entries_[write_index_].data_source = data_source;
  entries_[write_index_].request = request;
  write_index_ = (write_index_ + 1) % kSlots;
  ++count_;
  pthread_cond_broadcast(&work_);
  pthread_mutex_unlock(&mutex_);
  return 0;
}

OSStatus DeferredReadQueue::PerformRead(DataSourceBase* data_source, AudioFileRequest* request) {
  if (!data_source || !request) return 0;
  OSStatus st = 0;
  try {
    std::uint32_t done = 0;
    st = data_source->Read(request->tag0, request->positionMode, request->tag2,
                           request->position, request->requestCount, request->buffer, &done);
    request->actualCount = done;
  } catch (...) {
    st = afstatus::kUnspecified;
  }
  request->status = static_cast<std::uint32_t>(st);
  if (request->completion) request->completion(request->completionRefcon);
  return st == afstatus::kUnspecified ? st : static_cast<std::int16_t>(st);
}

OSStatus DeferredReadQueue::Stop() {
  if (!initialised_) return 0;
  pthread_mutex_lock(&mutex_);
  if (!stopping_ && !stopped_) {
    stopping_ = 1;
    while (read_index_ != write_index_) pthread_cond_wait(&drained_, &mutex_);
    stopped_ = 1;
    stopping_ = 0;
  }
  pthread_mutex_unlock(&mutex_);
  pthread_mutex_lock(&mutex_);
  pthread_cond_broadcast(&work_);
  pthread_cond_broadcast(&space_);
  pthread_mutex_unlock(&mutex_);
  // The workers see the stopped flag while they wait for work and end;
  // a read in progress is finished first.
  for (auto& t : threads_) {
    if (t.running) {
      pthread_join(t.thread, nullptr);
      t.running = false;
    }
  }
  return 0;
}

OSStatus DeferredReadQueue::StopIfRunning() {
  if (!initialised_) return 0;
  pthread_mutex_lock(&mutex_);
  const bool stopped = stopped_ != 0;
  pthread_mutex_unlock(&mutex_);
  bool any_running = false;
  for (const auto& t : threads_) any_running = any_running || t.running;
  return (stopped && !any_running) ? 0 : Stop();
}

void DeferredReadQueue::PushSortedForTesting(Entry* entry) {
  sorted_[sorted_write_] = entry;
  sorted_write_ = (sorted_write_ + 1) % kSlots;
  ++sorted_count_;
  ++count_;
}

OSStatus DeferredReadQueue::ProcessSortedBatch() {
  std::vector<Entry*> batch;
  for (std::uint32_t i = 0, at = sorted_read_; i < sorted_count_; ++i, at = (at + 1) % kSlots) {
    batch.push_back(sorted_[at]);
  }
  auto position = [](Entry* e) {
    std::int64_t p = 0;
    if (e && e->data_source) e->data_source->GetPhysicalPosition(&p);
    return static_cast<std::uint64_t>(p);
  };
  std::stable_sort(batch.begin(), batch.end(), [&](Entry* a, Entry* b) {
    return ascending ? position(a) < position(b) : position(a) > position(b);
  });
  for (std::uint32_t i = 0, at = sorted_read_; i < batch.size(); ++i, at = (at + 1) % kSlots) {
    sorted_[at] = batch[i];
  }
  std::uint32_t done = 0;
  while (sorted_count_ != 0) {
    Entry* entry = sorted_[sorted_read_];
    sorted_read_ = (sorted_read_ + 1) % kSlots;
    --sorted_count_;
    pthread_mutex_unlock(&mutex_);
    if (entry) PerformRead(entry->data_source, &entry->request);
    pthread_mutex_lock(&mutex_);
    ++done;
    std::printf("Deferred Read %ld sorted queue size %ld sorted readIdx %ld sorted writeIdx %ld\n",
                static_cast<long>(done), static_cast<long>(sorted_count_),
                static_cast<long>(sorted_read_), static_cast<long>(sorted_write_));
  }
  count_ -= std::min(count_, done);
  pthread_cond_broadcast(&space_);
  if (count_ == 0) pthread_cond_signal(&drained_);
  if (!fixed_direction) ascending = ascending ? 0 : 1;
  return 0;
}

void DeferredReadQueue::Destroy() {
  if (!initialised_) return;
  pthread_mutex_destroy(&mutex_);
  pthread_cond_destroy(&drained_);
  pthread_cond_destroy(&space_);
  pthread_cond_destroy(&work_);
  initialised_ = false;
}

void* DeferredReadQueue::WorkerMain(void* self) {
  static_cast<DeferredReadQueue*>(self)->Work();
  return nullptr;
}

void DeferredReadQueue::Work() {
  for (;;) {
    pthread_mutex_lock(&mutex_);
    while (read_index_ == write_index_) {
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
    Entry entry = entries_[read_index_];
    --count_;
    read_index_ = (read_index_ + 1) % kSlots;
    pthread_cond_broadcast(&space_);
    if (count_ == 0) pthread_cond_signal(&drained_);
    pthread_mutex_unlock(&mutex_);
    PerformRead(entry.data_source, &entry.request);
  }
}

}  // namespace pdx
