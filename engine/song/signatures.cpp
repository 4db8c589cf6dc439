#include "song/signatures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "song/event_builders.h"
#include "song/event_range_deletion.h"
#include "song/event_refs.h"
#include "song/event_search.h"
#include "song/event_selection.h"
#include "song/song.h"
#include "song/song_engine_state.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/static_data.h"

namespace pdx {

namespace {

using base::LoadBES16;
using base::StoreBES16;

constexpr std::int64_t kSongStart = kSongStartClock;

// The clock word of a position with its low 16 bits set, so that every
// event at the position's tick and fraction compares as not after it.
std::int64_t WalkLimit(std::int64_t position) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(position) | 0xFFFF);
}

// A meter whose extension parts are all there (a damaged one is ignored).
bool IsUsableMeter(const CEv* ev) noexcept {
  return IsMeterEvent(ev) && ev[1].IsExt() && ev[2].IsExt();
}

bool ValidListRef(std::int32_t ref) noexcept {
  return (ref & ~0x7FFC) == 0;
}

std::uint8_t* SignatureBlock(CSong* song, std::int32_t ref) noexcept {
  if (song == nullptr || !ValidListRef(ref)) return nullptr;
  return song->GetEntryRaw(kTableSignatures, ref);
}

// The first main event and the end marker of a signature list.
struct ListSpan {
  CEv* first = nullptr;
  CEv* end = nullptr;
  explicit operator bool() const noexcept { return first != nullptr && end != nullptr; }
};

ListSpan SpanOf(CSong* song, std::int32_t ref) noexcept {
  std::uint8_t* block = SignatureBlock(song, ref);
  if (block == nullptr) return {};
  CEv* first = FirstEventOfBlock(block);
  return {first, song->FindEndEvent(first)};
}

std::int64_t ClampedRequested(std::int64_t position) noexcept {
  return position < 0 ? 0 : position;
}

// --- sorting ---

// Sorts the events of [first, end) by position, each with its extension
// parts, keeping the order of events at the same position. Registered
// event references and parked pointers into the list follow their events.
// True when anything moved.
bool SortEventList(CEv* first, CEv* end) {
  struct Group {
    CEv* at;
    std::int32_t parts;
    std::int64_t position;
  };
  std::vector<Group> groups;
  for (CEv* p = first; p < end;) {
    CEv* q = p + 1;
    while (q < end && q->IsExt()) ++q;
    groups.push_back({p, static_cast<std::int32_t>(q - p), p->IsExt() ? 0 : p->GetPosition()});
    p = q;
  }
  const auto by_position = [](const Group& a, const Group& b) { return a.position < b.position; };
  if (std::is_sorted(groups.begin(), groups.end(), by_position)) return false;
  std::vector<Group> sorted = groups;
  std::stable_sort(sorted.begin(), sorted.end(), by_position);
  std::vector<CEv> buffer(static_cast<std::size_t>(end - first));
  std::vector<std::pair<CEv*, CEv*>> moved;  // old group start -> new group start
  CEv* out = buffer.data();
  for (const Group& g : sorted) {
    std::memcpy(out, g.at, sizeof(CEv) * static_cast<std::size_t>(g.parts));
    moved.emplace_back(g.at, first + (out - buffer.data()));
    out += g.parts;
  }
  std::memcpy(first, buffer.data(), sizeof(CEv) * buffer.size());
  std::sort(moved.begin(), moved.end());
  const auto remap = [&](std::uint8_t* p) -> std::uint8_t* {
    auto* ev = reinterpret_cast<CEv*>(p);
    if (ev < first || ev >= end) return p;
    auto it =
        std::upper_bound(moved.begin(), moved.end(), std::make_pair(ev, static_cast<CEv*>(nullptr)),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it == moved.begin()) return p;
    --it;
    const std::ptrdiff_t inside = p - reinterpret_cast<std::uint8_t*>(it->first);
    return reinterpret_cast<std::uint8_t*>(it->second) + inside;
  };
  EngineState& e = Engine();
  for (CEv** var : e.EventReferences) {
    if (*var != nullptr)
      *var = reinterpret_cast<CEv*>(remap(reinterpret_cast<std::uint8_t*>(*var)));
  }
  for (std::uint8_t*& p : e.ParkedSongPointers) {
    if (p != nullptr) p = remap(p);
  }
  return true;
}

// --- grid helpers ---

// The last bar line of a grid (origin, bar length) at or before a position.
std::int64_t BarLineAtOrBefore(std::int64_t origin, std::int64_t bar, std::int64_t position) {
  std::int64_t d = ClockSub(position, origin);
  std::int64_t n = d / bar;
  if (d % bar != 0 && d < 0) --n;
  return ClockAdd(origin, n * bar);
}
// The first bar line at or after a position.
std::int64_t BarLineAtOrAfter(std::int64_t origin, std::int64_t bar, std::int64_t position) {
  const std::int64_t before = BarLineAtOrBefore(origin, bar, position);
  return before == position ? before : ClockAdd(before, bar);
}

std::int64_t BarClockOf(const CEv* meter) noexcept {
  const std::int32_t ticks = MeterBarTicks(meter);
  return TicksToClock(ticks > 0 ? ticks : 3840);
}

