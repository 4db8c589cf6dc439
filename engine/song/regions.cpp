#include "song/regions.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "song/block_header.h"
#include "song/event_range_deletion.h"
#include "song/event_refs.h"
#include "song/event_search.h"
#include "song/song.h"

namespace pdx {

namespace {

using base::LoadBE32;
using base::LoadBES16;
using base::LoadBES32;
using base::StoreBE32;
using base::StoreBES16;
using base::StoreBES32;

// The launched sequence when it is a real block of the current song (never
// the sentinel), so that it may be written.
CSeq* WritableLaunchedSeq(const CEv* launch) noexcept {
  return CurrentSongSeq(launch->GetLaunchSeq());
}

CEv* FirstNoteFrom(CEv* ev) noexcept {
  ev = SkipExtParts(ev);
  while (!ev->IsEnd() && !ev->IsNote()) ev = ev->NextMain();
  return ev;
}

// The audio-file record of an audio launch, when it is a whole record.
std::uint8_t* AudioFileRecordOf(const CEv* launch, CSong* song) noexcept {
  if (song == nullptr || !launch->IsAudioLaunch()) return nullptr;
  std::uint8_t* file = song->GetAudioFile(launch->GetLaunchFileRef());
  if (file == nullptr) return nullptr;
  const std::uint8_t* used = song->UsedEnd();
  if (used == nullptr || file + kAudioFileFirstRegion > used) return nullptr;
  return file;
}

float LoadBEFloat(const std::uint8_t* p) noexcept {
  return std::bit_cast<float>(LoadBE32(p));
}

// Where a launch keeps its region-name identifier: the launched sequence
// (MIDI) or the audio-region record (audio); null for any other case.
std::uint8_t* RegionNameField(CEv* launch, CSong* song) noexcept {
  if (song == nullptr) return nullptr;
  LaunchInfo info;
  launch->GetLaunchInfo(&info);
  if ((info.kindBits & kLaunchInfoMidi) != 0) {
    CSeq* seq = song->GetSeqOrNull(info.seqRef);
    return seq != nullptr ? seq->bytes + kSeqRegionNameField : nullptr;
  }
  if ((info.kindBits & kLaunchInfoAudio) != 0) {
    std::uint8_t* region = song->GetAudioRegionOfLaunch(launch);
    return region != nullptr ? region + kAudioRegionNameId : nullptr;
  }
  return nullptr;
}

// The data span of a text record, or false when its offsets are damaged.
bool TextRecordSpan(const std::uint8_t* record, std::uint32_t* begin, std::uint32_t* end) noexcept {
  const std::uint32_t size = ReadBlockSize(record);
  *begin = LoadBE32(record + 16);
  *end = LoadBE32(record + 20);
  return *begin >= 24 && *begin <= *end && *end <= size;
}

// The song position of an event of a sequence: its position plus the
// offsets of the launches that place the sequence, up to the root.
std::int64_t EventSongPosition(const CEv* event, std::int32_t seq_ref) noexcept {
  std::int64_t pos = event->GetPosition();
  CSong* song = CurrentSong();
  if (song == nullptr) return pos;
  for (std::int32_t depth = 0; depth < kMaxStructureDepth; ++depth) {
    if (seq_ref == song->RootFolderRef()) break;
    const std::int32_t parent = GetParentSequence(seq_ref);
    if (parent < 0) break;
    const CEv* launch = FindLaunchOfSeqIn(GetSeqEvents(song->GetSeq(parent)), seq_ref);
    if (launch == nullptr) break;
    pos = ClockAdd(pos, ClockSub(launch->GetPosition(), song->SongStart()));
    seq_ref = parent;
  }
  return pos;
}

}  // namespace

// --- kind and launched sequence ---

CSeq* CEv::GetLaunchedSeq() const noexcept {
  CSong* song = CurrentSong();
  return song != nullptr ? song->GetSeq(GetLaunchSeq()) : nullptr;
}

CSeq* CEv::GetMidiLaunchedSeq() const noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr) return nullptr;
  return IsMidiLaunch() ? song->GetSeq(GetLaunchSeq()) : song->SentinelSeq();
}

CEv* CEv::GetMidiLaunchedEvents() const noexcept {
  CSeq* seq = IsMidiLaunch() ? GetLaunchedSeq() : nullptr;
  return seq != nullptr ? GetSeqEvents(seq) : EmptyEventList();
}

