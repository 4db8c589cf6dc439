// libFuzzer entry: arbitrary bytes as song data handed to the engine.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/song_data_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pdx::LoadSongDataForFuzzing(std::span<const std::uint8_t>(data, size));
  return 0;
}
