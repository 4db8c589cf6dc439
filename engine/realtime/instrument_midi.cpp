#include "realtime/instrument_midi.h"

#include <algorithm>

#include "realtime/audio_driver.h"
#include "realtime/cplugin.h"
#include "realtime/stream_midi_ring.h"

namespace pdx {

namespace {

bool IsNoteOff(const MidiRingEntry& e) {
  const std::uint8_t kind = e.status & 0xF0;
  return kind == 0x80 || (kind == 0x90 && e.data2 == 0);
}

void SendEvent(CPLUGIN* p, std::int32_t time, std::uint8_t status, std::uint8_t d1,
               std::uint8_t d2) {
  EngineMidiEvent e;
  e.time = time;
  e.status = status;
  e.data1 = d1;
  e.data2 = d2;
  p->MidiEvent(e);
}

// Sorts the timed ring's entries from sorted-up-to to the write position
// by time (stable; entries stamped before -44099 stay where they are).
void SortNewEntries(StreamMidiRing& ring) noexcept {
  const std::int32_t write = ring.write.load(std::memory_order_acquire);
  std::int32_t from = ring.sorted_up_to.load(std::memory_order_relaxed);
  const std::int32_t read = ring.read.load(std::memory_order_relaxed);
  // Sorting starts at the reader when it has passed the sorted part.
  auto distance = [](std::int32_t a, std::int32_t b) {
    return (b - a + kMidiRingEntries) % kMidiRingEntries;
  };
  if (distance(read, from) > distance(read, write)) from = read;
  const std::int32_t start = read;
  for (std::int32_t i = from; i != write; i = (i + 1) % kMidiRingEntries) {
    MidiRingEntry e = ring.entries[static_cast<std::size_t>(i)];
    if (e.time < -44099) continue;
    std::int32_t j = i;
    while (j != start) {
      const std::int32_t prev = (j - 1 + kMidiRingEntries) % kMidiRingEntries;
      const MidiRingEntry& pe = ring.entries[static_cast<std::size_t>(prev)];
      if (pe.time < -44099 || pe.time <= e.time) break;
      ring.entries[static_cast<std::size_t>(j)] = pe;
      j = prev;
    }
    ring.entries[static_cast<std::size_t>(j)] = e;
  }
  ring.sorted_up_to.store(write, std::memory_order_relaxed);
}

}  // namespace

std::uint16_t FlushHeldNotes(StreamMidiRing& ring) noexcept {
  std::uint16_t mask = ring.channel_mask.exchange(0, std::memory_order_relaxed);
  const std::int32_t write = ring.write.load(std::memory_order_acquire);
  for (std::int32_t i = ring.read.load(std::memory_order_relaxed); i != write;
       i = (i + 1) % kMidiRingEntries) {
    MidiRingEntry& e = ring.entries[static_cast<std::size_t>(i)];
    const int channel = e.status & 0x0F;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << channel);
    auto& held = ring.held_notes[e.data1 & 0x7F];
    if (IsNoteOff(e) && (held.load(std::memory_order_relaxed) & bit) != 0) {
      held.fetch_and(static_cast<std::uint16_t>(~bit), std::memory_order_relaxed);
      mask = static_cast<std::uint16_t>(mask | bit);
    } else {
      e.status = 0;
    }
    e.time = 0;
  }
  return mask;
}

void ResetPlugInMidiChannels(CPLUGIN* p, std::uint32_t mask, std::uint32_t options) noexcept {
  if (!p) return;
  const std::uint8_t expression = p->GetProperty(543) != 0 ? 90 : 127;
  for (int c = 0; c < 16; ++c) {
    if (!(mask & (1u << c))) continue;
    const auto cc = static_cast<std::uint8_t>(0xB0 | c);
    SendEvent(p, 0, cc, 123, 0);
    if (options & kResetModulation) SendEvent(p, 0, cc, 1, 0);
    if (options & kResetSustain) SendEvent(p, 0, cc, 64, 0);
    SendEvent(p, 0, cc, 11, expression);
    if (options & kResetPitchBend) SendEvent(p, 0, static_cast<std::uint8_t>(0xE0 | c), 0, 64);
  }
}

void RequestHeldNoteFlush(MDStream* st) noexcept {
  if (st) st->flush_request.store(1, std::memory_order_release);
}

void DeliverStreamMidi(CAudioDriver* d, MDStream* st, CPLUGIN* plugin, std::uint32_t position,
                       std::uint32_t frames) noexcept {
  StreamMidiRing* timed = st->timed_ring.get();
  StreamMidiRing* live = st->live_ring.get();
  if (!timed || !live) return;
  if (st->flush_request.exchange(0, std::memory_order_acq_rel) != 0) {
    const std::uint32_t mask = FlushHeldNotes(*timed) | FlushHeldNotes(*live);
    ResetPlugInMidiChannels(plugin, mask, d->midi_reset_options);
  }
  SortNewEntries(*timed);
  const std::int32_t end = static_cast<std::int32_t>(position + frames);
  std::int32_t last = static_cast<std::int32_t>(position);
  while (true) {
    const std::int32_t tr = timed->read.load(std::memory_order_relaxed);
    const std::int32_t tw = timed->write.load(std::memory_order_acquire);
    const std::int32_t lr = live->read.load(std::memory_order_relaxed);
    const std::int32_t lw = live->write.load(std::memory_order_acquire);
    const MidiRingEntry* te = tr != tw ? &timed->entries[static_cast<std::size_t>(tr)] : nullptr;
    const MidiRingEntry* le = lr != lw ? &live->entries[static_cast<std::size_t>(lr)] : nullptr;
    // Live entries to be played at once count as due now.
    auto when = [&](const MidiRingEntry* e, bool is_live) {
      return is_live && e->time == kMidiRingImmediate ? last : e->time;
    };
    StreamMidiRing* ring = nullptr;
    const MidiRingEntry* e = nullptr;
    bool from_live = false;
    if (te && (!le || when(te, false) <= when(le, true))) {
      ring = timed;
      e = te;
    } else if (le) {
      ring = live;
      e = le;
      from_live = true;
    }
    if (!e || SignedPosition(static_cast<std::uint32_t>(when(e, from_live)) -
                             static_cast<std::uint32_t>(end)) >= 0)
      break;
    const MidiRingEntry entry = *e;
    ring->read.store(((from_live ? lr : tr) + 1) % kMidiRingEntries, std::memory_order_release);
    const std::int32_t t = std::max(when(&entry, from_live), last);
    last = t;
    if (entry.status == 0 && entry.data1 != 0x7E) continue;
    const int channel = entry.status & 0x0F;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << channel);
    ring->channel_mask.fetch_or(bit, std::memory_order_relaxed);
    auto& held = ring->held_notes[entry.data1 & 0x7F];
    if ((entry.status & 0xF0) == 0x90 && entry.data2 != 0) {
      held.fetch_or(bit, std::memory_order_relaxed);
    } else if (IsNoteOff(entry)) {
      held.fetch_and(static_cast<std::uint16_t>(~bit), std::memory_order_relaxed);
    }
    EngineMidiEvent ev;
    ev.word0 = from_live ? 1 : 0;
    // The event's frame inside the block, moved by the stream's offset.
    ev.time = std::clamp(t - static_cast<std::int32_t>(position) + st->timing_word, 0,
                         static_cast<std::int32_t>(frames) - 1);
    ev.status = entry.status;
    ev.data1 = entry.data1;
    ev.data2 = entry.data2;
    plugin->MidiEvent(ev);
  }
}

}  // namespace pdx
