// libFuzzer entry: arbitrary bytes as a keyed concert archive.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Models/archive_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pdx::models::ExerciseConcertArchive(std::span<const std::uint8_t>(data, size));
  return 0;
}