CEv* CEv::GetLaunchedEvents() const noexcept {
  CSeq* seq = GetLaunchedSeq();
  return seq != nullptr ? GetSeqEvents(seq) : EmptyEventList();
}

CEv* CEv::GetLaunchedFirstEvent() const noexcept {
  CSeq* seq = GetLaunchedSeq();
  return seq != nullptr ? GetFirstEvent(seq) : EmptyEventList();
}

CEv* CEv::FirstLaunchInLaunched() const noexcept {
  return FirstLaunchFrom(GetLaunchedFirstEvent());
}
CEv* CEv::FirstLaunchInLaunchedB() const noexcept {
  return FirstLaunchFrom(GetLaunchedEvents());
}
CEv* CEv::FirstNoteInLaunched() const noexcept {
  return FirstNoteFrom(GetLaunchedFirstEvent());
}
CEv* CEv::FirstNoteInLaunchedB() const noexcept {
  return FirstNoteFrom(GetLaunchedEvents());
}

CEv* CSeq::GetFirstLaunch() noexcept {
  return FirstLaunchFrom(GetFirstEvent(this));
}

CEv* CSeq::FindLaunchByTarget(std::uint32_t kind, std::int32_t ignored, std::int32_t seq_ref,
                              std::int32_t file_ref, std::int32_t third) noexcept {
  return FindLaunchByTargetFrom(GetFirstLaunch(), kind, ignored, seq_ref, file_ref, third);
}

std::int64_t CEv::GetTrackIndex() const noexcept {
  return static_cast<std::int64_t>(LoadBES16(this[1].bytes + 2)) - 1;
}

void CEv::SetTrackIndex(std::int64_t index) noexcept {
  StoreBES16(this[1].bytes + 2, static_cast<std::int16_t>(index + 1));
}

std::uint8_t CEv::GetTrackHighByte() const noexcept {
  return this[1].bytes[2];
}

CTrackEntry* CEv::GetLaunchTrackEntry(CSong* song, std::int32_t folder) const noexcept {
  if (song == nullptr) return nullptr;
  return song->GetSeqTrack(folder, static_cast<std::int32_t>(GetTrackIndex() + 1));
}

void CEv::GetLaunchInfo(LaunchInfo* out) const noexcept {
  *out = LaunchInfo{};
  switch (GetLaunchKind()) {
    case kLaunchKindMidi:
      out->kindBits = kLaunchInfoMidi;
      break;
    case kLaunchKindAudio:
      out->kindBits = kLaunchInfoAudio;
      break;
    case kLaunchKind28:
      out->kindBits = kLaunchInfo28;
      break;
    default:
      return;
  }
  out->launchWord = LoadBES32(bytes + 12);
  out->seqRef = GetLaunchSeq();
  const std::int64_t pos = GetPosition();
  out->positionHigh = ClockHigh(pos);
  out->positionLow = static_cast<std::int32_t>(ClockLow(pos));
}

// --- initialisers ---

void CEv::InitLaunch(std::int64_t clock, std::uint8_t status, std::uint8_t data1,
                     std::uint8_t data2, std::int64_t length, std::int32_t launch_word,
                     std::int32_t track, std::int32_t sequence, std::int32_t object) noexcept {
  MakeShortEvent(clock, status, data1, data2, 1);
  this[1].InitExtPart(Type_PrivateExtEv);
  SetLengthClamped(length);
  StoreBES32(bytes + 12, launch_word);
  StoreBES16(this[1].bytes + 2, static_cast<std::int16_t>(-track));
  SetLaunchSeq(sequence);
  StoreBES32(this[1].bytes + 4, object);
}

void CEv::InitMidiLaunchTail() noexcept {
  this[2].InitExtPart(Type_PrivateExtEv);
  this[3].InitExtPart(Type_RealsExtEv);
  this[4].InitExtPart(Type_PrivateExtEv);
}

void CEv::InitAudioLaunchTail() noexcept {
  this[2].InitExtPart(Type_AudioLaunch);
  std::memset(this[2].bytes + 4, 0xFF, 12);
  this[3].InitExtPart(Type_RealsExtEv);
  this[4].InitExtPart(Type_LengthExtEv);
}

void CEv::InitMidiLaunchParts() noexcept {
  for (int i = 2; i <= 4; ++i) this[i].InitExtPart(Type_PrivateExtEv);
  InitMidiLaunchTail();
}

