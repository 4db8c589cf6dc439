#include "core/song_data_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "base/alerts.h"
#include "base/clock.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/message_queue.h"
#include "base/project_services.h"
#include "base/system_log.h"
#include "base/window_context.h"
#include "core/engine_documents.h"
#include "core/new_song_contents.h"
#include "core/project_lifecycle.h"
#include "core/project_repair.h"
#include "core/song_data_swap.h"
#include "song/block_header.h"
#include "song/event_refs.h"
#include "song/song_memory.h"
#include "song/song_object_table.h"
#include "song/song_objects.h"
#include "song/static_data.h"
#include "song/tempo.h"
#include "song/tempo_cache.h"
#include "song/tuning.h"

namespace pdx {

namespace {

using base::LoadBE16;
using base::LoadBE32;
using base::StoreBE16;
using base::StoreBE32;
namespace sd = song_data;

constexpr std::uint32_t kTopSwitchWaitMilliseconds = 2000;
// The configuration entries a load removes, and the one it makes sure of.
constexpr std::int32_t kRemovedConfigRefs[] = {0, 4};
constexpr std::int32_t kEnsuredConfigRef = 228;
// A fragment search looks for a song start while this much is left behind it.
constexpr std::size_t kFragmentTail = 4860;
constexpr std::uint32_t kFragmentSearchWaitTicks = 50;
// The end position a root folder gets when it reads as "end".
constexpr std::int64_t kRootEndReplacement = MakeClock(static_cast<std::int32_t>(0xFFFF7900u), 0);
constexpr int kRecordingImage = 692;
constexpr int kRecordingRecord = 656;

bool IsIdent(std::uint32_t w) {
  return w == kSongIdent || w == kSongIdentAlt;
}

// Waits until the sequencer's busy word is below 0, at most ms milliseconds.
void WaitForSequencer(std::uint32_t ms) {
  EngineState& e = Engine();
  const base::HostTime start = base::HostTimeNow();
  const base::HostTime limit = base::MillisecondsToHostTime(ms);
  while (e.SequencerBusy.load() >= 0 && base::HostTimeNow() - start < limit) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

std::uint64_t AreaOffset(std::uint32_t address) {
  return static_cast<std::uint32_t>(address - kAreaBase);
}

// The size a block claims for itself, as the engine's block code reads it.
std::uint64_t ClaimedBlockSize(CSong* song, std::int32_t table, const std::uint8_t* block) {
  const std::int16_t value = base::LoadBES16(block);
  if (value == kSizeEscape) return LoadBE32(block + 4);
  if (value == -32768 && table == kTableAudioFiles) return AudioBinFileSize(block);
  if (value >= 0) return static_cast<std::uint64_t>(value);
  // Other negative values are repaired to the span to the next block.
  return song->BlockSpan(block) <= 32767 ? 0 : 4096;
}

// Normalises a stored 64-bit position to a signed pure length.
void NormalisePosition(CSong* song, int offset) {
  song->SetClock(offset, TSignedPureLength(song->Clock(offset)));
}

// Sets bits of a header byte.
void SetBits(CSong* song, int offset, std::uint8_t bits) {
  song->SetByte(offset, static_cast<std::uint8_t>(song->Byte(offset) | bits));
}

// The fragment search: every even offset that holds an identification
// word (with at least 4860 bytes behind it) is moved to the area start.
void SearchFragments(CSong* area, std::size_t size, std::size_t* data_size) {
  EngineWaitTicks(kFragmentSearchWaitTicks);
  std::uint8_t* base = area->Area();
  for (std::size_t offset = 0; offset + kFragmentTail < size; offset += 2) {
    if (!IsIdent(LoadBE32(base + offset))) continue;
    std::memmove(base, base + offset, size - offset);
    area->SetEditMark(-1);
    area->SetCapacityEnd(base + size - kAllocationTail);
    *data_size = *data_size > offset ? *data_size - offset : 0;
    DoAlert(1, kFragmentsFoundAlert);
  }
}

}  // namespace

// --- saving ---

void PrepareSongData() {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) return;
  PerformancePreSave(song);
  MarkAllSongBlocks();
  SetSongSaveFlags(song, true);
  const std::int64_t stored =
      song->Byte(sd::kTransportRunning) != 0
          ? kSongStartClock
          : static_cast<std::int64_t>(TPureClock(song->Clock(song_header::kPlaybackPosition)));
  song->SetClock(sd::kStoredPosition, stored);
  AudioRecordPreSave();
  ApplyCoreAudioConfig();
  if (e.AudioBinSaveOption) AudioBinPreSave();
  if (CSeq* rec_vec = song->RecVec();
      rec_vec != nullptr && song->Contains(rec_vec->bytes + CSeq::kParamBlock80 + 79)) {
    SeqParamBlock80::Assign(
        reinterpret_cast<SeqParamBlock80*>(rec_vec->ParamBlock80()),
        reinterpret_cast<const SeqParamBlock80*>(e.CurrentRecordingRecord.data()));
  }
  song->WriteSongObjects();
  MarkSongSaved(song);
}

// --- the version gates ---

void ConvertTo2Format(CSong* area) {
  if (area == nullptr) return;
  area->SetHalf(sd::kFormatVersion, kVersionFormat2);
  std::uint8_t* base = area->Area();
  const std::uint64_t capacity = AreaOffset(area->Word(song_header::kCapacityEnd));
  const std::uint64_t top = capacity >= 1008 ? capacity - 1008 : 0;
  const std::uint64_t to = sd::kFormat2Insert + sd::kFormat2InsertSize;
  if (top > sd::kFormat2Insert && to + (top - sd::kFormat2Insert) <= area->AllocationSize())
    std::memmove(base + to, base + sd::kFormat2Insert, top - sd::kFormat2Insert);
  std::memset(base + sd::kFormat2Insert, 0, sd::kFormat2InsertSize);
  area->SetWord(song_header::kRelocationBase,
                area->Word(song_header::kRelocationBase) - sd::kFormat2InsertSize);
  DoAlert(1, kConvertedTo2FormatAlert);
}

SongDataVersionGate CheckSongDataVersion(CSong* area) {
  std::int16_t version = area->Half(sd::kFormatVersion);
  if (version <= kVersionTooOld) {
    DoAlert(1, kTooOldFormatAlert);
    return SongDataVersionGate::kRefused;
  }
  if (version == 601 || version == 602) {
    version = kVersionRaisedTo;
    area->SetHalf(sd::kFormatVersion, version);
    area->SetByte(sd::kRaised603, 1);
  }
  if (version <= 1000) {
    ConvertTo2Format(area);
    version = area->Half(sd::kFormatVersion);
  }
  if (version <= kVersionRefused721) {
    DoAlert(1, kNotCompatible721Alert);
    return SongDataVersionGate::kRefused;
  }
  if (version > kVersionNewerWarning) {
    DoAlert(1, kNewerVersionRefusal);
    return SongDataVersionGate::kRefused;
  }
  if (version == kVersionNewerWarning) {
    DoAlert(1, kNewerVersionWarning);
    return SongDataVersionGate::kWarned;
  }
  return SongDataVersionGate::kAccepted;
}

// --- bounds of a loaded stream ---

bool CheckLoadedStructureBounds(CSong* area, std::size_t data_size) {
  const std::uint64_t limit = std::min<std::uint64_t>(
      data_size != 0 ? data_size : area->AllocationSize(), area->AllocationSize());
  const std::uint64_t capacity = AreaOffset(area->Word(song_header::kCapacityEnd));
  bool sound = capacity + kAllocationTail <= area->AllocationSize();
  for (int k = 0; sound && k < kBoundaryCount; ++k) {
    const std::uint64_t b = AreaOffset(area->BoundaryWord(k));
    if (b < kFirstSlotOffset || b >= limit) sound = false;
  }
  if (sound) {
    // The sentinel block and its events lie inside the data.
    const std::uint64_t sentinel = AreaOffset(area->BoundaryWord(34));
    const std::int16_t size = base::LoadBES16(area->Area() + sentinel);
    if (sentinel + kDefaultBlockSize > limit || size < CSeq::kFirstTrack ||
        sentinel + static_cast<std::uint64_t>(size) + 16 > limit) {
      sound = false;
    }
  }
  if (sound) {
    // The recording vector: a whole default block, and the end event that
    // clearing it writes, inside the data and the capacity.
    const std::uint64_t rec = AreaOffset(area->BoundaryWord(35));
    const std::uint8_t* block = area->Area() + rec;
    if (rec + kDefaultBlockSize > limit || rec + kDefaultBlockSize + kUsedEndCarry > capacity) {
      sound = false;
    } else {
      const std::int16_t size = base::LoadBES16(block);
      const bool kept =
          !(size < CSeq::kFirstTrack && (size <= 147 || (LoadBE16(block + 2) & 0x40))) &&
          (size & 1) == 0;
      if (kept && rec + static_cast<std::uint64_t>(size) + 16 + kUsedEndCarry > capacity)
        sound = false;
    }
  }
  if (!sound) base::SystemLog(kOutOfBoundsStructureLog);
  return sound;
}

std::int32_t DropOutOfBoundsBlocks(CSong* area) {
  const std::uint64_t used = AreaOffset(area->Word(song_header::kUsedEnd));
  const std::uint64_t capacity = AreaOffset(area->Word(song_header::kCapacityEnd));
  if (used + kUsedEndCarry > capacity) return -1;
  const std::uint32_t sentinel = area->SentinelWord();
  const std::uint64_t slots_end = std::min<std::uint64_t>(AreaOffset(sentinel), used);
  struct Named {
    std::uint64_t at;
    std::uint8_t* slot;
    std::int32_t table;
  };
  std::vector<Named> blocks;
  std::int32_t dropped = 0;
  for (std::uint64_t s = kFirstSlotOffset; s + 4 <= slots_end; s += 4) {
    std::uint8_t* slot = area->Area() + s;
    const std::uint32_t v = LoadBE32(slot);
    if (v == sentinel || !area->IsBlockAddress(v)) continue;
    std::int32_t table = kNoTable;
    for (int k = 0; k < kTableCount; ++k) {
      const std::uint64_t b0 = AreaOffset(area->BoundaryWord(k));
      const std::uint64_t b1 = AreaOffset(area->BoundaryWord(k + 1));
      if (s >= b0 && s < b1) {
        table = k;
        break;
      }
    }
    std::uint8_t* block = area->FromAreaAddress(v);
    const std::uint64_t at = AreaOffset(v);
    const std::uint64_t room = used + 16 - at;
    bool outside = ClaimedBlockSize(area, table, block) > room;
    if (!outside && IsSequenceTable(table)) {
      // The header and the track list as well.
      const std::int16_t t16 = base::LoadBES16(block + CSeq::kTrackBytes16);
      const std::uint64_t tracks =
          t16 == kSizeEscape ? LoadBE32(block + CSeq::kTrackBytes32) : (t16 < 0 ? 0 : t16);
      outside = at + CSeq::kFirstTrack > used + 16 || CSeq::kFirstTrack + tracks > room;
    }
    if (!outside && table == kTableConfig) {
      // Blocks that measure themselves by a word of their own.
      const std::int16_t value = base::LoadBES16(block);
      if (value >= 0 && value < 4) outside = GetBlockSize(area, table, block) > room;
    }
    if (!outside) {
      blocks.push_back({at, slot, table});
      continue;
    }
    EmptyTableSlot(area, table, slot);
    ++dropped;
  }

  // Every event list ends with its end event before the next block starts
  // (readers walk a list up to its end event and nowhere else).
  std::vector<std::uint64_t> fences;
  fences.reserve(blocks.size() + 3);
  for (const Named& b : blocks) fences.push_back(b.at);
  fences.push_back(AreaOffset(sentinel));
  fences.push_back(AreaOffset(area->BoundaryWord(35)));
  fences.push_back(used + 16);
  std::sort(fences.begin(), fences.end());
  fences.erase(std::unique(fences.begin(), fences.end()), fences.end());
  auto ends_in_time = [&](std::uint64_t at, std::uint64_t first) {
    const auto next = std::upper_bound(fences.begin(), fences.end(), at);
    const std::uint64_t limit = next != fences.end() ? *next : used + 16;
    for (std::uint64_t p = first; p + 16 <= limit; p += 16) {
      if (reinterpret_cast<const CEv*>(area->Area() + p)->IsEnd()) return true;
    }
    return false;
  };
  for (const Named& b : blocks) {
    std::uint8_t* block = area->Area() + b.at;
    if (LoadBE32(b.slot) != kAreaBase + b.at) continue;  // emptied with another slot
    if (!area->IsEventTable(b.table, block)) continue;
    if (ends_in_time(b.at, b.at + ReadBlockSize(block))) continue;
    EmptyTableSlot(area, b.table, b.slot);
    ++dropped;
  }
  if (dropped != 0) base::SystemLog(kOutOfBoundsBlockLog);
  // The sentinel stands for every missing list: it must end in time.
  const std::uint64_t sentinel_at = AreaOffset(sentinel);
  if (!ends_in_time(sentinel_at, sentinel_at + ReadBlockSize(area->Sentinel()))) return -1;
  return dropped;
}

void ResetAudioFileStates(CSong* area) {
  if (area == nullptr) return;
  const std::uint8_t* used = area->UsedEnd();
  for (std::int32_t i = 0; i < area->SlotCount(kTableAudioFiles); ++i) {
    std::uint8_t* block = area->GetEntryRaw(kTableAudioFiles, 4 * i);
    if (block != nullptr && used != nullptr && block + 1072 <= used) StoreBE32(block + 1068, 0);
  }
}

// --- loading ---

namespace {

struct LoadOutcome {
  bool replace = false;
  // The stream was converted from the other byte order.
  bool converted = false;
  std::int16_t version = 0;
};

// Empties the slots whose value lies at or beyond the end of the data
// (none of them can name a block); logs once.
void EmptySlotsBeyond(CSong* area, std::size_t data_size) {
  const std::uint64_t limit = std::min<std::uint64_t>(data_size, area->AllocationSize());
  const std::uint64_t slots_end = std::min<std::uint64_t>(AreaOffset(area->SentinelWord()), limit);
  bool emptied = false;
  for (std::uint64_t s = kFirstSlotOffset; s + 4 <= slots_end; s += 4) {
    std::uint8_t* slot = area->Area() + s;
    if (AreaOffset(LoadBE32(slot)) < limit) continue;
    StoreBE32(slot, area->SentinelWord());
    emptied = true;
  }
  if (emptied) base::SystemLog(kOutOfBoundsBlockLog);
}

// Steps 6 to 11: recognise, convert and relocate the stream.
LoadOutcome RecogniseStream(CSong*& area, std::size_t size, std::size_t data_size) {
  LoadOutcome out;
  if (size <= kSongDataMinSize) {
    DoAlert(1, kReadErrorIllegalFormatAlert);
    out.replace = true;
    return out;
  }
  const std::uint32_t ident = area->Ident();
  if (ident == kSongIdentSwapped || ident == kSongIdentAltSwapped) {
    const auto version = static_cast<std::int16_t>(
        base::ByteSwap16(static_cast<std::uint16_t>(area->Half(sd::kFormatVersion))));
    if (version > kVersionNewerWarning) {
      DoAlert(1, kNewerVersionRefusal);
      out.replace = true;
    } else if (version <= kVersionRefused721) {
      DoAlert(1, kNotCompatible721Alert);
      out.replace = true;
    } else if (version >= kVersionIntermediateFirst && version <= kVersionIntermediateLast) {
      base::SystemLog(kIntermediateVersionLog);
      out.replace = true;
    } else if (SwapProjectData(area, data_size, 0) != 0) {
      DoAlert(1, kDamagedUseBackupAlert);
      out.replace = true;
    } else {
      out.converted = true;
      // The capacity end belongs to this memory, not to the stream.
      area->SetCapacityEnd(area->Area() + size - kAllocationTail);
    }
    if (out.replace) return out;
  } else {
    const std::int16_t raw = area->Half(sd::kFormatVersion);
    if (raw >= kVersionIntermediateFirst && raw <= kVersionIntermediateLast) {
      base::SystemLog(kIntermediateVersionLog);
      out.replace = true;
      return out;
    }
    if (!area->HasValidIdent()) {
      if ((DoAlert(1, kSearchFragmentsQuestion) & kAlertButtonMask) == 2)
        SearchFragments(area, size, &data_size);
      if (!area->HasValidIdent()) {
        DoAlert(1, kNotAProjectAlert);
        out.replace = true;
        return out;
      }
    }
  }
  if (CheckSongDataVersion(area) == SongDataVersionGate::kRefused) {
    out.replace = true;
    return out;
  }
  if (area->Half(song_header::kBoundaryCountField) != kBoundaryCount ||
      area->Word(song_header::kRootFolderRef) != static_cast<std::uint32_t>(kRootFolderRef)) {
    DoAlert(1, kCannotOpenDamagedAlert);
    out.replace = true;
    return out;
  }
  out.version = area->Half(sd::kFormatVersion);
  // Nothing walks the stream before its structure is known to lie inside
  // the data: relocation only adds to words inside the area, the bounds
  // check comes next, and only then the recording vector is cleared.
  if (out.version <= kVersionOldLayout) {
    RelocateOldProject(area);
    {
      SongEditMarkScope edit(area);
      ConvertOldProject(area, 0);
    }
    if (!CheckLoadedStructureBounds(area, data_size)) out.replace = true;
  } else {
    area->Relocate();
    if (!CheckLoadedStructureBounds(area, data_size)) {
      out.replace = true;
    } else {
      // Clearing the recording vector may rebuild it behind the highest
      // block a slot names: slots that name nothing inside the data go
      // first, and the vector it leaves must lie inside the memory.
      EmptySlotsBeyond(area, data_size);
      area->ClearRecVecLocked();
      if (!CheckLoadedStructureBounds(area, 0)) out.replace = true;
    }
  }
  if (!out.replace && DropOutOfBoundsBlocks(area) < 0) {
    base::SystemLog(kOutOfBoundsStructureLog);
    out.replace = true;
  }
  if (out.replace) {
    DoAlert(1, kCannotOpenDamagedAlert);
    return out;
  }
  // The stream's conversion turned only the first word of each audio
  // configuration block; the records themselves are converted now that the
  // tables are known to lie inside the data (before any check reads them).
  // The old layout's converter handles its own configuration format.
  if (out.converted && out.version > kVersionOldLayout) ConvertLoadedAudioConfigurations();
  if (out.version <= kVersionRefused72) {
    DoAlert(1, kNotCompatible72Alert);
    out.replace = true;
  }
  return out;
}

// Steps 13 to 18: bring a recognised stream into a current state.
void NormaliseLoadedSong(CSong*& area, SongMemory* memory, const LoadOutcome& outcome,
                         std::int32_t flags, CEv** current_object) {
  EngineState& e = Engine();
  if (outcome.version <= kVersionOldLayout) {
    if (std::unique_ptr<SongMemory> replacement =
            ConvertOldProjectMemory(area, outcome.converted ? 1 : 0, 0)) {
      if (memory != nullptr) {
        *memory = std::move(*replacement);
        area = memory->get();
      } else {
        area = nullptr;
      }
      e.CurrentSong = area;
      if (area == nullptr) return;
    }
    area->SetWord(sd::kTextEncoding, e.OldProjectConversionSetting);
  }
  const std::int32_t root = area->RootFolderRef();
  MarkAllSongBlocks();
  if (outcome.version <= kVersionTakeFolders) UpgradeTakeFolders(root);
  if (outcome.version <= kVersionAudioFileStates) ResetAudioFileStates(area);
  for (std::int32_t ref : kRemovedConfigRefs) seqdelete(kTableConfig, ref);
  PostLoadCleanup(area);
  area->SetHalf(sd::kFormatVersion, static_cast<std::int16_t>(kSongFormatVersion));
  CheckAndRepairProject(0);

  if (CSeq* rec_vec = area->RecVec()) {
    std::uint8_t* r = rec_vec->bytes;
    StoreBE16(r + CSeq::kTrackBytes16, 0);
    StoreBE32(r + CSeq::kTrackBytes32, 0);
    StoreBE16(r + 548, 0);
    StoreBE16(r + CSeq::kFlagWord544, 0);
  }
  area->ClearRecVecLocked();
  CacheSongTablePointers(area);

  e.LoadSavedTransport = e.NoTransportAfterLoad ? 0 : area->Byte(sd::kTransportRunning);
  e.LoadSavedRunTime = area->Byte(sd::kRecordMode);
  area->SetByte(sd::kTransportRunning, 0);
  area->SetByte(sd::kRecordMode, 0);
  area->SetByte(sd::kRunTime234, 0);
  area->SetByte(sd::kRunTime231, 0);
  MergeRecordedEvents(area->Clock(song_header::kPlaybackPosition));
  std::memmove(area->Area() + sd::kRunTimeCopy, area->Area() + sd::kTransportRunning,
               sd::kRunTimeCopySize);
  EnsureScoreStyles();
  CheckTempoList();
  *current_object =
      reinterpret_cast<CEv*>(area->FromAreaAddress(area->Word(song_header::kCurrentObjectCache)));
  CEvRef::Register(current_object);
  ScoreLoadFixup(flags);
  FixEnvObjectDisplay(area, 1);
  EnsureEventDefinitions();

  CSeq* folder = area->GetSeqOrNull(area->RootFolderRef());
  if (folder == nullptr || folder == area->SentinelSeq() || !folder->IsFolder()) {
    DoAlert(1, kProjectMayBeDamagedAlert);
    // A song without its root folder gets an empty one (the sentinel is
    // no song's folder).
    if (folder == nullptr || folder == area->SentinelSeq())
      folder = GetOrCreateSequence(area->RootFolderRef());
    if (folder != nullptr && folder != area->SentinelSeq())
      folder->SetKindFlags(static_cast<std::uint16_t>(folder->GetKindFlags() | CSeq::kKindFolder));
  }
  RefreshRootLaunches(area->RootFolderRef());
  ClearEventList(area->Sentinel());
}

// Steps 19 to 21, the common end of a load and of a new song.
void FinishSong(CSong* area, bool converted, std::int32_t flags, CEv** current_object) {
  EngineState& e = Engine();
  if (CSeq* rec_vec = area->RecVec()) {
    std::uint8_t* r = rec_vec->bytes;
    if (r[kRecordingImage + 1] != 0)
      std::memcpy(e.CurrentRecordingRecord.data(), r + kRecordingRecord, 80);
    InitDefaultSequence(r);
    // The vector's end event is where the used end says it is.
    area->SetUsedEnd(r + CSeq::kFirstTrack);
    const std::uint8_t* header = DefaultSeqHeader();
    std::memcpy(e.CurrentRecordingRecord.data() + 2, header + CSeq::kWord610, 2);
    std::memcpy(e.CurrentRecordingRecord.data() + 4, header + CSeq::kWord612, 2);
    std::memcpy(r + CSeq::kWord610, header + CSeq::kWord610, 2);
  }
  CEvRef::Register(current_object);
  MarkAllSongBlocks();
  if (area->Word(sd::kDisplay222) == 0) {
    area->SetWord(sd::kDisplay222, 100);
    area->SetByte(sd::kDisplay214, 4);
    area->SetByte(sd::kDisplay211, 3);
    area->SetByte(sd::kDisplay215, 40);
    area->SetByte(sd::kDisplay212, 4);
    area->SetByte(sd::kDisplay210, 3);
  }
  if (area->Byte(sd::kByte351) == 0) area->SetByte(sd::kByte351, 0x40);
  area->SetWord(sd::kWord312, 0);
  area->SetWord(sd::kWord316, 0);
  area->SetByte(sd::kByte208, 0);
  if (CSeq* root = area->GetSeqOrNull(area->RootFolderRef())) {
    const std::int64_t length = base::LoadBES64(root->bytes + CSeq::kLength756);
    const std::int32_t high = ClockHigh(length);
    if (high > 0x3FFFFFFF || (high == 0x3FFFFFFF && ClockLow(length) > 0xFFFEFFFFu))
      base::StoreBES64(root->bytes + CSeq::kLength756, kRootEndReplacement);
  }
  NormalisePosition(area, sd::kStoredPosition);
  NormalisePosition(area, song_header::kPlaybackPosition);
  NormalisePosition(area, sd::kSecondPosition);
  SetBits(area, sd::kLoadFlags48, 0x01);
  SetBits(area, sd::kFlags310, 0x02);
  area->SetWord(sd::kStartTempo, static_cast<std::uint32_t>(SongStartTempo(area)));
  if (e.CurrentDocument != nullptr) e.CurrentDocument->songLoaded = 1;

  area->SetSongObjects(NewSongObjects());
  area->InitSongObjects(converted ? 0 : 1);
  ScoreLoadRefresh();
  CheckStereoRegions(flags);
  // The check after a load reads every audio configuration again.
  ReadLoadedAudioConfigurations();
  CollectTrackObjects();
  TrimTableBlocks(kTableSequences);
  ScoreLoadFinish();
  if (CTrackEntry* entry =
          area->GetSeqTrack(static_cast<std::int32_t>(area->Word(song_header::kCurrentFolder)),
                            static_cast<std::int32_t>(area->Word(song_header::kCurrentTrack)))) {
    entry->bytes[2] |= 0x01;
  }

  if (area->CheckEntry(kTableConfig, kEnsuredConfigRef) >= 2)
    area->ReplaceConfigObject(kEnsuredConfigRef, static_cast<std::uint32_t>(-1));
  const auto pending = static_cast<std::int32_t>(area->Word(sd::kPendingTrackRef));
  if (pending != -1 && pending <= 0 && area->Clock(sd::kClock400) > 0 &&
      area->Clock(sd::kClock408) > 0 && area->Half(sd::kWord60) > 0) {
    ResolvePendingTrackRef();
  }
}

std::int32_t LoadInto(CSong* area, SongMemory* memory, std::size_t size, bool new_project,
                      std::int32_t flags) {
  EngineState& e = Engine();
  CSong* const saved_song = e.CurrentSong;
  WindowContext& context = CurrentWindowContext();
  const WindowNode* const saved_editor = context.currentEditor;
  context.currentEditor = nullptr;
  BeginProgressScope();
  e.LoadSavedTransport = 0;
  e.LoadSavedRunTime = 0;
  if (area == nullptr) {
    DoAlert(1, kErrorWhileMakingProjectAlert);
    e.CurrentSong = saved_song;
    context.currentEditor = saved_editor;
    EndProgressScope();
    return kUnusableFileStatus;
  }
  // The size can never exceed what the area holds.
  size = std::min(size, area->AllocationSize());
  const std::size_t data_size = e.LoadedDataSize != 0 ? std::min(e.LoadedDataSize, size) : size;
  if ((flags & kLoadKeepTopSong) == 0) MakeTopSong(nullptr);
  e.CurrentSong = area;
  area->SetEditMark(-1);
  area->SetCapacityEnd(area->Area() + size - kAllocationTail);
  MarkSongEditOpen(area);

  LoadOutcome outcome;
  outcome.replace = new_project;
  if (!new_project) outcome = RecogniseStream(area, size, data_size);

  CEv* current_object = nullptr;
  if (outcome.replace) {
    // The refused stream's size is no budget for the song that replaces
    // it: the memory grows to what a new project gets (the area does not
    // move). A refused stream may have left anything in the header; the
    // new song is built in the memory as it is.
    if (memory != nullptr && memory->get() == area && size < kNewProjectMemory &&
        (memory->size() >= kNewProjectMemory || memory->Resize(kNewProjectMemory))) {
      size = kNewProjectMemory;
    }
    area->SetCapacityEnd(area->Area() + size - kAllocationTail);
    MakeNewSongContents((flags & kLoadPlainRoot) != 0 ? 0 : 10, outcome.converted ? 1 : 0);
  } else {
    NormaliseLoadedSong(area, memory, outcome, flags, &current_object);
  }
  if (area != nullptr) FinishSong(area, outcome.converted, flags, &current_object);

  DiscardUMessages();
  e.SongStateWord = 2;
  if (area != nullptr) {
    area->SetWord(song_header::kCurrentObjectCache,
                  current_object != nullptr ? area->ToAreaAddress(current_object) : 0);
  }
  CEvRef::Unregister(&current_object);
  EndProgressScope();
  EndSongEdit();
  context.currentEditor = saved_editor;
  if (e.CurrentDocument != nullptr && area != nullptr) {
    area->RemovePodcastAuxTrack();
    SetBits(area, sd::kHostFlags182, 0x01 | 0x08 | 0x40);
  }
  return 0;
}

}  // namespace

std::int32_t LoadProjectData(SongMemory* memory, std::size_t size, bool new_project,
                             std::int32_t flags) {
  return LoadInto(memory != nullptr ? memory->get() : nullptr, memory, size, new_project, flags);
}

std::int32_t OpenProjectData(SongMemory* memory, std::size_t size, std::int32_t flags) {
  return LoadProjectData(memory, size, false, flags);
}

std::int32_t NewProjectData(CSong* area, std::size_t size, std::int32_t flags) {
  return LoadInto(area, nullptr, size, true, flags);
}

// --- the top song ---

CSong* FrontSong() noexcept {
  return Engine().TopSong.load();
}

std::int32_t SongStartTempo(CSong* song) {
  if (song == nullptr) return 0;
  CurrentSongScope scope(song);
  if (CEv* ev = song->GetTempoEventAt(kSongStartClock, nullptr)) return TempoEventTempo(ev);
  return static_cast<std::int32_t>(song->Word(song_header::kFixedTempo));
}

void SetSongTimeRange(CSong* song) {
  if (song == nullptr) return;
  EngineState& e = Engine();
  CurrentSongScope scope(song);
  e.SongTimeRangeStart = PositionToSmpteUnits(song, TicksToClock(3840));
  std::int64_t end = kEndClock;
  if (CSeq* root = song->GetSeqOrNull(song->RootFolderRef())) end = GetRecordLength756SongRel(root);
  e.SongTimeRangeEnd = PositionToSmpteUnits(song, ClockSub(end, kSongStartClock));
}

void MakeTopSong(CSong* song) {
  EngineState& e = Engine();
  if (song == e.TopSong.load()) return;
  CSong* const caller_current = e.CurrentSong;
  CSong* const previous_top = e.TopSong.load();
  CSong* const previous_playing = e.PlayingSong.load();
  if (previous_playing != nullptr) ReleaseTopPerformance(previous_playing);
  WaitForSequencer(kTopSwitchWaitMilliseconds);
  ResetTempoCache();
  if (previous_playing != nullptr) {
    {
      CurrentSongScope playing(previous_playing);
      FlushSongOutputA(1000);
    }
    FlushSongOutputB(1000);
    e.SongSwitchByte = 1;
  }
  if (song != nullptr) MakeUndoStep(1, 0);
  if (previous_top != nullptr) {
    SendSequencerCommand(1);
    SendSequencerCommand(4);
    TopSongAudioRelease(previous_top);
    WaitForSequencerDefault();
  }
  // The sequencer is held off while the old song is let go.
  e.SongEditNesting.fetch_add(1);
  WaitForSequencer(kTopSwitchWaitMilliseconds);
  if (song != nullptr && !song->HasValidIdent()) {
    DoAlert(1, kCantTopIllegalAlert);
    song = nullptr;
  }
  if (CSong* top = e.TopSong.load()) top->SetEditMark(-1);
  if (CSong* playing = e.PlayingSong.load()) playing->SetEditMark(-1);
  if (song != nullptr) song->SetEditMark(-1);
  FreePlayCursors(1);
  if (song != nullptr) SetSongTimerState(song, 0);
  DetachSequencerSong();
  e.TopSong.store(nullptr);
  e.SongEditNesting.fetch_sub(1);
  TopSongAudioAttach(song);
  UnlockSharedHandle();
  if (song == nullptr) return;

  e.CurrentSong = song;
  GetDocSetting();
  UpdateKeyTuning(SongTuning(song));
  ResetPortState(0);
  {
    UMsgUsedKeeper keep;
    SyncSongTracks();
  }
  SetSampleRateIndex(static_cast<std::int8_t>(song->Byte(song_header::kFrameRateIndex)));
  SetSongTempo(static_cast<std::int32_t>(song->Word(song_header::kFixedTempo)), song);
  song->SetByte(sd::kTopFlag, 1);
  SetSongTimeRange(song);
  const std::uint8_t transport = song->Byte(sd::kTransportRunning);
  song->SetRunFlag(0);
  // Published with its mark still -1: the sequencer keeps its hands off
  // until the pointers are refreshed below.
  SetPlayingAndTopSong(song);
  PostUMessage4(175, 0, song, previous_top);
  RecordSetupReset();
  RecordModeSet(song->Byte(sd::kRecordMode));
  RefreshSongPointersOf(song);
  AttachPerformance(song);
  e.SongStateWord |= 1;
  RefreshInstrumentNames(1);
  UpdateUndoRedoTitles();
  WaitForSequencerDefault();
  song->SetRunFlag(transport);
  DispatchUMessages();
  e.CurrentSong = caller_current;
}

std::int32_t AfterProjectLoad() {
  EngineState& e = Engine();
  CSong* song = e.CurrentSong;
  if (song == nullptr) {
    DoAlert(1, kErrorWhenLoadingAlert);
    return 1;
  }
  const std::int32_t root = song->RootFolderRef();
  SyncInstrumentSelection(root);
  MakeTopSong(song);
  if (!e.AfterLoadRanOnce) {
    e.AfterLoadRanOnce = true;
    EngineWaitTicks(3);
  }
  MidiQueueGetEvent(kDrainMidiInput);
  ReadSyncSettings();
  const std::uint8_t options = song->Byte(sd::kLoadOptions);
  if ((options & 0x02) != 0) {
    EngineWaitTicks(20);
    LoadOption2Action(1);
  }
  if ((options & 0x04) != 0) {
    EngineWaitTicks(30);
    LoadOption4Action(0);
  }
  const bool transport = e.LoadSavedTransport != 0;
  if (transport) EngineWaitTicks(20);
  song->SetByte(sd::kRecordMode, e.LoadSavedRunTime);
  if (transport && song->Byte(sd::kRunTime232) == 0) {
    song->SetRunFlag(1);
    const std::int64_t position = song->Clock(song_header::kPlaybackPosition);
    StartTransportAt(ClockHigh(position), ClockLow(position));
  }
  if (song->Byte(sd::kRunTime232) != 0) song->SetByte(sd::kRunTime231, 1);
  {
    UMsgUsedKeeper keep;
    StartPostLoadDelay();
    SyncTempoListCursor();
  }
  UpdateSeqFromLaunches(root, 0);
  return 0;
}

void RelocateOldProject(CSong* area) {
  if (const auto& hook = Engine().Hooks.Project.RelocateOldProject) {
    hook(area);
  } else if (area != nullptr) {
    area->Relocate();
  }
}

std::unique_ptr<SongMemory> ConvertOldProjectMemory(CSong* area, std::int32_t converted,
                                                    std::int32_t flag) {
  const auto& hook = Engine().Hooks.Project.ConvertOldProjectMemory;
  return hook ? hook(area, converted, flag) : nullptr;
}

}  // namespace pdx
