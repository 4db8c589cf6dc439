#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/message_queue.h"
#include "env_fixture.h"
#include "environment/message_posting.h"
#include "song/song_object_table.h"

namespace pdx::testing {
namespace {

using Cables = EnvFixture;

TEST_F(Cables, AppendAndDelete) {
  const std::int32_t a = Make(kEnvInstrument);
  const std::int32_t b = Make(kEnvMonitor);
  const std::uint32_t base = Obj(a)->BlockSize();
  ASSERT_NE(AppendCables(Obj(a), 2, b), nullptr);
  EXPECT_EQ(Obj(a)->BlockSize(), base + 8);
  EXPECT_EQ(CableDestination(Obj(a)->Cable(1)), b);
  EXPECT_EQ(Obj(a)->Cable(1)[2], 0);
  // The objects behind moved with the insertion and are still found.
  EXPECT_EQ(Obj(b)->Type(), kEnvMonitor);
  DeleteCable(Obj(a), Obj(a)->Cable(0));
  DeleteCable(Obj(a), Obj(a)->Cable(0));
  EXPECT_EQ(Obj(a)->BlockSize(), base);
  EXPECT_EQ(Obj(a)->CableCount(), 0);
  // Fixed outlets are cleared in place.
  const std::int32_t splitter = Make(kEnvChannelSplitter);
  Connect(splitter, 3, b);
  Obj(splitter)->Cable(3)[2] |= kCableSelected;
  DeleteCable(Obj(splitter), Obj(splitter)->Cable(3));
  EXPECT_EQ(Obj(splitter)->CableCount(), 17);
  EXPECT_EQ(CableDestination(Obj(splitter)->Cable(3)), 0);
  EXPECT_EQ(Obj(splitter)->Cable(3)[2] & kCableSelected, 0);
}

TEST_F(Cables, BadRequestsAreRefusedWithTheirAlerts) {
  const std::int32_t a = Make(kEnvInstrument);
  EXPECT_EQ(AppendCables(Obj(a), 0, 0), nullptr);
  DeleteCable(Obj(a), nullptr);
  EXPECT_EQ(AppendCables(Obj(0), 1, 0), nullptr);  // the null object takes none
  EXPECT_EQ(AlertMessages(), (std::vector<std::string>{"Zero Cables to insert?", "Illegal cable"}));
  EXPECT_EQ(Obj(a)->CableCount(), 0);
}

TEST_F(Cables, ReferenceEncoding) {
  std::uint8_t cable[4] = {0, 4, 0x02 | (0x8 << 3), 0};
  EXPECT_EQ(CableDestination(cable), -524284);
  std::uint8_t plain[4] = {0xFF, 0xFC, 0, 0};
  EXPECT_EQ(CableDestination(plain), -4);
  // Writers keep the form: plain cables take only the low 16 bits.
  SetCableDestination(cable, 0x12344);
  EXPECT_EQ(CableDestination(cable), 0x12344);
  EXPECT_EQ(cable[2] & kCableExtended, kCableExtended);
  SetCableDestination(plain, 64);
  EXPECT_EQ(CableDestination(plain), 64);
  EXPECT_EQ(plain[2], 0);
}

TEST_F(Cables, WalksRepairIllegalDestinationsWithOneAlert) {
  const std::int32_t a = Make(kEnvInstrument);
  const std::int32_t b = Make(kEnvInstrument);
  Connect(a, 0, 6);
  Connect(a, 1, 10);
  Connect(b, 0, 4000);  // past the table
  Connect(b, 1, -524);  // negative: skipped and kept
  ForEachCable(nullptr, 0, 0, kCableCountSelected);
  EXPECT_EQ(CableDestination(Obj(a)->Cable(0)), 0);
  EXPECT_EQ(CableDestination(Obj(a)->Cable(1)), 0);
  EXPECT_EQ(CableDestination(Obj(b)->Cable(0)), 0);
  EXPECT_EQ(CableDestination(Obj(b)->Cable(1)), -524);
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Illegal cable deleted."});
}

TEST_F(Cables, RemapModeMovesFlaggedObjectsCables) {
  const std::int32_t a = Make(kEnvInstrument);
  const std::int32_t target = Make(kEnvMonitor);
  Connect(a, 0, 4000);
  Obj(a)->SetU8(env_offset::kFlags, Obj(a)->Flags() | kEnvFlagRemap);
  Env().RemapReference = [target](std::int32_t ref, bool* found) {
    *found = ref == 4000;
    return target;
  };
  ForEachCable(nullptr, 0, 0, kCableRemap);
  EXPECT_EQ(CableDestination(Obj(a)->Cable(0)), target);
}

TEST_F(Cables, SelectionModes) {
  const std::int32_t a = Make(kEnvInstrument);
  const std::int32_t b = Make(kEnvInstrument);
  const std::int32_t c = Make(kEnvMonitor);
  Connect(a, 0, c);
  Connect(a, 1, b);
  Connect(b, 0, c);
  EXPECT_EQ(ForEachCable(Obj(c), 0, 0, kCableSelectTo), 0);
  EXPECT_EQ(ForEachCable(nullptr, 0, 0, kCableCountSelected), 2);
  EXPECT_NE(Obj(a)->Cable(0)[2] & kCableSelected, 0);
  EXPECT_EQ(Obj(a)->Cable(1)[2] & kCableSelected, 0);
  // Only one cable selected.
  ForEachCable(Obj(a)->Cable(1), 0, 0, kCableSelectOnly);
  EXPECT_EQ(Obj(a)->Cable(0)[2] & kCableSelected, 0);
  EXPECT_NE(Obj(a)->Cable(1)[2] & kCableSelected, 0);
  // The search finds it; reconnecting sends the selected cable of each
  // object to the destination of a given cable.
  EXPECT_EQ(ForEachCable(nullptr, 0, 0, kCableFindSelected), 1);
  EXPECT_EQ(Env().FoundObject, Obj(a));
  EXPECT_EQ(Env().FoundCable, Obj(a)->Cable(1));
  EXPECT_EQ(ForEachCable(Obj(b)->Cable(0), 0, 0, kCableReconnect), 1);
  EXPECT_EQ(CableDestination(Obj(a)->Cable(1)), c);
  ForEachCable(nullptr, 0, 0, kCableDeselectAll);
  EXPECT_EQ(ForEachCable(nullptr, 0, 0, kCableCountSelected), 0);
  // Selected cables are deleted.
  ForEachCable(nullptr, 0, 0, kCableSelectAll);
  EXPECT_EQ(Obj(a)->State(), 1);
  DeleteSelectedCables(0);
  EXPECT_EQ(Obj(a)->CableCount(), 0);
  EXPECT_EQ(Obj(b)->CableCount(), 0);
}

TEST_F(Cables, PropagationMarksDestinationsUntilNothingChanges) {
  const std::int32_t a = Make(kEnvInstrument);
  const std::int32_t b = Make(kEnvInstrument, a);
  const std::int32_t c = Make(kEnvInstrument, b);
  Obj(c)->SetU8(env_offset::kFlags, Obj(c)->Flags() | kEnvFlagPropagation);
  int passes = 0;
  do {
    ForEachCable(nullptr, 0, 0, kCablePropagate);
    ++passes;
  } while (Env().CablesChanged && passes < 10);
  EXPECT_NE(Obj(a)->Flags() & kEnvFlagPropagation, 0);
  EXPECT_NE(Obj(b)->Flags() & kEnvFlagPropagation, 0);
  EXPECT_LE(passes, 3);
}

TEST_F(Cables, UnconnectedOutletsAreDeletedButFixedOutletsKeepTheirPlace) {
  const std::int32_t target = Make(kEnvMonitor);
  const std::int32_t inst = Make(kEnvInstrument);
  Connect(inst, 0, 0);
  const std::int32_t splitter = Make(kEnvChannelSplitter);
  Connect(splitter, 2, target);
  const std::int32_t doomed = Make(kEnvMonitor);
  Connect(splitter, 5, doomed);
  const std::uint32_t inst_size = Obj(inst)->BlockSize();
  ASSERT_EQ(seqdelete(kEnvObjectTable, doomed), 0);
  DeleteUnconnectedOutlets();
  EXPECT_EQ(Obj(inst)->BlockSize(), inst_size - 4);
  EXPECT_EQ(Obj(splitter)->CableCount(), 17);
  EXPECT_EQ(CableDestination(Obj(splitter)->Cable(2)), target);
  EXPECT_EQ(CableDestination(Obj(splitter)->Cable(5)), 0);
}

TEST_F(Cables, ADamagedObjectLeavesTheTable) {
  const std::int32_t a = Make(kEnvInstrument);
  Obj(a)->SetCableListOffset(600);
  ForEachCable(nullptr, 0, 0, kCableDeselectAll);
  EXPECT_EQ(GetObjectSlotState(a), 2);
}

TEST_F(Cables, CablePointsFollowTheRoutingRules) {
  const std::int32_t a = Make(kEnvInstrument);
  CInstCommon* o = Obj(a);
  o->SetS16(env_offset::kFrameLeft, 100);
  o->SetS16(env_offset::kFrameTop, 50);
  o->SetS16(env_offset::kFrameWidth, 25);
  o->SetS16(env_offset::kFrameHeight, 16);
  CablePoint p[10];
  const std::int16_t near[4] = {180, 60, 25, 16};
  ASSERT_EQ(ComputeCablePoints(p, 0, 0, o, near, 0), 6);
  const CablePoint expect6[6] = {{125, 53}, {171, 53}, {173, 55}, {173, 68}, {175, 70}, {177, 70}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p[i].x, expect6[i].x) << i;
    EXPECT_EQ(p[i].y, expect6[i].y) << i;
  }
  const std::int16_t far[4] = {300, 60, 25, 16};
  ASSERT_EQ(ComputeCablePoints(p, 0, 0, o, far, 0), 10);
  const CablePoint expect10[10] = {{125, 53}, {128, 53}, {130, 51}, {130, 46}, {132, 44},
                                   {291, 44}, {293, 46}, {293, 68}, {295, 70}, {297, 70}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(p[i].x, expect10[i].x) << i;
    EXPECT_EQ(p[i].y, expect10[i].y) << i;
  }
  // Hit testing: first, middle and last segment, and a miss.
  struct Case {
    std::int32_t x, y, segment;
  };
  const Case cases[] = {{150, 55, 1}, {173, 60, 2}, {180, 70, 3}, {200, 200, 0}};
  ComputeCablePoints(p, 0, 0, o, near, 0);
  for (const Case& c : cases) {
    Env().Interaction.mouse_x = c.x;
    Env().Interaction.mouse_y = c.y;
    EXPECT_EQ(HitCableSegments(6, p, 4), c.segment) << c.x << "," << c.y;
  }
  Env().Interaction.mouse_x = 150;
  Env().Interaction.mouse_y = 55;
  HitCableSegments(6, p, 4);
  EXPECT_EQ(Env().HitDistance, 2);
}

TEST_F(Cables, OutletClicksBeyondAFixedTypeAreRefused) {
  const std::int32_t splitter = Make(kEnvChannelSplitter);
  const std::uint32_t past = Obj(splitter)->CableListOffset() + 4 * 17;
  int waits = 0;
  Env().Interaction.wait_mouse_up = [&] { ++waits; };
  ClickOutlet(nullptr, Obj(splitter), past);
  ClickOutlet(nullptr, Obj(splitter), past);
  EXPECT_TRUE(AlertMessages().empty());
  ClickOutlet(nullptr, Obj(splitter), past);
  EXPECT_EQ(AlertMessages(),
            std::vector<std::string>{"A cable at this place would never be used!"});
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(Obj(splitter)->CableCount(), 17);
  // An accepted click in between starts the count again.
  const std::int32_t inst = Make(kEnvInstrument);
  Env().Interaction.drag_cable = [](CInstCommon*, std::uint8_t*) { return -1; };
  ClickOutlet(nullptr, Obj(splitter), past);
  ClickOutlet(nullptr, Obj(splitter), past);
  ClickOutlet(nullptr, Obj(inst), Obj(inst)->BlockSize());
  ClickOutlet(nullptr, Obj(splitter), past);
  ClickOutlet(nullptr, Obj(splitter), past);
  EXPECT_EQ(AlertMessages().size(), 1u);
}

TEST_F(Cables, TheEraserClearsTheSelectedCablesAsOneUndoStep) {
  const std::int32_t a = Make(kEnvInstrument);
  const std::int32_t b = Make(kEnvMonitor);
  Connect(a, 0, b);
  EnvWindowView window;
  window.kind = kEnvironmentWindowKind;
  window.tool = 3;
  Env().CurrentWindow = &window;
  std::vector<std::string> calls;
  Env().Interaction.set_undo_title = [&](const char* key) { calls.push_back(key); };
  Env().Interaction.run_job = [&](std::int32_t job) { calls.push_back(std::to_string(job)); };
  Engine().Hooks.Project.MakeUndoStep = [&](std::int32_t type, std::int32_t) {
    calls.push_back("undo " + std::to_string(type));
  };
  ClickOutlet(nullptr, Obj(a), Obj(a)->CableListOffset());
  Env().CurrentWindow = nullptr;
  EXPECT_EQ(Obj(a)->CableCount(), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"Clear Cables", "undo 11", "1034"}));
}

