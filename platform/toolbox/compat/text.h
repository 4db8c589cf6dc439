// Character classification of byte strings in a script, under the call
// name the engine uses.
#pragma once

#include <cstdint>

#include "toolbox/compat/files.h"

namespace pdx {

// Script codes.
constexpr SInt16 smRoman = 0;
constexpr SInt16 smJapanese = 1;
// Byte strings in UTF-8 (the program's own text encoding).
constexpr SInt16 smUnicodeScript = 0x7E;

// Byte types.
constexpr SInt16 smSingleByte = 0;
constexpr SInt16 smFirstByte = -1;
constexpr SInt16 smLastByte = 1;
constexpr SInt16 smMiddleByte = 2;

// The type of the byte at `textOffset` of the text: -1 the first byte of a
// multi-byte character, 1 its last byte (2 a byte in between), 0 a
// single-byte character. The text is read from its start up to the offset.
SInt16 CharacterByteType(const char* textBuf, SInt16 textOffset, SInt16 script);

}  // namespace pdx
