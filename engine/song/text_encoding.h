// The program's text encoding for byte strings stored in songs is UTF-8.
// These helpers cut texts without splitting a character and convert them
// to the UTF-16 of stored Unicode names.
#pragma once

#include <cstddef>
#include <string>

namespace pdx {

// Length of the longest prefix of the zero-terminated text that has at
// most `max_bytes` bytes and does not end inside a multi-byte character.
std::size_t Utf8PrefixLength(const char* text, std::size_t max_bytes) noexcept;

// Converts a zero-terminated UTF-8 text; false (and `out` untouched) when
// the text is not valid UTF-8.
bool Utf8ToUtf16(const char* text, std::u16string* out);

}  // namespace pdx
