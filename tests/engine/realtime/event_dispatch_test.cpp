#include <gtest/gtest.h>

#include <vector>

#include "environment/midi_input.h"
#include "event_path_fixture.h"
#include "realtime/event_dispatch.h"
#include "realtime/sequencer_state.h"

namespace pdx::testing {
namespace {

// The Physical Input of the engine song, with a test handler on type 27
// that records what reaches it, how the drain delivered it and, for a
// pass-through object, hands the event on along its cables.
class EventDispatch : public EventPathFixture {
 protected:
  void SetUp() override {
    EventPathFixture::SetUp();
    Make(kEnvSequencerInput);
    input_ = Make(kEnvPhysicalInput);
    Seen().clear();
    ObjectHandlers()[kEnvType27] = &Record;
    ResetMidiInputRing();
    MidiInputSetPort(1);
  }
  void TearDown() override {
    ObjectHandlers()[kEnvType27] = &NoOpProcessEvent;
    EventPathFixture::TearDown();
  }
  struct Delivery {
    std::uint8_t status;
    std::uint8_t mode;
    std::uint16_t port;
    int parts;
  };
  static std::vector<Delivery>& Seen() {
    static std::vector<Delivery> seen;
    return seen;
  }
  static void Record(CEv* event, CInstCommon* object) {
    int parts = 1;
    while (event[parts].IsExt() && !event[parts].IsEnd()) ++parts;
    Seen().push_back({event->GetStatus(), DrainDeliveryMode(), CurrentInputPort(), parts});
    SendToCables(event, object);
  }
  void Feed(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) MidiParseInputByte(b);
  }
  // A recording object on an outlet of the Physical Input.
  std::int32_t Listener(std::int32_t outlet) {
    const std::int32_t o = Make(kEnvType27);
    Connect(input_, outlet, o);
    return o;
  }
  std::int32_t input_ = 0;
};

TEST_F(EventDispatch, ACableLoopEndsWithTheBudgetOfEachEvent) {
  // Two pass-through objects cabled to each other.
  const std::int32_t a = Listener(1);
  const std::int32_t b = Make(kEnvType27);
  Connect(a, 0, b);
  Connect(b, 0, a);
  Feed({0x90, 60, 100, 61, 100});
  SequencerDrainMidiInput();
  // The drain's dispatch and each cable step spend one of the 400: the
  // objects are reached 399 times for each event, the second event with a
  // fresh budget.
  EXPECT_EQ(Seen().size(), 2u * 399u);
  EXPECT_EQ(Env().DispatchBudget, 0);
}

TEST_F(EventDispatch, SilentTypesDoNothing) {
  const std::int32_t monitor = Make(kEnvMonitor);
  for (std::uint8_t type : {1, 2, 3, 16, 21, 27, 28, 30, 31}) {
    const std::int32_t o = Make(kEnvInstrument, monitor);
    Obj(o)->SetU8(env_offset::kType, type);
    if (type == 27) ObjectHandlers()[kEnvType27] = &NoOpProcessEvent;
    auto e = Channel(0x90, 60, 100);
    Env().DispatchBudget = kDispatchBudgetPerEvent;
    DispatchEventToObject(e.get(), Obj(o));
    EXPECT_TRUE(Monitored(monitor).empty()) << int{type};
  }
}

TEST_F(EventDispatch, ASystemExclusiveIsDeliveredOnceWhole) {
  Listener(1);
  // 2 + 2 x 14 data bytes: a main part and two extension parts.
  MidiParseInputByte(0xF0);
  for (int i = 0; i < 30; ++i) MidiParseInputByte(static_cast<std::uint8_t>(i));
  MidiParseInputByte(0xF7);
  Feed({0x80, 60, 0});
  SequencerDrainMidiInput();
  ASSERT_EQ(Seen().size(), 2u);
  EXPECT_EQ(Seen()[0].status, 0xF0);
  EXPECT_EQ(Seen()[0].mode, kDrainSysEx);
  EXPECT_EQ(Seen()[0].parts, 3);
  EXPECT_EQ(Seen()[0].port, 1);
  EXPECT_EQ(Seen()[1].status, 0x80);
  EXPECT_EQ(Seen()[1].mode, kDrainInputEvent);
  // Outside the drain nothing is being delivered.
  EXPECT_EQ(DrainDeliveryMode(), kDrainIdle);
  EXPECT_EQ(CurrentInputPort(), 0);
}

TEST_F(EventDispatch, TheSongDecidesWhetherInputIsReadOrDropped) {
  Listener(1);
  // A halted sequencer leaves the events in the ring.
  Seq().SongWords.play_state.store(-1);
  Feed({0x90, 60, 100});
  SequencerDrainMidiInput();
  EXPECT_TRUE(Seen().empty());
  EXPECT_TRUE(SequencerHasUnreadInput());
  Seq().SongWords.play_state.store(0);
  SequencerDrainMidiInput();
  EXPECT_EQ(Seen().size(), 1u);
  // While an edit holds the sequencer off, and without a song, they are
  // consumed and lost.
  BeginSongEdit();
  Feed({0x90, 61, 100});
  SequencerDrainMidiInput();
  EndSongEdit();
  Engine().PlayingSong = nullptr;
  Feed({0x90, 62, 100});
  SequencerDrainMidiInput();
  Engine().PlayingSong = song_.get();
  SequencerDrainMidiInput();
  EXPECT_EQ(Seen().size(), 1u);
  EXPECT_FALSE(SequencerHasUnreadInput());
}

TEST_F(EventDispatch, EventsCabledIntoThePhysicalInputComeBackOnTheNextDrainWithPort0) {
  const std::int32_t port0 = Listener(0);
  (void)port0;
  // Played (not from the drain): put in again.
  auto played = Channel(0x92, 64, 90);
  PhysicalInputProcessEvent(played.get(), Obj(input_));
  EXPECT_TRUE(Seen().empty());
  EXPECT_TRUE(SequencerHasUnreadInput());
  SequencerDrainMidiInput();
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].status, 0x92);
  EXPECT_EQ(Seen()[0].port, 0);
  EXPECT_EQ(Seen()[0].mode, kDrainInputEvent);
  // A full queue refuses and counts what it cannot take.
  base::SystemLogCapture log;
  for (std::uint32_t i = 0; i <= MidiInjectionQueue::kSlots; ++i)
    PhysicalInputProcessEvent(played.get(), Obj(input_));
  EXPECT_EQ(ReportMidiInputLosses(), 0u);
  EXPECT_EQ(log.Count("1 events cabled into the Physical Input were dropped"), 1);
}

TEST_F(EventDispatch, TheDefaultOutputIsTheInterfaceHandler) {
  static std::vector<std::uint8_t> ports;
  ports.clear();
  ObjectHandlers()[kEnvInterface] = [](CEv*, CInstCommon* o) {
    ports.push_back(o->U8(env_data::kPort));
  };
  auto e = Channel(0x90, 60, 100);
  SendEventToDefaultOutput(e.get());
  EXPECT_EQ(ports, std::vector<std::uint8_t>{0});
  EXPECT_EQ(DefaultOutputObject(), PortObject());
}

}  // namespace
}  // namespace pdx::testing
