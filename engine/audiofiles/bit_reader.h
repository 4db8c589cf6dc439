// A most-significant-bit-first reader of codec headers, the localisation
// lock of the type-name lookups, and the stream statistics table kept in
// the stream manager.
#pragma once

#include <array>
#include <cstdint>

namespace pdx {

class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::uint32_t total_bits)
      : total_bits_(total_bits), read_pointer_(data) {}

  void Refill();
  // Reads n bits (n at most 32; more throws -50). Bits past the end are 0.
  std::uint32_t Read(std::uint32_t n);

  std::uint32_t owner_word = 0;

 private:
  std::uint32_t total_bits_;
  std::uint32_t bits_loaded_ = 0;
  const std::uint8_t* read_pointer_;
  std::uint32_t cache_ = 0;
  std::uint32_t cache_bits_ = 0;
};

void LockLocalization();
void UnlockLocalization();

// 255 records of 16 bytes; the first 16-bit field of a record is its index.
struct StreamStatisticsRecord {
  std::uint16_t index = 0;
  std::uint16_t flags = 0;
  std::uint32_t words[3] = {};
};
static_assert(sizeof(StreamStatisticsRecord) == 16);

struct StreamStatisticsTable {
  static constexpr int kRecords = 255;
  std::uint16_t state = 0;  // bit 0: active
  std::array<StreamStatisticsRecord, kRecords> records{};

  void Init();
  int Begin();
  int End();
  bool active() const { return (state & 1) != 0; }
};

}  // namespace pdx
