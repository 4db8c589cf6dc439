#include "song/tempo_cache.h"

#include "core/engine_state.h"

namespace pdx {

void ResetTempoCache() {
  Engine().TempoCache = nullptr;
}

}  // namespace pdx
