#include "song/event.h"

#include <fmt/format.h>

#include <cstring>
#include <utility>
#include <vector>

#include "base/endian.h"
#include "song/song.h"
#include "song/song_memory.h"

namespace pdx {

namespace {

using base::LoadBE16;
using base::LoadBE32;
using base::LoadBE64;
using base::LoadBES16;
using base::LoadBES32;
using base::StoreBE16;
using base::StoreBE32;
using base::StoreBE64;
using base::StoreBES16;
using base::StoreBES32;

constexpr std::uint64_t kExtFlag = 0x8000000000000000ull;

std::int32_t ClampTempo(std::int32_t t) noexcept {
  if (t < kMinTempo) return kMinTempo;
  if (t > kMaxTempo) return kMaxTempo;
  return t;
}

std::int32_t ClampByteIndex(std::int32_t n) noexcept {
  if (n < 1) return 1;
  if (n > 15) return 15;
  return n;
}

// Standard part counts by high nibble of the status byte.
constexpr std::int32_t kPartCounts[16] = {0, 3, 5, 3, 0, 1, 0, 1, 1, 2, 1, 1, 1, 1, 1, 0};

CEv g_empty_list[5];

}  // namespace

// --- clock helpers ---

std::int64_t TPureClock::ReadBE(const void* p) noexcept {
  return base::LoadBES64(p);
}

std::int64_t TPureClock::ReadPure(const void* p) noexcept {
  const auto* b = static_cast<const std::uint8_t*>(p);
  const std::uint32_t hi = LoadBE32(b);
  const std::uint32_t mid = LoadBE16(b + 4);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(hi) << 32) |
                                   (std::uint64_t{mid} << 16));
}

std::int64_t TPureClock::ReadPosition(const void* p) noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(ReadPure(p)) & ~kExtFlag);
}

std::int64_t TPureClock::Add(const void* a, const void* b) noexcept {
  return ClockAdd(ReadBE(a), ReadBE(b));
}

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) noexcept {
  if (c == 0) return 0x7FFF0000;
  const std::int64_t q = (static_cast<std::int64_t>(a) * b) / c;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(q)));
}

std::int64_t NoteLength(std::int32_t n) noexcept {
  if (n <= 0) return 0;
  return TicksToClock(3840 / n);
}

// --- clock and position ---

std::int64_t CEv::GetClockWord() const noexcept {
  return base::LoadBES64(bytes);
}

std::int64_t CEv::GetPureClock() const noexcept {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(GetClockWord()) &
                                   0xFFFFFFFFFFFF0000ull);
}

TPureClock CEv::GetPosition() const noexcept {
  return TPureClock(GetClockWord());
}

void CEv::SetPosition(std::int64_t clock) noexcept {
  if (IsExt()) return;
  if (clock < 0) clock = 0;
  SetPositionKeepStatus(clock);
}

void CEv::SetPositionAndStatus(std::int64_t clock, std::uint8_t status) noexcept {
  SetPosition(clock);
  bytes[7] = status;
}

void CEv::SetPositionKeepStatus(std::int64_t clock) noexcept {
  StoreBE32(bytes, static_cast<std::uint32_t>(ClockHigh(clock)));
  StoreBE16(bytes + 4, static_cast<std::uint16_t>(ClockLow(clock) >> 16));
  bytes[6] = 0;
}

void CEv::SetClockAndStatus(std::int64_t clock, std::uint8_t status) noexcept {
  SetPositionKeepStatus(clock);
  bytes[7] = status;
}

void CEv::SetClockWord(std::int64_t value) noexcept {
  const std::uint64_t ext = static_cast<std::uint64_t>(GetClockWord()) & kExtFlag;
  StoreBE64(bytes, (static_cast<std::uint64_t>(value) & ~kExtFlag) | ext);
}

void CEv::SetTickField(std::int64_t clock) noexcept {
  std::uint64_t word = static_cast<std::uint64_t>(GetClockWord());
  std::uint64_t field;
  if (ClockHigh(clock) == 0x7FFFFFFF && ClockLow(clock) != 0) {
    field = 0x0000FFFF00000000ull;
  } else {
    field = static_cast<std::uint64_t>(clock) & 0x0000FFFFFFFF0000ull;
  }
  word = (word & 0xFFFF00000000FFFFull) | field;
  StoreBE64(bytes, word);
}

