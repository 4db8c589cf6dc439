#include "environment/env_state.h"

#include "base/engine_state.h"
#include "base/project_services.h"
#include "environment/env_objects.h"
#include "environment/message_posting.h"
#include "environment/midi_client.h"
#include "environment/midi_input.h"

namespace pdx {

namespace {

// The first object of a type in the current song; in an empty table the
// null object is made first (a new song's table starts with it).
std::uint8_t* FindObjectOfType(std::int32_t type) {
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  if (song->SlotCount(kEnvObjectTable) == 0 && type == kEnvNoOutput) {
    std::uint8_t* slot = CreateEnvObject(kEnvNoOutput, -1, -1, -1);
    return slot != nullptr ? song->SlotBlock(slot) : nullptr;
  }
  const std::int32_t count = song->SlotCount(kEnvObjectTable);
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t* block = song->GetEntryRaw(kEnvObjectTable, 4 * i);
    if (block == nullptr) continue;
    if (i > 0 && block == song->GetEntryRaw(kEnvObjectTable, 0)) continue;
    if (reinterpret_cast<CInstCommon*>(block)->Type() == type) return block;
  }
  return nullptr;
}

}  // namespace

EnvironmentState::EnvironmentState()
    : Types(DefaultEnvObjectTypes()),
      Handlers(ProgramObjectHandlers()),
      CableForward(&ForwardEventToCables),
      Ring(std::make_unique<MidiInputRing>()) {}

EnvironmentState::~EnvironmentState() = default;

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kEnvironmentPart = RegisterEngineStatePart(+[] { Env(); });
}  // namespace

EnvironmentState& Env() {
  std::shared_ptr<EnvironmentState>& p = Engine().Environment;
  if (!p) {
    CheckEngineStatePartUse("environment");
    p = std::make_shared<EnvironmentState>();
    // The flat names of base/engine_hooks.h that the environment serves.
    InstallMessagePostingHooks();
    EngineHooks& hooks = Engine().Hooks;
    hooks.FindEnvObjectOfKind = &FindObjectOfType;
    hooks.CheckMidiDrivers = &CheckMidiDriver;
    hooks.CloseMidiDriver = &StopMidiDriver;
    // The sequencer's shutdown closes the MIDI driver while this is not 0.
    hooks.MidiDriverMode = [] { return static_cast<std::int32_t>(MidiStateWord()); };
    hooks.PostWindowCmd2 = [](std::uint32_t code, UMsgWord further1, UMsgWord further2) {
      PostWindowCmd2(code, further1, further2);
    };
    hooks.Project.MidiQueueGetEvent = [](std::int32_t mode) { MidiQueueGetEventCopy(mode); };
    hooks.MidiInputQueueCommand = [](std::int32_t mode) { MidiQueueGetEventCopy(mode); };
  }
  return *p;
}

EnvWindowView* EnvironmentWindow() {
  EnvWindowView* w = Env().CurrentWindow;
  return (w != nullptr && w->kind == kEnvironmentWindowKind) ? w : nullptr;
}

}  // namespace pdx