void CEv::InitAudioLaunchParts() noexcept {
  for (int i = 2; i <= 4; ++i) this[i].InitExtPart(Type_PrivateExtEv);
  InitAudioLaunchTail();
}

void CEv::InitMidiLaunch() noexcept {
  InitLaunch(0, 0x20, 0, 0, kSixteenthClock, -1, 0, -1, -1);
  InitMidiLaunchTail();
}

void CEv::InitAudioLaunch() noexcept {
  InitLaunch(0, 0x24, 0, 0, kSixteenthClock, -1, 0, -1, -1);
  InitAudioLaunchTail();
}

void CEv::InitMidiLaunchWith(std::int64_t clock, std::uint8_t status, std::uint8_t data1,
                             std::uint8_t data2, std::int64_t length, std::int32_t launch_word,
                             std::int32_t track, std::int32_t sequence, std::int32_t object,
                             const CEv& reals) noexcept {
  // The given part may lie in the parts being written.
  const CEv copy = reals;
  InitLaunch(clock, status, data1, data2, length, launch_word, track, sequence, object);
  InitMidiLaunchTail();
  this[3].AssignRealsExt(copy);
}

void CEv::InitLaunchWithLength() noexcept {
  Init(1);
  bytes[7] = 0x20;
  this[1].InitExtPart(Type_LengthExtEv);
}

void CEv::InitAudioLaunchShort() noexcept {
  InitLaunchWithLength();
  bytes[7] = 0x24;
  InitAudioLaunchTail();
}

void CEv::InitMidiLaunchShort() noexcept {
  InitLaunchWithLength();
  InitMidiLaunchTail();
}

// --- names and aliases ---

const char* CEv::GetRegionName() const noexcept {
  const CSeq* seq = GetMidiLaunchedSeq();
  return seq != nullptr ? seq->GetNamePtr() : "";
}

void CEv::SetRegionName(const char* name) noexcept {
  if (!IsMidiLaunch()) return;
  if (CSeq* seq = WritableLaunchedSeq(this)) seq->SetName(name != nullptr ? name : "");
}

void CEv::SetAudioRegionName(CSong* song, const char* text) noexcept {
  if (song == nullptr) return;
  std::uint8_t* region = song->GetAudioRegionOfLaunch(this);
  if (region == nullptr) return;
  const std::string_view name = text != nullptr ? text : "";
  std::size_t n = std::min<std::size_t>(name.size(), kAudioRegionNameMax);
  // Never cut a multi-byte character.
  while (n > 0 && n < name.size() && (static_cast<std::uint8_t>(name[n]) & 0xC0) == 0x80) --n;
  std::memset(region + kAudioRegionName, 0, kAudioRegionNameMax + 1);
  region[kAudioRegionName] = static_cast<std::uint8_t>(n);
  std::memcpy(region + kAudioRegionName + 1, name.data(), n);
  region[kAudioRegionNameFlag] = 0;
}

std::string CEv::GetAudioRegionName(CSong* song) const {
  if (song == nullptr) return {};
  const std::uint8_t* region = song->GetAudioRegionOfLaunch(this);
  if (region == nullptr) return {};
  const std::size_t n = std::min<std::size_t>(region[kAudioRegionName], kAudioRegionNameMax);
  return std::string(reinterpret_cast<const char*>(region + kAudioRegionName + 1), n);
}

std::int32_t CEv::GetRegionNameObject(CSong* song) noexcept {
  std::uint8_t* field = RegionNameField(this, song);
  if (field == nullptr) return 0;
  const std::int32_t id = LoadBES32(field);
  if (id < 1) return 0;
  if (song->GetTextRecord(id) != nullptr) return id;
  StoreBES32(field, 0);  // a stale identifier is repaired silently
  return 0;
}

std::int32_t CEv::GetRegionNameLength(CSong* song) noexcept {
  const std::int32_t id = GetRegionNameObject(song);
  if (id == 0) return 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  const std::uint8_t* record = song->GetTextRecord(id);
  return TextRecordSpan(record, &begin, &end) ? static_cast<std::int32_t>(end - begin) : 0;
}

std::uint8_t* CEv::GetRegionNameData(CSong* song) noexcept {
  const std::int32_t id = GetRegionNameObject(song);
  if (id == 0) return nullptr;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint8_t* record = song->GetTextRecord(id);
  return TextRecordSpan(record, &begin, &end) ? record + begin : nullptr;
}

