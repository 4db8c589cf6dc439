#include "song/event_copy.h"

#include <cstring>
#include <vector>

#include "base/alerts.h"
#include "base/engine_state.h"
#include "base/quiet_alerts.h"
#include "song/song.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"

namespace pdx {

namespace {

struct CopiedEvent {
  std::size_t first;  // index of the main part in the buffer
  std::int32_t parts;
};

std::int32_t Fail() {
  Engine().CopyOverflow = 1;
  DoAlert(1, kCopyEventsAlert);
  return -1;
}

}  // namespace

std::int32_t CopyEvents(CSong* source, std::int32_t source_table, std::int32_t source_ref,
                        std::int32_t destination_table, std::int32_t destination_ref,
                        std::int32_t offset_high, std::uint32_t offset_low, std::int32_t options) {
  CSong* song = CurrentSong();
  if (song == nullptr) return -1;
  CSong* from = source != nullptr ? source : song;
  // Take the events into a buffer first: inserting may move the source.
  std::vector<CEv> buffer;
  std::vector<CopiedEvent> events;
  if (std::uint8_t* block = from->GetEntryRaw(source_table, source_ref)) {
    CEv* end = from->FindEndEvent(from->BlockEvents(block));
    for (CEv* ev = SkipExtParts(from->BlockEvents(block)); end != nullptr && ev < end;
         ev = ev->NextMain()) {
      if ((options & kCopyAllEvents) == 0 && !ev->IsSelected()) continue;
      const std::int32_t parts = ev->DistanceToNextMain();
      events.push_back({buffer.size(), parts});
      buffer.insert(buffer.end(), ev, ev + parts);
    }
  }
  if (events.empty() && (options & kCopyEvenWhenEmpty) == 0) return -2;

  std::int32_t ref = destination_ref;
  if (ref < 0) {
    std::uint8_t* slot = CreateSongObject(destination_table, 1);
    if (slot == nullptr) return Fail();
    ref = static_cast<std::int32_t>(song->ToAreaAddress(slot) -
                                    song->BoundaryWord(destination_table));
  } else if (song->GetOrCreateEntry(destination_table, ref, 0) == nullptr) {
    return Fail();
  }
  const std::int64_t offset = MakeClock(offset_high, offset_low);
  SongEditScope edit;
  if (events.empty()) return ref;
  // The common case (a fresh or earlier destination) is one insertion in
  // front of the end event.
  {
    std::uint8_t* block = song->GetEntryRaw(destination_table, ref);
    if (block == nullptr) return Fail();
    CEv* first = SkipExtParts(song->BlockEvents(block));
    CEv* end = song->FindEndEvent(first);
    if (end == nullptr) return Fail();
    std::int64_t last = 0;
    for (CEv* ev = first; ev < end; ev = ev->NextMain()) last = ev->GetPosition();
    if (first == end || ClockAdd(buffer[0].GetPosition(), offset) >= last) {
      std::int32_t result;
      {
        QuietAlertScope quiet;
        result = InsertRawEvents(end->bytes, static_cast<std::int32_t>(buffer.size()));
      }
      if (result != 0) return Fail();
      std::memcpy(end, buffer.data(), sizeof(CEv) * buffer.size());
      for (const CopiedEvent& ce : events) {
        CEv* main = end + ce.first;
        main->SetPosition(ClockAdd(buffer[ce.first].GetPosition(), offset));
      }
      return ref;
    }
  }
  for (const CopiedEvent& ce : events) {
    std::uint8_t* block = song->GetEntryRaw(destination_table, ref);
    if (block == nullptr) return Fail();
    CEv* main = &buffer[ce.first];
    const std::int64_t position = ClockAdd(main->GetPosition(), offset);
    // Behind the events already at that position.
    CEv* at = SkipExtParts(song->BlockEvents(block));
    CEv* end = song->FindEndEvent(at);
    if (end == nullptr) return Fail();
    while (at < end && (at->IsExt() || at->GetPosition() <= position)) ++at;
    std::int32_t result;
    {
      QuietAlertScope quiet;
      result = InsertRawEvents(at->bytes, ce.parts);
    }
    if (result != 0) return Fail();
    std::memcpy(at, main, sizeof(CEv) * static_cast<std::size_t>(ce.parts));
    at->SetPosition(position);
  }
  return ref;
}

}  // namespace pdx
