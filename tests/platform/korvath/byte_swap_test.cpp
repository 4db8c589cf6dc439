// Byte-order conversion by swap tables and swap descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "base/endian.h"
#include "korvath/compat/byte_swap.h"

namespace pdx::testing {
namespace {

std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{1});
  return v;
}

TEST(KorvathByteSwap, CellsAndWordRuns) {
  std::uint8_t cell[4] = {1, 2, 3, 4};
  SwapLong(cell);
  EXPECT_EQ(base::LoadBE32(cell), 0x04030201u);
  std::vector<std::uint8_t> words = Counting(12);
  PSwapLong(words.data(), 2);
  EXPECT_EQ(words, (std::vector<std::uint8_t>{4, 3, 2, 1, 8, 7, 6, 5, 9, 10, 11, 12}));
  std::vector<std::uint8_t> copy(8);
  PSwapCopyLong(copy.data(), words.data(), 2);
  EXPECT_EQ(copy, Counting(8));
}

// The entry-list record: a 12-byte head, then 40-byte entries repeated.
TEST(KorvathByteSwap, TableWithARepeatedGroup) {
  static const std::int8_t kTable[] = {-2, 4, 2, 4, 64, 2, 2, -8, 4,  2, 2,
                                       2,  2, 2, 2, 2,  2, 4, 2,  -2, 0};
  struct Case {
    std::int32_t length;
    std::int32_t converted;
  };
  // A trailing partial entry is converted field by field as far as it goes.
  for (Case c : {Case{12, 12}, Case{92, 92}, Case{70, 70}, Case{5, 2}}) {
    std::vector<std::uint8_t> b = Counting(static_cast<std::size_t>(c.length));
    const std::vector<std::uint8_t> before = b;
    EXPECT_EQ(SwapData(b.data(), b.data(), kTable, c.length), c.converted) << c.length;
    if (c.length < 12) continue;
    // Head: two bytes as they are, 32-bit, 16-bit, 32-bit.
    EXPECT_EQ(b[0], before[0]);
    EXPECT_EQ(b[1], before[1]);
    EXPECT_EQ(b[2], before[5]);
    EXPECT_EQ(b[6], before[7]);
    EXPECT_EQ(b[8], before[11]);
    for (std::size_t entry = 12; entry + 40 <= b.size(); entry += 40) {
      // Bytes 4 to 11 and the last two bytes of every entry stay.
      for (std::size_t k = 4; k < 12; ++k) EXPECT_EQ(b[entry + k], before[entry + k]);
      EXPECT_EQ(b[entry + 38], before[entry + 38]);
      EXPECT_EQ(b[entry + 0], before[entry + 1]);
      EXPECT_EQ(b[entry + 12], before[entry + 15]);
    }
  }
}

TEST(KorvathByteSwap, TableIntoAnotherBufferNeverPastTheLength) {
  // A 16-bit field, a 32-bit field, 64 bytes as they are.
  static const std::int8_t kTable[] = {0x02, 0x04, static_cast<std::int8_t>(0xC0), 0x00};
  std::vector<std::uint8_t> source = Counting(72);
  std::vector<std::uint8_t> destination(72, 0xEE);
  EXPECT_EQ(SwapData(destination.data(), source.data(), kTable, 70), 70);
  EXPECT_EQ(destination[0], 2);
  EXPECT_EQ(destination[2], 6);
  EXPECT_EQ(destination[69], 70);
  EXPECT_EQ(destination[70], 0xEE);
  EXPECT_EQ(destination[71], 0xEE);
  // A table that describes fewer bytes copies the rest as it is.
  std::vector<std::uint8_t> short_out(8, 0);
  static const std::int8_t kShort[] = {2, 0};
  EXPECT_EQ(SwapData(short_out.data(), source.data(), kShort, 8), 2);
  EXPECT_EQ(short_out, (std::vector<std::uint8_t>{2, 1, 3, 4, 5, 6, 7, 8}));
}

TEST(KorvathByteSwap, Descriptions) {
  // One 32-bit value, 252 bytes as they are, 512 16-bit values: 1280 bytes.
  static const std::uint8_t kDescription[] = {0x07, 0x01, 0x03, 0x40, 0x01, 0x03, 0xBC,
                                              0x01, 0x0F, 0x80, 0x01, 0x0F, 0x80, 0x01,
                                              0x0F, 0x80, 0x01, 0x0F, 0x80, 0x00};
  std::vector<std::uint8_t> b(1280 + 4, 0);
  base::StoreLE32(b.data(), 0x11223344);
  b[4] = 0x77;
  base::StoreLE16(b.data() + 256, 0x1234);
  base::StoreLE16(b.data() + 1278, 0xABCD);
  EXPECT_EQ(TabIntelSwap(b.data(), kDescription), b.data() + 1280);
  EXPECT_EQ(base::LoadBE32(b.data()), 0x11223344u);
  EXPECT_EQ(b[4], 0x77);
  EXPECT_EQ(base::LoadBE16(b.data() + 256), 0x1234);
  EXPECT_EQ(base::LoadBE16(b.data() + 1278), 0xABCD);
  // The limit: no item at or beyond it.
  std::vector<std::uint8_t> c(8, 0);
  base::StoreLE32(c.data(), 1);
  base::StoreLE32(c.data() + 4, 2);
  static const std::uint8_t kTwoLongs[] = {0x07, 0x07, 0x00};
  EXPECT_EQ(LimitTabIntelSwap(c.data(), kTwoLongs, c.data() + 6), c.data() + 4);
  EXPECT_EQ(base::LoadBE32(c.data()), 1u);
  EXPECT_EQ(base::LoadLE32(c.data() + 4), 2u);
  SetPIntelLimit(c.data() + 4);
  EXPECT_EQ(GetPIntelLimit(), c.data() + 4);
  EXPECT_EQ(IntelSwap(c.data() + 4, 0x07), c.data() + 4);
  SetPIntelLimit(nullptr);
  EXPECT_EQ(MultiIntelSwap(c.data() + 4, 0x07, 1), c.data() + 8);
  EXPECT_EQ(base::LoadBE32(c.data() + 4), 2u);
  // An unknown item code stops the walk where it stands.
  static const std::uint8_t kUnknown[] = {0x07, 0x42, 0x07, 0x00};
  EXPECT_EQ(TabIntelSwap(c.data(), kUnknown), c.data() + 4);
  // Event parts: four 32-bit words.
  std::vector<std::uint8_t> event = Counting(16);
  EXPECT_EQ(IntelSwap(event.data(), 20), event.data() + 16);
  EXPECT_EQ(event[0], 4);
  EXPECT_EQ(event[15], 13);
}

}  // namespace
}  // namespace pdx::testing
