#include "realtime/sequencer_state.h"

#include "base/endian.h"
#include "base/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "realtime/environment_processing.h"
#include "realtime/event_dispatch.h"
#include "realtime/midi_clock_tracker.h"
#include "realtime/performance_object.h"
#include "realtime/sequencer_commands.h"
#include "realtime/sequencer_task.h"

namespace pdx {

SequencerEngineState::SequencerEngineState() {
  // The port object: an Interface record without cables.
  auto* o = reinterpret_cast<CInstCommon*>(PortObjectRecord.data());
  o->SetBlockSize(kEnvObjectMinSize);
  o->SetCableListOffset(kEnvObjectMinSize);
  o->SetU8(env_offset::kType, kEnvInterface);
}

SequencerEngineState::~SequencerEngineState() {
  // A timer thread must never run a body on a sequencer that is gone.
  if (Tasks.install_state != 0) {
    RmvTime(&Tasks.clock_task.task);
    RmvTime(&Tasks.event_task.task);
  }
}

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kSequencerPart = RegisterEngineStatePart(+[] { Seq(); });
}  // namespace

SequencerEngineState& Seq() {
  std::shared_ptr<SequencerEngineState>& p = Engine().Sequencer;
  if (!p) {
    CheckEngineStatePartUse("sequencer");
    Env();
    p = std::make_shared<SequencerEngineState>();
    EngineHooks& hooks = Engine().Hooks;
    hooks.WakeSequencerTask = &WakeSequencerTaskNow;
    hooks.SendSequencerCommand = &SendSequencerCommandCode;
    hooks.WaitForSequencerDefault = &WaitForSequencerDefaultTime;
    hooks.SequencerThreadMain = &SequencerMainRoutine;
    hooks.DispatchEventToObject = [](CEv* event, std::uint8_t* object) {
      DispatchEventToObject(event, reinterpret_cast<CInstCommon*>(object));
    };
    // A loaded song's tempo: the clock takes it at its next anchor.
    hooks.Project.SetSongTempo = [](std::int32_t tempo, CSong*) {
      if (tempo > 0) Seq().SongWords.tempo.store(tempo);
    };
    SequencerLinks& links = Env().Links;
    links.wake_sequencer.store(&WakeSequencerTaskNow, std::memory_order_release);
    links.install_timer_tasks.store(&InstallSequencerTimerTasks);
    links.remove_timer_tasks.store(&RemoveSequencerTimerTasks);
    links.input_time_stamp.store(&MidiInputTimeStamp, std::memory_order_release);
    links.midi_clock_tick.store(&MidiClockTick, std::memory_order_release);
    InstallRealtimeObjectHandlers();
    InstallSequencerObjectHandlers();
    // The engine follows the MIDI clock unless told otherwise.
    SetFollowMidiTempo(1);
  }
  return *p;
}

void InitSequencerEngine() {
  Seq();
}

CSong* ActiveSong() noexcept {
  return Engine().PlayingSong.load();
}

}  // namespace pdx