// Builds a meter in `parts` cleared parts at `at`.
void BuildMeter(CEv* at, bool four_parts, std::int64_t position, std::int32_t numerator,
                std::int32_t denominator_index, std::int32_t division_index, std::int32_t flags,
                std::int64_t requested, std::int16_t bar) {
  if (four_parts) {
    MakeStatus30EventLong(at, position, numerator, denominator_index, division_index, bar,
                          ClampedRequested(requested));
  } else {
    MakeStatus30Event(at, position, numerator, denominator_index, division_index, bar,
                      ClampedRequested(requested));
  }
  at[2].bytes[9] = static_cast<std::uint8_t>(flags);
}

// Normalises the list; `tracked` (registered by the caller) follows its
// event through the sort and becomes null when the event is dropped.
std::int32_t Normalize(CSong* song, std::int32_t ref, bool keep, bool remove_keys, CEv** tracked) {
  ListSpan span = SpanOf(song, ref);
  if (!span) return 0;
  if (!keep) SortEventList(span.first, span.end);

  CEv* first_meter = nullptr;
  CEv* earlier_key = nullptr;
  CEv* p = SkipExtParts(span.first);
  for (; p < span.end; p = p->NextMain()) {
    if (IsUsableMeter(p)) {
      first_meter = p;
      break;
    }
    if (IsKeySignatureEvent(p)) earlier_key = p;
  }
  if (first_meter == nullptr) return 0;

  std::int64_t bar = BarClockOf(first_meter);
  const std::int64_t q = kSongStart / bar;
  std::int64_t origin = ClockSub(kSongStart, q * bar);
  first_meter->SetPosition(origin);
  std::int16_t bar_number = static_cast<std::int16_t>(-q);
  SetMeterBarNumber(first_meter, bar_number);
  const CEv* previous_meter = first_meter;
  CEv* last_value56 = nullptr;
  bool moved = false;

  for (p = first_meter->NextMain(); p < span.end; p = p->NextMain()) {
    if (p->IsDeleted()) continue;
    if (IsUsableMeter(p)) {
      const std::int64_t t = MeterRequestedPosition(p);
      const std::int64_t half = bar / 2;
      std::int64_t s = ClockSub(ClockAdd(t, half), ClockSub(ClockAdd(t, half), origin) % bar);
      // A meter asked for before the previous one cannot go there: it
      // lands on the previous meter's bar.
      if (s < origin) s = origin;
      const bool same_bar = s == origin;
      const bool same_meter = MeterNumerator(p) == MeterNumerator(previous_meter) &&
                              MeterDenominatorIndex(p) == MeterDenominatorIndex(previous_meter);
      if (!keep && (same_bar || same_meter)) {
        p->MarkDeleted();
        continue;
      }
      if (p->GetPosition() != s) {
        p->SetPosition(s);
        moved = true;
      }
      bar_number = static_cast<std::int16_t>(bar_number +
                                             static_cast<std::int32_t>(ClockSub(s, origin) / bar));
      SetMeterBarNumber(p, bar_number);
      origin = s;
      bar = BarClockOf(p);
      previous_meter = p;
    } else if (IsKeySignatureEvent(p)) {
      if (earlier_key != nullptr && remove_keys &&
          (p->GetPosition() <= earlier_key->GetPosition() ||
           (KeyCode(p) == KeyCode(earlier_key) && p->bytes[12] == earlier_key->bytes[12]))) {
        p->MarkDeleted();
        continue;
      }
      earlier_key = p;
    } else if (IsSignatureValueEvent(p) && SignatureValueKind(p) == kSignatureValueKindPositive) {
      if (last_value56 != nullptr && p->GetPosition() <= last_value56->GetPosition()) {
        p->MarkDeleted();
        continue;
      }
      last_value56 = p;
    }
  }
  // Snapping may carry a meter past other signatures: keep the list in
  // position order.
  if (moved && !keep) SortEventList(span.first, span.end);
  if (tracked != nullptr && *tracked != nullptr && (*tracked)->IsDeleted()) *tracked = nullptr;
  song->PurgeSeqEvents(kTableSignatures, ref, false);
  return 1;
}

// The signature list, start offset and song of a GetSignatureContext or
// SetCurrentMeter selector.
struct ListSelection {
  CSong* song = nullptr;
  CEv* first = nullptr;  // null: the default events
  std::int64_t offset = 0;
};

ListSelection SelectList(std::int32_t sequence) {
  EngineState& e = Engine();
  ListSelection sel;
  std::int32_t ref = 0;
  if (sequence == kPlayingSongSignatures) {
    sel.song = e.PlayingSong.load();
    if (sel.song == nullptr) return sel;
    CurrentSongScope scope(sel.song);
    const auto seq_ref = static_cast<std::int32_t>(sel.song->Word(song_header::kCurrentFolder));
    ref = sel.song->GetSeq(seq_ref)->GetSignatureRef();
    sel.offset = SequenceStartOffset(seq_ref);
  } else {
    sel.song = e.CurrentSong;
    if (sel.song == nullptr) return sel;
    if (sequence >= 0) {
      ref = sel.song->GetSeq(sequence)->GetSignatureRef();
      sel.offset = SequenceStartOffset(sequence);
    }
  }
  if (std::uint8_t* block = SignatureBlock(sel.song, ref)) sel.first = FirstEventOfBlock(block);
  return sel;
}

const CEv* DefaultMeter() noexcept {
  return kDefaultMeterEvent.data();
}