std::int64_t CEv::GetSongRelClock() const noexcept {
  const CSong* song = CurrentSong();
  const std::int64_t start = song != nullptr ? song->SongStart() : kSongStartClock;
  return ClockAdd(ClockSub(GetPosition(), start), kSongStartClock);
}

void CEv::SetSongRelClock(std::int64_t clock) noexcept {
  const CSong* song = CurrentSong();
  const std::int64_t start = song != nullptr ? song->SongStart() : kSongStartClock;
  SetPosition(ClockSub(ClockAdd(clock, start), kSongStartClock));
}

bool CEv::IsEnd() const noexcept {
  return LoadBES32(bytes) > 0x3FFFFFFE;
}

std::uint32_t CEv::SetExt(bool on) noexcept {
  if (on) {
    bytes[0] |= 0x80;
  } else {
    bytes[0] &= 0x7F;
  }
  return LoadBE32(bytes + 4);
}

// --- status, data and flags ---

std::uint32_t CEv::GetFlagsWord() const noexcept {
  return LoadBE32(bytes + 8);
}
void CEv::SetFlagsWord(std::uint32_t v) noexcept {
  StoreBE32(bytes + 8, v);
}
std::int16_t CEv::GetMB1() const noexcept {
  return LoadBES16(bytes + 10);
}
void CEv::SetMB1(std::int16_t v) noexcept {
  StoreBES16(bytes + 10, v);
}

std::int32_t CEv::GetByte(std::int32_t n) const noexcept {
  return static_cast<std::int8_t>(bytes[ClampByteIndex(n)]);
}

void CEv::SetByte(std::int32_t n, std::int32_t v) noexcept {
  bytes[ClampByteIndex(n)] = static_cast<std::uint8_t>(v);
}

std::uint32_t CEv::SetSelected(bool on) noexcept {
  if (on) {
    bytes[8] |= 0x80;
  } else {
    bytes[8] &= 0x7F;
  }
  return LoadBE32(bytes + 12);
}

void CEv::SetHasLength(bool on) noexcept {
  if (on) {
    bytes[10] |= kEvFlagHasLength;
    return;
  }
  bytes[10] &= static_cast<std::uint8_t>(~kEvFlagHasLength);
  // The length lives in the part behind; a main part there is another
  // event and keeps its bytes.
  if (Next()->IsExt()) SetLengthClamped(kEndClock);
}

void CEv::SetFlagBit4(bool on) noexcept {
  SetBitsInByte(10, kEvFlagBit4, on);
}
void CEv::SetFlagBit5(bool on) noexcept {
  SetBitsInByte(10, kEvFlagBit5, on);
}
void CEv::SetFlagBit6(bool on) noexcept {
  SetBitsInByte(10, kEvFlagSelectionTouched, on);
}
void CEv::SetSavedSelection(bool on) noexcept {
  SetBitsInByte(10, kEvFlagSavedSelection, on);
}

void CEv::SetFlagBit28(bool on) noexcept {
  std::uint32_t w = GetFlagsWord();
  w = on ? (w | 0x10000000u) : (w & ~0x10000000u);
  SetFlagsWord(w);
}

void CEv::SetByteBits(std::int32_t n, std::uint8_t mask, std::uint8_t value) noexcept {
  const std::int32_t i = ClampByteIndex(n);
  bytes[i] = static_cast<std::uint8_t>((bytes[i] & ~mask) | (value & mask));
}

void CEv::SetBitsInByte(std::int32_t n, std::uint8_t mask, bool on) noexcept {
  const std::int32_t i = ClampByteIndex(n);
  bytes[i] =
      on ? static_cast<std::uint8_t>(bytes[i] | mask) : static_cast<std::uint8_t>(bytes[i] & ~mask);
}

std::uint32_t CEv::GetMB2() const noexcept {
  if (HasTempoExt()) return LoadBE32(Next()->bytes + 4);
  return LoadBE32(bytes + 12);
}

