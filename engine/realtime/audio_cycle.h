// The audio cycle: what the device layer hands to the engine on every
// device cycle, and the handler that runs it. One call copies the device
// input into the input streams' rings, advances the processing slots
// (processing the output stage itself and waking the worker threads),
// writes the output streams to the device and posts the disk work as
// deferred tasks. It never allocates, locks, logs or blocks; failures are
// posted into the driver's error ring and returned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx {

class CAudioDriver;
struct DriverTask;

// One channel of a cycle buffer set.
struct CycleChannel {
  void* cookie = nullptr;  // the device layer's; null: the channel is absent
  std::uint32_t frames = 0;
  std::uint32_t reserved[2] = {0, 0};
};

// One direction of a cycle: a channel count, the device sample time of the
// cycle's first frame and the channels, in one cleared block.
struct CycleBufferSet {
  std::uint32_t channel_count = 0;
  std::int64_t sample_time = 0;
  CycleChannel* channels = nullptr;  // channel_count entries, in the same block

  // The cookie of a channel, null beyond the set.
  void* CookieOf(std::int32_t channel) const noexcept {
    return channel >= 0 && static_cast<std::uint32_t>(channel) < channel_count
               ? channels[channel].cookie
               : nullptr;
  }
  std::uint32_t Frames() const noexcept { return channel_count ? channels[0].frames : 0; }
};

// The record handed to the cycle: the output set and the input set (either
// may be null). The first three words are not used by the cycle.
struct AudioCycleRecord {
  std::uint32_t words[3] = {0, 0, 0};
  CycleBufferSet* output = nullptr;
  CycleBufferSet* input = nullptr;
};

// Creates the two sets of a record (a count of 0 leaves that set null);
// every channel's frame count is `frames`. False when memory is short.
bool AllocateCycleBuffers(AudioCycleRecord* record, std::uint32_t outputs, std::uint32_t inputs,
                          std::uint32_t frames);
void FreeCycleBuffers(AudioCycleRecord* record);

// Runs one cycle. Returns 0 or a negative engine code (posted to the error
// ring, except the negative-position code).
std::int32_t AudioCycleHandler(CAudioDriver* driver, AudioCycleRecord* record) noexcept;

// Posts one of the driver's deferred tasks: when it is not pending, starts
// the disk load measurement, marks it pending and hands it to the
// deferred-task service (1); when it is still pending, 0.
std::int32_t PostDriverTask(CAudioDriver* driver, DriverTask* task,
                            std::int32_t queue_type) noexcept;

}  // namespace pdx
