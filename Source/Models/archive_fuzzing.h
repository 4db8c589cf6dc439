// The concert archive read path as the fuzz target and the corpus replay
// test drive it: arbitrary bytes decoded as a keyed archive with the model
// classes registered, the tree that comes out walked and asked its
// questions, then archived again and read back.
#pragma once

#include <cstdint>
#include <span>

namespace pdx::models {

// Returns true when the bytes decoded to a root object.
bool ExerciseConcertArchive(std::span<const std::uint8_t> bytes);

}  // namespace pdx::models