// Adds a meter (the insertion and the normalising of AddMeter).
CEv* AddMeterImpl(std::int32_t ref, std::int64_t position, std::int32_t numerator,
                  std::int32_t denominator_index, std::int32_t division_index, std::int32_t flags,
                  bool redraw, bool select) {
  CSong* song = CurrentSong();
  if (SignatureBlock(song, ref) == nullptr) {
    DoAlert(1, kCouldNotAddSignatureAlert);
    return nullptr;
  }
  if (numerator < 1 || numerator > 127) return nullptr;
  denominator_index = std::clamp(denominator_index, 0, 6);
  SongEditScope edit;
  const std::int64_t bar = TicksToClock(numerator * BeatLengthOf(denominator_index));
  const std::int64_t q = kSongStart / bar;
  const bool four_parts = (flags & kMeterFourthPart) != 0;
  const std::int32_t parts = four_parts ? 4 : 3;
  position = TPureClock(position < 0 ? 0 : position);

  ListSpan span = SpanOf(song, ref);
  if (!span) return nullptr;
  bool has_meter = false;
  for (CEv* p = span.first; p < span.end; p = p->NextMain()) {
    if (IsUsableMeter(p)) {
      has_meter = true;
      break;
    }
  }
  if (!has_meter) {
    CEv* at = span.first;
    if (InsertEvents(at->bytes, parts) != 0) return nullptr;
    BuildMeter(at, four_parts, ClockSub(kSongStart, q * bar), numerator, denominator_index,
               division_index, flags, position, static_cast<std::int16_t>(-q));
    if (select) at->SetSelected(true);
    if (redraw) PostWindowCmd(kSignaturesChangedMessage);
    return at;
  }

  if (position < kSongStart) position = kSongStart;
  CEv* last_meter = nullptr;
  CEv* at = span.first;
  const std::int64_t limit = WalkLimit(position);
  while (at < span.end && at->GetClockWord() <= limit) {
    if (IsUsableMeter(at)) last_meter = at;
    at = at->NextMain();
  }
  // The meter being replaced is marked only once the new one has its room
  // (it lies before the insertion point, so the insertion leaves it where
  // it is): a refused insertion loses nothing.
  if (InsertEvents(at->bytes, parts) != 0) {
    Normalize(song, ref, false, true, nullptr);
    return nullptr;
  }
  if (last_meter != nullptr) {
    const TPureClock old = last_meter->GetPosition();
    if (old == TPureClock(position) || (position <= kSongStart && old <= kSongStart))
      last_meter->MarkDeleted();
  }
  BuildMeter(at, four_parts, position, numerator, denominator_index, division_index, flags,
             position, 1);
  at->SetSelected(select);

  CEv* added = at;
  CEvRef keep_added(&added);
  RefreshArrangeToLocators();
  Normalize(song, ref, false, true, &added);
  if (redraw) PostWindowCmd(kSignaturesChangedMessage);
  return added;
}

}  // namespace

// --- event fields ---

bool IsMeterEvent(const CEv* event) noexcept {
  return event != nullptr && !event->IsExt() && !event->IsEnd() && event->GetStatus() == 0x30;
}

bool IsKeySignatureEvent(const CEv* event) noexcept {
  return event != nullptr && !event->IsExt() && !event->IsEnd() && event->GetStatus() == 0x32;
}

bool IsSignatureValueEvent(const CEv* event) noexcept {
  return event != nullptr && !event->IsExt() && !event->IsEnd() && event->GetStatus() == 0x70;
}

std::int32_t MeterNumerator(const CEv* meter) noexcept {
  return meter->bytes[11] & 0x7F;
}

std::int32_t MeterDenominatorIndex(const CEv* meter) noexcept {
  return meter->bytes[12] & 0x07;
}

std::int64_t MeterRequestedPosition(const CEv* meter) noexcept {
  return meter[1].ReadPartLength();
}

void SetMeterRequestedPosition(CEv* meter, std::int64_t position) noexcept {
  meter[1].StoreLengthField(ClampedRequested(position));
}

std::int16_t MeterBarNumber(const CEv* meter) noexcept {
  return LoadBES16(meter[1].bytes + 14);
}

void SetMeterBarNumber(CEv* meter, std::int16_t bar) noexcept {
  StoreBES16(meter[1].bytes + 14, bar);
}

std::uint8_t MeterDisplayFlags(const CEv* meter) noexcept {
  return meter[2].bytes[9];
}

std::uint8_t MeterDivisionIndex(const CEv* meter) noexcept {
  return meter[2].bytes[11];
}

std::int32_t MeterBarTicks(const CEv* meter) noexcept {
  return MeterNumerator(meter) * BeatLengthOf(MeterDenominatorIndex(meter));
}

std::uint8_t KeyCode(const CEv* key) noexcept {
  return key->bytes[11] & 0x7F;
}

std::int16_t SignatureValueKind(const CEv* value) noexcept {
  return value->GetMB1();
}

std::int8_t SignatureValue(const CEv* value) noexcept {
  return static_cast<std::int8_t>(value->bytes[12]);
}

std::int32_t BeatLengthOf(std::int32_t denominator_index) noexcept {
  return BeatLengthTable[static_cast<std::size_t>(std::clamp(denominator_index, 0, 6))];
}

std::int32_t SongDivisionSetting(const CSong* song) noexcept {
  return song != nullptr ? song->Byte(kSongDivisionSettingByte) : 7;
}

std::int32_t SongDivisionValue(const CSong* song) noexcept {
  const std::int32_t last = static_cast<std::int32_t>(kDivisionValues.size()) - 1;
  return kDivisionValues[static_cast<std::size_t>(std::clamp(SongDivisionSetting(song), 0, last))];
}

