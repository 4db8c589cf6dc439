// Engine error codes and the driver's error ring. Real-time code never
// shows a message: it posts a 16-bit code into the ring of its driver and
// carries on; the driver's ServiceErrors takes the codes out on the
// engine's control thread, reacts to them and hands them to the error
// reporter, which shows GetEngineErrorText beside the code.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace pdx {

class CAudioDriver;

namespace engine_error {
inline constexpr std::int16_t kNotEnoughMemory = -108;
inline constexpr std::int16_t kPlaylistTooDense = -10000;
inline constexpr std::int16_t kDiskTooSlowPrepare = -10001;
inline constexpr std::int16_t kDiskTooSlowWrite = -10002;
inline constexpr std::int16_t kDiskTooSlowRead = -10003;
inline constexpr std::int16_t kRecordBufferBusy = -10004;
inline constexpr std::int16_t kRecordTaskPending = -10005;
inline constexpr std::int16_t kBounceBufferBusy = -10006;
inline constexpr std::int16_t kBounceTaskPending = -10007;
inline constexpr std::int16_t kReadOutstanding = -10008;
inline constexpr std::int16_t kReadTaskPending = -10009;
inline constexpr std::int16_t kPlaybackNotReady = -10010;
inline constexpr std::int16_t kSystemOverload = -10011;
inline constexpr std::int16_t kTooManyInterrupts = -10012;
inline constexpr std::int16_t kFileThreadBusy = -10013;
inline constexpr std::int16_t kAutomationPoolEmpty = -10014;
// Returned by the cycle, never posted: the output position is negative.
inline constexpr std::int16_t kNegativeOutputPosition = -10015;
inline constexpr std::int16_t kZeroOutputs = -10016;
inline constexpr std::int16_t kInvalidInputSetting = -10021;
inline constexpr std::int16_t kPlugInMemory = -10108;
inline constexpr std::int16_t kResourceNotFound = -10109;
inline constexpr std::int16_t kAudioUnitLoadFailed = -10110;
inline constexpr std::int16_t kNoDriverSelected = -10201;
inline constexpr std::int16_t kDriverNotFound = -10202;
inline constexpr std::int16_t kHardwareInUse = -10203;
inline constexpr std::int16_t kInterfaceMissing = -10204;
inline constexpr std::int16_t kInputDeviceFailed = -10205;
}  // namespace engine_error

// The English text of an engine code (its translation key), or null.
const char* EngineErrorTextKey(std::int32_t code);
// The localised text of an engine code; nothing for codes without text.
// A vertical bar separates the lines of the alert that shows it.
std::optional<std::string> GetEngineErrorText(std::int32_t code);

// 16 entries with a read and a write index; full when one more post would
// make the indices equal, so at most 15 codes wait. Posting claims an
// entry lock-free and publishes the code once it is stored (an entry
// reads 0 until then); any thread may post. One thread reads.
class EngineErrorRing {
 public:
  static constexpr int kEntries = 16;

  // Posts a non-zero code; a full ring drops it. Returns the code.
  std::int32_t Post(std::int32_t code) noexcept;

  // --- reader side ---
  bool Empty() const noexcept;
  // The code at the read index, nothing when the ring is empty or its
  // next entry is still being stored.
  std::optional<std::int16_t> Peek() const noexcept;
  // Takes the entry at the read index (after a successful Peek).
  void Advance() noexcept;
  // Discards every waiting code (the read index catches up).
  void Discard() noexcept;

  int ReadIndex() const noexcept { return static_cast<int>(read_.load() % kEntries); }
  int WriteIndex() const noexcept { return static_cast<int>(write_.load() % kEntries); }
  int Count() const noexcept { return static_cast<int>(write_.load() - read_.load()); }

 private:
  std::array<std::atomic<std::int16_t>, kEntries> entries_{};
  // Running counts; the indices are these modulo 16. Counting instead of
  // wrapping keeps a delayed poster from mistaking a refilled ring.
  std::atomic<std::uint32_t> read_{0};
  std::atomic<std::uint32_t> write_{0};
};

// Posts a code into the driver's ring; returns the code (0 posts nothing).
std::int32_t PostEngineError(CAudioDriver* driver, std::int32_t code) noexcept;

}  // namespace pdx
