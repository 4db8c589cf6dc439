#include "song/sequence.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "song/song.h"
#include "song/text_encoding.h"

namespace pdx {

using base::LoadBE16;
using base::LoadBE32;
using base::LoadBES16;
using base::LoadBES32;
using base::StoreBE16;
using base::StoreBE32;
using base::StoreBES16;
using base::StoreBES32;

// --- header size and track bytes ---

std::uint32_t CSeq::GetHeaderSize() const noexcept {
  return ReadEscapedSize(bytes + kHeaderSize16, bytes + kHeaderSize32);
}

void CSeq::SetHeaderSize(std::uint32_t size) noexcept {
  WriteEscapedSize(bytes + kHeaderSize16, bytes + kHeaderSize32, size, false);
}

void CSeq::AddHeaderSize(std::int32_t delta) noexcept {
  if (LoadBES16(bytes + kHeaderSize16) == kSizeEscape) {
    StoreBE32(bytes + kHeaderSize32,
              LoadBE32(bytes + kHeaderSize32) + static_cast<std::uint32_t>(delta));
    return;
  }
  SetHeaderSize(GetHeaderSize() + static_cast<std::uint32_t>(delta));
}

std::uint32_t CSeq::GetTrackBytes() const noexcept {
  const std::int16_t v = LoadBES16(bytes + kTrackBytes16);
  if (v == kSizeEscape) return LoadBE32(bytes + kTrackBytes32);
  return v < 0 ? 0 : static_cast<std::uint32_t>(v);
}

void CSeq::SetTrackBytes(std::uint32_t count) noexcept {
  WriteEscapedSize(bytes + kTrackBytes16, bytes + kTrackBytes32, count, true);
}

void CSeq::AddTrackBytes(std::int32_t delta) noexcept {
  SetTrackBytes(GetTrackBytes() + static_cast<std::uint32_t>(delta));
}

std::int32_t CSeq::CountTracks(std::int32_t mode) const noexcept {
  const auto n = static_cast<std::int32_t>(GetTrackBytes() / kTrackEntrySize);
  if (mode != 1) return n;
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const auto* e = reinterpret_cast<const CTrackEntry*>(bytes + kFirstTrack + i * kTrackEntrySize);
    if (!e->IsFlag2()) ++count;
  }
  return count;
}

CTrackEntry* CSeq::GetTrackEntry(std::int64_t index) noexcept {
  return GetTrackEntryCounted(index, 0);
}

CTrackEntry* CSeq::GetTrackEntryCounted(std::int64_t index, std::int32_t mode) noexcept {
  if (index < 0 || index >= CountTracks(mode)) return nullptr;
  if (index + 1 > 32767) return nullptr;
  const std::int64_t offset = kFirstTrack + index * kTrackEntrySize;
  if (offset >= kFirstTrack + static_cast<std::int64_t>(GetTrackBytes())) return nullptr;
  return reinterpret_cast<CTrackEntry*>(bytes + offset);
}

// --- kind and flags ---

std::uint16_t CSeq::GetKindFlags() const noexcept {
  return LoadBE16(bytes + kKindFlags);
}
void CSeq::SetKindFlags(std::uint16_t flags) noexcept {
  StoreBE16(bytes + kKindFlags, flags);
}
bool CSeq::IsTakeFolder() const noexcept {
  const std::uint16_t k = GetKindFlags();
  return (k & kKindFolder) != 0 && (k & (kKindMidiTakeFolder | kKindAudioTakeFolder)) != 0;
}
std::uint16_t CSeq::GetFlagWord544() const noexcept {
  return LoadBE16(bytes + kFlagWord544);
}
void CSeq::SetFlagWord544(std::uint16_t v) noexcept {
  StoreBE16(bytes + kFlagWord544, v);
}

// --- names ---

void CSeq::SetName(const char* name) noexcept {
  std::memset(bytes + kName, 0, kNameSize);
  if (name == nullptr) return;
  // The field keeps a terminating zero at its last byte.
  const std::size_t n = Utf8PrefixLength(name, kNameSize - 1);
  std::memcpy(bytes + kName, name, n);
}

void CSeq::SetNameWithUnicode(const char* text, std::int32_t size) noexcept {
  if (size < 0) size = 0;
  if (size > 32) size = 32;  // bytes 556 to 587 hold the name
  std::memset(bytes + kNameLead, 0, static_cast<std::size_t>(size));
  if (text != nullptr && size > 0) {
    const std::size_t n = Utf8PrefixLength(text, static_cast<std::size_t>(size - 1));
    std::memcpy(bytes + kNameLead, text, n);
  }
  bytes[587] = 0;
  std::u16string unicode;
  if (text == nullptr || Utf8ToUtf16(text, &unicode)) {
    if (unicode.size() > 255) unicode.resize(255);
    std::memset(bytes + kUnicodeName, 0, 512);
    StoreBE16(bytes + kUnicodeName, static_cast<std::uint16_t>(unicode.size()));
    for (std::size_t i = 0; i < unicode.size(); ++i) {
      StoreBE16(bytes + kUnicodeName + 2 + 2 * i, unicode[i]);
    }
  }
}

