#include "core/slice_processor.h"

#include <algorithm>
#include <array>

#include "base/clock.h"

namespace pdx::plugins {

namespace {
// Pointer arrays of a slice live on the stack; processors with more
// channels than this render whole blocks.
constexpr std::int32_t kMaxSliceChannels = 64;
}  // namespace

CSliceProcessor::CSliceProcessor(std::int32_t inputs, std::int32_t outputs, CPluginCore* owner,
                                 std::int32_t maxSliceFrames, double sampleRate)
    : inputs_(inputs),
      outputs_(outputs),
      owner_(owner),
      maxSliceFrames_(maxSliceFrames),
      sampleRate_(sampleRate),
      createdAt_(base::ProcessClock().Now()) {}

std::int32_t SliceLength(std::int32_t frames, std::int32_t limit) {
  if (limit <= 0 || frames <= limit) return frames;
  const std::int32_t slices = (frames + limit - 1) / limit;
  const std::int32_t length = (frames + slices - 1) / slices;
  return (length + 15) / 16 * 16;
}

void CSliceProcessor::Process(const ChannelBuffers& buffers) {
  sampleTime_ = buffers.sampleTime;
  if (buffers.frames <= maxSliceFrames_ || maxSliceFrames_ <= 0 || inputs_ > kMaxSliceChannels ||
      outputs_ > kMaxSliceChannels) {
    RenderSlice(buffers);
    return;
  }
  const std::int32_t length = SliceLength(buffers.frames, maxSliceFrames_);
  const bool inPlace = buffers.inputs == buffers.outputs;
  std::array<float*, kMaxSliceChannels> in{};
  std::array<float*, kMaxSliceChannels> out{};
  for (std::int32_t done = 0; done < buffers.frames; done += length) {
    ChannelBuffers slice;
    slice.sampleTime = buffers.sampleTime + done;
    slice.frames = std::min(length, buffers.frames - done);
    for (std::int32_t c = 0; c < inputs_ && buffers.inputs; ++c)
      in[c] = buffers.inputs[c] ? buffers.inputs[c] + done : nullptr;
    for (std::int32_t c = 0; c < outputs_ && buffers.outputs; ++c)
      out[c] = buffers.outputs[c] ? buffers.outputs[c] + done : nullptr;
    slice.inputs = buffers.inputs ? in.data() : nullptr;
    slice.outputs = buffers.outputs ? (inPlace ? in.data() : out.data()) : nullptr;
    if (inPlace)
      for (std::int32_t c = inputs_; c < outputs_ && buffers.outputs; ++c)
        in[c] = buffers.outputs[c] ? buffers.outputs[c] + done : nullptr;
    RenderSlice(slice);
  }
}

CSliceProcessor& CSliceProcessor::Null() {
  static CSliceProcessor null(0, 0, nullptr, 0, 0.0);
  return null;
}

}  // namespace pdx::plugins