std::int32_t CEv::StoreRegionName(const void* data, std::int32_t length) {
  if (data == nullptr || length <= 0) return -1;
  CSong* song = CurrentSong();
  if (song == nullptr) return -1;
  // Creating the text object may insert song memory: the launch is held in
  // a registered variable that the memory primitive moves along.
  EngineState& e = Engine();
  e.RegionNameLaunch = this;
  CEvRef hold(&e.RegionNameLaunch);
  struct Clear {
    ~Clear() { Engine().RegionNameLaunch = nullptr; }
  } clear;
  // The data size stays even: an odd name gets a terminating 0.
  std::vector<std::uint8_t> padded(static_cast<const std::uint8_t*>(data),
                                   static_cast<const std::uint8_t*>(data) + length);
  if ((length & 1) != 0) padded.push_back(0);
  if (RegionNameField(this, song) == nullptr) return -1;
  std::int32_t id = GetRegionNameObject(song);
  if (id >= 1) {
    id = UnshareTrackObject(id);
  } else {
    id = NewMarkerText(-1, kRegionNameObjectName);
  }
  if (id < 1) return id;
  CEv* launch = e.RegionNameLaunch;
  if (launch == nullptr) return -1;
  std::uint8_t* field = RegionNameField(launch, song);
  if (field == nullptr) return -1;
  StoreBES32(field, id);
  SetMarkerTextBytes(id, padded.data(), static_cast<std::int32_t>(padded.size()));
  return id;
}

std::int32_t CEv::StoreRegionNameData(const std::vector<std::uint8_t>* data) {
  if (data == nullptr) return -1;
  return StoreRegionName(data->data(), static_cast<std::int32_t>(data->size()));
}

void CSeq::MakeAlias(std::int32_t source_ref, std::int32_t append_suffix) noexcept {
  CSong* song = CurrentSong();
  const CSeq* source = song != nullptr ? song->GetSeqOrNull(source_ref) : nullptr;
  // One level of aliases is resolved: an alias mirrors the original.
  if (source != nullptr && source->GetSourceRef() != 0) {
    source_ref = source->GetSourceRef();
    source = song->GetSeqOrNull(source_ref);
  }
  StoreBES32(bytes + kSourceRef, source_ref);
  if (source_ref != 0 && source != nullptr) {
    const std::uint16_t folder_bit = source->GetKindFlags() & kKindFolder;
    SetKindFlags(static_cast<std::uint16_t>((GetKindFlags() & ~kKindFolder) | folder_bit));
    bytes[645] = 0;
    bytes[647] = 0;
  }
  if (append_suffix == 1 && !Engine().NoNameSuffixes) {
    std::string name(GetNamePtr(), strnlen(GetNamePtr(), kNameSize));
    name += kAliasSuffix;
    SetName(name.c_str());
  }
}

std::int32_t CEv::GetAliasSource() const noexcept {
  const CSeq* seq = GetLaunchedSeq();
  return seq != nullptr ? seq->GetSourceRef() : 0;
}

bool CEv::IsAlias() const noexcept {
  return GetAliasSource() > 0;
}

// --- fields of the launched sequence ---

std::int16_t CEv::GetSeqParam0() const noexcept {
  const CSeq* seq = GetLaunchedSeq();
  return seq != nullptr ? LoadBES16(seq->bytes + 608) : 0;
}
void CEv::SetSeqParam0(std::int16_t v) noexcept {
  if (CSeq* seq = WritableLaunchedSeq(this)) StoreBES16(seq->bytes + 608, v);
}
std::int16_t CEv::GetSeqParam14() const noexcept {
  const CSeq* seq = GetLaunchedSeq();
  return seq != nullptr ? LoadBES16(seq->bytes + 622) : 0;
}
void CEv::SetSeqParam14(std::int16_t v) noexcept {
  if (CSeq* seq = WritableLaunchedSeq(this)) StoreBES16(seq->bytes + 622, v);
}
std::int16_t CEv::GetSeqParam16() const noexcept {
  const CSeq* seq = GetLaunchedSeq();
  return seq != nullptr ? LoadBES16(seq->bytes + 624) : 0;
}
void CEv::SetSeqParam16(std::int16_t v) noexcept {
  if (CSeq* seq = WritableLaunchedSeq(this)) StoreBES16(seq->bytes + 624, v);
}
std::int64_t CEv::GetLaunchedLength() const noexcept {
  const CSeq* seq = GetLaunchedSeq();
  return seq != nullptr ? GetRecordLength756(seq) : 0;
}

