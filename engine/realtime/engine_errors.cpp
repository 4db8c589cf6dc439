#include "realtime/engine_errors.h"

#include "base/alerts.h"
#include "realtime/audio_driver.h"

namespace pdx {

const char* EngineErrorTextKey(std::int32_t code) {
  switch (code) {
    case -108:
      return "Not enough memory";
    case -10000:
      return "Playlist is too dense.";
    case -10001:
      return "Disk is too slow. (Prepare)";
    case -10002:
      return "Disk is too slow. (Write)";
    case -10003:
      return "Disk is too slow. (Read)";
    case -10004:
    case -10005:
      return "Disk is too slow. (Record)";
    case -10006:
    case -10007:
      return "Disk is too slow. (Bounce)";
    case -10008:
    case -10009:
    case -10010:
      return "Disk is too slow or System Overload.";
    case -10011:
      return "System Overload.|The audio engine was not able to process all required data in time.";
    case -10012:
      return "Too many interrupts.";
    case -10013:
      return "File I/O Thread still busy.";
    case -10014:
      return "Too much automation or automation too dense.|(Automation event pool is empty).";
    case -10016:
      return "Device returned zero outputs.";
    case -10021:
      return "Invalid Input Setting.";
    case -10108:
      return "Not enough memory to open plug in.";
    case -10109:
      return "Resource not found.";
    case -10110:
      return "Failed to load Audio Unit, please contact the manufacturer for an updated version or "
             "further assistance.";
    case -10201:
      return "No Driver selected.";
    case -10202:
    case -10204:
      return "Selected Driver not found.";
    case -10203:
      return "Hardware already in use.";
    case -10205:
      return "Can't open the input device.|Recording is disabled.";
    default:
      return nullptr;
  }
}

std::optional<std::string> GetEngineErrorText(std::int32_t code) {
  const char* key = EngineErrorTextKey(code);
  if (!key) return std::nullopt;
  return LocalizedAlertString(key);
}

std::int32_t EngineErrorRing::Post(std::int32_t code) noexcept {
  const auto value = static_cast<std::int16_t>(code);
  if (value == 0) return code;
  std::uint32_t w = write_.load(std::memory_order_relaxed);
  for (;;) {
    const std::uint32_t r = read_.load(std::memory_order_acquire);
    if (w - r >= kEntries - 1) return code;  // full: at most 15 wait
    if (write_.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel,
                                     std::memory_order_relaxed))
      break;
  }
  // The entry was emptied by the reader before it moved past it.
  entries_[w % kEntries].store(value, std::memory_order_release);
  return code;
}

bool EngineErrorRing::Empty() const noexcept {
  return read_.load(std::memory_order_relaxed) == write_.load(std::memory_order_acquire);
}

std::optional<std::int16_t> EngineErrorRing::Peek() const noexcept {
  const std::uint32_t r = read_.load(std::memory_order_relaxed);
  if (r == write_.load(std::memory_order_acquire)) return std::nullopt;
  const std::int16_t v = entries_[r % kEntries].load(std::memory_order_acquire);
  if (v == 0) return std::nullopt;  // claimed, not yet stored
  return v;
}

void EngineErrorRing::Advance() noexcept {
  const std::uint32_t r = read_.load(std::memory_order_relaxed);
  entries_[r % kEntries].store(0, std::memory_order_relaxed);
  read_.store(r + 1, std::memory_order_release);
}

void EngineErrorRing::Discard() noexcept {
  while (Peek()) Advance();
}

std::int32_t PostEngineError(CAudioDriver* driver, std::int32_t code) noexcept {
  if (!driver) return code;
  return driver->error_ring.Post(code);
}

}  // namespace pdx
