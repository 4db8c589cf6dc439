// Copying and searching the engine's fixed-size byte strings without
// splitting a multi-byte character of the system script (names, file
// names and texts are byte strings in that script; UTF-8 in this program).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx {

// Copies at most n bytes of the zero-terminated source and fills the rest
// of the n bytes with zeros. A source of n bytes or more is cut after n
// bytes without a terminator, except that a character that would not fit
// whole is left out (its place is zero).
char* CopyCStringPadded(char* destination, const char* source, std::size_t n);
// The first byte equal to c (as a signed byte) at a character start, or
// null when the terminator comes first; searching for 0 finds the
// terminator. Bytes inside a multi-byte character never match.
const char* FindCharInCString(const char* text, char c);
char* FindCharInCString(char* text, char c);

// The script the engine's byte strings are classified in.
std::int16_t SystemScript();
void SetSystemScript(std::int16_t script);

}  // namespace pdx
