#include "environment/event_handlers.h"

#include "base/engine_state.h"
#include "environment/env_object.h"
#include "environment/env_state.h"
#include "song/song.h"

namespace pdx {

namespace {

ObjectHandlerTable MakeProgramTable() {
  ObjectHandlerTable table;
  table.fill(&NoOpProcessEvent);
  table[kEnvRouter] = &RouterProcessEvent;
  return table;
}

}  // namespace

void NoOpProcessEvent(CEv* /*event*/, CInstCommon* /*object*/) {}

ObjectHandlerTable& ProgramObjectHandlers() {
  static ObjectHandlerTable table = MakeProgramTable();
  return table;
}

ObjectHandlerTable& ObjectHandlers() {
  return Env().Handlers;
}

ObjectEventHandler ObjectHandlerFor(const CInstCommon* object) {
  ObjectEventHandler h = Env().Handlers[object->Type() & 31];
  return h != nullptr ? h : &NoOpProcessEvent;
}

CInstCommon* ActiveSongEnvObject(std::int32_t reference) noexcept {
  CSong* song = EventProcessingSong();
  return song != nullptr ? song->GetEnvObject(reference) : nullptr;
}

bool IsActiveSongObjectAddress(const std::uint8_t* address) noexcept {
  CSong* song = EventProcessingSong();
  if (song == nullptr || address == nullptr) return false;
  const std::uint8_t* first = song->Sentinel();
  const std::uint8_t* used = song->UsedEnd();
  if (first == nullptr || used == nullptr) return false;
  return address >= first && address + kEnvObjectMinSize <= used;
}

std::int32_t ForwardEventToCables(CEv* event, CInstCommon* object, std::int32_t outlet,
                                  std::int32_t mode) {
  EnvironmentState& env = Env();
  // Every cable step spends one of the event's dispatches; a spent budget
  // ends the fan-out (a cable loop) silently.
  if (env.DispatchBudget > -32000) --env.DispatchBudget;
  if (env.DispatchBudget <= 0) return 1;
  const std::int32_t saved_source = env.SourceReference;

  // Hands the event to the destination of one cable; false when a negative
  // plain reference ends the walk.
  auto deliver = [&](std::uint8_t* cable) -> bool {
    CInstCommon* destination = nullptr;
    if ((cable[2] & kCableExtended) != 0) {
      // A cable inside a macro: the destination lies 2 x value bytes away.
      std::uint8_t* p = object->Bytes() + 2 * static_cast<std::ptrdiff_t>(CableDestination(cable));
      if (!IsActiveSongObjectAddress(p)) return true;  // damaged: leads nowhere
      destination = reinterpret_cast<CInstCommon*>(p);
    } else {
      const std::int32_t reference = CableDestination(cable);
      if (reference < 0) return false;
      env.SourceReference = reference;
      destination = ActiveSongEnvObject(reference);
      if (destination == nullptr) return true;
    }
    ObjectHandlerFor(destination)(event, destination);
    return true;
  };

  std::int32_t result = 1;
  if (outlet < 0) {
    const std::int32_t count = object->CableCount();
    for (std::int32_t k = 0; k < count; ++k) {
      if (!deliver(object->Cable(k))) {
        result = 0;
        break;
      }
    }
  } else {
    std::uint8_t* cable = object->Cable(outlet);
    bool fallback = false;
    if (cable == nullptr && mode == 1) {
      cable = object->Cable(0);
      fallback = true;
    }
    if (cable == nullptr) {
      result = 0;
    } else {
      if (!deliver(cable)) result = 0;
      if (fallback) result = 0;
    }
  }
  env.SourceReference = saved_source;
  return result;
}

std::int32_t MacroOutletForward(CEv* event, CInstCommon* object, std::int32_t outlet,
                                std::int32_t mode) {
  EnvironmentState& env = Env();
  MacroFrame* frame = env.CurrentMacroFrame;
  if (frame == nullptr || object != frame->macro || frame->saved_callback == nullptr)
    return ForwardEventToCables(event, object, outlet, mode);
  // The macro's own outlet: continue on the enclosing level.
  const CableForwardFn inside = env.CableForward;
  env.CurrentMacroFrame = frame->link;
  env.CableForward = frame->saved_callback;
  const std::int32_t result = env.CableForward(event, object, outlet, mode);
  env.CableForward = inside;
  env.CurrentMacroFrame = frame;
  return result;
}

void RouterProcessEvent(CEv* event, CInstCommon* object) {
  const std::int32_t distance = object->S32(env_data::kRouterMacroDistance);
  if (distance == 0) {
    SendToCables(event, object);
    return;
  }
  std::uint8_t* p = object->Bytes() + distance;
  if (!IsActiveSongObjectAddress(p)) return;
  auto* macro = reinterpret_cast<CInstCommon*>(p);
  if (macro->Type() != kEnvMacro) return;
  SendToCables(event, macro);
}

MacroFrameScope::MacroFrameScope(CInstCommon* macro) noexcept {
  EnvironmentState& env = Env();
  frame_.saved_callback = env.CableForward;
  frame_.macro = macro;
  frame_.link = env.CurrentMacroFrame;
  env.CurrentMacroFrame = &frame_;
  env.CableForward = &MacroOutletForward;
}

MacroFrameScope::~MacroFrameScope() {
  EnvironmentState& env = Env();
  env.CableForward = frame_.saved_callback;
  env.CurrentMacroFrame = frame_.link;
}

std::int32_t SendToCables(CEv* event, CInstCommon* object) {
  EnvironmentState& env = Env();
  CableForwardFn forward = env.CableForward != nullptr ? env.CableForward : &ForwardEventToCables;
  return forward(event, object, -1, 0);
}

}  // namespace pdx
