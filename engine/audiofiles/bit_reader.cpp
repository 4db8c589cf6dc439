#include "audiofiles/bit_reader.h"

#include <mutex>

#include "audiofiles/audio_file_types.h"

namespace pdx {

void BitReader::Refill() {
  if (cache_bits_ != 0) return;
  const std::uint32_t remaining = total_bits_ - bits_loaded_;
  if (remaining == 0) {
    cache_ = 0;
    return;
  }
  const std::uint32_t bits = remaining >= 32 ? 32 : remaining;
  const std::uint32_t bytes = (bits + 7) / 8;
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    word <<= 8;
    if (i < bytes) word |= read_pointer_[i];
  }
  read_pointer_ += bytes;
  // Only the valid bits count; the rest of the last byte reads as 0.
  if (bits < 32) word &= ~(0xFFFFFFFFu >> bits);
  cache_ = word;
  cache_bits_ = bits;
  bits_loaded_ += bits;
}

std::uint32_t BitReader::Read(std::uint32_t n) {
  if (n > 32) ThrowStatus(afstatus::kParam);
  if (n == 0) return 0;
  if (cache_bits_ >= n) {
    const std::uint32_t value = n == 32 ? cache_ : cache_ >> (32 - n);
    cache_ = n == 32 ? 0 : cache_ << n;
    cache_bits_ -= n;
    return value;
  }
  const std::uint32_t high_bits = cache_bits_;
  std::uint32_t value = high_bits == 0 ? 0 : cache_ >> (32 - high_bits);
  cache_ = 0;
  cache_bits_ = 0;
  Refill();
  const std::uint32_t low_bits = n - high_bits;
  std::uint32_t low = 0;
  if (cache_bits_ > 0) {
    low = low_bits == 32 ? cache_ : cache_ >> (32 - low_bits);
    const std::uint32_t taken = low_bits < cache_bits_ ? low_bits : cache_bits_;
    cache_ = taken == 32 ? 0 : cache_ << taken;
    cache_bits_ -= taken;
  }
  value = low_bits == 32 ? low : (value << low_bits) | low;
  return value;
}

namespace {
std::mutex& LocalizationMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

void LockLocalization() { LocalizationMutex().lock(); }
void UnlockLocalization() { LocalizationMutex().unlock(); }

void StreamStatisticsTable::Init() {
  state = 0;
  records.fill(StreamStatisticsRecord{});
}

int StreamStatisticsTable::Begin() {
  if (!active()) {
    records.fill(StreamStatisticsRecord{});
    state |= 1;
  }
  return 0;
}

int StreamStatisticsTable::End() {
  state &= static_cast<std::uint16_t>(~1u);
  return 0;
}

}  // namespace pdx
