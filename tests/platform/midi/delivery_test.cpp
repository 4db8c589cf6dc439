// Data through the server: virtual sources to input ports, output ports to
// destinations, the loopback device, the queue's limits.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "midi/loopback.h"
#include "midi_test_support.h"

namespace pdx {
namespace {

using midi::testing::Inbox;
using midi::testing::SendFromSource;

// A keyboard client with a virtual source, and an engine client with an
// input port connected to it.
struct KeyboardAndEngine {
  midi::ScopedServer scoped;
  MIDIClientRef keyboard = 0, engine = 0;
  MIDIEndpointRef source = 0;
  MIDIPortRef in = 0;
  Inbox inbox;
  KeyboardAndEngine() : KeyboardAndEngine(midi::ServerOptions{}) {}
  explicit KeyboardAndEngine(midi::ServerOptions options) : scoped(options) {
    EXPECT_EQ(MIDIClientCreate("Tastorim MIDI keyboard", nullptr, nullptr, &keyboard), noErr);
    EXPECT_EQ(MIDISourceCreate(keyboard, "Tastorim Keyboard", &source), noErr);
    EXPECT_EQ(MIDIClientCreate("Pendralux", nullptr, nullptr, &engine), noErr);
    EXPECT_EQ(MIDIInputPortCreate(engine, "Corlo Input port", &Inbox::Read, &inbox, &in), noErr);
    EXPECT_EQ(MIDIPortConnectSource(in, source, reinterpret_cast<void*>(std::uintptr_t{3})), noErr);
  }
};

TEST(MidiDeliveryThreads, NoteOnReachesTheReadProcedureOnTheDeliveryThread) {
  KeyboardAndEngine k;
  ASSERT_EQ(SendFromSource(k.source, 0x0123456789ABCDEFull, {0x90, 60, 100}), noErr);
  ASSERT_TRUE(k.inbox.WaitCount(1));
  const auto r = k.inbox.At(0);
  EXPECT_NE(r.thread, std::this_thread::get_id());
  EXPECT_EQ(r.port_ref, &k.inbox);
  EXPECT_EQ(r.conn_ref, reinterpret_cast<void*>(std::uintptr_t{3}));
  ASSERT_EQ(r.packets.size(), 1u);
  EXPECT_EQ(r.packets[0].time, 0x0123456789ABCDEFull);
  EXPECT_EQ(r.packets[0].bytes, (std::vector<std::uint8_t>{0x90, 60, 100}));
}

TEST(MidiDeliveryThreads, TimeStampZeroMeansTheTimeOfSending) {
  base::ManualClock clock;
  base::ScopedClock use(clock);
  KeyboardAndEngine k;
  clock.Set(42'000'000'000ull);
  ASSERT_EQ(SendFromSource(k.source, 0, {0xB0, 7, 127}), noErr);
  ASSERT_TRUE(k.inbox.WaitCount(1));
  EXPECT_EQ(k.inbox.At(0).packets.at(0).time, 42'000'000'000ull);
}

TEST(MidiDeliveryThreads, PacketsKeepOrderAndLongSystemExclusiveArrivesInPacketsOf256) {
  KeyboardAndEngine k;
  std::vector<std::uint8_t> sysex(1000);
  for (std::size_t i = 0; i < sysex.size(); ++i) sysex[i] = static_cast<std::uint8_t>(i & 0x7F);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  std::vector<std::uint8_t> buf(2000);
  auto* list = reinterpret_cast<MIDIPacketList*>(buf.data());
  MIDIPacket* p = MIDIPacketListInit(list);
  const std::uint8_t note[] = {0x90, 64, 1};
  const std::uint8_t clock[] = {0xF8};
  p = MIDIPacketListAdd(list, buf.size(), p, 10, sizeof note, note);
  p = MIDIPacketListAdd(list, buf.size(), p, 20, sysex.size(), sysex.data());
  p = MIDIPacketListAdd(list, buf.size(), p, 30, sizeof clock, clock);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(MIDIReceived(k.source, list), noErr);
  ASSERT_TRUE(k.inbox.WaitCount(1));
  const auto r = k.inbox.At(0);  // one send, one list
  ASSERT_EQ(r.packets.size(), 6u);
  const std::size_t sizes[] = {3, 256, 256, 256, 232, 1};
  const MIDITimeStamp times[] = {10, 20, 20, 20, 20, 30};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(r.packets[i].bytes.size(), sizes[i]) << i;
    EXPECT_EQ(r.packets[i].time, times[i]) << i;
  }
  std::vector<std::uint8_t> all = k.inbox.AllBytes();
  EXPECT_EQ(std::vector<std::uint8_t>(all.begin() + 3, all.end() - 1), sysex);
}

TEST(MidiDeliveryThreads, VeryLongSendIsDeliveredInSeveralListsWithNothingLost) {
  KeyboardAndEngine k;
  std::vector<std::uint8_t> sysex(20000, 0x55);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  ASSERT_EQ(SendFromSource(k.source, 77, sysex), noErr);
  ASSERT_TRUE(midi::testing::WaitFor([&] { return k.inbox.AllBytes().size() == sysex.size(); }));
  EXPECT_EQ(k.inbox.AllBytes(), sysex);
  EXPECT_GE(k.inbox.Count(), 2u);
  for (std::size_t i = 0; i < k.inbox.Count(); ++i) {
    for (const auto& packet : k.inbox.At(i).packets) {
      EXPECT_LE(packet.bytes.size(), 256u);
      EXPECT_EQ(packet.time, 77u);
    }
  }
}

TEST(MidiDeliveryThreads, DisconnectStopsDeliveryToThatPortOnly) {
  KeyboardAndEngine k;
  Inbox second;
  MIDIPortRef in2 = 0;
  ASSERT_EQ(MIDIInputPortCreate(k.engine, "second", &Inbox::Read, &second, &in2), noErr);
  ASSERT_EQ(MIDIPortConnectSource(in2, k.source, nullptr), noErr);
  ASSERT_EQ(SendFromSource(k.source, 1, {0x90, 1, 1}), noErr);
  ASSERT_TRUE(k.inbox.WaitCount(1));
  ASSERT_TRUE(second.WaitCount(1));

  ASSERT_EQ(MIDIPortDisconnectSource(k.in, k.source), noErr);
  EXPECT_EQ(MIDIPortDisconnectSource(k.in, k.source), kMIDINoConnection);
  ASSERT_EQ(SendFromSource(k.source, 2, {0x90, 2, 2}), noErr);
  ASSERT_TRUE(second.WaitCount(2));
  ASSERT_EQ(SendFromSource(k.source, 3, {0x90, 3, 3}), noErr);
  ASSERT_TRUE(second.WaitCount(3));
  EXPECT_EQ(k.inbox.Count(), 1u);

  // Connecting again with another reference: the new one travels.
  ASSERT_EQ(MIDIPortConnectSource(k.in, k.source, reinterpret_cast<void*>(std::uintptr_t{9})),
            noErr);
  ASSERT_EQ(MIDIPortConnectSource(k.in, k.source, reinterpret_cast<void*>(std::uintptr_t{7})),
            noErr);
  ASSERT_EQ(SendFromSource(k.source, 4, {0x90, 4, 4}), noErr);
  ASSERT_TRUE(k.inbox.WaitCount(2));
  EXPECT_EQ(k.inbox.At(1).conn_ref, reinterpret_cast<void*>(std::uintptr_t{7}));
  ASSERT_TRUE(second.WaitCount(4));
  EXPECT_EQ(k.inbox.Count(), 2u);  // one connection, one delivery
}

TEST(MidiDeliveryThreads, SendReachesVirtualDestinationsAndComesBackThroughTheLoopback) {
  midi::ScopedServer scoped;
  auto& loop = midi::LoopbackDriver::Attach(scoped.server());
  const MIDIDeviceRef device = loop.AddDevice("Loop", 2);
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate("Pendralux", nullptr, nullptr, &client), noErr);
  Inbox dest_inbox, port1, port2;
  MIDIEndpointRef dest = 0;
  ASSERT_EQ(MIDIDestinationCreate(client, "Synth", &Inbox::Read, &dest_inbox, &dest), noErr);
  MIDIPortRef out = 0, in1 = 0, in2 = 0;
  ASSERT_EQ(MIDIOutputPortCreate(client, "Corlo Output port", &out), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, "in1", &Inbox::Read, &port1, &in1), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, "in2", &Inbox::Read, &port2, &in2), noErr);
  const MIDIEntityRef e1 = MIDIDeviceGetEntity(device, 0);
  const MIDIEntityRef e2 = MIDIDeviceGetEntity(device, 1);
  ASSERT_EQ(MIDIPortConnectSource(in1, MIDIEntityGetSource(e1, 0), nullptr), noErr);
  ASSERT_EQ(MIDIPortConnectSource(in2, MIDIEntityGetSource(e2, 0), nullptr), noErr);