std::int32_t SongDivisionLength(const CSong* song) noexcept {
  return 3840 / SongDivisionValue(song);
}

std::int32_t DivisionLengthOf(std::int32_t division_index, const CSong* song) noexcept {
  if (division_index == 0) division_index = SongDivisionSetting(song);
  if (division_index >= 0 && division_index <= 6)
    return BeatLengthTable[static_cast<std::size_t>(division_index)];
  return SongDivisionLength(song);
}

std::int32_t PulseLength(std::int32_t numerator, std::int32_t denominator_index) noexcept {
  if (denominator_index != 3) return 960;
  if (numerator % 3 == 0) return 1440;
  return numerator >= 2 ? 960 : 480;
}

CEv* SignatureListEvents(std::int32_t ref) noexcept {
  std::uint8_t* block = SignatureBlock(CurrentSong(), ref);
  return block != nullptr ? FirstEventOfBlock(block) : nullptr;
}

std::int64_t SequenceStartOffset(std::int32_t seq_ref) noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  std::int64_t offset = 0;
  const std::int32_t saved_parent = Engine().LastParentSeqRef;
  // Folders nest at most this deep; a damaged song may loop.
  for (int depth = 0;
       depth < kMaxStructureDepth && seq_ref >= 0 && seq_ref != song->RootFolderRef(); ++depth) {
    CEv* launch = FindLaunchOfSeqRef(seq_ref);
    if (launch == nullptr) break;
    offset = ClockAdd(offset, ClockSub(launch->GetPosition(), kSongStart));
    seq_ref = Engine().LastParentSeqRef;
  }
  Engine().LastParentSeqRef = saved_parent;
  return offset;
}

// --- the signature context ---

std::int32_t GetSignatureContext(std::int64_t* position, std::int32_t sequence,
                                 SignatureContext* c) {
  *c = SignatureContext{};
  const ListSelection sel = SelectList(sequence);
  CSong* song = sel.song;
  const std::int64_t offset = sel.offset;
  const CEv* meter = nullptr;
  CEv* key = nullptr;
  CEv* value56 = nullptr;
  CEv* value76 = nullptr;
  CEv* stop = sel.first != nullptr ? SkipExtParts(sel.first) : nullptr;
  const auto remember = [&](CEv* p) {
    if (IsUsableMeter(p)) {
      meter = p;
    } else if (IsKeySignatureEvent(p)) {
      key = p;
    } else if (IsSignatureValueEvent(p)) {
      if (SignatureValueKind(p) == kSignatureValueKindPositive) value56 = p;
      if (SignatureValueKind(p) == kSignatureValueKindNegative) value76 = p;
    }
  };

  std::int64_t p = *position;
  if (p < 0) {
    // A bar query: stop at the first meter whose bar number is beyond it.
    const std::int64_t n = -p;
    for (; stop != nullptr && !stop->IsEnd(); stop = stop->NextMain()) {
      if (IsUsableMeter(stop) && MeterBarNumber(stop) > n) break;
      remember(stop);
    }
    p = n;
  } else {
    if (!(ClockHigh(p) >= 0x3FFFFFFF && offset <= 0)) p = ClockAdd(p, offset);
    const std::int64_t limit = WalkLimit(p);
    for (; stop != nullptr && !stop->IsEnd() && stop->GetClockWord() <= limit;
         stop = stop->NextMain()) {
      remember(stop);
    }
    p = TPureClock(p);
  }
  *position = p;

  // What follows.
  if (stop != nullptr && !stop->IsEnd()) c->nextSignaturePosition = stop->GetPosition();
  bool next_meter = false;
  bool next_key = false;
  for (CEv* n = stop; n != nullptr && !n->IsEnd() && !(next_meter && next_key); n = n->NextMain()) {
    if (!next_meter && IsUsableMeter(n)) {
      next_meter = true;
      c->nextMeterAbsPosition = n->GetPosition();
      c->nextMeterPosition = ClockSub(n->GetPosition(), offset);
    } else if (!next_key && IsKeySignatureEvent(n)) {
      next_key = true;
      c->nextKeyAbsPosition = n->GetPosition();
      c->nextKeyPosition = ClockSub(n->GetPosition(), offset);
    }
  }

  // The meter.
  if (meter == nullptr) meter = DefaultMeter();
  c->meter = meter;
  c->meterAbsPosition = meter->GetPosition();
  c->meterPosition = ClockSub(c->meterAbsPosition, offset);
  c->numerator = static_cast<std::uint8_t>(MeterNumerator(meter));
  c->denominatorIndex = static_cast<std::uint8_t>(MeterDenominatorIndex(meter));
  c->barNumber = MeterBarNumber(meter);
  c->displayFlags = MeterDisplayFlags(meter);
  std::int32_t beat = BeatLengthOf(c->denominatorIndex);
  std::int32_t bar = c->numerator * beat;
  if (bar <= 0) {
    DoAlert(1, kIllegalSignature1Alert);
    c->meterPosition = c->meterAbsPosition = kSongStart;
    c->denominatorIndex = 2;
    c->numerator = 4;
    beat = 960;
    bar = 3840;
    c->barNumber = 1;
  }
  c->beatLength = TicksToClock(beat);
  c->barLength = TicksToClock(bar);
  c->divisionLength = TicksToClock(DivisionLengthOf(MeterDivisionIndex(meter), song));
  c->pulseLength = TicksToClock(PulseLength(c->numerator, c->denominatorIndex));

  // The key, the values and the result.
  if (key != nullptr) {
    c->key = key;
    c->keyCode = KeyCode(key);
    c->keySecond = key->bytes[12];
    c->keyPosition = ClockSub(key->GetPosition(), offset);
  }
  if (value56 != nullptr) {
    c->value56Event = value56;
    c->value56 = SignatureValue(value56);
    c->value56Position = value56->GetPosition();
  }
  if (value76 != nullptr) {
    c->value76Event = value76;
    c->value76Position = value76->GetPosition();
  }
  std::int32_t flags = 0;
  if (p == c->meterAbsPosition) flags |= kContextAtMeter;
  if (key != nullptr && p == key->GetPosition()) flags |= kContextAtKey;
  if (value56 != nullptr && p == c->value56Position) flags |= kContextAtValue56;
  return flags;
}

