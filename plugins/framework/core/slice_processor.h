// The block a processing object is handed (ChannelBuffers) and the
// slice-processing base through which the host drives effect and
// instrument DSP objects: a block longer than the slice limit is cut into
// equal slices (rounded up to 16 frames) and rendered slice by slice.
// A shared null processor stands wherever a plug-in has no processor.
#pragma once

#include <cstdint>

#include "core/value_source.h"

namespace pdx::plugins {

class CPluginCore;

// Sample time, frame count, input and output channel pointer arrays (the
// same array twice for in-place processing).
struct ChannelBuffers {
  std::int32_t sampleTime = 0;
  std::int32_t frames = 0;
  float** inputs = nullptr;
  float** outputs = nullptr;
};

class CSliceProcessor : public CValueSource {
 public:
  CSliceProcessor(std::int32_t inputs, std::int32_t outputs, CPluginCore* owner,
                  std::int32_t maxSliceFrames, double sampleRate);
  ~CSliceProcessor() override = default;
  CSliceProcessor(const CSliceProcessor&) = delete;
  CSliceProcessor& operator=(const CSliceProcessor&) = delete;

  // Renders one block, slice by slice when it exceeds the slice limit.
  void Process(const ChannelBuffers& buffers);

  // Per-slice render; answers 0.
  virtual std::int32_t RenderSlice(const ChannelBuffers&) { return 0; }
  virtual void ResetProcessor() {}
  // Data for editors (selector, size, channel, byte-swap flag).
  virtual void* GetData(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return nullptr; }
  // 128 floats of cents by MIDI note; non-zero when something changed.
  virtual std::int32_t SetTuning(const float*) { return 0; }
  virtual void TouchMemory() {}
  // The note-tuning operation the plug-in core calls.
  std::int32_t ApplyNoteTuning(const float* table) { return SetTuning(table); }

  CPluginCore* Owner() const { return owner_; }
  std::int32_t InputCount() const { return inputs_; }
  std::int32_t OutputCount() const { return outputs_; }
  std::int32_t SampleTime() const { return sampleTime_; }
  std::int32_t MaxSliceFrames() const { return maxSliceFrames_; }
  double SampleRate() const { return sampleRate_; }
  std::uint64_t CreatedAt() const { return createdAt_; }

  // The shared processor whose operations do nothing.
  static CSliceProcessor& Null();

 private:
  std::int32_t inputs_;
  std::int32_t outputs_;
  CPluginCore* owner_;
  std::int32_t maxSliceFrames_;
  double sampleRate_;
  std::int32_t sampleTime_ = 0;
  std::uint64_t createdAt_ = 0;
};

// Slice length for a block of `frames` under a limit: equal slices,
// rounded up to a multiple of 16 frames.
std::int32_t SliceLength(std::int32_t frames, std::int32_t limit);

}  // namespace pdx::plugins
