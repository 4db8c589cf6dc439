#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/engine_timer_task.h"
#include "base/system_log.h"
#include "environment/midi_client.h"
#include "environment/midi_input.h"
#include "event_path_fixture.h"
#include "midi/compat/midi_services.h"
#include "midi/server.h"
#include "realtime/event_dispatch.h"
#include "realtime/sequencer_task.h"

namespace pdx::testing {
namespace {

// A keyboard on port 1 is cabled from the Physical Input to an instrument
// (MIDI channel 3, an octave up, velocity -10), whose output goes to a
// Monitor and on to an observer the test can wait for.
class MidiInputPath : public EventPathFixture {
 protected:
  void SetUp() override {
    EventPathFixture::SetUp();
    Make(kEnvSequencerInput);
    input_ = Make(kEnvPhysicalInput);
    monitor_ = Make(kEnvMonitor);
    instrument_ = Make(kEnvInstrument, monitor_);
    Connect(input_, 1, instrument_);
    CInstCommon* inst = Obj(instrument_);
    inst->SetS8(env_data::kChannel, 2);
    inst->SetS8(env_data::kTransposition, 12);
    inst->SetS8(env_data::kVelocityOffset, -10);
    // The observer: an object of a silent type with a handler of the test.
    observer_ = Make(kEnvType27);
    Connect(monitor_, 0, observer_);
    ObjectHandlers()[kEnvType27] = &Observe;
    Observed().clear();
    ResetMidiInputRing();
  }
  void TearDown() override {
    ObjectHandlers()[kEnvType27] = &NoOpProcessEvent;
    EventPathFixture::TearDown();
  }
  static void Observe(CEv* event, CInstCommon* /*object*/) {
    std::lock_guard lock(ObservedMutex());
    Observed().push_back(*event);
  }
  static std::mutex& ObservedMutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<CEv>& Observed() {
    static std::vector<CEv> events;
    return events;
  }
  std::vector<CEv> Seen() {
    std::lock_guard lock(ObservedMutex());
    return Observed();
  }
  void Feed(std::initializer_list<std::uint8_t> bytes, std::uint16_t port = 1) {
    MidiInputSetPort(port);
    for (std::uint8_t b : bytes) MidiParseInputByte(b);
  }
  std::int32_t input_ = 0, monitor_ = 0, instrument_ = 0, observer_ = 0;
};

TEST_F(MidiInputPath, TheDrainRoutesInputThroughTheEnvironment) {
  Feed({0x90, 60, 100});
  Feed({0x80, 60, 0});
  Feed({0xB5, 7, 90}, 4);  // a port without a cable: the Sequencer Input takes it
  std::vector<CEv> recorded;
  Seq().SequencerInput = [&](CEv* e) { recorded.push_back(*e); };
  SequencerDrainMidiInput();
  const std::vector<CEv> seen = Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].GetStatus(), 0x92);
  EXPECT_EQ(seen[0].GetMB1(), 72);
  EXPECT_EQ(seen[0].GetData2(), 90);
  EXPECT_EQ(seen[1].GetStatus(), 0x82);
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].GetStatus(), 0xB5);
  EXPECT_EQ(Monitored(monitor_).size(), 2u);
  // Without a playing song the input is consumed and goes nowhere.
  Engine().PlayingSong = nullptr;
  Feed({0x90, 61, 100});
  SequencerDrainMidiInput();
  Engine().PlayingSong = song_.get();
  SequencerDrainMidiInput();
  EXPECT_EQ(Seen().size(), 2u);
}