// --- changing signatures ---

CEv* AddMeter(std::int32_t ref, std::int64_t position, std::int32_t numerator,
              std::int32_t denominator_index, std::int32_t division_index, std::int32_t flags,
              bool redraw) {
  return AddMeterImpl(ref, position, numerator, denominator_index, division_index, flags, redraw,
                      true);
}

CEv* AddMeterSelected(std::int32_t ref, std::int64_t position, std::int32_t numerator,
                      std::int32_t denominator_index, std::int32_t division_index,
                      std::int32_t flags, bool redraw, bool select) {
  return AddMeterImpl(ref, position, numerator, denominator_index, division_index,
                      flags & ~kMeterFourthPart, redraw, select);
}

CEv* AddKeySignature(std::int32_t ref, std::int64_t position, std::int32_t key, bool redraw,
                     bool select) {
  CSong* song = CurrentSong();
  if (SignatureBlock(song, ref) == nullptr) {
    DoAlert(1, kCouldNotAddSignatureAlert);
    return nullptr;
  }
  SongEditScope edit;
  ListSpan span = SpanOf(song, ref);
  if (!span) return nullptr;
  position = TPureClock(position < 0 ? 0 : position);
  const bool at_song_start = position <= kSongStart;
  if (at_song_start) position = 0;
  CEv* last_key = nullptr;
  CEv* at = span.first;
  const std::int64_t limit = WalkLimit(position);
  while (at < span.end && at->GetClockWord() <= limit) {
    if (IsKeySignatureEvent(at)) last_key = at;
    at = at->NextMain();
  }
  // The keys being replaced are marked only once the new key has its room:
  // a refused insertion loses nothing.
  if (InsertEvents(at->bytes, 2) != 0) {
    Normalize(song, ref, false, true, nullptr);
    return nullptr;
  }
  if (at_song_start) {
    // Every key up to the song start goes (those behind the insertion
    // point have moved with it).
    for (CEv* p = span.first; !p->IsEnd(); p = p->NextMain()) {
      if (p != at && IsKeySignatureEvent(p) && p->GetPosition() <= kSongStart) p->MarkDeleted();
    }
  } else if (last_key != nullptr && last_key->GetPosition() == TPureClock(position)) {
    last_key->MarkDeleted();
  }
  MakeStatus32Event(at, position, key);
  at->SetSelected(select);

  CEv* added = at;
  CEvRef keep_added(&added);
  Normalize(song, ref, false, true, &added);
  song->PurgeSeqEvents(kTableSignatures, ref, false);
  if (redraw) PostWindowCmd(kSignaturesChangedMessage);
  return added;
}

CEv* SetSignatureValue(std::int32_t ref, std::int64_t position, std::int32_t value, bool redraw) {
  CSong* song = CurrentSong();
  ListSpan span = SpanOf(song, ref);
  if (!span) return nullptr;
  SongEditScope edit;
  position = TPureClock(position < kSongStart ? kSongStart : position);
  const std::int16_t kind = value < 0 ? kSignatureValueKindNegative : kSignatureValueKindPositive;
  CEv* at = SkipEventsBefore(span.first, position);
  // An event of the value's kind already at the position is reused (any of
  // the events there, so no second one is made).
  CEv* target = nullptr;
  for (CEv* p = at; p < span.end && p->GetPosition() == TPureClock(position); p = p->NextMain()) {
    if (IsSignatureValueEvent(p) && SignatureValueKind(p) == kind) {
      target = p;
      break;
    }
  }
  if (target == nullptr) {
    if (InsertEvents(at->bytes, 1) != 0) return nullptr;
    target = at;
    target->Init(1);
    target->SetPositionAndStatus(position, 0x70);
    target->SetMB1(kind);
  }
  target->bytes[12] = static_cast<std::uint8_t>(value);
  target->bytes[13] = target->bytes[14] = target->bytes[15] = 0;
  if (redraw) PostWindowCmd(kSignatureValueChangedMessage);
  return target;
}

std::int32_t NormalizeSignatures(std::int32_t ref, bool keep, bool remove_redundant_keys) {
  CSong* song = CurrentSong();
  if (SignatureBlock(song, ref) == nullptr) return 0;
  SongEditScope edit;
  return Normalize(song, ref, keep, remove_redundant_keys, nullptr);
}

