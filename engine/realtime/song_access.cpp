#include "realtime/song_access.h"

#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/project_services.h"
#include "core/project_lifecycle.h"
#include "environment/env_object.h"
#include "song/event_search.h"
#include "song/event_selection.h"
#include "song/song_engine_state.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/static_data.h"

namespace pdx {

namespace {

CSong* Active() noexcept {
  return Engine().PlayingSong.load();
}

}  // namespace

CSeq* GetSequenceBlockOrNull(std::int32_t reference) noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr || (reference & ~0x7FFC) != 0) return nullptr;
  return song->GetSeqOrNull(reference);
}

std::uint8_t* GetEngineSongTableEntry(std::int32_t table, std::int32_t reference) noexcept {
  CSong* song = Active();
  return song != nullptr ? song->GetEntryRaw(table, reference) : nullptr;
}

std::uint8_t* GetEngineSongEntry(std::int32_t table, std::int32_t reference) noexcept {
  CSong* song = Active();
  return song != nullptr ? song->GetEntryOrSentinel(table, reference) : nullptr;
}

std::uint8_t* GetSongEntryRaw(CSong* song, std::int32_t table, std::int32_t reference) noexcept {
  return song != nullptr ? song->GetEntryRaw(table, reference) : nullptr;
}

std::uint8_t* GetSongEntry(CSong* song, std::int32_t table, std::int32_t reference) noexcept {
  return song != nullptr ? song->GetEntryOrSentinel(table, reference) : nullptr;
}

std::uint8_t* GetSongTableSlot(CSong* song, std::int32_t table, std::int32_t reference) noexcept {
  if (song == nullptr || reference < 0) return nullptr;
  return song->SlotAt(table, reference);
}

std::int32_t CheckEntryInSong(CSong* song, std::int32_t table, std::int32_t reference) noexcept {
  return song != nullptr ? song->CheckEntry(table, reference) : 3;
}

CEv* GetSongSequenceEvents(CSong* song, std::int32_t table, std::int32_t reference) noexcept {
  return song != nullptr ? song->GetEntryEvents(table, reference) : EmptyEventList();
}

CInstCommon* GetEnvObject(std::int32_t reference) noexcept {
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetEnvObject(reference) : nullptr;
}

CInstCommon* GetEngineSongEnvObject(std::int32_t reference) noexcept {
  CSong* song = Active();
  return song != nullptr ? song->GetEnvObject(reference) : nullptr;
}

CInstCommon* GetSongEnvObject(CSong* song, std::int32_t reference) noexcept {
  return song != nullptr ? song->GetEnvObject(reference) : nullptr;
}

CEv* SelectSequence(std::int32_t reference) noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr || (reference & ~0x7FFC) != 0) {
    SongEventCaches& caches = SongEngine().EventCaches;
    caches.SeqRef = 0xFFFF;
    caches.SeqBlock = nullptr;
    caches.TrackEntries = nullptr;
    return EmptyEventList();
  }
  CEv* first = song->GetSeqEventsCached(reference);
  SongEventCaches& caches = SongEngine().EventCaches;
  if (caches.SeqBlock == nullptr) caches.SeqRef = 0xFFFF;
  return first;
}

CEv* FirstEventOfSequence(std::int32_t reference) noexcept {
  return SkipExtParts(SelectSequence(reference));
}

CEv* FirstEventOfWindowSequence() noexcept {
  EditorWindowInfo info;
  if (!GetCurrentEditorWindow(&info) || info.window == nullptr) {
    SelectSequence(-1);
    return EmptyEventList();
  }
  return GetSongSequenceEvents(CurrentSong(), info.table, info.shownSeqRef);
}

CEv* GetWindowTableEvents(const WindowTableKey& window) noexcept {
  return GetSongSequenceEvents(CurrentSong(), GetFensterTable(window), window.shownReference);
}

std::int32_t GetFensterTable(const WindowTableKey& window) noexcept {
  return CSong::TableForWindow(window);
}

void RemoveEvent(CEv* event, std::int32_t container) {
  CSong* song = CurrentSong();
  if (event == nullptr || song == nullptr || event->IsEnd()) return;
  if (event->IsLaunch() && container >= 0) {
    const std::int32_t launched = GetLaunchSeqChecked(event);
    if (launched >= 0) {
      // Deleting the launched sequence moves song memory.
      const std::ptrdiff_t distance = event - FirstEventOfSequence(container);
      DeleteSequence(launched);
      event = FirstEventOfSequence(container) + distance;
    }
  }
  std::int32_t parts = 1;
  while (event[parts].IsExt() && !event[parts].IsEnd()) ++parts;
  SongMemRemove(event->bytes, 16 * parts);
}

std::int32_t IsFolderSequence(std::int32_t reference) noexcept {
  return IsFolderEntry(kTableSequences, reference);
}

std::int32_t IsFolderEntry(std::int32_t table, std::int32_t reference) noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr) return 0;
  const std::uint8_t* block = song->GetEntryOrSentinel(table, reference);
  return block != nullptr && (base::LoadBE16(block + 604) & 0x2) != 0 ? 1 : 0;
}

std::int32_t IsFolderLaunchEvent(const CEv* event) noexcept {
  if (event == nullptr || event->GetStatus() != 0x20) return 0;
  return IsFolderSequence(event->GetLaunchSeq());
}

std::uint8_t* GetMidiLaunchTableEntry(std::int32_t table, const CEv* event) noexcept {
  if (event == nullptr || event->GetStatus() != 0x20) return nullptr;
  return GetSongTableEntry(table, event->GetLaunchSeq());
}

std::uint8_t* GetLaunchTableEntry(std::int32_t table, const CEv* event) noexcept {
  if (event == nullptr || (event->GetStatus() & 0xF0) != 0x20) return nullptr;
  const std::int32_t launched = GetLaunchSeqChecked(event);
  return launched < 0 ? nullptr : GetSongTableEntry(table, launched);
}

CSeq* GetLaunchedSequenceBlock(const CEv* event) noexcept {
  if (event == nullptr || !event->IsMidiLaunch()) return nullptr;
  return GetSequenceBlockOrNull(event->GetLaunchSeq());
}

std::int32_t IsInstrumentObject(const CInstCommon* object) noexcept {
  if (object == nullptr) return 0;
  const std::uint8_t type = object->Type();
  return (type == kEnvInstrument || type == kEnvMappedInstrument || type == kEnvMultiInstrument)
             ? 1
             : 0;
}

std::int32_t IsSongValid(const CSong* song) noexcept {
  return song != nullptr && IsValidSong(song) ? 1 : 0;
}

std::int32_t IsCurrentSongValid() noexcept {
  return IsSongValid(CurrentSong());
}

void InitMidiRegionBlock(std::uint8_t* block) noexcept {
  if (block != nullptr) InitDefaultSequence(block);
}

}  // namespace pdx
