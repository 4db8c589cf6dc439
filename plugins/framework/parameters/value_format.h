// Locale-free number texts for parameter values: a printf-style format with
// one numeric conversion (f F e E g G d i, with flags, width and
// precision) is filled through std::to_chars, and number texts are read
// through std::from_chars, so the user's locale never changes a value text.
#pragma once

#include <string>
#include <string_view>

namespace pdx::plugins {

// Formats `value` with a printf-style format holding at most one numeric
// conversion; "%%" gives '%'. `starPrecision` answers a '*' precision.
std::string FormatNumber(std::string_view format, double value, int starPrecision = 0);

// Reads a number from the start of `text` as the C library's string-to-float
// would (leading blanks and a sign allowed, stops at the first character
// it cannot use). Answers false when nothing was read or the value is out
// of range.
bool ReadNumber(std::string_view text, float& value);

}  // namespace pdx::plugins
