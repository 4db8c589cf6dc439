// Song positions and lengths as texts for log lines and drag read-outs.
// The text forms are the engine's position and length formatters'; these
// calls shape a clock for them, make the given song current while they run
// (restoring the previous one, also when a formatter throws) and return
// standard strings.
#pragma once

#include <cstdint>
#include <string>

namespace pdx {

class CSong;

// The position formatter's text for an event at the position.
void PositionToString(std::string* out, const std::int64_t& position, CSong* song);
// The length formatter's text for the value's low 32-bit word as ticks.
void LengthToString(std::string* out, const std::int64_t& length, CSong* song);
// LengthToString's text, " = 0x", the value in lower-case hexadecimal,
// " = ", the value in signed decimal.
void LengthDescription(std::string* out, const std::int64_t& length, CSong* song);

}  // namespace pdx
