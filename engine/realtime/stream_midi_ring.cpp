#include "realtime/stream_midi_ring.h"

#include "song/event.h"

namespace pdx {

bool IsMidiRelease(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept {
  switch (status & 0xF0) {
    case 0x80:
      return true;
    case 0x90:
      return data2 == 0;
    case 0xB0:
      return (data1 == 64 && data2 == 0) || data1 == 120 || data1 == 123;
    default:
      return false;
  }
}

std::int32_t MidiRingFreeEntries(const StreamMidiRing& ring) noexcept {
  const std::int32_t read = ring.read.load(std::memory_order_acquire);
  const std::int32_t write = ring.write.load(std::memory_order_relaxed);
  // One entry always stays empty: it carries the end marker.
  return (read - write - 1 + 2 * kMidiRingEntries) % kMidiRingEntries;
}

bool MDStreamPutEvent(StreamMidiRing& ring, const MidiRingEntry& entry,
                      std::int32_t duration) noexcept {
  const bool release = IsMidiRelease(entry.status, entry.data1 & 0x7F, entry.data2);
  const bool with_release = duration > 0 && (entry.status & 0xF0) == 0x90 && entry.data2 != 0;
  const std::int32_t needed = with_release ? 2 : 1;
  const std::int32_t reserve = release ? 0 : kMidiRingReleaseReserve;
  if (MidiRingFreeEntries(ring) < needed + reserve) return false;
  std::int32_t w = ring.write.load(std::memory_order_relaxed);
  ring.entries[static_cast<std::size_t>(w)] = entry;
  w = (w + 1) % kMidiRingEntries;
  if (with_release) {
    MidiRingEntry off = entry;
    off.time = entry.time + duration - 1;
    off.data2 = 0;
    ring.entries[static_cast<std::size_t>(w)] = off;
    w = (w + 1) % kMidiRingEntries;
  }
  ring.entries[static_cast<std::size_t>(w)].time = kMidiRingEndMarker;
  ring.write.store(w, std::memory_order_release);
  return true;
}

bool MDStreamPutEvent(StreamMidiRing& ring, const CEv& event, std::int32_t time,
                      std::int32_t duration) noexcept {
  MidiRingEntry entry;
  entry.time = time;
  entry.status = event.bytes[7];
  entry.data1 = event.bytes[11];
  entry.data2 = event.bytes[12];
  return MDStreamPutEvent(ring, entry, duration);
}

}  // namespace pdx