std::int32_t DeleteSelectedSignatures(std::int32_t table, std::int32_t ref, bool redraw) {
  CSong* song = CurrentSong();
  if (song == nullptr || table != kTableSignatures) return 0;
  ListSpan span = SpanOf(song, ref);
  if (!span) return 0;
  SongEditScope edit;
  bool changed = false;
  bool first_meter = true;
  bool first_key = true;
  for (CEv* p = span.first; p < span.end; p = p->NextMain()) {
    const bool meter = IsUsableMeter(p);
    const bool key = IsKeySignatureEvent(p);
    if (meter && first_meter) {
      first_meter = false;
      if (p->IsSelected()) {
        // The first meter stays: back to 4/4 at the song start.
        // (A fourth part stays, and so does the flag that announces it.)
        const bool four = (MeterDisplayFlags(p) & kMeterFourthPart) != 0 && p[3].IsExt();
        const bool selected = p->IsSelected();
        BuildMeter(p, four, kSongStart, 4, 2, 0, four ? kMeterFourthPart : 0, kSongStart, 0);
        p->SetSelected(selected);
        changed = true;
      }
    } else if (key && first_key) {
      first_key = false;
      if (p->IsSelected()) {
        p->bytes[11] = static_cast<std::uint8_t>((p->bytes[11] & 0x80) | kCMajorKey);
        p->bytes[12] = 0;
        changed = true;
      }
    } else if (p->IsSelected() && !p->IsDeleted()) {
      p->MarkDeleted();
      changed = true;
    }
  }
  song->PurgeSeqEvents(kTableSignatures, ref, false);
  if (changed) {
    Normalize(song, ref, false, true, nullptr);
    if (redraw) PostWindowCmd(kSignaturesChangedMessage);
  }
  return changed ? 1 : 0;
}

void ResetSignatures() {
  CSong* song = CurrentSong();
  if (song == nullptr) return;
  SongEditScope edit;
  if (song->CheckEntry(kTableSignatures, 0) < 2) seqdelete(kTableSignatures, 0);
  if (GetOrCreateSongObject(kTableSignatures, 0, 0) == nullptr) return;
  AddMeterSelected(0, kSongStart, 4, 2, 0, 0, false, false);
  AddKeySignature(0, 0, kCMajorKey, false, false);
}

void ShiftSignatures(std::int32_t ref, std::int64_t from, std::int64_t length) {
  CSong* song = CurrentSong();
  if (SignatureBlock(song, ref) == nullptr) return;
  SongEditScope edit;
  SelectEventsInClockRange(kTableSignatures, ref, from, kEndClock, 0, false, false, false);
  ListSpan span = SpanOf(song, ref);
  for (CEv* p = span.first; span && p < span.end; p = p->NextMain()) {
    if (!p->IsSelected()) continue;
    p->SetPosition(ClockAdd(p->GetPosition(), length));
    // The requested position moves along, or normalising would snap the
    // meter back to where it was.
    if (IsUsableMeter(p)) SetMeterRequestedPosition(p, ClockAdd(MeterRequestedPosition(p), length));
  }
  Normalize(song, ref, false, true, nullptr);
}

std::int32_t FindFillerDenominator(std::int64_t length, std::int32_t first,
                                   std::int32_t limit) noexcept {
  std::int32_t best = first;
  std::int64_t best_rest = -1;
  for (std::int32_t i = std::max(first, 0);
       i < static_cast<std::int32_t>(kDenominatorValues.size()) &&
       kDenominatorValues[static_cast<std::size_t>(i)] < limit;
       ++i) {
    const std::int64_t rest = length % TicksToClock(BeatLengthOf(i));
    if (best_rest < 0 || rest < best_rest) {
      best = i;
      best_rest = rest;
    }
  }
  return best;
}

void AskAddFillerMeter(std::int64_t position, std::int32_t numerator,
                       std::int32_t denominator_index) {
  if (numerator == 0) return;
  const auto denominator = static_cast<long>(
      kDenominatorValues[static_cast<std::size_t>(std::clamp(denominator_index, 0, 6))]);
  const std::int16_t answer =
      DoAlert(1, kAddFillerMeterAlert, static_cast<long>(numerator), denominator);
  Engine().FillerMeterAnswer = answer;
  if ((answer & 0xFF) == 1)
    AddMeterSelected(0, position, numerator, denominator_index, 0, 0, false, true);
}

namespace {

// The signatures in force at a position of the song's own list.
SignatureContext SongContextAt(std::int64_t position) {
  SignatureContext context;
  GetSignatureContext(&position, kSongSignatures, &context);
  return context;
}

// A filler meter of the length at the position: asked, added or left out
// as the settings say.
void OfferFillerMeter(std::int64_t position, std::int64_t length, bool ask) {
  const std::int32_t index = FindFillerDenominator(length, 2, SongDivisionValue(CurrentSong()));
  const auto numerator = static_cast<std::int32_t>(length / TicksToClock(BeatLengthOf(index)));
  if (ask) {
    AskAddFillerMeter(position, numerator, index);
  } else if (numerator != 0) {
    AddMeterSelected(0, position, numerator, index, 0, 0, false, true);
  }
}

}  // namespace