bool CEv::SetMB2(std::uint32_t value) noexcept {
  if (HasTempoExt()) {
    StoreBES32(Next()->bytes + 4, ClampTempo(static_cast<std::int32_t>(value)));
    return true;
  }
  StoreBE32(bytes + 12, value);
  return false;
}

std::int32_t CEv::Get14BitValue() const noexcept {
  return bytes[12] * 128 + GetMB1();
}

void CEv::Set14BitValue(std::int32_t value) noexcept {
  SetMB2(static_cast<std::uint32_t>(value >> 7) << 24);
  SetMB1(static_cast<std::int16_t>(value & 127));
}

// --- length ---

std::int64_t CEv::GetLength() const noexcept {
  return Next()->ReadPartLength();
}

std::int64_t CEv::GetLengthIfSet() const noexcept {
  return HasLength() ? GetLength() : kEndClock;
}

bool CEv::HasUnboundedLength() const noexcept {
  return HasLength() && (bytes[10] & kEvFlagBit4) == 0 && IsEndClock(GetLength());
}

void CEv::SetLengthClamped(std::int64_t clock) noexcept {
  if (ClockHigh(clock) <= 239) {
    clock = kSixteenthClock;
  } else if (clock > kEndClock) {
    clock = kEndClock;
  }
  Next()->StoreLengthField(clock);
}

void CEv::SetLengthUnclamped(std::int64_t clock) noexcept {
  Next()->StoreLengthField(clock);
}

void CEv::StoreLengthField(std::int64_t clock) noexcept {
  StoreBE32(bytes + 8, static_cast<std::uint32_t>(ClockHigh(clock)));
  StoreBE16(bytes + 12, static_cast<std::uint16_t>(ClockLow(clock) >> 16));
}

std::int64_t CEv::ReadPartLength() const noexcept {
  return MakeClock(LoadBES32(bytes + 8), static_cast<std::uint32_t>(LoadBE16(bytes + 12)) << 16);
}

// --- kind tests ---

bool CEv::IsNote() const noexcept {
  return !IsExt() && (bytes[7] & 0xF0) == 0x90;
}
bool CEv::IsNoteOn() const noexcept {
  return IsNote() && bytes[12] != 0;
}
bool CEv::IsLaunch() const noexcept {
  return !IsExt() && (bytes[7] & 0xF0) == 0x20;
}
bool CEv::IsMidiLaunch() const noexcept {
  return !IsExt() && bytes[7] == 0x20;
}
bool CEv::IsAudioLaunch() const noexcept {
  return !IsExt() && bytes[7] == 0x24;
}
bool CEv::IsLaunch28() const noexcept {
  return !IsExt() && bytes[7] == 0x28;
}
bool CEv::IsFamily60() const noexcept {
  return !IsExt() && (bytes[7] & 0xF0) == 0x60;
}
bool CEv::IsFamily70() const noexcept {
  return !IsExt() && (bytes[7] & 0xF0) == 0x70;
}
bool CEv::IsFamily70Special() const noexcept {
  return IsFamily70() && (bytes[11] == 59 || bytes[11] == 60 || bytes[11] == 61);
}
bool CEv::IsStatus12() const noexcept {
  return !IsExt() && bytes[7] == 0x12;
}
bool CEv::HasTempoExt() const noexcept {
  // The own fields first: the next part is read only for a tempo candidate.
  return IsFamily60() && bytes[11] == 0x7F && Next()->IsExt();
}

// --- parts ---

std::int32_t CEv::GetPartCount() const noexcept {
  if (bytes[7] == 0x24) return 5;
  if (bytes[7] == 0x12) return 2;
  return kPartCounts[bytes[7] >> 4];
}

std::int32_t CEv::CountParts() const noexcept {
  if (!this[1].IsExt()) return 1;
  if (!this[2].IsExt()) return 2;
  if (!this[3].IsExt()) return 3;
  return (this[4].bytes[0] & 0x80) != 0 ? 5 : 4;
}

