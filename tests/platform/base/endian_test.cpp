#include "base/endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace pdx::base {
namespace {

TEST(Endian, LoadsAndStoresBigEndianAtEveryAlignment) {
  std::array<std::uint8_t, 16> buf{};
  for (std::size_t off = 0; off < 8; ++off) {
    buf.fill(0);
    StoreBE64(buf.data() + off, 0x0102030405060708ull);
    EXPECT_EQ(buf[off], 0x01);
    EXPECT_EQ(buf[off + 7], 0x08);
    EXPECT_EQ(LoadBE64(buf.data() + off), 0x0102030405060708ull);
    EXPECT_EQ(LoadBE32(buf.data() + off), 0x01020304u);
    EXPECT_EQ(LoadBE16(buf.data() + off), 0x0102u);
  }
}

TEST(Endian, SignedLoadsSignExtend) {
  const std::uint8_t ff[8] = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(LoadS8(ff), -1);
  EXPECT_EQ(LoadBES16(ff), -2);
  EXPECT_EQ(LoadBES32(ff + 4), -2);
  EXPECT_EQ(LoadBES64(ff), static_cast<std::int64_t>(0xFFFEFFFFFFFFFFFEull));
  const std::uint8_t escape[2] = {0xED, 0x99};
  EXPECT_EQ(LoadBES16(escape), -4711);
}

TEST(Endian, FloatsRoundTripBitExact) {
  std::uint8_t b[8];
  StoreBEFloat(b, 1.0f);
  EXPECT_EQ(LoadBE32(b), 0x3F800000u);
  EXPECT_EQ(LoadBEFloat(b), 1.0f);
  StoreBEDouble(b, -2.5);
  EXPECT_EQ(LoadBE64(b), 0xC004000000000000ull);
  EXPECT_EQ(LoadBEDouble(b), -2.5);
}

TEST(Endian, LittleEndianAndSwaps) {
  std::uint8_t b[8];
  StoreLE32(b, 0x11223344u);
  EXPECT_EQ(b[0], 0x44);
  EXPECT_EQ(LoadLE32(b), 0x11223344u);
  EXPECT_EQ(ByteSwap16(0x1234), 0x3412);
  EXPECT_EQ(ByteSwap32(0x12345678u), 0x78563412u);
  EXPECT_EQ(ByteSwap64(0x0102030405060708ull), 0x0807060504030201ull);
  std::uint8_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  SwapWords32(words, 2);
  EXPECT_EQ(words[0], 4);
  EXPECT_EQ(words[4], 8);
  SwapWords16(words, 4);
  EXPECT_EQ(words[0], 3);
  static_assert(FourCC("SOBJ") == 0x534F424Au);
}

}  // namespace
}  // namespace pdx::base
