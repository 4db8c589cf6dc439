// The real-time paths allocate nothing: sending into the queue, and the
// delivery thread between read procedure calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "midi_test_support.h"

namespace {
thread_local bool t_counting = false;
std::atomic<long> g_counted{0};

void* Allocate(std::size_t n) {
  if (t_counting) g_counted.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* AllocateAligned(std::size_t n, std::align_val_t a) {
  if (t_counting) g_counted.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(a);
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) {
  return Allocate(n);
}
void* operator new[](std::size_t n) {
  return Allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return AllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return AllocateAligned(n, a);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace pdx {
namespace {

struct Counter {
  std::atomic<int> lists{0};
  std::atomic<long> bytes{0};
  static void Read(const MIDIPacketList* list, void* ref, void*) {
    // From the first call on, count what this thread allocates.
    t_counting = true;
    auto* c = static_cast<Counter*>(ref);
    const MIDIPacket* p = &list->packet[0];
    for (std::uint32_t i = 0; i < list->numPackets; ++i, p = MIDIPacketNext(p)) {
      c->bytes.fetch_add(p->length);
    }
    c->lists.fetch_add(1);
  }
};

TEST(MidiRealtimeThreads, SendingAndDeliveringAllocateNothing) {
  midi::ScopedServer scoped;
  MIDIClientRef client = 0;
  MIDIEndpointRef source = 0;
  MIDIPortRef a = 0, b = 0;
  Counter ca, cb;
  ASSERT_EQ(MIDIClientCreate("c", nullptr, nullptr, &client), noErr);
  ASSERT_EQ(MIDISourceCreate(client, "s", &source), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, "a", &Counter::Read, &ca, &a), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, "b", &Counter::Read, &cb, &b), noErr);
  ASSERT_EQ(MIDIPortConnectSource(a, source, nullptr), noErr);
  ASSERT_EQ(MIDIPortConnectSource(b, source, nullptr), noErr);

  // Lists built beforehand: a note and a long system-exclusive message.
  midi::PacketListBuffer<64> note;
  const std::uint8_t on[] = {0x90, 60, 100};
  ASSERT_TRUE(note.Add(0, on));
  static std::uint8_t sysex_list[4 + 10 + 700];
  auto* sysex = reinterpret_cast<MIDIPacketList*>(sysex_list);
  std::uint8_t sysex_bytes[700] = {0xF0};
  sysex_bytes[699] = 0xF7;
  ASSERT_NE(MIDIPacketListAdd(sysex, sizeof sysex_list, MIDIPacketListInit(sysex), 1,
                              sizeof sysex_bytes, sysex_bytes),
            nullptr);

  // Warm up the delivery thread so that its first-call set-up is behind it.
  ASSERT_EQ(MIDIReceived(source, note.List()), noErr);
  ASSERT_TRUE(midi::testing::WaitFor([&] { return ca.lists.load() == 1; }));
  g_counted = 0;

  t_counting = true;
  int sends = 0;
  for (int i = 0; i < 200; ++i) {
    const OSStatus st = MIDIReceived(source, i % 10 ? note.List() : sysex);
    if (st == noErr) ++sends;
  }
  t_counting = false;
  EXPECT_EQ(sends, 200);
  ASSERT_TRUE(midi::testing::WaitFor([&] { return cb.lists.load() == 201; }));
  EXPECT_EQ(g_counted.load(), 0);
  EXPECT_EQ(ca.bytes.load(), 3 + 180 * 3 + 20 * 700);
}

}  // namespace
}  // namespace pdx