std::int32_t CEv::DistanceToNextMain() const noexcept {
  std::int32_t d = 1;
  while (this[d].IsExt()) ++d;
  return d;
}

bool CEv::HasThirdPart() const noexcept {
  return this[1].IsExt() && this[2].IsExt();
}

std::int32_t CEv::GetExtType() const noexcept {
  if (!IsExt()) return 0;
  if (bytes[0] == 0xA0) return 0xA000 + bytes[1];
  return bytes[0];
}

void CEv::SetExtType(std::int32_t type) noexcept {
  if (((type >> 8) & 0xFF) == 0xA0) {
    bytes[0] = 0xA0;
    bytes[1] = static_cast<std::uint8_t>(type & 0xFF);
  } else {
    bytes[0] = static_cast<std::uint8_t>(type);
  }
}

CEv* CEv::FindExtPart(std::int32_t type, bool include_tempo) noexcept {
  if (!this[1].IsExt()) return nullptr;
  std::int32_t count;
  if (include_tempo && HasTempoExt()) {
    count = 2;
  } else if (IsFamily70()) {
    if (IsFamily70Special()) return nullptr;
    count = 1;
  } else {
    count = GetPartCount();
    if (count == 0) {
      if (!(include_tempo && IsFamily60())) return nullptr;
    }
  }
  CEv* p = this + 1;
  for (std::int32_t i = 0; i < count - 1; ++i, ++p) {
    if (!p->IsExt()) return nullptr;
  }
  for (; p->IsExt(); ++p) {
    if (p->bytes[0] == type) return p;
  }
  return nullptr;
}

CEv* CEv::AddExtPart(std::int32_t type) noexcept {
  CEv* ev = SkipExtParts(this);
  if (ev->IsEnd()) return nullptr;
  CEv* at = ev->NextMain();
  std::int32_t n = 1;
  if (type == Type_AuMtrxSec) {
    n = 4;
  } else if (type == Type_AuMtrxCrv || type == Type_AudioLaunch) {
    n = 2;
  }
  if (InsertEvents(at->bytes, n) != 0) return nullptr;
  at->InitExtPart(Type_PrivateExtEv);
  at->SetExtType(type);
  return at;
}

bool CEv::IsOwnExtPart() const noexcept {
  if (!IsExt()) return false;
  const std::int32_t t = GetExtType();
  if (t == Type_LengthExtEv || t == Type_LengthSignedExtEv || t == Type_AuMatrix ||
      t == Type_RealsExtEv || t == Type_Original) {
    return true;
  }
  const CEv* before = this - 1;
  if (before->IsExt()) return before->GetExtType() == Type_AuMatrix;
  if (before->IsNote()) return true;
  const std::uint8_t status = before->bytes[7];
  const std::uint8_t family = status & 0xF0;
  return family == 0x80 || family == 0x20 || family == 0x50 || family == 0x10 || status == 0x30;
}

bool CEv::NextPartIsOwnExt() const noexcept {
  if (IsExt()) return false;
  return Next()->IsExt() && Next()->IsOwnExtPart();
}

void CEv::MarkDeleted() noexcept {
  if (IsExt()) {
    SetExt(false);
    const CEv* main = this + 1;
    while (main->IsExt()) ++main;
    SetPosition(main->IsEnd() ? MakeClock(0x3FFFFFFE, 0xFFFF0000) : main->GetPosition().value);
  }
  bytes[7] = 0;
  StoreBE32(bytes + 8, 0x0000FFFFu);
  StoreBE32(bytes + 12, 0xFFFFFFFFu);
}

// --- extension payloads ---

void CEv::AssignRealsExt(const CEv& source) noexcept {
  if (&source == this) return;
  std::uint8_t keep[7];
  std::memcpy(keep, source.bytes, 7);
  InitExtPart(Type_RealsExtEv);
  bytes[6] = keep[6];
  for (int i = 1; i <= 5; ++i) bytes[i] = keep[i];
}

bool CEv::SameExtPayload(const CEv& other) const noexcept {
  static constexpr int kOrder[] = {6, 1, 2, 3, 4, 5};
  for (int i : kOrder) {
    if (bytes[i] != other.bytes[i]) return false;
  }
  return true;
}

