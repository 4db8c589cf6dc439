#include "korvath/byte_swap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace pdx::korvath {

namespace {

void Reverse(std::uint8_t* p, std::size_t n) {
  std::reverse(p, p + n);
}

void ReverseWords(std::uint8_t* p, std::size_t bytes, std::size_t width) {
  for (std::size_t at = 0; at + width <= bytes; at += width) Reverse(p + at, width);
}

struct ItemTable {
  std::array<ItemKind, 256> kinds;
  ItemTable() {
    kinds[kItemByte] = {1, [](std::uint8_t*) {}};
    kinds[kItemLong] = {4, [](std::uint8_t* p) { Reverse(p, 4); }};
    kinds[kItemShort] = {2, [](std::uint8_t* p) { Reverse(p, 2); }};
    kinds[kItemOldEvent] = {6, [](std::uint8_t* p) {
                              Reverse(p, 4);
                              Reverse(p + 4, 2);
                            }};
    kinds[kItemEvent] = {16, [](std::uint8_t* p) { ReverseWords(p, 16, 4); }};
  }
};

std::mutex g_items_mutex;

ItemTable& Items() {
  static ItemTable table;
  return table;
}

// The limit shared by the description-driven conversions.
std::atomic<const void*> g_limit{nullptr};

bool Before(const std::uint8_t* p, std::size_t n, const void* end) {
  if (end == nullptr) return true;
  const auto* e = static_cast<const std::uint8_t*>(end);
  return p <= e && n <= static_cast<std::size_t>(e - p);
}

}  // namespace

// --- cells and word runs ---

void ReverseLong(void* cell) noexcept {
  if (cell != nullptr) Reverse(static_cast<std::uint8_t*>(cell), 4);
}

void ReverseLongs(void* words, std::size_t count) noexcept {
  if (words != nullptr) ReverseWords(static_cast<std::uint8_t*>(words), count * 4, 4);
}

void CopyReversedLongs(void* destination, const void* source, std::size_t count) noexcept {
  if (destination == nullptr || source == nullptr) return;
  std::memmove(destination, source, count * 4);
  ReverseLongs(destination, count);
}

// --- swap tables ---

std::int32_t ConvertByTable(void* destination, const void* source, const std::int8_t* table,
                            std::int32_t size) noexcept {
  if (destination == nullptr || source == nullptr || size <= 0) return 0;
  auto* d = static_cast<std::uint8_t*>(destination);
  if (destination != source) std::memmove(d, source, static_cast<std::size_t>(size));
  if (table == nullptr) return 0;
  std::int32_t at = 0;
  const std::int8_t* group = nullptr;
  const std::int8_t* e = table;
  while (at < size) {
    std::int8_t entry = *e;
    if (entry == 0) {
      // The end of the table, or of a repeated group that used no bytes.
      if (group == nullptr || e == group) break;
      e = group;
      continue;
    }
    ++e;
    if (entry == kSwapTableRepeat) {
      group = e;
      continue;
    }
    const std::int32_t width = entry < 0 ? -static_cast<std::int32_t>(entry) : entry;
    if (width > size - at) break;  // a field that does not fit stays as it is
    if (entry > 0) Reverse(d + at, static_cast<std::size_t>(width));
    at += width;
  }
  return at;
}

// --- swap descriptions ---

void SetItemKind(std::uint8_t code, ItemKind kind) {
  std::lock_guard<std::mutex> lock(g_items_mutex);
  Items().kinds[code] = std::move(kind);
}

std::size_t ItemSize(std::uint8_t code) {
  std::lock_guard<std::mutex> lock(g_items_mutex);
  return Items().kinds[code].size;
}

const void* ItemLimit() noexcept {
  return g_limit.load();
}

void SetItemLimit(const void* limit) noexcept {
  g_limit.store(limit);
}

namespace {

// Converts one item within both ends; false when it was not converted.
bool ConvertOne(std::uint8_t*& p, std::uint8_t code, const void* end) {
  ItemKind kind;
  {
    std::lock_guard<std::mutex> lock(g_items_mutex);
    kind = Items().kinds[code];
  }
  if (kind.size == 0 || !Before(p, kind.size, end) || !Before(p, kind.size, ItemLimit()))
    return false;
  if (kind.convert) kind.convert(p);
  p += kind.size;
  return true;
}

}  // namespace

void* ConvertByDescriptionUpTo(void* record, const std::uint8_t* description, const void* end) {
  auto* p = static_cast<std::uint8_t*>(record);
  if (p == nullptr || description == nullptr) return record;
  for (const std::uint8_t* d = description; *d != 0; ++d) {
    if (*d == kItemRepeat) {
      if (d[1] == 0 || d[2] == 0) return p;
      const std::uint8_t code = d[1];
      const std::uint8_t count = d[2];
      for (std::uint8_t i = 0; i < count; ++i) {
        if (!ConvertOne(p, code, end)) return p;
      }
      d += 2;
      continue;
    }
    if (!ConvertOne(p, *d, end)) return p;
  }
  return p;
}

void* ConvertByDescription(void* record, const std::uint8_t* description) {
  return ConvertByDescriptionUpTo(record, description, nullptr);
}

void* ConvertItem(void* item, std::uint8_t code) {
  return ConvertItems(item, code, 1);
}

void* ConvertItems(void* item, std::uint8_t code, std::int32_t count) {
  auto* p = static_cast<std::uint8_t*>(item);
  if (p == nullptr) return item;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!ConvertOne(p, code, nullptr)) break;
  }
  return p;
}

}  // namespace pdx::korvath