void InsertSignatureTime(std::int32_t ref, std::int64_t from, std::int64_t to, bool redraw) {
  CSong* song = CurrentSong();
  if (song == nullptr || to <= from) return;
  SongEditScope edit;
  const std::int64_t length = ClockSub(to, from);
  const SignatureContext a = SongContextAt(from);
  const SignatureContext at_to = SongContextAt(to);
  const SignatureContext c =
      SongContextAt(ClockSub(ClockAdd(to, at_to.barLength), MakeClock(60, 0)));
  // The context's meter pointer goes stale once the list changes.
  const std::uint8_t c_division = c.meter != nullptr ? MeterDivisionIndex(c.meter) : 0;

  ShiftSignatures(0, from, length);
  const std::int64_t rest = length % a.barLength;
  if (rest != 0) {
    const std::int64_t s =
        BarLineAtOrBefore(a.meterAbsPosition, a.barLength, ClockSub(to, MakeClock(60, 0)));
    const std::int64_t filler = ClockAdd(rest, a.barLength);
    EngineState& e = Engine();
    if (e.FillerMeterAsk) {
      OfferFillerMeter(s, filler, true);
    } else if (e.FillerMeterAuto == 1) {
      OfferFillerMeter(s, filler, false);
    }
    AddMeterSelected(ref, ClockAdd(s, filler), c.numerator, c.denominatorIndex, c_division,
                     c.displayFlags, false, false);
  }
  if (redraw) PostWindowCmd(kSignaturesChangedMessage);
}

void CutSignatureTime(std::int32_t ref, std::int64_t from, std::int64_t to, bool redraw) {
  CSong* song = CurrentSong();
  if (song == nullptr || to <= from) return;
  SongEditScope edit;
  const std::int64_t length = ClockSub(to, from);
  const SignatureContext a = SongContextAt(from);
  const SignatureContext d = SongContextAt(to);
  const std::int64_t sa = BarLineAtOrBefore(a.meterAbsPosition, a.barLength, from);
  std::int64_t e_line = BarLineAtOrAfter(d.meterAbsPosition, d.barLength, to);
  const SignatureContext c = SongContextAt(e_line);
  const std::uint8_t key_at_to = d.keyCode;
  const std::uint8_t c_division = c.meter != nullptr ? MeterDivisionIndex(c.meter) : 0;

  // The signatures of the cut span go.
  const std::int64_t cap = std::min(e_line, kEndClock);
  ListSpan span = SpanOf(song, ref);
  for (CEv* p = span.first; span && p < span.end; p = p->NextMain()) {
    const TPureClock pos = p->GetPosition();
    if (pos >= from && pos < cap) p->MarkDeleted();
  }
  song->PurgeSeqEvents(kTableSignatures, ref, false);
  ShiftSignatures(ref, to, -length);
  e_line = ClockSub(e_line, length);

  const std::int64_t joined = ClockAdd(ClockSub(from, sa), ClockSub(ClockAdd(e_line, length), to));
  if (joined != 0) OfferFillerMeter(sa, joined, true);
  AddMeterSelected(ref, e_line, c.numerator, c.denominatorIndex, c_division, c.displayFlags, false,
                   false);
  AddKeySignature(ref, from, key_at_to, false, true);
  if (redraw) PostWindowCmd(kSignaturesChangedMessage);
}

// --- the current-meter record ---

namespace {

void FillCurrentMeter(CEv* meter, bool in_song, CSong* song) {
  CurrentMeterRecord& r = SongEngine().CurrentMeter;
  const CEv* m = meter != nullptr ? meter : DefaultMeter();
  if (in_song && meter != nullptr && meter[2].bytes[11] > 12) meter[2].bytes[11] = 7;
  r.meter = m;
  std::int32_t beat = BeatLengthOf(MeterDenominatorIndex(m));
  std::int32_t bar = MeterNumerator(m) * beat;
  if (beat == 0 || bar == 0) {
    DoAlert(1, kIllegalSignature2Alert);
    beat = 960;
    bar = 3840;
  }
  r.beatLength = static_cast<std::int16_t>(beat);
  r.barLength = static_cast<std::int16_t>(std::min(bar, 32767));
  r.barNumber = MeterBarNumber(m);
  r.positionFromSongStart = ClockSub(m->GetPosition(), kSongStart);
  r.divisionLength = static_cast<std::int16_t>(DivisionLengthOf(0, song));
  r.fractionValue = static_cast<std::int32_t>(ClockLow(m->GetPosition()) >> 16) / 1000;
}

}  // namespace

void SetCurrentMeterByBar(std::int32_t bar) {
  CSong* song = CurrentSong();
  CEv* found = nullptr;
  if (CEv* first = SignatureListEvents(0)) {
    for (CEv* p = first; !p->IsEnd(); p = p->NextMain()) {
      if (IsUsableMeter(p) && MeterBarNumber(p) <= bar) found = p;
    }
  }
  FillCurrentMeter(found, true, song);
}

void SetCurrentMeter(std::int64_t position) {
  SetCurrentMeter(position, kSongSignatures);
}

void SetCurrentMeter(std::int64_t position, std::int32_t sequence) {
  const ListSelection sel = SelectList(sequence);
  std::int64_t p = WalkLimit(ClockAdd(position, sel.offset));
  if (ClockHigh(p) > 0x3FFFFFFE) p = WalkLimit(MakeClock(0x3FFFF0FF, 0));
  CEv* found = nullptr;
  for (CEv* e = sel.first != nullptr ? SkipExtParts(sel.first) : nullptr;
       e != nullptr && !e->IsEnd() && e->GetClockWord() <= p; e = e->NextMain()) {
    if (IsUsableMeter(e)) found = e;
  }
  FillCurrentMeter(found, true, sel.song);
}

// --- score helpers ---

std::string KeyName(std::int32_t key_code) {
  if (key_code < 0 || key_code >= 32) return "??";
  return std::string(kKeyNameTable + 2 * key_code, 2);
}

std::string CurrentKeyName() {
  return KeyName(Engine().ScoreCurrentKey);
}

