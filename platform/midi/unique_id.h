// Stable unique IDs: a 32-bit hash of the names that identify an object, so
// the same device or virtual endpoint gets the same ID in every run and a
// song's port lists find it again.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "midi/types.h"

namespace pdx::midi {

// FNV-1a over the parts, each followed by a zero byte; never 0.
std::int32_t StableUniqueId(std::initializer_list<std::string_view> parts);

// The word naming an object's kind in the hashed parts: "device", "entity",
// "source", "destination" or "other".
const char* ObjectKindTag(ObjectType type);

}  // namespace pdx::midi
