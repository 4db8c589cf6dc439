#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/endian.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "environment/env_state.h"
#include "environment/midi_input.h"
#include "environment/midi_input_ring.h"

namespace pdx {
namespace {

// A channel event whose 32-bit second value carries a serial number.
CEv Numbered(std::uint32_t n) {
  CEv e;
  e.Init(1);
  e.SetStatus(0x90);
  base::StoreBE32(e.bytes + 12, n);
  return e;
}
std::uint32_t Number(const CEv& e) {
  return base::LoadBE32(e.bytes + 12);
}

class MidiRing : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    ResetMidiInputRing();
  }
  void TearDown() override { ResetEngineState(); }
  MidiInputRing& ring() { return *Env().Ring; }
  void StoreMany(std::uint32_t from, std::uint32_t count, std::uint16_t port = 1) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const CEv e = Numbered(from + i);
      ASSERT_TRUE(ring().Store(&e, 1, port));
    }
  }
  std::vector<CEv> Slots(const CEv* first) {
    std::vector<CEv> out;
    for (const CEv* e = first; !e->IsEnd(); ++e) out.push_back(*e);
    return out;
  }
};

TEST_F(MidiRing, WrapsAfterTheLastSlot) {
  StoreMany(0, kMidiRingSlots);
  EXPECT_EQ(Number(ring().SlotCopy(kMidiRingSlots - 1)), kMidiRingSlots - 1);
  EXPECT_TRUE(ring().SlotCopy(kMidiRingSlots).IsEnd());  // the marker in the spare area
  EXPECT_EQ(Number(ring().SlotCopy(0)), 0u);             // not yet overwritten
  StoreMany(kMidiRingSlots, 1);
  EXPECT_EQ(Number(ring().SlotCopy(0)), kMidiRingSlots);
  EXPECT_TRUE(ring().SlotCopy(1).IsEnd());
}

TEST_F(MidiRing, AReaderAtTheEndContinuesAtTheFirstSlot) {
  MidiRingCursor& cursor = ring().Cursor(MidiRingReader::kSequencer);
  StoreMany(0, kMidiRingSlots);
  CEv e;
  std::uint32_t read = 0;
  while (ring().Read(cursor, &e, 1, nullptr, true) > 0) ++read;
  EXPECT_EQ(read, kMidiRingSlots);
  StoreMany(kMidiRingSlots, 2);
  ASSERT_EQ(ring().Read(cursor, &e, 1, nullptr, true), 1);
  EXPECT_EQ(Number(e), kMidiRingSlots);
  EXPECT_EQ(MidiInputRing::IndexOf(cursor.next), 1u);
  EXPECT_EQ(cursor.lost, 0u);
}

TEST_F(MidiRing, ParsedMessagesAreStoredAsEventsWithTheirPort) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t port;
    std::uint8_t status;
    std::uint8_t mb1_low;
    std::uint8_t byte12;
  };
  const Case cases[] = {
      {{0x90, 0x3C, 0x64}, 1, 0x90, 0x3C, 0x64},        // note-on
      {{0xC5, 0x10}, 3, 0xC5, 0x00, 0x10},              // program change: data byte in byte 12
      {{0xD2, 0x7F}, 2, 0xD2, 0x00, 0x7F},              // channel pressure
      {{0xB0, 0x07, 0xF8, 0x64}, 1, 0xB0, 0x07, 0x64},  // a clock byte inside a message
  };
  MidiRingCursor& cursor = ring().Cursor(MidiRingReader::kSpare1);
  for (const Case& c : cases) {
    MidiInputSetPort(c.port);
    for (std::uint8_t b : c.bytes) MidiParseInputByte(b);
    CEv e;
    std::uint16_t port = 0;
    ASSERT_EQ(ring().Read(cursor, &e, 1, &port, true), 1);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(e.GetStatus(), c.status);
    EXPECT_EQ(e.bytes[10], 0);
    EXPECT_EQ(e.bytes[11], c.mb1_low);
    EXPECT_EQ(e.bytes[12], c.byte12);
    EXPECT_EQ(e.bytes[13] | e.bytes[14] | e.bytes[15], 0);
  }
}

