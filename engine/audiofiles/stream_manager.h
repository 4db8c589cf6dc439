// The stream manager: the one global object of the streaming layer. It
// owns the whole-disk list, the per-disk deferred-read queues, the
// statistics table and two feeder pools whose worker threads serve the
// handle reads through the converting readers. Pool A runs round-robin at
// its creator's level (the normal level without one), pool B two steps
// lower.
#pragma once

#include <pthread.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "audiofiles/audio_file_interface.h"
#include "audiofiles/bit_reader.h"
#include "audiofiles/streaming_preferences.h"

namespace pdx {

class AudioFileConverter;
class DeferredReadQueue;

class FeederPool {
 public:
  static constexpr std::uint32_t kSlots = 512;
  static constexpr std::uint32_t kMaxWorkers = 4;

  struct Request {
    AudioFileConverter* target = nullptr;
    AudioFileRequest request{};
  };
  // Serves one request (the converting reader's seek and read); tests may
  // put their own in its place.
  using ServeFn = void (*)(AudioFileConverter* target, AudioFileRequest* request);

  FeederPool();
  ~FeederPool();
  FeederPool(const FeederPool&) = delete;
  FeederPool& operator=(const FeederPool&) = delete;

  void Initialize();
  OSStatus Start(pthread_attr_t* attributes, int priority);
  void Resume();
  OSStatus Enqueue(AudioFileConverter* target, const AudioFileRequest& request);
  OSStatus Stop();
  void Destroy();

  void set_serve(ServeFn fn) { serve_ = fn; }
  // Workers on the normal level run this many nice steps lower.
  void set_nice_offset(int n) { nice_offset_ = n; }
  std::uint32_t pending();
  // The workers' scheduling level (policy, priority) as started.
  int priority() const { return priority_; }

 private:
  static void* WorkerMain(void* self);
  void Work();

  std::vector<Request> ring_;
  std::uint32_t count_ = 0;
  std::uint32_t read_index_ = 0;
  std::uint32_t write_index_ = 0;
  pthread_mutex_t mutex_;
  pthread_cond_t drained_;
  pthread_cond_t space_;
  pthread_cond_t work_;
  std::array<pthread_t, kMaxWorkers> workers_{};
  std::array<bool, kMaxWorkers> running_{};
  std::uint32_t worker_count_ = 1;
  std::uint8_t draining_ = 0;
  std::uint8_t stopped_ = 0;
  bool initialised_ = false;
  int priority_ = 0;
  int nice_offset_ = 0;
  ServeFn serve_;
};

// Seeks the target to the request's frame when it is elsewhere, reads,
// and advances the target's position by the requested count.
void ServeFeederRequest(AudioFileConverter* target, AudioFileRequest* request);

class StreamManager {
 public:
  StreamManager();
  ~StreamManager();
  StreamManager(const StreamManager&) = delete;
  StreamManager& operator=(const StreamManager&) = delete;

  OSStatus Start();
  OSStatus Stop();
  bool started() const { return (flags_ & 1) != 0; }

  FeederPool* pool_a() const { return pool_a_.get(); }
  FeederPool* pool_b() const { return pool_b_.get(); }
  StreamStatisticsTable& statistics() { return statistics_; }
  const DiskList& disks() const { return disks_; }
  // The deferred-read queue of a disk; null when there is none.
  DeferredReadQueue* StreamEntry(std::uint32_t disk_index);
  std::uint32_t stream_count() const { return static_cast<std::uint32_t>(streams_.size()); }

 private:
  void TearDown();

  std::uint16_t flags_ = 0;
  std::vector<std::unique_ptr<DeferredReadQueue>> streams_;
  std::unique_ptr<FeederPool> pool_a_;
  std::unique_ptr<FeederPool> pool_b_;
  DiskList disks_;
  StreamStatisticsTable statistics_;
  pthread_attr_t attributes_;
  int policy_ = 0;
  int min_priority_ = 0;
  int max_priority_ = 0;
  int priority_ = 0;
};

// The process-wide stream manager; null while streaming is stopped.
StreamManager* StreamManagerInstance();
// Replaced only by the streaming start and stop entries.
void SetStreamManagerInstance(StreamManager* manager);

}  // namespace pdx