void CSeq::SetNameFromNSString(std::string_view text) noexcept {
  const std::string c(text);
  SetNameWithUnicode(c.c_str(), 32);
}

void CSeq::SetLocalizedName(const char* key) noexcept {
  SetNameFromNSString(" " + LocalizedCString(key));
}

std::u16string CSeq::GetUnicodeName() const {
  const std::uint16_t n = std::min<std::uint16_t>(LoadBE16(bytes + kUnicodeName), 255);
  std::u16string out;
  for (std::uint16_t i = 0; i < n; ++i) out.push_back(LoadBE16(bytes + kUnicodeName + 2 + 2 * i));
  return out;
}

// --- fields ---

std::int32_t CSeq::GetSeqRef(const CSong& song) const noexcept {
  const std::int32_t slots = song.SlotCount(kTableSequences);
  const std::uint32_t me = song.ToAreaAddress(bytes);
  for (std::int32_t i = 0; i < slots; ++i) {
    if (base::LoadBE32(song.SlotAt(kTableSequences, 4 * i)) == me) return 4 * i;
  }
  return -1;
}

std::int32_t CSeq::GetField736() const noexcept {
  return LoadBES32(bytes + kField736);
}
void CSeq::SetField736(std::int32_t v) noexcept {
  StoreBES32(bytes + kField736, v);
}
std::int32_t CSeq::GetObjectRef() const noexcept {
  return LoadBES32(bytes + kObjectRef);
}
void CSeq::SetObjectRef(std::int32_t v) noexcept {
  StoreBES32(bytes + kObjectRef, v);
}
std::int32_t CSeq::GetSourceRef() const noexcept {
  return LoadBES32(bytes + kSourceRef);
}
std::int32_t CSeq::GetSignatureRef() const noexcept {
  return LoadBES32(bytes + kSignatureRef);
}
std::int64_t CSeq::GetClock592() const noexcept {
  return base::LoadBES64(bytes + kClock592);
}

std::int32_t CSeq::GetObjectSeq(CSong& song) const noexcept {
  const std::int32_t object = GetObjectRef();
  if (object < 0) return -1;
  CSeq* root = song.GetSeq(song.RootFolderRef());
  const std::uint8_t* limit = song.UsedEnd();
  for (CEv* ev = SkipExtParts(GetSeqEvents(root)); !ev->IsEnd() && ev->bytes < limit;
       ev = ev->NextMain()) {
    if (ev->IsLaunch() && ev->GetLaunchObject() == object) return ev->GetLaunchSeq();
  }
  return -1;
}

CSeq* CSeq::GetObjectSeqRecord(CSong& song) const noexcept {
  const std::int32_t ref = GetObjectSeq(song);
  return ref == -1 ? song.SentinelSeq() : song.GetSeq(ref);
}

CEv* GetSeqEvents(CSeq* seq) noexcept {
  return reinterpret_cast<CEv*>(seq->bytes + seq->GetHeaderSize());
}

CEv* GetFirstEvent(CSeq* seq) noexcept {
  CEv* p = GetSeqEvents(seq);
  CEv* first = p;
  while (!p->IsEnd() && p->IsExt()) ++p;
  // Parts in front of the first main event belong to nothing: they become
  // deleted events at position 0.
  for (CEv* q = first; q < p; ++q) {
    q->MarkDeleted();
    q->SetPosition(0);
  }
  return p;
}

std::int64_t GetRecordLength756(const CSeq* seq) noexcept {
  return TSignedPureLength(base::LoadBES64(seq->bytes + CSeq::kLength756));
}

std::int64_t GetRecordLength756SongRel(const CSeq* seq) noexcept {
  return ClockAdd(GetRecordLength756(seq), kSongStartClock);
}

void SetRecordClock592(CSeq* seq, std::int64_t clock) noexcept {
  static constexpr std::int64_t kMax = MakeClock(0x3FFE3DFF, 0);
  if (ClockHigh(clock) <= 239) {
    clock = kSixteenthClock;
  } else if (clock > kMax) {
    clock = kMax;
  }
  base::StoreBES64(seq->bytes + CSeq::kClock592, clock);
}

// --- track entries ---

std::int32_t CTrackEntry::GetEnvObject() const noexcept {
  return LoadBES32(bytes + kObjectRef);
}
void CTrackEntry::SetEnvObject(std::int32_t ref) noexcept {
  StoreBES32(bytes + kObjectRef, ref);
}
std::int32_t CTrackEntry::GetNameRef() const noexcept {
  return LoadBES32(bytes + kNameRef);
}
void CTrackEntry::SetNameRef(std::int32_t ref) noexcept {
  StoreBES32(bytes + kNameRef, ref);
}

