#include "realtime/event_dispatch.h"

#include "base/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "environment/event_handlers.h"
#include "realtime/environment_processing.h"
#include "realtime/performance_object.h"
#include "realtime/sequencer_state.h"
#include "song/event.h"
#include "song/song.h"

namespace pdx {

namespace {

// A system exclusive read whole from the ring: a main part with status
// 0xF0, extension parts behind it and the last-part mark on the last one.
bool IsCompleteSysEx(const CEv* parts, std::int32_t count) noexcept {
  if (count < 2 || parts[0].IsExt() || parts[0].GetStatus() != 0xF0) return false;
  return (parts[count - 1].bytes[11] & 0x80) != 0;
}

void Deliver(SequencerEngineState& s, EnvironmentState& env, CEv* event, std::int32_t parts,
             std::uint16_t port, CInstCommon* target) {
  s.PortBeingProcessed = port;
  env.DispatchBudget = kDispatchBudgetPerEvent;
  s.DrainDeliveryMode = IsCompleteSysEx(event, parts) ? kDrainSysEx : kDrainInputEvent;
  RouteInputEvent(event, target);
  s.DrainDeliveryMode = kDrainIdle;
  s.PortBeingProcessed = 0;
}

}  // namespace

void SequencerDrainMidiInput() {
  // While the performance object holds the input back (the engine is
  // overloaded), the events wait in the ring.
  if (PerformanceInputHoldActive()) return;
  SequencerEngineState& s = Seq();
  EnvironmentState& env = Env();
  CSong* song = ActiveSong();
  CInstCommon* target = nullptr;
  if (song != nullptr && Engine().SongEditNesting.load() == 0) {
    if (s.SongWords.play_state.load(std::memory_order_relaxed) < 0) return;
    target = song->GetEnvObject(kEnvRefPhysicalInput);
  }
  MidiInputRing& ring = *env.Ring;
  MidiRingCursor& cursor = ring.Cursor(MidiRingReader::kSequencer);
  s.PassMode = kPassModeDrain;
  BeginOutputBurst();
  std::uint16_t port = 0;
  std::int32_t parts;
  while ((parts = ring.Read(cursor, s.DrainEvent.data(), kMidiMaxEventParts, &port, true)) > 0) {
    if (target == nullptr) continue;
    s.DrainEvent[static_cast<std::size_t>(parts)].InitEndMarker();
    Deliver(s, env, s.DrainEvent.data(), parts, port, target);
  }
  if (cursor.lost != 0) {
    env.SequencerLostSlots.fetch_add(cursor.lost, std::memory_order_relaxed);
    cursor.lost = 0;
  }
  // Events cabled into the Physical Input since the last drain, with port
  // 0. What they bring back to the Physical Input now comes from the drain
  // and is dropped there.
  const std::uint64_t stop = env.Injected.WriteCount();
  while (env.Injected.ReadCount() < stop && env.Injected.Pop(&s.InjectedEvent[0])) {
    if (target == nullptr) continue;
    s.InjectedEvent[1].InitEndMarker();
    Deliver(s, env, s.InjectedEvent.data(), 1, 0, target);
  }
  s.PassMode = 0;
  EndOutputBurst();
  const SequencerNeighbours& n = s.Neighbours;
  if (target != nullptr && n.ScheduledDuringDrain != nullptr && n.ScheduledDuringDrain() &&
      n.SortScheduledItems != nullptr)
    n.SortScheduledItems();
}

bool SequencerHasUnreadInput() {
  EnvironmentState& env = Env();
  return env.Ring->HasUnread(env.Ring->Cursor(MidiRingReader::kSequencer)) ||
         env.Injected.ReadCount() != env.Injected.WriteCount();
}

void PhysicalInputProcessEvent(CEv* event, CInstCommon* /*object*/) {
  if (event == nullptr) return;
  EnvironmentState& env = Env();
  if (Seq().DrainDeliveryMode != kDrainIdle || env.InputDisable != 0) return;
  CEv copy = *event;
  copy.SetExt(false);
  env.Injected.Push(copy);
}

void SequencerInputProcessEvent(CEv* event, CInstCommon* /*object*/) {
  SequencerEngineState& s = Seq();
  if (s.SequencerInput) s.SequencerInput(event);
}

CInstCommon* DefaultOutputObject() {
  SequencerEngineState& s = Seq();
  return s.DefaultOutputObject != nullptr ? s.DefaultOutputObject : PortObject();
}

void SendEventToDefaultOutput(CEv* event) {
  if (event == nullptr) return;
  ObjectHandlers()[kEnvInterface](event, DefaultOutputObject());
}

std::uint16_t CurrentInputPort() {
  return Seq().PortBeingProcessed;
}

std::uint8_t DrainDeliveryMode() {
  return Seq().DrainDeliveryMode;
}

void BeginOutputBurst() {
  Seq().OutputBurst = true;
}

void EndOutputBurst() {
  Seq().OutputBurst = false;
}

void InstallSequencerObjectHandlers() {
  ObjectHandlerTable& h = ObjectHandlers();
  h[kEnvPhysicalInput] = &PhysicalInputProcessEvent;
  h[kEnvSequencerInput] = &SequencerInputProcessEvent;
  // The fader, delay line, transformer, alias and macro pass events on
  // along their cables; until their own processing is installed, they do
  // just that rather than swallow what reaches them.
  for (int type : {kEnvFader, kEnvDelayLine, kEnvTransformer, kEnvAlias, kEnvMacro}) {
    if (h[static_cast<std::size_t>(type)] == &NoOpProcessEvent)
      h[static_cast<std::size_t>(type)] = &PassOnEvent;
  }
  InstallPerformanceObjectHandler();
}

}  // namespace pdx
