#include "toolbox/compat/text.h"

namespace pdx {

namespace {

// Bytes of the character a UTF-8 lead byte starts (1 for anything else).
int Utf8Length(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF7) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

bool ShiftJisLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace

SInt16 CharacterByteType(const char* textBuf, SInt16 textOffset, SInt16 script) {
  if (textBuf == nullptr || textOffset < 0) return smSingleByte;
  if (script != smUnicodeScript && script != smJapanese) return smSingleByte;
  // Walk whole characters from the start up to the offset.
  int i = 0;
  while (true) {
    const auto c = static_cast<unsigned char>(textBuf[i]);
    int n = 1;
    if (script == smUnicodeScript) {
      n = Utf8Length(c);
      // A character cut short by a byte that does not continue it is taken
      // byte by byte.
      for (int k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(textBuf[i + k]) & 0xC0) != 0x80) {
          n = 1;
          break;
        }
      }
    } else if (ShiftJisLead(c) && textBuf[i + 1] != 0) {
      n = 2;
    }
    if (textOffset < i + n) {
      if (n == 1) return smSingleByte;
      if (textOffset == i) return smFirstByte;
      return textOffset == i + n - 1 ? smLastByte : smMiddleByte;
    }
    if (c == 0) return smSingleByte;
    i += n;
  }
}

}  // namespace pdx