TEST_F(Cables, DraggedNewCablesDropped) {
  const std::int32_t inst = Make(kEnvInstrument);
  const std::int32_t target = Make(kEnvMonitor);
  std::int32_t drop = -1;
  Env().Interaction.drag_cable = [&](CInstCommon*, std::uint8_t*) { return drop; };
  // On empty space: the new cable goes again.
  ClickOutlet(nullptr, Obj(inst), Obj(inst)->BlockSize());
  EXPECT_EQ(Obj(inst)->CableCount(), 0);
  // On its own object: deleted too.
  drop = inst;
  ClickOutlet(nullptr, Obj(inst), Obj(inst)->BlockSize());
  EXPECT_EQ(Obj(inst)->CableCount(), 0);
  // On another object: connected and selected.
  drop = target;
  ClickOutlet(nullptr, Obj(inst), Obj(inst)->BlockSize());
  ASSERT_EQ(Obj(inst)->CableCount(), 1);
  EXPECT_EQ(CableDestination(Obj(inst)->Cable(0)), target);
  EXPECT_EQ(Obj(inst)->Cable(0)[2] & (kCableSelected | kCableDragged), kCableSelected);
}

TEST_F(Cables, FollowingCablesForwardAndBack) {
  const std::int32_t a = Make(kEnvInstrument);
  const std::int32_t b = Make(kEnvMonitor);
  const std::int32_t c = Make(kEnvInstrument, b);
  Connect(a, 0, b);
  std::vector<const CInstCommon*> shown;
  int beeps = 0;
  Env().Interaction.show_object = [&](CInstCommon* o) { shown.push_back(o); };
  Env().Interaction.beep = [&] { ++beeps; };
  // Nothing selected: a beep.
  FollowCable(0);
  EXPECT_EQ(beeps, 1);
  // Forward along the selected cable; it loses its selection.
  Obj(a)->Cable(0)[2] |= kCableSelected;
  FollowCable(0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Obj(b));
  EXPECT_EQ(Obj(a)->Cable(0)[2] & kCableSelected, 0);
  // Back from a selected object: the last object with a cable to it, and
  // the cables to it are selected.
  Obj(b)->SetS8(env_offset::kState, 1);
  FollowCable(1);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], Obj(c));
  EXPECT_NE(Obj(a)->Cable(0)[2] & kCableSelected, 0);
  EXPECT_NE(Obj(c)->Cable(0)[2] & kCableSelected, 0);
  EXPECT_EQ(Env().CableDrawOptions, 3);
}