TEST_F(MidiRing, ParserRules) {
  MidiRingCursor& cursor = ring().Cursor(MidiRingReader::kSpare1);
  MidiInputSetPort(1);
  // Data without a status is dropped; running status repeats the status.
  for (std::uint8_t b : {0x40, 0x90, 0x3C, 0x64, 0x3E, 0x64}) MidiParseInputByte(b);
  CEv e[2];
  ASSERT_EQ(ring().Read(cursor, e, 1, nullptr, true), 1);
  ASSERT_EQ(ring().Read(cursor, e + 1, 1, nullptr, true), 1);
  EXPECT_EQ(e[0].bytes[11], 0x3C);
  EXPECT_EQ(e[1].bytes[11], 0x3E);
  EXPECT_EQ(e[1].GetStatus(), 0x90);
  // 0xF5 selects the port of the following events; song select's data is
  // ignored until the next status.
  std::uint16_t port = 0;
  for (std::uint8_t b : {0xF5, 0x07, 0x80, 0x3C, 0x00, 0xF3, 0x05, 0x06}) MidiParseInputByte(b);
  ASSERT_EQ(ring().Read(cursor, e, 1, &port, true), 1);
  EXPECT_EQ(port, 7);
  EXPECT_EQ(e[0].GetStatus(), 0x80);
  EXPECT_FALSE(ring().HasUnread(cursor));
}

TEST_F(MidiRing, SystemExclusiveIsOneMultiPartEvent) {
  MidiRingCursor& cursor = ring().Cursor(MidiRingReader::kSpare1);
  MidiInputSetPort(2);
  MidiParseInputByte(0xF0);
  for (std::uint8_t i = 1; i <= 60; ++i) MidiParseInputByte(i);  // over a 48-byte chunk
  EXPECT_FALSE(ring().HasUnread(cursor));                        // nothing before it ends
  MidiParseInputByte(0xF7);
  CEv parts[8];
  std::uint16_t port = 0;
  // 2 bytes in the main part, 14 in each extension part: 1 + 5 parts.
  ASSERT_EQ(ring().Read(cursor, parts, 8, &port, true), 6);
  EXPECT_EQ(port, 2);
  EXPECT_EQ(parts[0].GetStatus(), 0xF0);
  EXPECT_EQ(parts[0].bytes[13], 1);
  EXPECT_EQ(parts[0].bytes[14], 2);
  EXPECT_TRUE(parts[1].IsExt());
  EXPECT_EQ(parts[1].bytes[1], 3);
  EXPECT_EQ(parts[5].bytes[15], 0x80 | 2);  // 60 = 2 + 4 x 14 + 2
  EXPECT_NE(parts[5].bytes[11] & 0x80, 0);  // the last part
  for (int k = 0; k < 6; ++k) EXPECT_EQ(ring().PortEntry(static_cast<std::uint32_t>(k)), 2);
  // A new status closes an open message with what was received.
  MidiParseInputByte(0xF0);
  MidiParseInputByte(0x11);
  MidiParseInputByte(0x12);
  MidiParseInputByte(0x90);
  ASSERT_EQ(ring().Read(cursor, parts, 8, nullptr, true), 1);
  EXPECT_EQ(parts[0].bytes[14], 0x12);
}

TEST_F(MidiRing, QueueReaderPeeksTakesAndDiscards) {
  StoreMany(100, 3, 5);
  CEv* a = MidiQueueGetEventCopy(kMidiQueuePeek);
  CEv* b = MidiQueueGetEventCopy(kMidiQueuePeek);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Number(*b), 100u);
  EXPECT_EQ(MidiCurrentEventPort(), 5);
  EXPECT_TRUE(a[1].IsEnd());
  EXPECT_EQ(Number(*MidiQueueGetEventCopy(1)), 100u);
  EXPECT_EQ(Number(*MidiQueueGetEventCopy(1)), 101u);
  EXPECT_EQ(MidiQueueGetEventCopy(kMidiQueueDiscardAll), nullptr);
  EXPECT_EQ(ring().Cursor(MidiRingReader::kQueue).next, ring().Published());
  EXPECT_EQ(MidiQueueGetEventCopy(1), nullptr);
  // The sequencer's cursor is its own: it still sees all three.
  MidiRingCursor& seq = ring().Cursor(MidiRingReader::kSequencer);
  CEv e;
  int n = 0;
  while (ring().Read(seq, &e, 1, nullptr, true) > 0) ++n;
  EXPECT_EQ(n, 3);
}

TEST_F(MidiRing, ABurstLargerThanTheRingLosesOnlyTheOverwrittenEvents) {
  base::SystemLogCapture log;
  StoreMany(0, 20000);
  // The marker of the last event took the slot of event 4000: events
  // 4001 to 19999 are intact.
  CEv* e = MidiQueueGetEventCopy(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Number(*e), 4001u);
  EXPECT_EQ(log.Count("4001 events were overwritten"), 1);
  std::uint32_t expected = 4002;
  while ((e = MidiQueueGetEventCopy(1)) != nullptr) ASSERT_EQ(Number(*e), expected++);
  EXPECT_EQ(expected, 20000u);
  // Exactly a ring full loses nothing.
  ResetMidiInputRing();
  StoreMany(0, kMidiRingSlots);
  MidiRingCursor& seq = ring().Cursor(MidiRingReader::kSequencer);
  CEv c;
  std::uint32_t n = 0;
  while (ring().Read(seq, &c, 1, nullptr, true) > 0) ASSERT_EQ(Number(c), n++);
  EXPECT_EQ(n, kMidiRingSlots);
  EXPECT_EQ(seq.lost, 0u);
}