namespace {
void SetBit(std::uint8_t& b, std::uint8_t mask, bool on) {
  b = on ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
}
}  // namespace

void CTrackEntry::SetMuteBit(bool on) noexcept {
  SetBit(bytes[3], 0x01, on);
}
void CTrackEntry::SetSwitch2Bit(bool on) noexcept {
  SetBit(bytes[3], 0x02, on);
}
void CTrackEntry::SetFlag3Bit3(bool on) noexcept {
  SetBit(bytes[3], 0x08, on);
}
void CTrackEntry::SetFlag2(bool on) noexcept {
  SetBit(bytes[2], 0x04, on);
}
void CTrackEntry::SetFlag6Clear(bool on) noexcept {
  SetBit(bytes[2], 0x40, !on);
}
void CTrackEntry::SetContinuation(bool on) noexcept {
  SetBit(bytes[52], 0x01, on);
}
void CTrackEntry::SetFlag52Bit1(bool on) noexcept {
  SetBit(bytes[52], 0x02, on);
}

CTrackEntry* CTrackEntry::GetGroupStart() noexcept {
  CTrackEntry* e = this;
  while (e->IsContinuation()) --e;
  return e;
}

bool CTrackEntry::GetEffectiveMute() const {
  if (Engine().TrackSwitchesFollowChannelStrip) {
    const std::int32_t state = GetChannelStripMute(GetEnvObject());
    if (state >= 0) return (state & 1) != 0;
  }
  return IsMute();
}

bool CTrackEntry::GetEffectiveSwitch2() const {
  if (Engine().TrackSwitchesFollowChannelStrip) {
    const std::int32_t state = GetChannelStripSwitch2(GetEnvObject());
    if (state >= 0) return state > 0;
  }
  return IsSwitch2();
}

bool CTrackEntry::HasLinkedMute() const {
  return Engine().TrackSwitchesFollowChannelStrip && GetChannelStripMute(GetEnvObject()) >= 0;
}

bool CTrackEntry::HasLinkedSwitch2() const {
  return Engine().TrackSwitchesFollowChannelStrip && GetChannelStripSwitch2(GetEnvObject()) >= 0;
}

namespace {

// The common path of SetMute and SetSwitch2: which = 0 mute, 1 second switch.
std::int32_t SetTrackSwitch(CTrackEntry* entry, std::int32_t which, bool on) {
  const std::int32_t object = entry->GetEnvObject();
  if (Engine().TrackSwitchesFollowChannelStrip) {
    const std::int32_t state =
        which == 0 ? GetChannelStripMute(object) : GetChannelStripSwitch2(object);
    if (state >= 0)
      return which == 0 ? SetChannelStripMute(object, on) : SetChannelStripSwitch2(object, on);
  }
  std::int32_t status = 0;
  if (GetFreezeState(object) > 0) {
    if (CSong* song = CurrentSong()) {
      status = song->SyncTrackFlagForObject(entry, which, on, true);
      if (status < 0) return -1;
      if (status > 0) PostWindowCmd(259);
    }
  }
  if (which == 0) {
    entry->SetMuteBit(on);
  } else {
    entry->SetSwitch2Bit(on);
  }
  return status;
}

}  // namespace

std::int32_t CTrackEntry::SetMute(bool on) {
  return SetTrackSwitch(this, 0, on);
}
std::int32_t CTrackEntry::SetSwitch2(bool on) {
  return SetTrackSwitch(this, 1, on);
}

// --- parameter blocks ---

void SeqParamBlock::Clear(SeqParamBlock* block) noexcept {
  std::memset(block->bytes, 0, sizeof block->bytes);
}

void SeqParamBlock::CopyFields(SeqParamBlock* target, const SeqParamBlock* source) noexcept {
  std::memmove(target->bytes, source->bytes, sizeof target->bytes);
}

void SeqParamBlock80::Init(SeqParamBlock80* block, std::int16_t value, std::uint8_t a,
                           std::uint8_t b, std::uint8_t c) noexcept {
  std::memset(block->bytes, 0, sizeof block->bytes);
  StoreBES16(block->bytes, value);
  block->bytes[34] = a;
  block->bytes[33] = b;
  block->bytes[35] = c;
  CEv* reals = block->RealsPart();
  reals->InitExtPart(Type_RealsExtEv);
  reals->bytes[1] = 6;
  reals->bytes[6] = 0x86;
}

void SeqParamBlock80::Assign(SeqParamBlock80* target, const SeqParamBlock80* source) noexcept {
  if (target == source) return;
  std::memcpy(target->bytes, source->bytes, 36);
  target->RealsPart()->AssignRealsExt(*reinterpret_cast<const CEv*>(source->bytes + 36));
  std::memcpy(target->bytes + 52, source->bytes + 52, 28);
}

}  // namespace pdx
