// The core library's byte-order calls under the names the program calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korvath/byte_swap.h"

namespace pdx {

inline void SwapLong(void* cell) {
  korvath::ReverseLong(cell);
}
inline void PSwapLong(void* words, std::size_t count) {
  korvath::ReverseLongs(words, count);
}
inline void PSwapCopyLong(void* destination, const void* source, std::size_t count) {
  korvath::CopyReversedLongs(destination, source, count);
}
inline std::int32_t SwapData(void* destination, const void* source, const std::int8_t* table,
                             std::int32_t size) {
  return korvath::ConvertByTable(destination, source, table, size);
}
inline void* TabIntelSwap(void* record, const std::uint8_t* description) {
  return korvath::ConvertByDescription(record, description);
}
inline void* LimitTabIntelSwap(void* record, const std::uint8_t* description, const void* end) {
  return korvath::ConvertByDescriptionUpTo(record, description, end);
}
inline void* IntelSwap(void* item, std::uint8_t code) {
  return korvath::ConvertItem(item, code);
}
inline void* MultiIntelSwap(void* item, std::uint8_t code, std::int32_t count) {
  return korvath::ConvertItems(item, code, count);
}
inline const void* GetPIntelLimit() {
  return korvath::ItemLimit();
}
inline void SetPIntelLimit(const void* limit) {
  korvath::SetItemLimit(limit);
}

}  // namespace pdx
