#include "song/song_engine_state.h"

namespace pdx {

SongEngineState& SongEngine() {
  EngineState& e = Engine();
  if (!e.Song) e.Song = std::make_shared<SongEngineState>();
  return *e.Song;
}

}  // namespace pdx
