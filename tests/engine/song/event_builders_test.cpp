// Events built in place in a caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/endian.h"
#include "song/event_builders.h"

namespace pdx {
namespace {

TEST(EventBuilders, DataByteKeepsItsTopBit) {
  struct Case {
    std::uint8_t before;
    std::int32_t value;
    std::uint8_t after;
  };
  for (const Case c :
       {Case{0x80, 200, 0xC8}, Case{0x00, 200, 0x48}, Case{0x7F, 5, 0x05}, Case{0x80, -1, 0xFF}}) {
    CEv ev{};
    ev.bytes[11] = c.before;
    SetDataByteLow7(&ev, c.value);
    EXPECT_EQ(ev.bytes[11], c.after) << int{c.before} << " " << c.value;
    ev.bytes[11] = c.before;
    SetDataByteLow7B(&ev, c.value);
    EXPECT_EQ(ev.bytes[11], c.after);
  }
}

TEST(EventBuilders, ClearedBuffersAndTheirGuard) {
  std::vector<std::uint8_t> buffer(kEventBufferBytes + 16, 0xEE);
  ClearEventBuffer(buffer.data());
  EXPECT_EQ(base::LoadBE32(buffer.data() + kEventBufferGuardOffset), 0xDEADBEAFu);
  EXPECT_EQ(buffer[0], 0xEE) << "the first four bytes are not part of the buffer";
  const auto check = [&](int offset, int count) {
    for (int i = 0; i < count; ++i) {
      const auto* part = reinterpret_cast<const CEv*>(buffer.data() + offset + 16 * i);
      ASSERT_FALSE(part->IsExt()) << offset + 16 * i;
      ASSERT_EQ(part->GetStatus(), 0);
      ASSERT_EQ(part->GetClockWord(), 0);
      ASSERT_EQ(base::LoadBE32(part->bytes + 12), 0u);
    }
  };
  check(4, kEventBufferParts);
  check(kEventBufferTailOffset, 4);
  EXPECT_EQ(buffer[kEventBufferTailOffset + 64], 0xEE) << "nothing behind the tail parts";

  std::vector<std::uint8_t> array(kEventArrayBytes, 0xEE);
  ClearEventArray(array.data());
  for (int i = 0; i < kEventArrayBytes; ++i) ASSERT_EQ(array[i], 0) << i;
}

TEST(EventBuilders, Status32AndStatus30Events) {
  CEv ev[4];
  std::memset(ev, 0xFF, sizeof ev);
  InitStatus32Event(ev);
  EXPECT_EQ(ev[0].GetStatus(), 0x32);
  EXPECT_EQ(ev[0].GetData1(), 7);
  EXPECT_EQ(ev[1].GetExtType(), Type_PrivateExtEv);

  MakeStatus32Event(ev, MakeClock(3840, 0), 0x85);
  EXPECT_EQ(ev[0].GetPosition(), MakeClock(3840, 0));
  EXPECT_EQ(ev[0].GetStatus(), 0x32);
  EXPECT_EQ(ev[0].GetData1(), 0x05);

  std::memset(ev, 0xFF, sizeof ev);
  MakeStatus30EventLong(ev, MakeClock(7680, 0), 3, 4, 9, 0x1234, MakeClock(1920, 0));
  EXPECT_EQ(ev[0].GetPosition(), MakeClock(7680, 0));
  EXPECT_EQ(ev[0].GetStatus(), 0x30);
  EXPECT_EQ(ev[1].bytes[7], 0x30) << "status also in the second part";
  EXPECT_EQ(ev[0].GetData1(), 3);
  EXPECT_EQ(ev[0].GetData2(), 4);
  EXPECT_EQ(ev[2].bytes[11], 9);
  EXPECT_EQ(base::LoadBE16(ev[0].bytes + 30), 0x1234);
  EXPECT_EQ(ev[1].ReadPartLength(), MakeClock(1920, 0));
  EXPECT_TRUE(ev[1].IsExt());
  EXPECT_TRUE(ev[2].IsExt());
  EXPECT_EQ(ev[3].GetExtType(), Type_PrivateExtEv);

  CEv b[3];
  InitStatus30EventB(b);
  CEv a[3];
  a[0].InitStatus30Event();
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "same result as the record's own initialiser";
}

TEST(EventBuilders, HalfwordsAndNegatedLength) {
  const std::uint16_t values[8] = {0x1234, 0x5678, 0, 0x0090, 1, 2, 3, 4};
  CEv ev;
  ev.FromHalfwords(values);
  EXPECT_EQ(base::LoadBE32(ev.bytes), 0x12345678u);
  EXPECT_EQ(ev.GetStatus(), 0x90);
  EXPECT_EQ(base::LoadBE32(ev.bytes + 12), 0x00030004u);

  CEv two[2]{};
  base::StoreBE64(two[1].bytes, static_cast<std::uint64_t>(MakeClock(960, 0)));
  std::int64_t result = 0;
  NegatedPartLength(&result, two);
  EXPECT_EQ(result, -MakeClock(960, 0));
}

}  // namespace
}  // namespace pdx
