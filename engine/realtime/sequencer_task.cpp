#include "realtime/sequencer_task.h"

#include "core/engine_state.h"
#include "core/engine_timer_task.h"
#include "core/song_memory.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "realtime/environment_processing.h"
#include "realtime/sequencer_commands.h"
#include "realtime/sequencer_state.h"
#include "song/song.h"
#include "toolbox/compat/timer.h"

namespace pdx {

namespace {

constexpr std::int16_t kTasksInstalled = 2;
constexpr std::int16_t kDispatchBudgetPerEvent = 400;

void HandleCommands(SequencerEngineState& s) {
  TakeSequencerCommands([&s](const SequencerCommandRecord& record) {
    if (s.CommandHandler) s.CommandHandler(record);
  });
}

}  // namespace

void WakeSequencerTaskNow() {
  SequencerEngineState& s = Seq();
  if (s.WakePending.exchange(1) != 0) return;
  if (!PrimeEngineTimerTask() && !EngineTimerTaskInstalled()) s.WakePending.store(0);
}

void InstallSequencerTimerTasks() {
  SequencerEngineState& s = Seq();
  if (s.TimerTaskEnable == 0) return;
  RemoveSequencerTimerTasks();
  InstallEngineTimerTask();
  SetSequencerRoutineSlot(&SequencerMainRoutine);
  PrimeEngineTimerTask();
  s.TimerTaskState = kTasksInstalled;
}

void RemoveSequencerTimerTasks() {
  SequencerEngineState& s = Seq();
  if (s.TimerTaskEnable == 0) return;
  if (s.TimerTaskState == kTasksInstalled) {
    Delay(12, nullptr);
    RemoveEngineTimerTask();
  } else if (s.TimerTaskState != 0) {
    Delay(2, nullptr);
  }
  s.TimerTaskState = 0;
}

void SequencerMainRoutine() {
  SequencerEngineState& s = Seq();
  s.WakePending.store(0);
  if (!SequencerTryBeginRun()) {
    // Another run is going (or an edit is open): it runs once more.
    s.RerunRequested.store(true);
    return;
  }
  do {
    s.RerunRequested.store(false);
    HandleCommands(s);
    SequencerDrainMidiInput();
  } while (s.RerunRequested.load());
  SequencerEndRun();
}

void SequencerDrainMidiInput() {
  SequencerEngineState& s = Seq();
  EnvironmentState& env = Env();
  MidiInputRing& ring = *env.Ring;
  MidiRingCursor& cursor = ring.Cursor(MidiRingReader::kSequencer);
  CSong* song = ActiveSong();
  CInstCommon* input = song != nullptr ? song->GetEnvObject(kEnvRefPhysicalInput) : nullptr;
  std::uint16_t port = 0;
  std::int32_t parts;
  while ((parts = ring.Read(cursor, s.DrainEvent.data(), kMidiMaxEventParts, &port, true)) > 0) {
    if (input == nullptr) continue;
    s.DrainEvent[static_cast<std::size_t>(parts)].InitEndMarker();
    s.PortBeingProcessed = port;
    env.DispatchBudget = kDispatchBudgetPerEvent;
    RouteInputEvent(s.DrainEvent.data(), input);
  }
  if (cursor.lost != 0) {
    env.SequencerLostSlots.fetch_add(cursor.lost, std::memory_order_relaxed);
    cursor.lost = 0;
  }
  // Events cabled into the Physical Input meanwhile; what they inject in
  // turn is cut there (Reinjecting), so a cable loop ends.
  const std::uint64_t stop = env.Injected.WriteCount();
  env.Reinjecting = true;
  while (env.Injected.ReadCount() < stop && env.Injected.Pop(&s.InjectedEvent[0])) {
    if (input == nullptr) continue;
    s.InjectedEvent[1].InitEndMarker();
    s.PortBeingProcessed = 0;
    env.DispatchBudget = kDispatchBudgetPerEvent;
    RouteInputEvent(s.InjectedEvent.data(), input);
  }
  env.Reinjecting = false;
}

void SequencerInputProcessEvent(CEv* event, CInstCommon* /*object*/) {
  SequencerEngineState& s = Seq();
  if (s.SequencerInput) s.SequencerInput(event);
}

}  // namespace pdx