// --- launches ---

std::uint32_t CEv::GetLaunchKind() const noexcept {
  if (IsExt()) return kLaunchKindNone;
  switch (bytes[7]) {
    case 0x20:
      return kLaunchKindMidi;
    case 0x24:
      return kLaunchKindAudio;
    case 0x28:
      return kLaunchKind28;
    default:
      return kLaunchKindNone;
  }
}

std::int32_t CEv::GetLaunchSeq() const noexcept {
  const std::uint32_t kind = GetLaunchKind();
  if (kind != kLaunchKindMidi && kind != kLaunchKindAudio) return -1;
  return LoadBES32(this[2].bytes + 4);
}

std::uint32_t CEv::SetLaunchSeq(std::int32_t reference) noexcept {
  const std::uint32_t kind = GetLaunchKind();
  if (kind == kLaunchKindMidi || kind == kLaunchKindAudio) StoreBES32(this[2].bytes + 4, reference);
  return kind;
}

std::int32_t CEv::GetLaunchObject() const noexcept {
  return LoadBES32(this[1].bytes + 4);
}
std::int32_t CEv::GetLaunchFileRef() const noexcept {
  return LoadBES32(this[2].bytes + 8);
}
std::int32_t CEv::GetLaunchThirdWord() const noexcept {
  return LoadBES32(this[2].bytes + 12);
}
std::int64_t CEv::GetRegionLength() const noexcept {
  return this[1].ReadPartLength();
}

// --- tempo event fields ---

void CEv::InitAsTempoEvent() noexcept {
  Init(1);
  Next()->Init(2);
  bytes[7] = 0x60;
  bytes[11] = 0x7F;
}

void CEv::SetExtSamplePosition(std::int64_t sample_position) noexcept {
  StoreBE32(Next()->bytes + 8, 0);
  StoreBE32(Next()->bytes + 12, static_cast<std::uint32_t>(sample_position));
}

void CEv::SetTempoThirdField(std::int32_t value) noexcept {
  CEv* second = Next();
  second->bytes[1] = static_cast<std::uint8_t>((value << 5) | (second->bytes[1] & 31));
}

// --- initialisers ---

void CEv::Init(std::int32_t kind) noexcept {
  std::memset(bytes, 0, sizeof bytes);
  if (kind == 2) {
    bytes[0] = static_cast<std::uint8_t>(Type_PrivateExtEv);
  } else if (kind == 3) {
    bytes[0] = static_cast<std::uint8_t>(Type_LengthExtEv);
  }
}

void CEv::InitExtPart(std::int32_t type) noexcept {
  Init(2);
  SetExtType(type);
}

void CEv::MakeShortEvent(std::int64_t clock, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2, std::int32_t kind) noexcept {
  Init(kind);
  if (kind == 1) SetPosition(clock);
  bytes[7] = status;
  bytes[11] = data1;
  SetMB2(static_cast<std::uint32_t>(data2) << 24);
}

void CEv::MakeShortEvent(const std::int64_t* clock, std::uint8_t status, std::uint8_t data1,
                         std::uint8_t data2, std::int32_t kind) noexcept {
  MakeShortEvent(clock != nullptr ? *clock : 0, status, data1, data2, kind);
}

void CEv::InitLengthExt(std::int64_t length, std::uint8_t byte7, std::int64_t clock) noexcept {
  Init(3);
  StoreLengthField(length);
  bytes[7] = byte7;
  SetTickField(clock);
}

void CEv::InitNoteEvent() noexcept {
  MakeShortEvent(std::int64_t{0}, 0x90, 0, 64, 1);
  Next()->InitLengthExt(MakeClock(1, 0), 0, 0);
}

void CEv::InitEndMarker() noexcept {
  std::memset(bytes, 0, sizeof bytes);
  StoreBE32(bytes, 0x3FFFFFFFu);
}