TEST_F(MidiInputPath, ThePhysicalInputReinjectsOnlyEventsFromOutsideTheDrain) {
  // The instrument also feeds the Physical Input, whose outlet 0 leads back
  // to the instrument: a loop through the Physical Input.
  Connect(instrument_, 1, input_);
  SetCableDestination(Obj(input_)->Cable(0), instrument_);
  Feed({0x90, 60, 100});
  SequencerDrainMidiInput();
  // The keyboard's note went round once; coming back from the drain it is
  // not put in again.
  EXPECT_EQ(Seen().size(), 1u);
  SequencerDrainMidiInput();
  EXPECT_EQ(Seen().size(), 1u);
  // An event that reaches the instrument from elsewhere (playback) comes
  // back through the Physical Input on the next drain, with port 0, and
  // once only.
  Event played = Channel(0x91, 62, 90);
  Env().DispatchBudget = 400;
  DispatchEventToObject(played.get(), Obj(instrument_));
  ASSERT_EQ(Seen().size(), 2u);
  SequencerDrainMidiInput();
  ASSERT_EQ(Seen().size(), 3u);
  EXPECT_EQ(Seen()[1].GetMB1(), 74);
  EXPECT_EQ(Seen()[2].GetMB1(), 86);  // through the instrument once more
  SequencerDrainMidiInput();
  EXPECT_EQ(Seen().size(), 3u);
}

TEST_F(MidiInputPath, AnOverrunIsCountedAndLoggedOffTheRealtimePath) {
  base::SystemLogCapture log;
  for (int i = 0; i < 20000; ++i) Feed({0xA0, static_cast<std::uint8_t>(i & 0x7F), 1});
  SequencerDrainMidiInput();
  EXPECT_TRUE(log.Lines().empty());  // nothing is logged by the drain itself
  EXPECT_EQ(ReportMidiInputLosses(), 4001u);
  EXPECT_EQ(log.Count("MIDI input ring overrun: 4001 events were lost"), 1);
  EXPECT_EQ(Seen().size(), 20000u - 4001u);
}

// The whole road: a virtual source of the MIDI services, the engine's input
// port and read procedure, the ring, the sequencer's task and the
// environment.
class MidiInputPathThreads : public MidiInputPath {
 protected:
  void TearDown() override {
    MidiDisposeClient();
    RemoveSequencerTimerTasks();
    SetSequencerRoutineSlot(nullptr);
    if (devices_ != 0) MIDIClientDispose(devices_);
    MidiInputPath::TearDown();
  }
  bool WaitForSeen(std::size_t n) {
    for (int i = 0; i < 15000; ++i) {
      if (Seen().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  midi::ScopedServer server_;
  MIDIClientRef devices_ = 0;
};

TEST_F(MidiInputPathThreads, ANoteFromAKeyboardReachesTheInstrument) {
  ASSERT_EQ(MIDIClientCreate("Test Devices", nullptr, nullptr, &devices_), 0);
  MIDIEndpointRef keyboard = 0;
  ASSERT_EQ(MIDISourceCreate(devices_, "Test Keyboard", &keyboard), 0);
  SetSequencerRoutineSlot(&SequencerMainRoutine);
  ASSERT_EQ(MidiInitClientAndPorts(), 1);
  ASSERT_EQ(Seq().Tasks.install_state, 2);
  ASSERT_EQ(GetMidiSourceName(1), "Test Keyboard");
  midi::PacketListBuffer<64> list;
  const std::uint8_t note[] = {0x90, 64, 80};
  ASSERT_TRUE(list.Add(0, note));
  ASSERT_EQ(MIDIReceived(keyboard, list.List()), 0);
  ASSERT_TRUE(WaitForSeen(1));
  const std::vector<CEv> seen = Seen();
  EXPECT_EQ(seen[0].GetStatus(), 0x92);
  EXPECT_EQ(seen[0].GetMB1(), 76);
  EXPECT_EQ(seen[0].GetData2(), 70);
  // In the ring: one 16-byte event with the keyboard's port.
  const CEv stored = Env().Ring->SlotCopy(0);
  EXPECT_EQ(stored.GetStatus(), 0x90);
  EXPECT_EQ(stored.GetMB1(), 64);
  EXPECT_EQ(stored.GetData2(), 80);
  EXPECT_EQ(Env().Ring->PortEntry(0), 1);
  EXPECT_TRUE(Env().Ring->SlotCopy(1).IsEnd());
}

}  // namespace
}  // namespace pdx::testing
