// Helpers shared by the audio layer's tests: a recorder of I/O proc calls
// and of listener calls.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/device.h"
#include "audio/records.h"
#include "support/wait_for.h"

namespace pdx::audio::testing {

// What one I/O proc call saw.
struct CycleCall {
  DeviceID device;
  AudioTimeStamp now, input_time, output_time;
  std::uint32_t input_buffers, output_buffers;
  std::vector<std::uint32_t> input_channels, output_channels;  // per buffer
  std::vector<std::uint32_t> input_bytes, output_bytes;        // per buffer
  std::vector<float> input_first;                              // first sample of each input buffer
  std::thread::id thread;
};

// Records every call; optionally writes `value + channel` into every output
// sample (channel counted across the buffers, interleaved per buffer).
struct ProcRecorder {
  std::mutex mutex;
  std::vector<CycleCall> calls;
  float value = 0.0f;
  bool write_output = false;

  static Status Proc(DeviceID device, const AudioTimeStamp* now, const AudioBufferList* in,
                     const AudioTimeStamp* in_time, AudioBufferList* out,
                     const AudioTimeStamp* out_time, void* client) {
    auto* self = static_cast<ProcRecorder*>(client);
    CycleCall c{};
    c.device = device;
    c.now = *now;
    c.input_time = *in_time;
    c.output_time = *out_time;
    c.input_buffers = in->mNumberBuffers;
    c.output_buffers = out->mNumberBuffers;
    for (std::uint32_t i = 0; i < in->mNumberBuffers; ++i) {
      c.input_channels.push_back(in->mBuffers[i].mNumberChannels);
      c.input_bytes.push_back(in->mBuffers[i].mDataByteSize);
      c.input_first.push_back(static_cast<const float*>(in->mBuffers[i].mData)[0]);
    }
    std::uint32_t channel = 0;
    for (std::uint32_t i = 0; i < out->mNumberBuffers; ++i) {
      const AudioBuffer& b = out->mBuffers[i];
      c.output_channels.push_back(b.mNumberChannels);
      c.output_bytes.push_back(b.mDataByteSize);
      if (self->write_output) {
        auto* p = static_cast<float*>(b.mData);
        const std::uint32_t frames = b.mDataByteSize / 4 / b.mNumberChannels;
        for (std::uint32_t f = 0; f < frames; ++f)
          for (std::uint32_t ch = 0; ch < b.mNumberChannels; ++ch)
            p[f * b.mNumberChannels + ch] += self->value + static_cast<float>(channel + ch);
      }
      channel += b.mNumberChannels;
    }
    c.thread = std::this_thread::get_id();
    std::lock_guard lock(self->mutex);
    self->calls.push_back(std::move(c));
    return kNoError;
  }

  std::size_t Count() {
    std::lock_guard lock(mutex);
    return calls.size();
  }
  std::vector<CycleCall> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

struct ListenerCall {
  DeviceID device;
  std::uint32_t channel;
  std::uint8_t is_input;
  PropertyID property;
  std::thread::id thread;
};

struct ListenerRecorder {
  std::mutex mutex;
  std::vector<ListenerCall> calls;

  static Status Device(DeviceID device, std::uint32_t channel, std::uint8_t is_input,
                       PropertyID property, void* client) {
    auto* self = static_cast<ListenerRecorder*>(client);
    std::lock_guard lock(self->mutex);
    self->calls.push_back({device, channel, is_input, property, std::this_thread::get_id()});
    return kNoError;
  }
  static Status Hardware(PropertyID property, void* client) {
    auto* self = static_cast<ListenerRecorder*>(client);
    std::lock_guard lock(self->mutex);
    self->calls.push_back({kNoDevice, 0, 0, property, std::this_thread::get_id()});
    return kNoError;
  }
  std::vector<ListenerCall> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::vector<PropertyID> Properties() {
    std::lock_guard lock(mutex);
    std::vector<PropertyID> out;
    for (const auto& c : calls) out.push_back(c.property);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex);
    calls.clear();
  }
};

using pdx::testing::WaitFor;

}  // namespace pdx::audio::testing