void CEv::InitRealsExt(std::uint8_t b6, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                       std::uint8_t b4, std::uint8_t b5, std::int64_t clock) noexcept {
  InitExtPart(Type_RealsExtEv);
  bytes[6] = b6;
  bytes[1] = b1;
  bytes[2] = b2;
  bytes[3] = b3;
  bytes[4] = b4;
  bytes[5] = b5;
  StoreLengthField(clock);
}

void CEv::InitWithPrivateExt() noexcept {
  Init(1);
  Next()->Init(2);
}

void CEv::InitWithLengthExt() noexcept {
  Init(1);
  Next()->Init(3);
}

void CEv::InitStatusF0() noexcept {
  Init(1);
  bytes[7] = 0xF0;
}

void CEv::InitThreePartEvent() noexcept {
  MakeShortEvent(std::int64_t{0}, 0, 0, 0, 1);
  this[1].Init(2);
  this[2].Init(2);
}

void CEv::InitStatus30Event() noexcept {
  InitThreePartEvent();
  bytes[7] = 0x30;
  this[1].bytes[7] = 0x30;
}

void CEv::InitTempoEvent(std::int64_t clock, std::int64_t sample_position, std::int32_t tempo,
                         std::int32_t value) noexcept {
  InitAsTempoEvent();
  SetPosition(clock);
  SetExtSamplePosition(sample_position);
  StoreBES32(Next()->bytes + 4, ClampTempo(tempo));
  SetTempoThirdField(value);
}

void CEv::InitDefaultTempoEvent() noexcept {
  InitAsTempoEvent();
  SetExtSamplePosition(0);
  StoreBES32(Next()->bytes + 4, kMinTempo);
  SetTempoThirdField(0);
  if (CEv* curve = FindExtPart(Type_TempoCurv, true)) InitTempoCurvePart(curve);
}

void CEv::InitTempoCurvePart(CEv* part) noexcept {
  part->InitExtPart(Type_TempoCurv);
}

// --- names and dumps ---

const char* ExtEvTypeName(std::int32_t type) noexcept {
  switch (type) {
    case Type_Indep:
      return "Type_Indep              ";
    case Type_StemBeam:
      return "Type_StemBeam           ";
    case Type_HeadTieEnh:
      return "Type_HeadTieEnh         ";
    case Type_XYShift:
      return "Type_XYShift            ";
    case Type_Tuplet:
      return "Type_Tuplet             ";
    case Type_Accent:
      return "Type_Accent             ";
    case Type_XYPos:
      return "Type_XYPos              ";
    case Type_Color:
      return "Type_Color              ";
    case Type_PrivateExtEv:
      return "Type_PrivateExtEv       ";
    case Type_LengthExtEv:
      return "Type_LengthExtEv        ";
    case Type_RealsExtEv:
      return "Type_RealsExtEv         ";
    case Type_LengthSignedExtEv:
      return "Type_LengthSignedExtEv  ";
    case Type_ExtendedType1:
      return "Type_ExtendedType1      ";
    case Type_TormishData:
      return "Type_TormishData        ";
    case Type_AuMtrxCrv:
      return "Type_AuMtrxCrv          ";
    case Type_AuMatrix:
      return "Type_AuMatrix           ";
    case Type_AuMtrxSec:
      return "Type_AuMtrxSec          ";
    case Type_ObjID:
      return "Type_ObjID              ";
    case Type_Shield:
      return "Type_Shield             ";
    case Type_TempQua:
      return "Type_TempQua            ";
    case Type_ChrdEvExt:
      return "Type_ChrdEvExt          ";
    case Type_Articulat:
      return "Type_Articulat          ";
    case Type_TempoCurv:
      return "Type_TempoCurv          ";
    case Type_FinerClk:
      return "Type_FinerClk           ";
    case Type_TimeStr:
      return "Type_TimeStr            ";
    case Type_OrigVal:
      return "Type_OrigVal            ";
    case Type_MixDest:
      return "Type_MixDest            ";
    case Type_Magic:
      return "Type_Magic              ";
    case Type_CompRes:
      return "Type_CompRes            ";
    case Type_Curve:
      return "Type_Curve              ";
    case Type_AudioLaunch:
      return "Type_AudioLaunch        ";
    case Type_LockSmpte:
      return "Type_LockSmpte          ";
    case Type_Original:
      return "Type_Original           ";
    default:
      return "unknown ExtEv           ";
  }
}