namespace {

struct ClefPositions {
  std::int32_t firstSharp, lowestSharp, firstFlat, lowestFlat;
};
constexpr std::array<ClefPositions, 10> kClefTable{{
    {2, 1, 6, 3},
    {2, 1, 6, 3},
    {0, -1, 4, 1},
    {0, -1, 4, 1},
    {0, -1, 4, 1},
    {4, -1, 1, 1},
    {6, 0, 3, 0},
    {1, 0, 5, 2},
    {3, 1, 7, 1},
    {5, 2, 2, 2},
}};

// Staff positions of the first `count` sharps or flats of a clef.
std::vector<std::int32_t> SignPositions(const ClefPositions& clef, bool sharps,
                                        std::int32_t count) {
  std::vector<std::int32_t> out;
  std::int32_t p = sharps ? clef.firstSharp : clef.firstFlat;
  const std::int32_t step = sharps ? 4 : 3;
  const std::int32_t lowest = sharps ? clef.lowestSharp : clef.lowestFlat;
  for (std::int32_t i = 0; i < count; ++i) {
    out.push_back(p);
    p -= step;
    if (p < lowest) p += 7;
  }
  return out;
}

std::int32_t Scaled(std::int32_t units, std::int32_t staff_size) {
  return units * staff_size / 8;
}

}  // namespace

KeySignatureLayout LayoutKeySignature(std::int32_t key_code, std::int32_t previous_key_code,
                                      const KeySignatureStyle& style) {
  KeySignatureLayout out;
  if (style.clef < 0 || style.clef > 9 || style.hideKeySignatures) return out;
  const ClefPositions& clef = kClefTable[static_cast<std::size_t>(style.clef)];
  const std::int32_t a = key_code & 0x0F;
  const std::int32_t b = previous_key_code & 0x0F;
  if (!style.suppressNaturals || a == 7) {
    if (b < 7 && a > b) {
      out.naturals = std::min(a, 7) - b;
    } else if (b > 7 && a < b) {
      out.naturals = b - std::max(a, 7);
    }
  }
  const bool sharps = a > 7;
  const std::int32_t signs = sharps ? a - 7 : 7 - a;
  const std::int32_t sign_width = sharps ? style.sharpWidth : style.flatWidth;
  const std::int32_t own = signs > 0 ? signs * sign_width + 4 : 0;
  const std::int32_t cancel = out.naturals > 0 ? out.naturals * style.naturalWidth + 4 : 0;
  out.widthWithout = Scaled(own, style.staffSize);
  out.widthWith = Scaled(own + cancel, style.staffSize);

  const auto y_of = [&](std::int32_t p) { return style.y + (p * style.lineSpacing + 1) / 2; };
  std::int32_t x = 0;
  if (out.naturals > 0) {
    // The cancelled accidentals are the last ones of the previous key.
    const bool previous_sharps = b > 7;
    const std::int32_t previous_count = previous_sharps ? b - 7 : 7 - b;
    const auto places = SignPositions(clef, previous_sharps, previous_count);
    x += Scaled(4, style.staffSize);
    for (std::int32_t i = previous_count - out.naturals; i < previous_count; ++i) {
      out.glyphs.push_back({kGlyphNatural, x, y_of(places[static_cast<std::size_t>(i)])});
      x += Scaled(style.naturalWidth, style.staffSize);
    }
  }
  if (signs > 0) {
    x += Scaled(4, style.staffSize);
    for (std::int32_t p : SignPositions(clef, sharps, signs)) {
      out.glyphs.push_back({sharps ? kGlyphSharp : kGlyphFlat, x, y_of(p)});
      x += Scaled(sign_width, style.staffSize);
    }
  }
  return out;
}

TimeSignatureLayout LayoutTimeSignature(const CEv* meter) {
  TimeSignatureLayout out;
  if (meter == nullptr) return out;
  const std::uint8_t flags = MeterDisplayFlags(meter);
  if ((flags & kMeterHidden) != 0) return out;
  const std::int32_t numerator = MeterNumerator(meter);
  const std::int32_t denominator =
      kDenominatorValues[static_cast<std::size_t>(std::min(MeterDenominatorIndex(meter), 6))];
  if ((flags & kMeterAsSymbol) != 0) {
    out.symbol = numerator == 2 ? kGlyphCutTime : kGlyphCommonTime;
    out.width = 5;
    return out;
  }
  const auto digits = [](std::int32_t v) {
    std::vector<std::int32_t> g;
    if (v > 9) g.push_back(kGlyphDigitZero + v / 10 % 10);
    g.push_back(kGlyphDigitZero + v % 10);
    return g;
  };
  out.numeratorGlyphs = digits(numerator);
  out.denominatorGlyphs = digits(denominator);
  out.width = (numerator > 9 || denominator > 8) ? 9 : 5;
  return out;
}

std::int32_t OpenSignatureDialog() {
  CEv* first = SignatureListEvents(0);
  if (first == nullptr) return 0;
  for (CEv* p = first; !p->IsEnd(); p = p->NextMain()) {
    if (!p->IsSelected() || !(IsUsableMeter(p) || IsKeySignatureEvent(p))) continue;
    if (IsUsableMeter(p) && (GetEngineModifiers() & kSignatureToggleModifier) != 0) {
      p[2].bytes[9] ^= kMeterHidden;
      PostWindowCmd(kSignaturesChangedMessage);
      return 1;
    }
    ShowSignatureDialog(p, 0, true);
    return 1;
  }
  return 0;
}

}  // namespace pdx
