// The tempo lookup's cache of the last tempo event found. Every move of
// song memory clears it.
#pragma once

namespace pdx {

void ResetTempoCache();

}  // namespace pdx
