#include "realtime/realtime_state.h"

#include <cstring>

#include "base/engine_state.h"
#include "realtime/audio_files.h"

namespace pdx {

RealtimeEngineState::RealtimeEngineState() {
  for (LoadRecord& r : LoadRecords) r.output_position = &CurrentOutputPosition;
#if defined(__SSE2__)
  VectorUnitFlag.store(1, std::memory_order_relaxed);
#endif
}

RealtimeEngineState::~RealtimeEngineState() {
  FreeAudioFileList(OpenAudioFiles);
  FreeAudioFileList(ClosedAudioFiles);
}

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kRealtimePart = RegisterEngineStatePart(+[] { RealtimeGlobals(); });
}  // namespace

std::shared_ptr<RealtimeEngineState> RealtimeGlobalsRef() {
  EngineState& e = Engine();
  if (!e.Realtime) {
    CheckEngineStatePartUse("real-time engine");
    e.Realtime = std::make_shared<RealtimeEngineState>();
  }
  return e.Realtime;
}

RealtimeEngineState& RealtimeGlobals() {
  return *RealtimeGlobalsRef();
}

void SetPreferenceDeviceName(char (&field)[32], std::string_view name) {
  std::size_t n = std::min<std::size_t>(name.size(), sizeof field - 1);
  // Never cut a multi-byte character in two.
  if (n < name.size()) {
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), n);
}

}  // namespace pdx
