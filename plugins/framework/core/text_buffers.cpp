#include "core/text_buffers.h"

#include <cstring>

namespace pdx::plugins {

std::int32_t CopyText(char* buffer, std::int32_t size, const char* text) {
  if (buffer == nullptr || size < 1) return 0;
  std::int32_t n = 0;
  if (text != nullptr)
    while (n < size - 1 && text[n] != '\0') {
      buffer[n] = text[n];
      ++n;
    }
  buffer[n] = '\0';
  return n;
}

std::int32_t TextLength(const char* text) {
  return text ? static_cast<std::int32_t>(std::strlen(text)) : 0;
}

}  // namespace pdx::plugins
