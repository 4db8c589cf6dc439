#include "song/song_engine_state.h"

namespace pdx {

namespace {
// Made at start-up with the rest of the engine state.
[[maybe_unused]] const bool kSongEnginePart = RegisterEngineStatePart(+[] { SongEngine(); });
}  // namespace

SongEngineState& SongEngine() {
  EngineState& e = Engine();
  if (!e.Song) {
    CheckEngineStatePartUse("song model state");
    e.Song = std::make_shared<SongEngineState>();
  }
  return *e.Song;
}

}  // namespace pdx
