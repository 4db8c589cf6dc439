#include "realtime/sequencer_state.h"

#include "base/endian.h"
#include "core/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "realtime/environment_processing.h"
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

SequencerEngineState& Seq() {
  std::shared_ptr<SequencerEngineState>& p = Engine().Sequencer;
  if (!p) {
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
    SequencerLinks& links = Env().Links;
    links.wake_sequencer.store(&WakeSequencerTaskNow, std::memory_order_release);
    links.install_timer_tasks.store(&InstallSequencerTimerTasks);
    links.remove_timer_tasks.store(&RemoveSequencerTimerTasks);
    InstallRealtimeObjectHandlers();
  }
  return *p;
}

void InitSequencerEngine() {
  Seq();
}

CSong* ActiveSong() noexcept {
  return Engine().PlayingSong;
}

}  // namespace pdx
