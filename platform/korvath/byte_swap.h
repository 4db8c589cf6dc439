// Byte-order conversion of records, as the core library does it: single
// cells and runs of 32-bit words, records converted field by field from a
// swap table (ConvertByTable), and records converted by a swap description of
// item codes (ConvertByDescription and its kin, with a global end limit).
//
// Every conversion works in place or from a source into a destination of
// the same length and never touches a byte beyond the length or the limit
// it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pdx::korvath {

// --- cells and word runs ---
// Reverses the four bytes of a 32-bit cell in place.
void ReverseLong(void* cell) noexcept;
// Reverses the bytes of `count` 32-bit words in place.
void ReverseLongs(void* words, std::size_t count) noexcept;
// Copies `count` 32-bit words with their bytes reversed.
void CopyReversedLongs(void* destination, const void* source, std::size_t count) noexcept;

// --- swap tables ---
// A swap table is a string of signed bytes, one entry each:
//    2        reverse the next 16-bit field
//    4        reverse the next 32-bit field
//    other n > 0 (not 64)  reverse the next n-byte field
//   -n        leave the next n bytes as they are
//   64        the entries behind it, up to the end mark, are a group that
//             is applied again and again until the length is used up
//    0        end of the table
inline constexpr std::int8_t kSwapTableRepeat = 64;

// Converts `size` bytes from `source` into `destination` (they may be the
// same) by the table. A field that does not fit in what is left and the
// bytes the table does not describe are copied as they are. Returns the
// number of bytes the table described within the size.
std::int32_t ConvertByTable(void* destination, const void* source, const std::int8_t* table,
                            std::int32_t size) noexcept;

// --- swap descriptions ---
// A swap description is a zero-terminated string of item codes; code 1
// followed by a code and a count stands for that many items of that code.
// Item codes of the program's records:
inline constexpr std::uint8_t kItemRepeat = 1;
inline constexpr std::uint8_t kItemByte = 3;       // one byte as it is
inline constexpr std::uint8_t kItemLong = 7;       // a 32-bit value
inline constexpr std::uint8_t kItemShort = 15;     // a 16-bit value
inline constexpr std::uint8_t kItemOldEvent = 19;  // a 6-byte event part of the older layout
inline constexpr std::uint8_t kItemEvent = 20;     // a 16-byte event part

// An item kind: its size and how it is converted in place.
struct ItemKind {
  std::size_t size = 0;
  std::function<void(std::uint8_t* item)> convert;
};
// Registers (or replaces) the kind of an item code; the codes above are
// registered from the start (the older event part as a 32-bit value and a
// 16-bit value, the event part as four 32-bit words).
void SetItemKind(std::uint8_t code, ItemKind kind);
// The size of an item code; 0 for an unknown code.
std::size_t ItemSize(std::uint8_t code);

// The end limit of the description-driven conversions: no item is written
// at or beyond it (null: no limit).
const void* ItemLimit() noexcept;
void SetItemLimit(const void* limit) noexcept;

// Converts the items of a description from `record` on; returns the
// address just past the described bytes, or the address of the first item
// that was not converted (an unknown code, the limit reached).
void* ConvertByDescription(void* record, const std::uint8_t* description);
// The same, stopping at `end` as well.
void* ConvertByDescriptionUpTo(void* record, const std::uint8_t* description, const void* end);
// Converts one item / `count` items of a code; the address past them.
void* ConvertItem(void* item, std::uint8_t code);
void* ConvertItems(void* item, std::uint8_t code, std::int32_t count);

}  // namespace pdx::korvath
