// Note memory and smart splits. Every note-on and sustain press the routing
// delivers is remembered per input note (and in one sustain list), so its
// release reaches the same destinations whatever the parts look like by
// then. The same memory tells which notes a destination still holds, or
// released less than a second ago; smart splits move the boundary between
// neighbouring parts towards the player's hand unless the neighbour still
// sounds near it.
//
// Routing thread only: fixed lists searched linearly, no allocation.
#include <algorithm>

#include "realtime/performance_internal.h"

namespace pdx {

namespace {

constexpr int kUsableEntries = kNoteListEntries - 1;
constexpr int kSmartWindow = 12;
constexpr int kSplitSearch = 7;
constexpr int kPartnerSearch = 24;

bool Expired(const NoteDestinationEntry& e, std::int32_t now) {
  return e.expiry != 0 && MilliTimeReached(now, e.expiry);
}

void Free(NoteDestinationEntry& e) {
  e.destination = 0;
  e.expiry = 0;
}

// Neighbours whose released entries a new note cuts short, and the limit.
struct NeighbourGroup {
  std::array<int, 6> offsets;
  int count;
  std::int32_t limit_ms;
};
constexpr std::array<NeighbourGroup, 3> kNeighbourGroups = {{
    {{1, 2, -1, -2, 0, 0}, 4, 10},
    {{3, 4, -3, -4, 0, 0}, 4, 200},
    {{5, 6, 7, -5, -6, -7}, 6, 300},
}};

bool Compatible(const PerfPart& a, const PerfPart& b) {
  const bool port = a.input_port == b.input_port || a.input_port == 0 || b.input_port == 0;
  const bool channel =
      a.input_channel == b.input_channel || a.input_channel <= 0 || b.input_channel <= 0;
  return port && channel;
}

class LiveNotes {
 public:
  LiveNotes(NoteDestinationMemory& memory, std::int32_t now) : memory_(memory), now_(now) {}
  bool At(std::int32_t note, std::int32_t destination) const {
    return note >= 0 && note <= 127 &&
           HasLiveEntry(memory_.notes[static_cast<std::size_t>(note)], now_, destination);
  }
  // The lowest note from `from` up to `to` that the destination holds, or
  // -1 (none, or an empty range); notes outside 0 to 127 are not searched.
  std::int32_t FindUp(std::int32_t from, std::int32_t to, std::int32_t destination) const {
    for (std::int32_t k = std::max(from, 0); k <= std::min(to, 127); ++k)
      if (At(k, destination)) return k;
    return -1;
  }
  // The highest note from `from` down to `to`.
  std::int32_t FindDown(std::int32_t from, std::int32_t to, std::int32_t destination) const {
    for (std::int32_t k = std::min(from, 127); k >= std::max(to, 0); --k)
      if (At(k, destination)) return k;
    return -1;
  }

