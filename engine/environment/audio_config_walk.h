// Walks over the records of an audio configuration in stream order, and
// over a container's offset table, within the memory that holds them.
// The visitor may change fields in place but must not insert or remove
// bytes.
#pragma once

#include <cstdint>

#include "environment/audio_config_records.h"

namespace pdx {

// Calls fn(record) for every record from `first` on, advancing by each
// record's size, until a record of a negative kind, one of 13 bytes or
// less, one whose fields do not fit before the memory's end, or fn
// answering false. Returns the record the walk stopped at (the end record
// of a sound configuration), or null when it ran out of memory.
template <typename Fn>
SAUCONFHEADER* WalkConfigRecords(SAUCONFHEADER* first, Fn&& fn) {
  const std::uint8_t* limit = ConfigLimit(first);
  auto* p = reinterpret_cast<std::uint8_t*>(first);
  while (ConfigFits(p, SAUCONFHEADER::kBytes, limit)) {
    auto* r = reinterpret_cast<SAUCONFHEADER*>(p);
    const std::int16_t kind = r->Kind();
    const std::uint32_t size = r->Size();
    if (kind < 0 || size <= 13) return r;
    if (!ConfigFits(p, ConfigRecordMinBytes(kind), limit)) return nullptr;
    if (!fn(r)) return r;
    if (size > static_cast<std::uint32_t>(limit - p)) return nullptr;
    p += size;
  }
  return nullptr;
}

// Calls fn(record, position) for every record of a container's offset table.
template <typename Fn>
void ForEachTableRecord(SAUCONFNODE* container, Fn&& fn) {
  if (container == nullptr) return;
  for (std::int32_t p = 0; p < container->TotalCount(); ++p) {
    SAUCONFHEADER* r = GetConfigRecordByIndex(container, p);
    if (r != nullptr) fn(r, p);
  }
}

}  // namespace pdx