// --- takes ---

namespace {

constexpr std::uint16_t kMidiTakeBits = CSeq::kKindFolder | CSeq::kKindMidiTakeFolder;
constexpr std::uint16_t kAudioTakeBits = CSeq::kKindFolder | CSeq::kKindAudioTakeFolder;

bool HasBits(const CSeq* seq, std::uint16_t bits) noexcept {
  return (seq->GetKindFlags() & bits) == bits;
}

std::int64_t SongRelEnd(const CEv* launch) noexcept {
  return ClockAdd(LaunchSongRelStart(launch), launch->GetRegionLength());
}

}  // namespace

std::int64_t LaunchSongRelStart(const CEv* launch) noexcept {
  return launch->GetSongRelClock();
}

void CEv::FirstPlainTake(TrackIndex* out) const noexcept {
  FirstPlainTakeTrack(out, WritableLaunchedSeq(this));
}

CEv* CEv::FirstPlainTakeLaunch() const noexcept {
  CSeq* seq = WritableLaunchedSeq(this);
  return seq != nullptr ? seq->FindPlainTakeLaunch() : nullptr;
}

CEv* CSeq::FindPlainTakeLaunch() noexcept {
  if (!HasBits(this, kMidiTakeBits)) return nullptr;
  TrackIndex plain;
  FirstPlainTakeTrack(&plain, this);
  if (plain.index < 0) return nullptr;
  for (CEv* p = FirstLaunchFrom(GetSeqEvents(this)); !p->IsEnd(); AdvanceToNextLaunch(&p)) {
    if (p->IsMidiLaunch() && p->GetTrackIndex() == plain.index) return p;
  }
  return nullptr;
}

CEv* CSeq::FindMidiTakeLaunch(std::int32_t take) noexcept {
  if (!HasBits(this, kMidiTakeBits) || take < 1 || take > CountTracks(0)) return nullptr;
  for (CEv* p = FirstLaunchFrom(GetSeqEvents(this)); !p->IsEnd(); AdvanceToNextLaunch(&p)) {
    if (p->IsMidiLaunch() && GetLaunchTrackField(p) == take) return p;
  }
  return nullptr;
}

CEv* CSeq::FindAudioTakeLaunch(std::int32_t take) noexcept {
  if (!HasBits(this, kAudioTakeBits) || take < 1 || take > CountTracks(0)) return nullptr;
  for (CEv* p = FirstLaunchFrom(GetSeqEvents(this)); !p->IsEnd(); AdvanceToNextLaunch(&p)) {
    if (p->IsAudioLaunch() && p->GetTrackIndex() == take - 1) return p;
  }
  return nullptr;
}

void CSeq::CollectAudioTakeLaunches(std::int32_t take, std::vector<CEv*>* list) noexcept {
  if (!HasBits(this, kAudioTakeBits) || take < 1 || take > CountTracks(1)) return;
  for (CEv* p = FirstLaunchFrom(GetSeqEvents(this)); !p->IsEnd(); AdvanceToNextLaunch(&p)) {
    if (p->IsAudioLaunch() && GetLaunchTrackField(p) == take) list->push_back(p);
  }
}

void CSeq::CollectTakeLaunches(std::int32_t take, std::vector<CEv*>* list) noexcept {
  list->clear();
  if (HasBits(this, kAudioTakeBits)) {
    CollectAudioTakeLaunches(take, list);
  } else if (HasBits(this, kMidiTakeBits)) {
    list->push_back(FindMidiTakeLaunch(take));
  }
}

CEv* CSeq::FindTakeLaunchCovering(std::int32_t take, const CEv* region,
                                  std::int32_t /*mode*/) noexcept {
  std::vector<CEv*> takes;
  CollectAudioTakeLaunches(take, &takes);
  if (takes.empty() || region == nullptr) return nullptr;
  const std::int32_t rate = SongSampleRate(CurrentSong());
  const std::int64_t region_start = LaunchSongRelStart(region);
  const std::int64_t region_end = SongRelEnd(region);
  for (CEv* t : takes) {
    const std::int64_t start = LaunchSongRelStart(t);
    const std::int64_t end = SongRelEnd(t);
    // 256 samples of slack at either end.
    const std::int64_t wide_start = ClockSub(start, PositionAfterSampleTime(start, 256, rate));
    const std::int64_t wide_end = ClockAdd(end, PositionAfterSampleTime(end, 256, rate));
    if (wide_start <= region_start && region_end <= wide_end) return t;
  }
  return nullptr;
}