TEST_F(Cables, PortAndCableConflict) {
  const std::int32_t target = Make(kEnvMonitor);
  const std::int32_t inst = Make(kEnvInstrument);
  Env().Interaction.drag_cable = [&](CInstCommon*, std::uint8_t*) { return target; };
  // A first cable on an instrument that sends to its port: "Remove" keeps
  // the cable and clears the port bits.
  Obj(inst)->SetU8(env_data::kPort, 64 + 3);
  responder_.Queue(ScriptedAlertResponder::Answer::Press("Remove"));
  ClickOutlet(nullptr, Obj(inst), Obj(inst)->BlockSize());
  EXPECT_EQ(Obj(inst)->CableCount(), 1);
  EXPECT_EQ(Obj(inst)->U8(env_data::kPort), 3);
  // The inspector sets the port bits of an instrument with a cable:
  // "Delete" removes the previous cable and announces it.
  RememberPortCheck(inst, Obj(inst)->U8(env_data::kPort));
  Obj(inst)->SetU8(env_data::kPort, 0x40 | 3);
  responder_.Queue(ScriptedAlertResponder::Answer::Press("Delete"));
  CheckCableAndPort();
  EXPECT_EQ(Obj(inst)->CableCount(), 0);
  bool announced = false;
  ForEachUMessage(*UMessageQueue().UMsgWriteBuffer, [&](const UMESSAGE& m) {
    if (m.code == 518 && m.Int(kUMsgValue) == -4) announced = true;
  });
  EXPECT_TRUE(announced);
  // "Cancel" keeps the cable and takes the port bits back.
  Connect(inst, 0, target);
  RememberPortCheck(inst, 3);
  Obj(inst)->SetU8(env_data::kPort, 0x80 | 3);
  responder_.Queue(ScriptedAlertResponder::Answer::Press("Cancel"));
  CheckCableAndPort();
  EXPECT_EQ(Obj(inst)->CableCount(), 1);
  EXPECT_EQ(Obj(inst)->U8(env_data::kPort), 3);
  EXPECT_EQ(Env().PortCheckObject, -1);
}

}  // namespace
}  // namespace pdx::testing