namespace {

std::string DumpHead(const CEv* part) {
  const auto w0 = static_cast<std::uint64_t>(LoadBE64(part->bytes));
  const auto w1 = static_cast<std::uint64_t>(LoadBE64(part->bytes + 8));
  return fmt::format("CEv    ({}): {:016x} {:016x} : Ext {:1d}", static_cast<const void*>(part), w0,
                     w1, part->IsExt() ? 1 : 0);
}

// printf's "%x" of a sign-extended value.
std::uint32_t AsPrintedHex(std::int32_t v) {
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::string DumpEvent(const CEv* part) {
  std::string line = DumpHead(part);
  if (part->IsExt()) return line;
  line += fmt::format(", PureClock {:016x}, MB0 {:02x}, MB1 {:04x}, MB2 {:08x}",
                      static_cast<std::uint64_t>(part->GetPureClock()), part->GetStatus(),
                      AsPrintedHex(part->GetMB1()), part->GetMB2());
  if (part->IsInterEv()) line += " InterEv";
  if (part->IsSelected()) line += " Selected";
  return line;
}

std::string DumpEventBytes(const CEv* part) {
  std::string line = DumpHead(part);
  if (part->IsExt()) {
    line += ", ";
    line += ExtEvTypeName(part->GetExtType());
    return line;
  }
  const TPureClock pos = part->GetPosition();
  const std::string where = fmt::format("{}:{:05}", pos.High(), pos.Low() >> 16);
  line += fmt::format(
      ", PureClock {:016x} = {:>27} (ohne SeqOffset), MB0 {:02x}, MB1 {:02x}, MB2 {:02x}",
      static_cast<std::uint64_t>(part->GetPureClock()), where, part->GetStatus(), part->GetData1(),
      part->GetData2());
  return line;
}

// --- walks over event lists ---

CEv* SkipExtParts(CEv* ev) noexcept {
  while (ev->IsExt()) ++ev;
  return ev;
}

CEv* FirstLaunchFrom(CEv* ev) noexcept {
  ev = SkipExtParts(ev);
  while (!ev->IsEnd()) {
    if (ev->IsLaunch()) return ev;
    ev = ev->NextMain();
  }
  return ev;
}

CEv* SkipEventsBefore(CEv* list, std::int64_t clock) noexcept {
  const std::int64_t limit = IsEndClock(clock) ? kLastClockBeforeEnd : clock;
  CEv* p = list;
  while (!p->IsEnd() && (p->IsExt() || p->GetClockWord() < limit)) ++p;
  return p;
}

std::int32_t CompactEvents(CEv* first) noexcept {
  CSong* song = CurrentSong();
  if (song == nullptr || first == nullptr || !song->Contains(first)) return 0;
  CEv* end = song->FindEndEvent(first);
  if (end == nullptr) return 0;
  // Runs of deleted events (with their extension parts), removed from the
  // last to the first so the earlier addresses stay valid.
  std::vector<std::pair<CEv*, std::int32_t>> runs;
  for (CEv* p = first; p < end;) {
    if (p->IsExt() || p->GetStatus() != 0) {
      ++p;
      continue;
    }
    CEv* q = p + 1;
    while (q < end && (q->IsExt() || q->GetStatus() == 0)) ++q;
    runs.emplace_back(p, static_cast<std::int32_t>(q - p));
    p = q;
  }
  if (runs.empty()) return 0;
  SongEditScope edit;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (ins(it->first->bytes, -16 * it->second) != 0) return 1;
  }
  return 1;
}

CEv* EmptyEventList() noexcept {
  static const bool initialised = [] {
    ResetEmptyEventList();
    return true;
  }();
  (void)initialised;
  return g_empty_list;
}

void ResetEmptyEventList() noexcept {
  for (CEv& part : g_empty_list) part.Init(1);
  g_empty_list[0].SetClockWord(MakeClock(0x3FFFFFFF, 0xFFFF0000));
}

}  // namespace pdx
