#include "base/cstring_copy.h"

#include <cstring>

#include "base/engine_state.h"
#include "toolbox/compat/text.h"

namespace pdx {

namespace {

// Bytes of the character that starts at `p` (1 for a single byte).
std::size_t CharacterLength(const char* p, std::int16_t script) {
  if (CharacterByteType(p, 0, script) != smFirstByte) return 1;
  std::size_t n = 1;
  while (n < 8) {
    const SInt16 type = CharacterByteType(p, static_cast<SInt16>(n), script);
    if (type != smMiddleByte && type != smLastByte) break;
    ++n;
    if (type == smLastByte) break;
  }
  return n;
}

}  // namespace

std::int16_t SystemScript() {
  return Engine().SystemScript;
}
void SetSystemScript(std::int16_t script) {
  Engine().SystemScript = script;
}

char* CopyCStringPadded(char* destination, const char* source, std::size_t n) {
  if (destination == nullptr || n == 0) return destination;
  const std::int16_t script = SystemScript();
  std::size_t i = 0;
  if (source != nullptr) {
    while (i < n) {
      const std::size_t length = CharacterLength(source + i, script);
      if (length > 1 && i + length - 1 >= n) break;  // the character would be cut
      // The whole character is copied at once (its bytes are not 0).
      std::memcpy(destination + i, source + i, length);
      if (source[i] == 0) break;
      i += length;
    }
  }
  if (i < n) std::memset(destination + i, 0, n - i);
  return destination;
}

const char* FindCharInCString(const char* text, char c) {
  if (text == nullptr) return nullptr;
  const std::int16_t script = SystemScript();
  const char* p = text;
  while (true) {
    if (static_cast<signed char>(*p) == static_cast<signed char>(c)) return p;
    if (*p == 0) return nullptr;
    p += CharacterLength(p, script);
  }
}

char* FindCharInCString(char* text, char c) {
  return const_cast<char*>(FindCharInCString(static_cast<const char*>(text), c));
}

}  // namespace pdx
