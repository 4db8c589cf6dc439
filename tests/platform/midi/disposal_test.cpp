// Set-up changes while data flows: a read procedure never runs after its
// port, endpoint or client is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "midi_test_support.h"

namespace pdx {
namespace {

using midi::testing::SendFromSource;
using midi::testing::WaitFor;

std::atomic<int> g_late_calls{0};

struct Sink {
  std::atomic<int> calls{0};
  std::atomic<bool> disposed{false};
  static void Read(const MIDIPacketList*, void* ref, void*) {
    auto* s = static_cast<Sink*>(ref);
    if (s->disposed.load()) g_late_calls.fetch_add(1);
    s->calls.fetch_add(1);
  }
};

TEST(MidiDisposalThreads, PortsComeAndGoWhileASourceStreams) {
  g_late_calls = 0;
  midi::ScopedServer scoped;
  MIDIClientRef keyboard = 0, engine = 0;
  MIDIEndpointRef source = 0;
  ASSERT_EQ(MIDIClientCreate("keyboard", nullptr, nullptr, &keyboard), noErr);
  ASSERT_EQ(MIDISourceCreate(keyboard, "keys", &source), noErr);
  ASSERT_EQ(MIDIClientCreate("engine", nullptr, nullptr, &engine), noErr);

  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::atomic<int> refused{0};
  std::thread sender([&] {
    while (!stop.load()) {
      if (SendFromSource(source, 0, {0x90, 60, 100}) == noErr)
        sent.fetch_add(1);
      else
        refused.fetch_add(1);
      std::this_thread::yield();
    }
  });

  std::vector<std::unique_ptr<Sink>> sinks;
  for (int round = 0; round < 100; ++round) {
    auto sink = std::make_unique<Sink>();
    MIDIPortRef port = 0;
    ASSERT_EQ(MIDIInputPortCreate(engine, "in", &Sink::Read, sink.get(), &port), noErr);
    ASSERT_EQ(MIDIPortConnectSource(port, source, nullptr), noErr);
    ASSERT_TRUE(WaitFor([&] { return sink->calls.load() > 0; }));
    if (round % 2) {
      ASSERT_EQ(MIDIPortDisconnectSource(port, source), noErr);
    }
    ASSERT_EQ(MIDIPortDispose(port), noErr);
    sink->disposed = true;
    sinks.push_back(std::move(sink));
  }
  // A whole client with a connected port goes the same way.
  auto last = std::make_unique<Sink>();
  MIDIClientRef third = 0;
  MIDIPortRef port = 0;
  ASSERT_EQ(MIDIClientCreate("third", nullptr, nullptr, &third), noErr);
  ASSERT_EQ(MIDIInputPortCreate(third, "in", &Sink::Read, last.get(), &port), noErr);
  ASSERT_EQ(MIDIPortConnectSource(port, source, nullptr), noErr);
  ASSERT_TRUE(WaitFor([&] { return last->calls.load() > 0; }));
  ASSERT_EQ(MIDIClientDispose(third), noErr);
  last->disposed = true;
  // And the source itself: sending from it fails from then on.
  ASSERT_EQ(MIDIEndpointDispose(source), noErr);
  EXPECT_EQ(SendFromSource(source, 0, {0x90, 1, 1}), kMIDIObjectNotFound);
  // The sender's first refused call comes after every call that went
  // through: from then on nothing is sent.
  ASSERT_TRUE(WaitFor([&] { return refused.load() > 0; }));
  const int before = sent.load();
  stop = true;
  sender.join();
  EXPECT_EQ(sent.load(), before);
  // Give anything still queued the chance to be (wrongly) delivered.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(g_late_calls.load(), 0);
  EXPECT_GT(before, 100);
}

// A read procedure that changes the set-up from the delivery thread itself.
struct SelfDisposer {
  MIDIPortRef own = 0;
  MIDIPortRef other = 0;
  std::atomic<int> calls{0};
  std::atomic<int> other_calls{0};
  static void Read(const MIDIPacketList*, void* ref, void*) {
    auto* s = static_cast<SelfDisposer*>(ref);
    if (s->calls.fetch_add(1) == 0) {
      EXPECT_EQ(MIDIPortDispose(s->other), noErr);
      EXPECT_EQ(MIDIPortDispose(s->own), noErr);
    }
  }
  static void ReadOther(const MIDIPacketList*, void* ref, void*) {
    static_cast<SelfDisposer*>(ref)->other_calls.fetch_add(1);
  }
};

TEST(MidiDisposalThreads, ReadProcedureMayDisposePortsWithoutDeadlock) {
  midi::ScopedServer scoped;
  MIDIClientRef client = 0;
  MIDIEndpointRef source = 0;
  ASSERT_EQ(MIDIClientCreate("c", nullptr, nullptr, &client), noErr);
  ASSERT_EQ(MIDISourceCreate(client, "s", &source), noErr);
  SelfDisposer d;
  // `own` is connected first, so it is called before `other` for each list.
  ASSERT_EQ(MIDIInputPortCreate(client, "own", &SelfDisposer::Read, &d, &d.own), noErr);
  ASSERT_EQ(MIDIInputPortCreate(client, "other", &SelfDisposer::ReadOther, &d, &d.other), noErr);
  ASSERT_EQ(MIDIPortConnectSource(d.own, source, nullptr), noErr);
  ASSERT_EQ(MIDIPortConnectSource(d.other, source, nullptr), noErr);
  ASSERT_EQ(SendFromSource(source, 1, {0xF8}), noErr);
  ASSERT_EQ(SendFromSource(source, 2, {0xF8}), noErr);
  // A third port proves both lists went through.
  midi::testing::Inbox inbox;
  MIDIPortRef watch = 0;
  ASSERT_EQ(MIDIInputPortCreate(client, "watch", &midi::testing::Inbox::Read, &inbox, &watch),
            noErr);
  ASSERT_EQ(MIDIPortConnectSource(watch, source, nullptr), noErr);
  ASSERT_EQ(SendFromSource(source, 3, {0xF8}), noErr);
  ASSERT_TRUE(inbox.WaitCount(1));
  EXPECT_EQ(d.calls.load(), 1);
  EXPECT_EQ(d.other_calls.load(), 0);  // disposed before its turn came
  // The routing tables left behind by the delivery thread are freed by the
  // next set-up change made elsewhere (checked by the leak checker).
  ASSERT_EQ(MIDIPortDispose(watch), noErr);
}

}  // namespace
}  // namespace pdx
