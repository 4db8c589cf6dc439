#include "midi/packet_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "midi/compat/midi_services.h"

namespace pdx::midi {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> b) {
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

TEST(PacketList, LayoutIsPackedAsReadProceduresWalkIt) {
  // Two packets built by hand from the format: count, then per packet an
  // 8-byte time stamp, a 2-byte length and the data, back to back.
  // Larger than the bytes used, so that the packet records (nominally 266
  // bytes) lie inside it wherever they start.
  alignas(8) std::uint8_t buf[600] = {};
  auto* list = reinterpret_cast<MIDIPacketList*>(buf);
  MIDIPacket* p = MIDIPacketListInit(list);
  const std::uint8_t a[] = {0x90, 60, 100};
  const std::uint8_t b[] = {0xF8};
  p = MIDIPacketListAdd(list, sizeof buf, p, 0x1122334455667788ull, 3, a);
  ASSERT_NE(p, nullptr);
  p = MIDIPacketListAdd(list, sizeof buf, p, 0x0102030405060708ull, 1, b);
  ASSERT_NE(p, nullptr);

  std::uint8_t expected[4 + 10 + 3 + 10 + 1] = {};
  std::uint32_t count = 2;
  std::memcpy(expected, &count, 4);
  std::uint64_t t1 = 0x1122334455667788ull, t2 = 0x0102030405060708ull;
  std::uint16_t l1 = 3, l2 = 1;
  std::memcpy(expected + 4, &t1, 8);
  std::memcpy(expected + 12, &l1, 2);
  std::memcpy(expected + 14, a, 3);
  std::memcpy(expected + 17, &t2, 8);
  std::memcpy(expected + 25, &l2, 2);
  std::memcpy(expected + 27, b, 1);
  EXPECT_EQ(std::memcmp(buf, expected, sizeof expected), 0);
  EXPECT_EQ(PacketListByteSize(list), sizeof expected);

  // The second packet starts at an odd address and is still readable.
  const MIDIPacket* second = MIDIPacketNext(&list->packet[0]);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(second) - buf, 17);
  EXPECT_EQ(second->timeStamp, t2);
  EXPECT_EQ(second->length, 1);
  EXPECT_EQ(second->data[0], 0xF8);
}

TEST(PacketList, EventsAtTheSameTimeShareAPacketUnlessEitherIsSystemExclusive) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> first;
    std::uint64_t t2;
    std::vector<std::uint8_t> second;
    std::uint32_t packets;
  };
  const Case cases[] = {
      {"same time, channel messages", Bytes({0x90, 60, 100}), 5, Bytes({0x80, 60, 0}), 1},
      {"other time", Bytes({0x90, 60, 100}), 6, Bytes({0x80, 60, 0}), 2},
      {"system exclusive after", Bytes({0x90, 60, 100}), 5, Bytes({0xF0, 1, 2, 0xF7}), 2},
      {"system exclusive before", Bytes({0xF0, 1, 2, 0xF7}), 5, Bytes({0x90, 60, 100}), 2},
      {"continuation without status", Bytes({0x90, 60, 100}), 5, Bytes({61, 100}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alignas(8) std::uint8_t buf[128];
    auto* list = reinterpret_cast<PacketList*>(buf);
    Packet* p = PacketListInit(list);
    p = PacketListAdd(list, sizeof buf, p, 5, c.first.size(), c.first.data());
    ASSERT_NE(p, nullptr);
    p = PacketListAdd(list, sizeof buf, p, c.t2, c.second.size(), c.second.data());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(list->numPackets, c.packets);
    // Walking gives back every byte in order.
    std::vector<std::uint8_t> all;
    const Packet* q = &list->packet[0];
    for (std::uint32_t i = 0; i < list->numPackets; ++i, q = PacketNext(q)) {
      all.insert(all.end(), q->data, q->data + q->length);
    }
    std::vector<std::uint8_t> want = c.first;
    want.insert(want.end(), c.second.begin(), c.second.end());
    EXPECT_EQ(all, want);
  }
}

TEST(PacketList, FullListRefusesAndStaysUnchanged) {
  alignas(8) std::uint8_t buf[4 + 10 + 3 + 10 + 2];
  auto* list = reinterpret_cast<PacketList*>(buf);
  Packet* p = PacketListInit(list);
  const std::uint8_t note[] = {0x90, 60, 100};
  p = PacketListAdd(list, sizeof buf, p, 1, 3, note);
  ASSERT_NE(p, nullptr);
  std::uint8_t before[sizeof buf];
  std::memcpy(before, buf, sizeof buf);
  EXPECT_EQ(PacketListAdd(list, sizeof buf, p, 2, 3, note), nullptr);  // one byte short
  EXPECT_EQ(std::memcmp(before, buf, sizeof buf), 0);
  const std::uint8_t two[] = {0xC0, 5};
  p = PacketListAdd(list, sizeof buf, p, 2, 2, two);  // exactly fits
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(list->numPackets, 2u);
  EXPECT_EQ(PacketListByteSize(list), sizeof buf);
  const std::uint8_t clock[] = {0xF8};
  EXPECT_EQ(PacketListAdd(list, sizeof buf, p, 2, 1, clock), nullptr);  // no byte left to merge
  EXPECT_EQ(list->numPackets, 2u);

  // A first packet that does not fit, and a current packet outside the list.
  PacketList* small = reinterpret_cast<PacketList*>(buf);
  Packet* first = PacketListInit(small);
  EXPECT_EQ(PacketListAdd(small, 12, first, 0, 3, note), nullptr);
  EXPECT_EQ(small->numPackets, 0u);
  Packet elsewhere{};
  EXPECT_EQ(PacketListAdd(small, sizeof buf, &elsewhere, 0, 3, note), nullptr);
}

TEST(PacketList, LongSystemExclusiveFitsOnePacketWhenTheListHasRoom) {
  std::vector<std::uint8_t> sysex(1000, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  std::vector<std::uint8_t> buf(4 + 10 + 1000);
  auto* list = reinterpret_cast<PacketList*>(buf.data());
  Packet* p = PacketListInit(list);
  p = PacketListAdd(list, buf.size(), p, 9, sysex.size(), sysex.data());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->length, 1000);
  EXPECT_EQ(std::memcmp(p->data, sysex.data(), sysex.size()), 0);
  // One byte less and it is refused whole.
  EXPECT_EQ(
      PacketListAdd(list, buf.size() - 1, PacketListInit(list), 9, sysex.size(), sysex.data()),
      nullptr);
  EXPECT_EQ(list->numPackets, 0u);
}

TEST(PacketList, BufferBuildsWithoutAllocating) {
  PacketListBuffer<64> b;
  const std::uint8_t note[] = {0x90, 1, 2};
  EXPECT_TRUE(b.Add(1, note));
  EXPECT_TRUE(b.Add(2, note));
  EXPECT_EQ(b.List()->numPackets, 2u);
  b.Clear();
  EXPECT_EQ(b.List()->numPackets, 0u);
  int added = 0;
  while (b.Add(static_cast<TimeStamp>(added + 1), note)) ++added;
  EXPECT_EQ(added, 4);  // (64 - 4) / 13
}

}  // namespace
}  // namespace pdx::midi
