// Stable unique IDs: a 32-bit hash of the names that identify an object, so
// the same device or virtual endpoint gets the same ID in every run and a
// song's port lists find it again.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace pdx::midi {

// FNV-1a over the parts, each followed by a zero byte; never 0.
std::int32_t StableUniqueId(std::initializer_list<std::string_view> parts);

}  // namespace pdx::midi
