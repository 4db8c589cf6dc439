#include <gtest/gtest.h>

#include <vector>

#include "event_path_fixture.h"
#include "realtime/sequencer_state.h"

namespace pdx::testing {
namespace {

using EnvironmentProcessing = EventPathFixture;

TEST_F(EnvironmentProcessing, ALoopOfPassOnObjectsDeliversOnceToEach) {
  const std::int32_t click = Make(kEnvMidiClick);
  const std::int32_t ornament = Make(kEnvOrnament, click);
  const std::int32_t seen_by_click = Make(kEnvMonitor);
  const std::int32_t seen_by_ornament = Make(kEnvMonitor);
  Connect(click, 0, ornament);
  Connect(click, 1, seen_by_click);
  Connect(ornament, 1, seen_by_ornament);
  auto e = Channel(0x90, 60, 100);
  DispatchEventToObject(e.get(), Obj(click));
  EXPECT_EQ(Monitored(seen_by_click).size(), 1u);
  EXPECT_EQ(Monitored(seen_by_ornament).size(), 1u);
  EXPECT_FALSE(Obj(click)->IsBusy());
  EXPECT_FALSE(Obj(ornament)->IsBusy());
}

TEST_F(EnvironmentProcessing, ALoopWithoutBusyMarksEndsWithTheBudget) {
  const std::int32_t a = Make(kEnvChannelSplitter);
  const std::int32_t b = Make(kEnvChannelSplitter);
  SetCableDestination(Obj(a)->Cable(0), b);
  SetCableDestination(Obj(b)->Cable(0), a);
  auto e = Channel(0x90, 60, 100);
  DispatchEventToObject(e.get(), Obj(a));
  EXPECT_LT(Env().DispatchBudget, 1);
  // With the budget gone nothing more is handed on.
  const std::int32_t monitor = Make(kEnvMonitor);
  DispatchEventToObject(e.get(), Obj(monitor));
  EXPECT_TRUE(Monitored(monitor).empty());
}

TEST_F(EnvironmentProcessing, MonitorRingIndex) {
  const std::int32_t m = Make(kEnvMonitor);
  for (int i = 0; i < 33; ++i) {
    auto e = Channel(0x90, static_cast<std::uint8_t>(i), 1);
    Env().DispatchBudget = 400;
    DispatchEventToObject(e.get(), Obj(m));
    const int expected = (i + 1) % 32;
    ASSERT_EQ(Obj(m)->S8(env_data::kMonitorIndex), expected) << i;
    const auto* slot =
        reinterpret_cast<const CEv*>(Obj(m)->At(env_data::kMonitorSlots + 16 * expected));
    ASSERT_EQ(slot->bytes[11], i);
  }
  EXPECT_NE(Obj(m)->U8(env_data::kMonitorFlags) & 0x04, 0);
}

TEST_F(EnvironmentProcessing, ChannelSplitterOutlets) {
  const std::int32_t splitter = Make(kEnvChannelSplitter);
  const std::int32_t rest = Make(kEnvMonitor);
  const std::int32_t third = Make(kEnvMonitor);
  SetCableDestination(Obj(splitter)->Cable(0), rest);
  for (std::uint8_t ch : {0, 2, 15}) {
    auto e = Channel(static_cast<std::uint8_t>(0x90 | ch), 60, 1);
    DispatchEventToObject(e.get(), Obj(splitter));
  }
  EXPECT_EQ(Monitored(rest).size(), 3u);
  SetCableDestination(Obj(splitter)->Cable(3), third);
  for (std::uint8_t ch : {0, 2, 15}) {
    auto e = Channel(static_cast<std::uint8_t>(0x90 | ch), 61, 1);
    DispatchEventToObject(e.get(), Obj(splitter));
  }
  EXPECT_EQ(Monitored(rest).size(), 5u);
  ASSERT_EQ(Monitored(third).size(), 1u);
  EXPECT_EQ(Monitored(third)[0].GetStatus(), 0x92);
  // Without outlet 0 an unconnected channel goes nowhere.
  const std::int32_t bare = Make(kEnvChannelSplitter);
  SetCableDestination(Obj(bare)->Cable(1), third);
  auto e = Channel(0x95, 1, 1);
  DispatchEventToObject(e.get(), Obj(bare));
  EXPECT_EQ(Monitored(third).size(), 1u);
}

TEST_F(EnvironmentProcessing, GMMixerKeepsWhatPassesThrough) {
  using namespace env_data;
  const std::int32_t gm = Make(kEnvGMMixer);
  const std::int32_t out = Make(kEnvMonitor);
  Connect(gm, 0, out);
  CInstCommon* o = Obj(gm);
  struct Case {
    std::uint8_t status, d1, d2;
    int offset;
    std::uint8_t expected;
    std::uint16_t flag;
  };
  o->SetU8(kGMVolume + 2, 0x80 | 50);  // muted channel 3
  const Case cases[] = {
      {0xB2, 7, 0, kGMVolume + 2, 0x80 | 50, 0},  // volume 0 keeps a muted byte
      {0xB2, 7, 100, kGMVolume + 2, 100, 0x02},   // volume clears the mute
      {0xB1, 91, 33, kGMKnobRow1 + 1, 33, 0x10},  // assignable controller 3 (row 1)
      {0xB1, 74, 44, kGMKnobRow3 + 1, 44, 0x40},  // assignable controller 1 (row 3)
      {0xB0, 0, 5, kGMBank + 0, 5, 0x01},         // bank MSB
      {0xB0, 32, 6, kGMBank + 1, 6, 0x01},        // bank LSB
      {0xC4, 0, 9, kGMProgram + 4, 9, 0x01},      // program change
  };
  for (const Case& c : cases) {
    o->SetU16(kGMChangeFlags, 0);
    auto e = Channel(c.status, c.d1, c.d2);
    if ((c.status & 0xF0) == 0xC0) {
      e.parts[0].bytes[11] = 0;
      e.parts[0].bytes[12] = c.d2;
    }
    Env().DispatchBudget = 400;
    DispatchEventToObject(e.get(), o);
    EXPECT_EQ(o->U8(c.offset), c.expected) << int(c.status) << "/" << int(c.d1);
    EXPECT_EQ(o->U16(kGMChangeFlags), c.flag) << int(c.status) << "/" << int(c.d1);
  }
  EXPECT_EQ(o->U16(kGMChannelSeen), (1u << 0) | (1u << 1) | (1u << 2) | (1u << 4));
  EXPECT_EQ(o->U8(kGMLastStatus + 4), 0xC0);
  EXPECT_EQ(Monitored(out).size(), 7u);  // every event is passed on
}

TEST_F(EnvironmentProcessing, LearningTakesTheEventInsteadOfStoringIt) {
  const std::int32_t gm = Make(kEnvGMMixer);
  LearnState& learn = Seq().Learn;
  learn.target.store(gm);
  learn.mode.store(1);
  learn.armed.store(true);
  auto e = Channel(0xB0, 7, 20);
  DispatchEventToObject(e.get(), Obj(gm));
  EXPECT_EQ(Obj(gm)->U8(env_data::kGMVolume), 100);  // not stored
  ASSERT_TRUE(learn.captured.load());
  EXPECT_EQ(learn.learned_object, gm);
  EXPECT_EQ(learn.learned_event.GetStatus(), 0xB0);
  // A status filter that does not match lets the value through.
  learn.captured.store(false);
  learn.status_filter.store(0xE0);
  Env().DispatchBudget = 400;
  DispatchEventToObject(e.get(), Obj(gm));
  EXPECT_EQ(Obj(gm)->U8(env_data::kGMVolume), 20);
  EXPECT_FALSE(learn.captured.load());
}

TEST_F(EnvironmentProcessing, SilentTypesAndRouters) {
  const std::int32_t out = Make(kEnvMonitor);
  // Entries 30 and 31 and the silent types do nothing.
  const std::int32_t odd = Make(kEnvInstrument, out);
  Obj(odd)->SetU8(env_offset::kType, 30);
  auto e = Channel(0x90, 60, 1);
  DispatchEventToObject(e.get(), Obj(odd));
  EXPECT_TRUE(Monitored(out).empty());
  // An ordinary router passes everything on.
  const std::int32_t router = Make(kEnvRouter, out);
  DispatchEventToObject(e.get(), Obj(router));
  EXPECT_EQ(Monitored(out).size(), 1u);
  // A router that leads to something other than a macro passes nothing.
  const std::int32_t bent = Make(kEnvRouter, out);
  Obj(bent)->SetS32(env_data::kRouterMacroDistance,
                    static_cast<std::int32_t>(Obj(out)->Bytes() - Obj(bent)->Bytes()));
  DispatchEventToObject(e.get(), Obj(bent));
  EXPECT_EQ(Monitored(out).size(), 1u);
  // A macro's outlet continues from the macro's own cables, also from
  // inside the macro, where the outlet callback is in place.
  const std::int32_t macro = Make(kEnvMacro, out);
  const std::int32_t outlet = Make(kEnvRouter);
  Obj(outlet)->SetS32(env_data::kRouterMacroDistance,
                      static_cast<std::int32_t>(Obj(macro)->Bytes() - Obj(outlet)->Bytes()));
  DispatchEventToObject(e.get(), Obj(outlet));
  EXPECT_EQ(Monitored(out).size(), 2u);
  {
    MacroFrameScope inside(Obj(macro));
    EXPECT_EQ(Env().CableForward, &MacroOutletForward);
    DispatchEventToObject(e.get(), Obj(outlet));
  }
  EXPECT_EQ(Env().CableForward, &ForwardEventToCables);
  EXPECT_EQ(Monitored(out).size(), 3u);
}

TEST_F(EnvironmentProcessing, IncomingEventsTakeTheOutletOfTheirPort) {
  const std::int32_t seq = Make(kEnvSequencerInput);
  const std::int32_t input = Make(kEnvPhysicalInput);
  ASSERT_EQ(CableDestination(Obj(input)->Cable(0)), seq);
  const std::int32_t first = Make(kEnvMonitor);
  const std::int32_t third = Make(kEnvMonitor);
  Connect(input, 1, first);
  Connect(input, 3, third);
  std::vector<CEv> recorded;
  Seq().SequencerInput = [&](CEv* e) { recorded.push_back(*e); };
  struct Case {
    std::uint16_t port;
    std::int32_t monitor;  // -1: the Sequencer Input
  };
  const Case cases[] = {{1, first}, {3, third}, {2, -1}, {9, -1}, {0, -1}, {65, first}};
  std::size_t to_sequencer = 0;
  for (const Case& c : cases) {
    Seq().PortBeingProcessed = c.port;
    auto e = Channel(0x90, 60, 100);
    RouteInputEvent(e.get(), Obj(input));
    if (c.monitor < 0) ++to_sequencer;
  }
  EXPECT_EQ(Monitored(first).size(), 2u);
  EXPECT_EQ(Monitored(third).size(), 1u);
  EXPECT_EQ(recorded.size(), to_sequencer);
  // Without a Physical Input the event goes to the Sequencer Input.
  auto e = Channel(0x90, 60, 100);
  RouteInputEvent(e.get(), Obj(0));
  EXPECT_EQ(recorded.size(), to_sequencer + 1);
  // A Physical Input without a current port passes to all its cables.
  Obj(input)->SetU8(env_data::kPhysicalInputPort, 0);
  RouteInputEvent(e.get(), Obj(input));
  EXPECT_EQ(Monitored(first).size(), 3u);
  EXPECT_EQ(Monitored(third).size(), 2u);
}

TEST_F(EnvironmentProcessing, PortSendsLiftALowBudget) {
  Env().DispatchBudget = 3;
  auto e = Channel(0x90, 60, 100);
  SendEventToPort(e.get(), 0x40 | 5);
  EXPECT_EQ(Env().DispatchBudget, 9);
  EXPECT_EQ(PortObject()->U8(env_data::kPort), 0);
  EXPECT_EQ(PortObject()->Type(), kEnvInterface);
}

}  // namespace
}  // namespace pdx::testing