// What a byte stream stores: status, first data byte (MB1's low byte), the
// data byte at the top of MB2, and the port.
struct Stored {
  std::uint8_t status;
  std::uint8_t mb1;
  std::uint8_t top;
  std::uint16_t port;
  bool operator==(const Stored&) const = default;
};

std::vector<Stored> Drain(MidiInputRing& ring) {
  std::vector<Stored> out;
  MidiRingCursor& cursor = ring.Cursor(MidiRingReader::kSpare2);
  CEv e[4];
  std::uint16_t port = 0;
  while (ring.Read(cursor, e, 4, &port, true) > 0)
    out.push_back({e[0].GetStatus(), e[0].bytes[11], e[0].bytes[12], port});
  return out;
}

TEST_F(MidiRing, RunningStatusAndSystemBytes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<Stored> stored;
  };
  const Case cases[] = {
      {"note-ons in running status",
       {0x90, 0x3C, 0x64, 0x3E, 0x64},
       {{0x90, 0x3C, 0x64, 1}, {0x90, 0x3E, 0x64, 1}}},
      {"program changes take one data byte",
       {0xC5, 0x10, 0x11},
       {{0xC5, 0, 0x10, 1}, {0xC5, 0, 0x11, 1}}},
      {"so does channel pressure", {0xD0, 0x7F, 0x40}, {{0xD0, 0, 0x7F, 1}, {0xD0, 0, 0x40, 1}}},
      {"a clock byte inside a message", {0x90, 0x3C, 0xF8, 0x64}, {{0x90, 0x3C, 0x64, 1}}},
      {"other real-time bytes too", {0xB0, 0x07, 0xFE, 0xF9, 0xFA, 0x50}, {{0xB0, 0x07, 0x50, 1}}},
      {"0xF5 inside a message selects the port",
       {0x90, 0x3C, 0xF5, 0x07, 0x64},
       {{0x90, 0x3C, 0x64, 7}}},
      {"song select's data is ignored up to a status",
       {0xF3, 0x05, 0x06, 0x07, 0x80, 0x3C, 0x00},
       {{0x80, 0x3C, 0x00, 1}}},
      {"a quarter frame's data byte is dropped", {0xF1, 0x21, 0x22}, {}},
      {"data without a status", {0x40, 0x41}, {}},
      {"a system exclusive needs two data bytes", {0xF0, 0x7E, 0xF7}, {}},
      {"0xF6 leaves running status alone",
       {0xE0, 0x00, 0xF6, 0x40, 0x01, 0x40},
       {{0xE0, 0x00, 0x40, 1}, {0xE0, 0x01, 0x40, 1}}},
  };
  for (const Case& c : cases) {
    ResetMidiInputRing();
    MidiInputSetPort(1);
    for (std::uint8_t b : c.bytes) MidiParseInputByte(b);
    EXPECT_EQ(Drain(ring()), c.stored) << c.name;
  }
}

