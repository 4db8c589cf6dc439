// One run of arbitrary bytes through the whole song-data road of a fresh
// engine: read as an engine document (recognised, converted, relocated,
// checked and repaired), checked once more with unreachable sequences
// removed, saved, read back and closed; both byte-order conversions run on
// a copy of the bytes too. Alerts are answered from the data itself, so
// every branch of the questions is reached. The engine state is reset
// before and after. Used by the song-data fuzz target and the corpus test.
#pragma once

#include <cstdint>
#include <span>

namespace pdx {

void LoadSongDataForFuzzing(std::span<const std::uint8_t> data);

}  // namespace pdx
