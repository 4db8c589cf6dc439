// The feature registry as a table of settings: each selector (a
// four-character code) answers a 32-bit value or is absent. The table
// holds what this system offers the callers that ask; tests may change
// entries and put the table back.
#pragma once

#include <cstdint>
#include <optional>

namespace pdx::base {

// The value of a selector, or nothing when the table has no such entry.
std::optional<std::int32_t> GestaltValue(std::uint32_t selector);
// Test seams: set or remove one entry, and restore the built-in table.
void SetGestaltValue(std::uint32_t selector, std::int32_t value);
void RemoveGestaltValue(std::uint32_t selector);
void ResetGestaltTable();

}  // namespace pdx::base
