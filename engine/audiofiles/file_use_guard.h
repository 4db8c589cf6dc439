// The file-use guard and the deferred-read queues.
//
// The guard serialises the calls that change or write a file object and
// lets a close wait until its users are done and then refuse new ones
// (-38). One process-wide mutex and condition serve all file objects.
//
// A deferred-read queue holds raw data-source reads and serves them on a
// worker thread in ring order; the stream manager keeps one per disk.
#pragma once

#include <pthread.h>

#include <array>
#include <cstdint>

#include "audiofiles/audio_file_interface.h"

namespace pdx {

class AudioFileFormatBase;
class DataSourceBase;

bool BeginFileUse(AudioFileFormatBase* file);
bool BeginFileClose(AudioFileFormatBase* file);
void EndFileUse(AudioFileFormatBase* file);
// The number of threads waiting for the file (read under the guard).
std::uint32_t WaitingUsers(AudioFileFormatBase* file);

// Ends a successful begin when it leaves scope.
class FileUse {
 public:
  explicit FileUse(AudioFileFormatBase* file) : file_(file), ok_(BeginFileUse(file)) {}
  ~FileUse() {
    if (ok_) EndFileUse(file_);
  }
  FileUse(const FileUse&) = delete;
  FileUse& operator=(const FileUse&) = delete;
  bool ok() const { return ok_; }

 private:
  AudioFileFormatBase* file_;
  bool ok_;
};

class DeferredReadQueue {
 public:
  static constexpr std::uint32_t kSlots = 255;
  static constexpr std::uint32_t kMaxThreads = 16;

  struct Entry {
    DataSourceBase* data_source = nullptr;
    AudioFileRequest request{};
  };

  DeferredReadQueue();
  ~DeferredReadQueue();
  DeferredReadQueue(const DeferredReadQueue&) = delete;
  DeferredReadQueue& operator=(const DeferredReadQueue&) = delete;

  OSStatus Start(pthread_attr_t* attributes, int priority);
  OSStatus Reset();
  OSStatus Enqueue(DataSourceBase* data_source, const AudioFileRequest& request);
  static OSStatus PerformRead(DataSourceBase* data_source, AudioFileRequest* request);
  OSStatus Stop();
  OSStatus StopIfRunning();
  // Serves the sorted batch of the second array in disk order; entered
  // with the mutex held (see the .cpp).
  OSStatus ProcessSortedBatch();
  void Destroy();

  // The second array of entry pointers, sorted by disk position.
  void PushSortedForTesting(Entry* entry);
  void LockForTesting() { pthread_mutex_lock(&mutex_); }
  void UnlockForTesting() { pthread_mutex_unlock(&mutex_); }
  std::uint32_t pending() const { return count_; }
  bool stopped() const { return stopped_ != 0; }
  std::uint8_t fixed_direction = 0;
  std::uint8_t ascending = 0;

 private:
  static void* WorkerMain(void* self);
  void Work();

  std::array<Entry, kSlots> entries_{};
  std::uint32_t count_ = 0;
  std::uint32_t read_index_ = 0;
  std::uint32_t write_index_ = 0;
  std::array<Entry*, kSlots> sorted_{};
  std::uint32_t sorted_count_ = 0;
  std::uint32_t sorted_read_ = 0;
  std::uint32_t sorted_write_ = 0;
  pthread_mutex_t mutex_;
  pthread_cond_t drained_;
  pthread_cond_t space_;
  pthread_cond_t work_;
  struct ThreadRecord {
    pthread_t thread{};
    bool running = false;
  };
  std::array<ThreadRecord, kMaxThreads> threads_{};
  std::uint32_t thread_count_ = 1;
  std::uint8_t stopping_ = 0;
  std::uint8_t stopped_ = 0;
  bool initialised_ = false;
};

}  // namespace pdx
