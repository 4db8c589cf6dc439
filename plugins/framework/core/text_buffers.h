// Texts written into caller buffers: at most size - 1 characters and a
// terminator; a null buffer or a size below 1 writes nothing.
#pragma once

#include <cstdint>

namespace pdx::plugins {

// Copies at most size - 1 characters of `text` (null counts as empty).
// Returns the number of characters written.
std::int32_t CopyText(char* buffer, std::int32_t size, const char* text);

// Length of a text, 0 for null.
std::int32_t TextLength(const char* text);

}  // namespace pdx::plugins
