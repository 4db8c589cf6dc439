// The processing slots: the engine renders ahead of the device in a
// pipeline of eight slots. Slot 0 runs furthest ahead; each following slot
// works only on positions the slot before it has finished; slot 7 is the
// output stage, processed by the cycle itself. Every slot run feeds the
// load meter.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace pdx {

class CAudioDriver;
class MDStream;
struct LoadRecord;
struct RealtimeEngineState;

inline constexpr int kProcessingSlots = 8;
inline constexpr int kOutputStageSlot = 7;

// Positions are 32-bit frame counts kept in unsigned words: they wrap, at
// 2^32 frames (a day at 48 kHz) and through 2^31 long before. Two positions
// are ordered by the sign of their difference, which holds across the wrap
// while they lie less than 2^31 frames apart; never by their own sign.
inline std::int32_t SignedPosition(std::uint32_t p) noexcept {
  return static_cast<std::int32_t>(p);
}
// True when position p is at or after `mark`.
inline bool PositionReached(std::uint32_t p, std::uint32_t mark) noexcept {
  return SignedPosition(p - mark) >= 0;
}
// How far a run's origin may trail its output position (see
// CAudioDriver::run_origin): far beyond any look-ahead, far inside 2^31.
inline constexpr std::uint32_t kRunOriginHorizon = 1u << 30;

// The state of one slot. Each word has one writer: done and busy belong to
// the thread that processes the slot, target and trigger to the cycle.
struct ProcessingSlot {
  std::atomic<std::uint32_t> done{0};     // first frame not processed yet
  std::atomic<std::uint32_t> target{0};   // position the slot is asked to reach
  std::atomic<std::uint32_t> block{0};    // frames per block
  std::atomic<std::uint32_t> trigger{0};  // output position of the next raise
  std::atomic<std::int32_t> busy{0};      // worker-loop runs in progress
  std::atomic<std::uint8_t> late{0};      // the next slot had to wait for this one
  std::atomic<std::uint32_t> input_read{0};
  std::atomic<std::int32_t> notes_off{0};
  std::int32_t start_block = 0;  // block number the slot counts from after a locate
};

// Resets the cycle state and pre-rolls every slot (device stopped).
void PrimeProcessingSlots(CAudioDriver* driver);
// Processes exactly one block of the slot and advances its done position.
void ProcessSlotBlock(CAudioDriver* driver, int slot) noexcept;
// Renders all streams of the slot's chain in the current bank for a block.
void RenderSlotBlock(CAudioDriver* driver, int slot, std::uint32_t position, std::uint32_t frames,
                     std::uint32_t phase) noexcept;
// Follows a stream's measured render time: 1/64 smoothing when it falls,
// the new time at once when it rises.
void UpdateRenderAverage(MDStream* stream, std::uint64_t time) noexcept;
// The body of a worker thread of `slot`.
void SlotWorkerLoop(CAudioDriver* driver, int slot, std::atomic<std::int32_t>* run,
                    void* signal) noexcept;

// Load measurement of one run of `slot` in `record` (the block size is
// not used). The end of a run is EndLoadMeasurement.
void LoadMeterBegin(LoadRecord& record, int slot, std::uint32_t block) noexcept;
void LoadMeterEnd(LoadRecord& record, int slot) noexcept;
// Clears the activity counts, peaks, maxima and totals of the records.
void ClearLoadRecords(RealtimeEngineState& state);

// The load queries of the host's meters: 0 to 120.
std::int32_t GetDiskLoad(int peak_selector);
std::int32_t GetProcessorLoad(int slot, int peak_selector);

}  // namespace pdx