  std::uint8_t buf[64];
  auto* list = reinterpret_cast<MIDIPacketList*>(buf);
  const std::uint8_t cc[] = {0xB3, 64, 127};
  MIDIPacketListAdd(list, sizeof buf, MIDIPacketListInit(list), 5, sizeof cc, cc);

  ASSERT_EQ(MIDISend(out, dest, list), noErr);
  ASSERT_TRUE(dest_inbox.WaitCount(1));
  EXPECT_EQ(dest_inbox.At(0).conn_ref, nullptr);
  EXPECT_EQ(dest_inbox.At(0).packets.at(0).bytes, std::vector<std::uint8_t>(cc, cc + 3));

  ASSERT_EQ(MIDISend(out, MIDIEntityGetDestination(e2, 0), list), noErr);
  ASSERT_TRUE(port2.WaitCount(1));
  EXPECT_EQ(port2.At(0).packets.at(0).bytes, std::vector<std::uint8_t>(cc, cc + 3));
  EXPECT_EQ(port2.At(0).packets.at(0).time, 5u);
  EXPECT_EQ(port1.Count(), 0u);
}

TEST(MidiDeliveryThreads, MisdirectedCallsAreRefused) {
  KeyboardAndEngine k;
  auto& loop = midi::LoopbackDriver::Attach(k.scoped.server());
  const MIDIDeviceRef device = loop.AddDevice("Loop");
  const MIDIEndpointRef device_source = MIDIEntityGetSource(MIDIDeviceGetEntity(device, 0), 0);
  const MIDIEndpointRef device_dest = MIDIEntityGetDestination(MIDIDeviceGetEntity(device, 0), 0);
  MIDIPortRef out = 0;
  ASSERT_EQ(MIDIOutputPortCreate(k.engine, "out", &out), noErr);
  std::uint8_t buf[32];
  auto* list = reinterpret_cast<MIDIPacketList*>(buf);
  const std::uint8_t note[] = {0x90, 1, 1};
  MIDIPacketListAdd(list, sizeof buf, MIDIPacketListInit(list), 0, 3, note);
  MIDIPortRef port = 0;
  MIDIEndpointRef ep = 0;

  struct Case {
    const char* what;
    OSStatus got;
    OSStatus want;
  };
  const Case cases[] = {
      {"received from a device source", MIDIReceived(device_source, list), kMIDIWrongEndpointType},
      {"received from a destination", MIDIReceived(device_dest, list), kMIDIObjectNotFound},
      {"received from nothing", MIDIReceived(0x7777, list), kMIDIObjectNotFound},
      {"send through an input port", MIDISend(k.in, device_dest, list), kMIDIInvalidPort},
      {"send to a source", MIDISend(out, k.source, list), kMIDIObjectNotFound},
      {"connect an output port", MIDIPortConnectSource(out, k.source, nullptr), kMIDIInvalidPort},
      {"connect a destination", MIDIPortConnectSource(k.in, device_dest, nullptr),
       kMIDIWrongEndpointType},
      {"connect nothing", MIDIPortConnectSource(k.in, 0x7777, nullptr), kMIDIObjectNotFound},
      {"dispose a device endpoint", MIDIEndpointDispose(device_source), kMIDIWrongEndpointType},
      {"port of no client", MIDIOutputPortCreate(0x7777, "x", &port), kMIDIInvalidClient},
      {"input port without procedure", MIDIInputPortCreate(k.engine, "x", nullptr, nullptr, &port),
       -50},
      {"source of no client", MIDISourceCreate(0x7777, "x", &ep), kMIDIInvalidClient},
      {"dispose no port", MIDIPortDispose(0x7777), kMIDIInvalidPort},
      {"dispose no client", MIDIClientDispose(0x7777), kMIDIInvalidClient},
      {"received without list", MIDIReceived(k.source, nullptr), -50},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(port, 0u);
  EXPECT_EQ(ep, 0u);
}

TEST(MidiDeliveryThreads, FullQueueDropsWholeSendsAndCountsThem) {
  // A queue of 8 chunks, and a read procedure that holds the delivery
  // thread on its first call.
  struct Gate {
    std::atomic<bool> hold{true};
    std::atomic<int> calls{0};
    Inbox inbox;
    static void Read(const MIDIPacketList* list, void* ref, void* conn) {
      auto* g = static_cast<Gate*>(ref);
      Inbox::Read(list, &g->inbox, conn);
      if (g->calls.fetch_add(1) == 0) g->hold.wait(true);
    }
  };
  midi::ServerOptions options;
  options.queue_chunks = 8;
  midi::ScopedServer scoped(options);
  MIDIClientRef client = 0;
  MIDIEndpointRef source = 0;
  MIDIPortRef in = 0;
  Gate gate;
  ASSERT_EQ(MIDIClientCreate("c", nullptr, nullptr, &client), noErr);
  ASSERT_EQ(MIDISourceCreate(client, "s", &source), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, "in", &Gate::Read, &gate, &in), noErr);
  ASSERT_EQ(MIDIPortConnectSource(in, source, nullptr), noErr);

  ASSERT_EQ(SendFromSource(source, 1, {0xF8}), noErr);
  ASSERT_TRUE(midi::testing::WaitFor([&] { return gate.calls.load() == 1; }));

  std::vector<std::uint8_t> sysex(600, 0x22);  // three chunks
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  EXPECT_EQ(SendFromSource(source, 2, sysex), noErr);
  EXPECT_EQ(SendFromSource(source, 3, sysex), noErr);
  EXPECT_EQ(SendFromSource(source, 4, sysex), kMIDIMessageSendErr);  // 9 > 8: none of it
  EXPECT_EQ(scoped.server().DroppedPackets(), 1u);
  EXPECT_EQ(SendFromSource(source, 5, {0x90, 1, 1}), noErr);
  EXPECT_EQ(SendFromSource(source, 6, {0x90, 2, 1}), noErr);
  EXPECT_EQ(SendFromSource(source, 7, {0x90, 3, 1}), kMIDIMessageSendErr);
  EXPECT_EQ(scoped.server().DroppedPackets(), 2u);

  gate.hold = false;
  gate.hold.notify_all();
  ASSERT_TRUE(gate.inbox.WaitCount(5));
  std::vector<MIDITimeStamp> firsts;
  for (std::size_t i = 0; i < gate.inbox.Count(); ++i) {
    const auto l = gate.inbox.At(i);
    firsts.push_back(l.packets.at(0).time);
    if (l.packets.at(0).time == 2 || l.packets.at(0).time == 3) {
      std::vector<std::uint8_t> got;
      for (const auto& p : l.packets) got.insert(got.end(), p.bytes.begin(), p.bytes.end());
      EXPECT_EQ(got, sysex);  // kept whole
    }
  }
  EXPECT_EQ(firsts, (std::vector<MIDITimeStamp>{1, 2, 3, 5, 6}));
}

TEST(MidiDeliveryThreads, RefusedServerGivesNoClient) {
  midi::ScopedServer scoped;
  scoped.server().SetRefuseClientsForTesting(true);
  MIDIClientRef client = 99;
  EXPECT_EQ(MIDIClientCreate("Pendralux", nullptr, nullptr, &client), kMIDIServerStartErr);
  EXPECT_EQ(client, 0u);
  scoped.server().SetRefuseClientsForTesting(false);
  EXPECT_EQ(MIDIClientCreate("Pendralux", nullptr, nullptr, &client), noErr);
  EXPECT_NE(client, 0u);
}

}  // namespace
}  // namespace pdx