void CSeq::GetTakeWindow(std::int64_t* start, std::int64_t* end) noexcept {
  *start = kEndClock;
  *end = 0;
  if (!IsTakeFolder() || (GetFlagWord544() & 0x20) == 0) return;
  std::int64_t s = kEndClock;
  std::int64_t e = 0;
  for (CEv* p = FirstLaunchFrom(GetSeqEvents(this)); !p->IsEnd(); AdvanceToNextLaunch(&p)) {
    if (!p->IsSelected()) continue;
    s = std::min(s, LaunchSongRelStart(p));
    e = std::max(e, SongRelEnd(p));
  }
  if (e > s) {
    *start = ClockSub(s, kSongStartClock);
    *end = ClockSub(e, kSongStartClock);
  }
}

void InsertTrackInRegion(std::int64_t* out, CEv* launch, std::int64_t position) {
  const std::int32_t track =
      InsertTrack(launch->GetLaunchSeq(), static_cast<std::int32_t>(position + 1));
  *out = track >= 1 ? static_cast<std::int64_t>(track) - 1 : -1;
}

std::int32_t CEv::SelectTakeAt(std::int32_t seq_ref, std::int64_t song_clock, bool exact,
                               bool select, bool deselect_others) noexcept {
  CSong* song = CurrentSong();
  CSeq* folder = song != nullptr ? song->GetSeqOrNull(seq_ref) : nullptr;
  if (folder == nullptr) return 0;
  if (folder->IsFolder() && HasBits(folder, kAudioTakeBits)) return -1;
  // The current take lane is the song's current track number (a 32-bit
  // word; its high half alone would always read 0).
  const auto lane = static_cast<std::int32_t>(song->Word(song_header::kCurrentTrack));
  const auto on_lane = [&](const CEv* p) { return lane == p->GetTrackIndex() + 1; };
  CEv* best = nullptr;
  for (CEv* p = FirstLaunchFrom(GetSeqEvents(folder)); !p->IsEnd(); AdvanceToNextLaunch(&p)) {
    if (!p->IsMidiLaunch()) continue;
    const std::int64_t start = LaunchSongRelStart(p);
    const bool candidate = exact
                               ? (p->IsSelected() && start <= song_clock)
                               : (on_lane(p) && start <= song_clock && SongRelEnd(p) > song_clock);
    if (!candidate) continue;
    if (best == nullptr) {
      best = p;
      continue;
    }
    const std::int64_t best_start = LaunchSongRelStart(best);
    if (start > best_start || (start == best_start && !on_lane(best))) best = p;
  }
  if (best != nullptr) {
    if (!best->IsSelected()) {
      if (deselect_others) {
        for (CEv* p = FirstLaunchFrom(GetSeqEvents(folder)); !p->IsEnd(); AdvanceToNextLaunch(&p)) {
          p->SetSelected(false);
        }
      }
      if (select) best->SetSelected(true);
    }
    LaunchInfo info;
    best->GetLaunchInfo(&info);
    return info.seqRef;
  }
  if (exact) return 0;
  const std::int32_t found = SelectTakeAt(seq_ref, song_clock, true, select, deselect_others);
  if (found != 0) {
    if (CEv* launch = FindMidiLaunchOfSeqIn(GetSeqEvents(folder), found)) launch->SetSelected(true);
    return found;
  }
  return 0;
}

// --- audio file and key ---

bool AudioFileRecordIsActive(const std::uint8_t* record) noexcept {
  if (record == nullptr) return false;
  return LoadBEFloat(record + kAudioFileGain) != 0.0f || LoadBES32(record + kAudioFileCount) >= 1;
}

std::int32_t CEv::GetAudioFileValue1008(CSong* song) const noexcept {
  const std::uint8_t* file = AudioFileRecordOf(this, song);
  return file != nullptr ? LoadBES16(file + kAudioFileValue1008) : 0;
}

