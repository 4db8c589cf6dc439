// Stream processing: what one block of one stream does inside a processing
// slot. A stream gathers its input, runs its plug-in chain over it, applies
// its gain with ramps, mixes into its destinations and sends, and keeps its
// peak meters. Everything here runs on a slot's thread: no allocation, no
// lock, no logging.
#pragma once

#include <array>
#include <cstdint>

#include "realtime/stream.h"

namespace pdx {

class CAudioDriver;
struct CPLUGIN;

// A buffer list: one pointer per channel of the widest format (null for an
// absent channel) and its channel mode: 0 no signal, 1 mono, 2 stereo, 3 to
// 8 the wider channel formats.
struct ChannelSet {
  std::array<float*, kStreamPlanes> ch{};
  std::int32_t mode = 0;
};

// Constants of the mixer.
inline constexpr float kMonoToStereoGain = 0.70794582f;    // -3 dB
inline constexpr float kActiveSilence = 9.5367431640625e-7f;  // 2^-20
inline constexpr float kInactiveSilence = 0.00048828125f;     // 2^-11
inline constexpr float kLevelThreshold = 0.000244140625f;     // 2^-12
inline constexpr std::int32_t kLatencyProperty = 524;

// --- kernels (vector path while the vector-unit flag is set) ---
void AdaptChannelMode(ChannelSet& list, std::uint32_t frames, std::int32_t wanted) noexcept;
std::int32_t CopySamplesDetectSignal(float* destination, const float* source, std::uint32_t n,
                                     std::int32_t skip_check) noexcept;
void ApplyLinearGain(float* destination, const float* source, std::uint32_t n, float end_gain,
                     float start_gain) noexcept;
float PeakOfBlock(const float* samples, std::uint32_t n, float initial) noexcept;
float MixAddWithPeak(float* destination, const float* source, std::uint32_t n, float gain,
                     float initial_peak) noexcept;
float ScaleWithPeak(float* samples, std::uint32_t n, float gain, float initial_peak) noexcept;
std::uint32_t GetAllocatedChannelMask(const StreamBuffer* buffer) noexcept;

// The two forms of the three vector kernels, for the benchmark's ratio.
namespace kernels {
float PeakScalar(const float* s, std::uint32_t n, float initial) noexcept;
float PeakVector(const float* s, std::uint32_t n, float initial) noexcept;
float MixAddScalar(float* d, const float* s, std::uint32_t n, float gain, float peak) noexcept;
float MixAddVector(float* d, const float* s, std::uint32_t n, float gain, float peak) noexcept;
float ScaleScalar(float* s, std::uint32_t n, float gain, float peak) noexcept;
float ScaleVector(float* s, std::uint32_t n, float gain, float peak) noexcept;
}  // namespace kernels

// --- stream services ---
// The channel mask of a mode (bit c: channel c is used).
std::uint32_t ModeMask(const CAudioDriver* driver, std::int32_t mode) noexcept;
// The buffer of `stream` at slot `slot`'s cursor read `offset` frames into
// the block (a negative offset reads the ring's previous buffer); null
// without a buffer.
StreamBuffer* StreamBufferAt(MDStream* stream, int slot, std::int32_t* offset) noexcept;
// Builds the input of a stream from its input source.
void GatherStreamInput(CAudioDriver* driver, ChannelSet& out, MDStream* stream,
                       std::uint32_t phase, int slot) noexcept;
// Runs the stream's chain over `set` (rendered into the slot's scratch
// buffers); `set` becomes the chain's output. Returns the final mode.
std::int32_t ProcessPlugInChain(CAudioDriver* driver, MDStream* stream, ChannelSet& set,
                                std::uint32_t position, std::uint32_t frames, int slot) noexcept;
// Applies the record's gains (with ramps and queued changes) to `set` in
// place and meters the stream.
void ApplyStreamGain(CAudioDriver* driver, MDStream* stream, GainRecord& record, ChannelSet& set,
                     std::uint32_t position, std::uint32_t frames, int slot) noexcept;
// Adds `set` into the record's targets with the record's gains.
void MixStreamIntoDestination(CAudioDriver* driver, MDStream* source, GainRecord& record,
                              const ChannelSet& set, std::uint32_t position, std::uint32_t frames,
                              std::uint32_t phase, int slot, bool meter) noexcept;
// Applies the record's queued changes due before position + frames.
void ConsumeGainChanges(CAudioDriver* driver, GainRecord& record, std::uint32_t end,
                        int slot) noexcept;
// Applies a plug-in's queued parameter changes due before `end`.
void ConsumePlugInChanges(CAudioDriver* driver, CPLUGIN* plugin, std::uint32_t end,
                          int slot) noexcept;
// Keeps a piece's peaks in the stream's meter queue and peak pair.
void MeterPiece(CAudioDriver* driver, MDStream* stream, std::uint32_t end_position, float left,
                float right) noexcept;
// Peak meter of a set over a block.
void MeterStreamBlock(CAudioDriver* driver, const ChannelSet& set, MDStream* stream,
                      std::uint32_t position, std::uint32_t frames) noexcept;

// The streams a gain record's targets name: outputs below the driver's
// output count, buses above; `second` is null when both name one stream.
void ResolveTargets(CAudioDriver* driver, const GainRecord& record, MDStream** first,
                    MDStream** second) noexcept;

}  // namespace pdx