 private:
  NoteDestinationMemory& memory_;
  std::int32_t now_;
};

}  // namespace

std::int32_t MilliLater(std::int32_t now, std::int32_t ms) noexcept {
  const std::uint32_t t =
      (static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(ms)) & 0x7FFFFFFFu;
  return t == 0 ? 1 : static_cast<std::int32_t>(t);
}

void RememberNoteDestination(NoteDestinationMemory& memory, std::int32_t now,
                             std::int32_t input_port, std::int32_t input_channel,
                             std::int32_t input_note, std::int32_t output_note,
                             std::int32_t destination, std::int32_t output_channel) {
  NoteDestinationList& list =
      input_note < 0 ? memory.sustain : memory.notes[static_cast<std::size_t>(input_note & 0x7F)];
  const auto port = static_cast<std::uint8_t>(input_port);
  const auto in_channel = static_cast<std::uint8_t>(input_channel);
  int taken = -1;
  for (int i = 0; i < kUsableEntries; ++i) {
    NoteDestinationEntry& e = list[static_cast<std::size_t>(i)];
    if (e.destination == 0 || e.destination == -1) {
      taken = i;
      break;
    }
    if (e.expiry != 0 &&
        ((e.destination == destination && e.input_port == port && e.input_channel == in_channel) ||
         Expired(e, now))) {
      taken = i;
      break;
    }
  }
  if (taken < 0) return;
  NoteDestinationEntry& e = list[static_cast<std::size_t>(taken)];
  if (e.destination == -1) {
    NoteDestinationEntry& end = list[static_cast<std::size_t>(taken + 1)];
    end.destination = -1;
    end.expiry = 0;
  }
  e.destination = destination;
  e.expiry = 0;
  e.output_note = static_cast<std::uint8_t>(output_note);
  e.output_channel = static_cast<std::uint8_t>(output_channel);
  e.input_channel = in_channel;
  e.input_port = port;

  // A new note of the same source cuts the released notes around it short,
  // so they stop holding the split where the hand has left.
  if (input_note < 8 || input_note > 119) return;
  for (const NeighbourGroup& group : kNeighbourGroups) {
    const std::int32_t limit = MilliLater(now, group.limit_ms);
    for (int k = 0; k < group.count; ++k) {
      NoteDestinationList& neighbour =
          memory.notes[static_cast<std::size_t>(input_note + group.offsets[k])];
      const NoteDestinationEntry& first = neighbour[0];
      if (first.destination <= 0 || Expired(first, now)) continue;
      for (NoteDestinationEntry& n : neighbour) {
        if (n.destination == -1) break;
        if (n.destination <= 0 || n.expiry == 0) continue;
        if (n.input_port != port || n.input_channel != in_channel) continue;
        if (!MilliTimeReached(limit, n.expiry)) n.expiry = limit;
      }
    }
  }
}

NoteDestinationEntry* FindHeldEntry(NoteDestinationList& list, std::int32_t now, std::int32_t port,
                                    std::int32_t channel) {
  NoteDestinationEntry* found = nullptr;
  for (NoteDestinationEntry& e : list) {
    if (e.destination == -1) break;
    if (Expired(e, now)) {
      Free(e);
      continue;
    }
    if (found == nullptr && e.destination > 0 && e.expiry == 0 &&
        e.input_port == static_cast<std::uint8_t>(port) &&
        e.input_channel == static_cast<std::uint8_t>(channel))
      found = &e;
  }
  return found;
}

bool HasLiveEntry(NoteDestinationList& list, std::int32_t now, std::int32_t destination) {
  bool live = false;
  for (NoteDestinationEntry& e : list) {
    if (e.destination == -1) break;
    if (Expired(e, now)) {
      Free(e);
      continue;
    }
    if (e.destination == destination && destination > 0) live = true;
  }
  return live;
}

void SmartSplitUpdate(PerformanceSetup& setup, NoteDestinationMemory& memory, std::int32_t now,
                      std::int32_t n, std::uint64_t delivered) {
  const LiveNotes live(memory, now);
  auto& parts = setup.parts;
  auto received = [&](int i) { return ((delivered >> i) & 1u) != 0; };

  for (int pi = 0; pi < kPerformancePartCount; ++pi) {
    PerfPart& p = parts[static_cast<std::size_t>(pi)];
    if (p.destination <= 0) break;
    if (!received(pi)) continue;

    // The high side grows towards the note, or shrinks back unless the
    // part still holds a note near its current edge.
    const std::int32_t new_high = std::max<std::int32_t>(
        p.high, std::min<std::int32_t>(p.high + p.high_smart, n + kSmartWindow));
    if (new_high >= p.EffHigh()) {
      p.SetEffHigh(new_high);
    } else if (live.FindDown(p.EffHigh(), p.EffHigh() - kSmartWindow, p.destination) < 0) {
      p.SetEffHigh(new_high);
    }
    const std::int32_t new_low = std::min<std::int32_t>(
        p.low, std::max<std::int32_t>(p.low - p.low_smart, n - kSmartWindow));
    if (new_low <= p.EffLow()) {
      p.SetEffLow(new_low);
    } else if (p.destination > 0 &&
               live.FindUp(p.EffLow(), p.EffLow() + kSmartWindow, p.destination) < 0) {
      p.SetEffLow(new_low);
    }

    // Neighbours give way, unless they still sound near the split.
    for (int qi = 0; qi < kPerformancePartCount; ++qi) {
      PerfPart& q = parts[static_cast<std::size_t>(qi)];
      if (q.destination <= 0) break;
      if (qi == pi || received(qi) || !Compatible(p, q)) continue;
      if (p.high < q.low) {
        if (p.EffHigh() < q.low && p.EffHigh() < q.EffLow()) {
          if (q.EffLow() > q.low) {
            std::int32_t value = q.low;
            for (int ri = 0; ri < kPerformancePartCount; ++ri) {
              const PerfPart& r = parts[static_cast<std::size_t>(ri)];
              if (r.destination <= 0) break;
              if (r.EffHigh() >= value && r.EffHigh() < q.EffLow() && Compatible(r, q))
                value = r.EffHigh() + 1;
            }
            q.SetEffLow(value);
          }
          continue;
        }
        const std::int32_t m = live.FindUp(q.EffLow(), p.EffHigh() + kSplitSearch, q.destination);
        if (m < 1) {
          q.SetEffLow(p.EffHigh() + 1);
          continue;
        }
        if (p.destination > 0) {
          const std::int32_t k = live.FindDown(m - 1, m - kPartnerSearch, p.destination);
          if (k >= 0) {
            p.SetEffHigh(
                std::max<std::int32_t>(q.low - q.low_smart - 1,
                                       std::min<std::int32_t>((k + m) / 2, p.high + p.high_smart)));
          } else {
            p.SetEffHigh(q.EffLow() - 1);
          }
        }
        q.SetEffLow(p.EffHigh() + 1);
      } else if (q.high < p.low) {
        if (std::max<std::int32_t>(q.high, q.EffHigh()) < p.EffLow()) {
          if (q.EffHigh() < q.high) {
            std::int32_t value = q.high;
            for (int ri = 0; ri < kPerformancePartCount; ++ri) {
              const PerfPart& r = parts[static_cast<std::size_t>(ri)];
              if (r.destination <= 0) break;
              if (r.EffLow() > q.EffHigh() && r.EffLow() <= value && Compatible(r, q))
                value = r.EffLow() - 1;
            }
            q.SetEffHigh(value);
          }
          continue;
        }
        const std::int32_t m = live.FindDown(q.EffHigh(), p.EffLow() - kSplitSearch, q.destination);
        if (m < 1) {
          q.SetEffHigh(p.EffLow() - 1);
          continue;
        }
        if (p.destination > 0) {
          const std::int32_t k = live.FindUp(m + 1, m + kPartnerSearch, p.destination);
          if (k >= 0) {
            p.SetEffLow(std::min<std::int32_t>(
                q.high + q.high_smart + 1,
                std::max<std::int32_t>((k + m + 1) / 2, p.low - p.low_smart)));
          } else {
            p.SetEffLow(q.EffHigh() + 1);
          }
        }
        q.SetEffHigh(p.EffLow() - 1);
      }
    }
  }
}

}  // namespace pdx