bool CEv::AudioFileHasLink() const noexcept {
  const std::uint8_t* file = AudioFileRecordOf(this, CurrentSong());
  if (file == nullptr) return false;
  return LookupAudioObject(LoadBES32(file + kAudioFileLink) - 4) != nullptr;
}

bool CEv::AudioFileCount1090(CSong* song) const noexcept {
  const std::uint8_t* file = AudioFileRecordOf(this, song);
  return file != nullptr && LoadBES32(file + kAudioFileCount) > 0;
}

bool CEv::AudioFileIsActive(CSong* song) const noexcept {
  return AudioFileRecordIsActive(AudioFileRecordOf(this, song));
}

bool CEv::AudioFileIsActiveFlag(CSong* song) const noexcept {
  const std::uint8_t* file = AudioFileRecordOf(this, song);
  if (file == nullptr) return false;
  if (LoadBEFloat(file + kAudioFileGain) != 0.0f) return true;
  return LoadBES32(file + kAudioFileCount) >= 1 && (file[kAudioFileFlags927] & 0x10) != 0;
}

std::int32_t CEv::GetKeyFollowTranspose(CSong* song) const noexcept {
  if (song == nullptr) return 0;
  const std::int32_t object_word = GetLaunchObject();
  if (object_word >= 0) {
    const std::uint8_t* object = EnvObjectBytes(song->GetEnvObject(object_word));
    if (object != nullptr && object[152] != 0) return 0;  // no key following
  }
  const std::int32_t key = GetRegionKey(this + 2, song);
  if (key < 0 || key > 11) return 0;
  std::int32_t d = static_cast<std::int32_t>(song->Byte(kSongKeyByte)) - key;
  if (d > 5) d -= 12;
  if (d < -6) d += 12;
  return d;
}

std::int32_t CEv::RegionFlagStub(CSong* /*song*/) const noexcept {
  return 0;
}

void CEv::GetRegionTimesMidi(std::int32_t seq_ref, CSong* song, std::int64_t* out1,
                             std::int64_t* out2, std::int64_t* out3,
                             std::int64_t* out4) const noexcept {
  const std::int64_t pos = GetPosition();
  if (song == nullptr) {
    *out1 = *out2 = *out3 = *out4 = pos;
    return;
  }
  *out1 = song->GetSeqLength(song->RootFolderRef());
  *out3 = ClockAdd(pos, song->GetSeqLength(seq_ref));
  const CEv* first = GetSeqEvents(song->GetSeq(GetLaunchSeq()));
  *out2 =
      ClockSub(ClockAdd(ClockAdd(*out3, first->GetPosition()), song->SongStart()), kSongStartClock);
  *out4 = kEndClock;
}

void CEv::GetRegionTimesAudio(std::int32_t seq_ref, CSong* song, std::int64_t* out1,
                              std::int64_t* out2, std::int64_t* out3,
                              std::int64_t* out4) const noexcept {
  std::int64_t base = EventSongPosition(this, seq_ref);
  const std::uint8_t* region = song != nullptr ? song->GetAudioRegionOfLaunch(this) : nullptr;
  const std::uint8_t* file = AudioFileRecordOf(this, song);
  if (region == nullptr || file == nullptr) {
    *out1 = *out2 = *out3 = *out4 = base;
    return;
  }
  const std::int32_t rate = SongSampleRate(song);
  const auto clocks = [&](std::int64_t samples) {
    return PositionAfterSampleTime(base, samples, rate);
  };
  const std::int32_t anchor = LoadBES32(region + kAudioRegionAnchor);
  if (anchor != 0) base = ClockSub(base, clocks(anchor));
  const std::int32_t start_offset = LoadBES32(region + kAudioRegionStart);
  *out1 = ClockSub(base, clocks(start_offset));
  *out2 = ClockAdd(base, clocks(LoadBES32(region + kAudioRegionLength)));
  *out3 = base;
  *out4 = ClockAdd(
      base, clocks(static_cast<std::int64_t>(LoadBES32(file + kAudioFileLength)) - start_offset));
}

void RegionExtent(CEv* launch, std::int32_t folder, CSong* song, std::int64_t* a, std::int64_t* b) {
  if (const auto& hook = Engine().Hooks.RegionExtent) {
    hook(launch, folder, song, a, b);
    return;
  }
  const std::int64_t start = launch->GetPosition();
  *a = start;
  *b = ClockAdd(start, launch->GetRegionLength());
}

}  // namespace pdx
