#include "environment/midi_input_ring.h"

#include <cstring>

namespace pdx {

namespace {

using Word = std::uint64_t;

// Slot words are stored with release and loaded with acquire: a reader
// that sees a word the writer stored after announcing its position also
// sees that announcement (no fences, which the thread sanitizer does not
// model).
Word LoadWord(const Word& w) noexcept {
  return std::atomic_ref<Word>(const_cast<Word&>(w)).load(std::memory_order_acquire);
}
void StoreWord(Word& w, Word v) noexcept {
  std::atomic_ref<Word>(w).store(v, std::memory_order_release);
}

}  // namespace

MidiInputRing::MidiInputRing() {
  CEv marker;
  marker.InitEndMarker();
  StorePart(0, marker);
}

void MidiInputRing::StorePart(std::uint32_t index, const CEv& part) noexcept {
  Word w[2];
  std::memcpy(w, part.bytes, sizeof w);
  StoreWord(words_[2 * index], w[0]);
  StoreWord(words_[2 * index + 1], w[1]);
}

CEv MidiInputRing::LoadPart(std::uint32_t index) const noexcept {
  const Word w[2] = {LoadWord(words_[2 * index]), LoadWord(words_[2 * index + 1])};
  CEv part;
  std::memcpy(part.bytes, w, sizeof w);
  return part;
}

void MidiInputRing::StorePort(std::uint32_t index, std::uint16_t port) noexcept {
  std::atomic_ref<std::uint16_t>(ports_[index]).store(port, std::memory_order_release);
}

std::uint16_t MidiInputRing::LoadPort(std::uint32_t index) const noexcept {
  return std::atomic_ref<std::uint16_t>(const_cast<std::uint16_t&>(ports_[index]))
      .load(std::memory_order_acquire);
}

bool MidiInputRing::Store(const CEv* parts, std::int32_t n, std::uint16_t port) noexcept {
  if (parts == nullptr || n < 1 || n > kMidiMaxEventParts) return false;
  const std::uint64_t head = write_;
  const std::uint64_t end = head + static_cast<std::uint64_t>(n);
  // An event that ends in the last slot has its end marker in the spare
  // slot behind it; otherwise the marker takes the slot after the event.
  const bool marker_in_spare = IndexOf(end) == 0;
  touched_.store(marker_in_spare ? end : end + 1, std::memory_order_relaxed);
  for (std::int32_t k = 0; k < n; ++k) {
    const std::uint32_t index = IndexOf(head + static_cast<std::uint64_t>(k));
    StorePort(index, port);
    StorePart(index, parts[k]);
  }
  CEv marker;
  marker.InitEndMarker();
  StorePart(marker_in_spare ? kMidiRingSlots : IndexOf(end), marker);
  write_ = end;
  published_.store(end, std::memory_order_release);
  return true;
}

std::int32_t MidiInputRing::Read(MidiRingCursor& cursor, CEv* out, std::int32_t max,
                                 std::uint16_t* port, bool advance) noexcept {
  for (;;) {
    const std::uint64_t written = published_.load(std::memory_order_acquire);
    const std::uint64_t s = cursor.next;
    if (s == written) return 0;
    if (s > written) {
      // The ring was reset under the cursor: start again from the writer.
      cursor.next = written;
      return 0;
    }
    CEv head = LoadPart(IndexOf(s));
    const std::uint16_t head_port = LoadPort(IndexOf(s));
    if (max > 0) out[0] = head;
    std::int32_t copied = max > 0 ? 1 : 0;
    std::uint64_t parts = 1;
    while (s + parts < written && parts < static_cast<std::uint64_t>(kMidiMaxEventParts)) {
      const CEv part = LoadPart(IndexOf(s + parts));
      if (!part.IsExt() || part.IsEnd()) break;
      if (copied < max) out[copied++] = part;
      ++parts;
    }
    // Were the slots read still ours? The oldest one, s, decides.
    const std::uint64_t touched = touched_.load(std::memory_order_acquire);
    if (touched > s + kMidiRingSlots) {
      const std::uint64_t oldest = touched - kMidiRingSlots;
      cursor.lost += oldest - s;
      cursor.next = oldest;
      continue;
    }
    if (head.IsExt()) {
      // The rest of an event whose head was overwritten: lost with it.
      cursor.lost += parts;
      cursor.next = s + parts;
      continue;
    }
    if (port != nullptr) *port = head_port;
    if (advance) cursor.next = s + parts;
    return copied;
  }
}

void MidiInputRing::Reset() noexcept {
  write_ = 0;
  touched_.store(0, std::memory_order_relaxed);
  CEv marker;
  marker.InitEndMarker();
  StorePart(0, marker);
  published_.store(0, std::memory_order_release);
  for (MidiRingCursor& c : cursors_) c = MidiRingCursor{};
}

CEv MidiInputRing::SlotCopy(std::uint32_t index) const noexcept {
  if (index >= kMidiRingSlots + kMidiRingSpareSlots) index = 0;
  return LoadPart(index);
}

std::uint16_t MidiInputRing::PortEntry(std::uint32_t index) const noexcept {
  return LoadPort(index < kMidiRingSlots ? index : 0);
}

// --- the injection queue ---

bool MidiInjectionQueue::Push(const CEv& event) noexcept {
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  if (w - read_.load(std::memory_order_acquire) >= kSlots) {
    refused.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  slots_[w % kSlots] = event;
  written_.store(w + 1, std::memory_order_release);
  return true;
}

bool MidiInjectionQueue::Pop(CEv* event) noexcept {
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  if (r == written_.load(std::memory_order_acquire)) return false;
  *event = slots_[r % kSlots];
  read_.store(r + 1, std::memory_order_release);
  return true;
}

void MidiInjectionQueue::Reset() noexcept {
  read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
  refused.store(0, std::memory_order_relaxed);
}

}  // namespace pdx

// --- the echo queue ---

namespace pdx {

void MidiEchoQueue::Put(const CEv& event) noexcept {
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  // Announced first: a reader that sees the new words also sees this.
  touched_.store(w + 1, std::memory_order_relaxed);
  std::uint64_t words[2];
  std::memcpy(words, event.bytes, sizeof words);
  auto& slot = words_[w % kSlots];
  StoreWord(slot[0], words[0]);
  StoreWord(slot[1], words[1]);
  written_.store(w + 1, std::memory_order_release);
}

bool MidiEchoQueue::Get(CEv* out, bool advance) noexcept {
  for (;;) {
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    if (cursor_ >= written) {
      cursor_ = written;
      return false;
    }
    // A writer that lapped the reader: on with the oldest slot that is
    // neither overwritten nor being written.
    const std::uint64_t touched = touched_.load(std::memory_order_acquire);
    if (touched - cursor_ > kSlots) {
      cursor_ = touched - kSlots;
      continue;
    }
    const auto& slot = words_[cursor_ % kSlots];
    const std::uint64_t words[2] = {LoadWord(slot[0]), LoadWord(slot[1])};
    // Still ours once copied? The writer may have moved on meanwhile.
    if (touched_.load(std::memory_order_acquire) - cursor_ > kSlots) continue;
    if (out != nullptr) std::memcpy(out->bytes, words, sizeof words);
    if (advance) ++cursor_;
    return true;
  }
}

void MidiEchoQueue::Reset() noexcept {
  touched_.store(0, std::memory_order_relaxed);
  written_.store(0, std::memory_order_release);
  cursor_ = 0;
  key_ = 0;
}

}  // namespace pdx