TEST_F(MidiRing, ASystemExclusiveOfAHundredBytesIsStoredOnceWhole) {
  MidiInputSetPort(3);
  MidiParseInputByte(0xF0);
  for (int i = 1; i <= 100; ++i) {
    MidiParseInputByte(static_cast<std::uint8_t>(i));
    // Two 48-byte chunks went into the builder; nothing is published yet.
    ASSERT_EQ(ring().Published(), 0u) << i;
  }
  MidiParseInputByte(0xF7);
  // 2 bytes in the main part, 98 in 7 extension parts of 14.
  ASSERT_EQ(ring().Published(), 8u);
  CEv parts[10];
  std::uint16_t port = 0;
  ASSERT_EQ(ring().Read(ring().Cursor(MidiRingReader::kSpare1), parts, 10, &port, true), 8);
  EXPECT_EQ(port, 3);
  std::vector<std::uint8_t> data = {parts[0].bytes[13], parts[0].bytes[14]};
  for (int k = 1; k < 8; ++k) {
    EXPECT_TRUE(parts[k].IsExt());
    const int count = parts[k].bytes[15] & 0x7F;
    for (int b = 0; b < count; ++b) data.push_back(parts[k].bytes[1 + b] & 0x7F);
  }
  ASSERT_EQ(data.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(data[static_cast<std::size_t>(i)], i + 1);
  EXPECT_NE(parts[7].bytes[11] & 0x80, 0);  // the last part
  for (int k = 0; k < 7; ++k) EXPECT_EQ(parts[k].bytes[11] & 0x80, 0);
  for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(ring().PortEntry(k), 3);
  EXPECT_TRUE(ring().SlotCopy(8).IsEnd());
}

TEST_F(MidiRing, HeldNotesAreCountedPerChannel) {
  struct Step {
    std::vector<std::uint8_t> bytes;
    std::int16_t held;
    std::uint16_t channels_of_60;
  };
  const Step steps[] = {
      {{0x80, 60, 0}, 0, 0},         // never held: stays at 0
      {{0x90, 60, 100}, 1, 0x0001},  // channel 1
      {{0x93, 60, 100}, 2, 0x0009},  // channel 4
      {{0x90, 60, 90}, 2, 0x0009},   // a repeated note-on counts once
      {{0x90, 61, 90}, 3, 0x0009},
      {{0x93, 60, 0}, 2, 0x0001},     // a note-on with velocity 0 ends it
      {{0x85, 60, 0}, 2, 0x0001},     // a channel where it is not held
      {{0x80, 60, 64, 61, 0}, 0, 0},  // running status
  };
  for (const Step& step : steps) {
    for (std::uint8_t b : step.bytes) MidiParseInputByte(b);
    EXPECT_EQ(MidiHeldNoteCount(), step.held);
    EXPECT_EQ(MidiHeldChannels(60), step.channels_of_60);
  }
  EXPECT_EQ(Env().Parser.held_count, 0);
}

TEST_F(MidiRing, TheSkipReaderAndTheEchoQueue) {
  StoreMany(10, 3, 4);
  CEv* e = MidiQueueSkipReader(kMidiQueuePeek);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Number(*e), 10u);
  EXPECT_EQ(Number(*MidiQueueSkipReader(1)), 10u);
  EXPECT_EQ(MidiQueueSkipReader(kMidiQueueDiscardAll), nullptr);
  EXPECT_EQ(ring().Cursor(MidiRingReader::kSkip).next, ring().Published());
  EXPECT_EQ(MidiQueueSkipReader(1), nullptr);
  EXPECT_EQ(Number(*MidiQueueGetEventCopy(1)), 10u);  // reader A is its own
  // The echo queue: opening on a key starts at the write position.
  const CEv first = Numbered(1);
  MidiEchoQueuePut(&first);
  EXPECT_EQ(MidiEchoQueueGetEvent(1, 77), nullptr);
  for (std::uint32_t n = 2; n <= 4; ++n) {
    const CEv ev = Numbered(n);
    MidiEchoQueuePut(&ev);
  }
  EXPECT_EQ(Number(*MidiEchoQueueGetEvent(kMidiQueuePeek, 77)), 2u);
  EXPECT_EQ(Number(*MidiEchoQueueGetEvent(1, -1)), 2u);  // -1: the open key
  EXPECT_TRUE(MidiEchoQueueGetEvent(1, 77)[1].IsEnd());
  EXPECT_EQ(MidiEchoQueueGetEvent(1, 78), nullptr);  // another key reopens
  EXPECT_EQ(MidiEchoQueueGetEvent(1, 78), nullptr);
  // A writer that laps the reader leaves it the newest 100 events.
  for (std::uint32_t n = 100; n < 350; ++n) {
    const CEv ev = Numbered(n);
    MidiEchoQueuePut(&ev);
  }
  EXPECT_EQ(Number(*MidiEchoQueueGetEvent(1, 78)), 250u);
  std::uint32_t last = 250;
  while (CEv* next = MidiEchoQueueGetEvent(1, 78)) last = Number(*next);
  EXPECT_EQ(last, 349u);
}

TEST(MidiRingThreads, AReaderRacingTheWriterReadsInOrderOrCountsLosses) {
  ResetEngineState();
  ResetMidiInputRing();
  MidiInputRing& ring = *Env().Ring;
  constexpr std::uint32_t kTotal = 200000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (std::uint32_t i = 0; i < kTotal; ++i) {
      const CEv e = Numbered(i);
      ring.Store(&e, 1, static_cast<std::uint16_t>(i & 0xFF));
    }
    done.store(true);
  });
  MidiRingCursor& cursor = ring.Cursor(MidiRingReader::kSequencer);
  std::uint64_t read = 0;
  std::uint32_t next = 0;
  bool ordered = true;
  bool ports = true;
  for (;;) {
    const bool finished = done.load();
    CEv e;
    std::uint16_t port = 0;
    while (ring.Read(cursor, &e, 1, &port, true) > 0) {
      const std::uint32_t n = Number(e);
      // Every event is either the next one or comes after counted losses.
      if (n < next || n - next != cursor.lost - (next - read)) ordered = false;
      if (port != (n & 0xFF)) ports = false;
      ++read;
      next = n + 1;
    }
    if (finished) break;
  }
  writer.join();
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(ports);
  EXPECT_EQ(read + cursor.lost, kTotal);
  ResetEngineState();
}

}  // namespace
}  // namespace pdx
