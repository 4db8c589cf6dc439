// The empty song, the recording vector and the song's save flags.
#include <cstring>

#include "base/alerts.h"
#include "base/endian.h"
#include "base/engine_hooks.h"
#include "base/engine_state.h"
#include "base/system_log.h"
#include "song/song.h"
#include "song/song_memory.h"
#include "song/song_objects.h"
#include "song/static_data.h"

namespace pdx {

namespace {

// Engine modifier bits of command, option and control held together.
constexpr std::int32_t kExportModifiers = 44;

inline constexpr const char* kExportFormatQuestion =
    "[2][Save the song in the current format?|Choose \\U201COlder Format\\U201D to save it for "
    "older "
    "program versions.][Current Format|Older Format]";

}  // namespace

void CSong::Init(std::int32_t second_flag, std::int32_t no_objects) {
  CurrentSongScope scope(this);
  {
    SongEditScope edit;
    const std::uint32_t capacity = Word(song_header::kCapacityEnd);
    const std::int8_t mark = EditMark();
    std::memset(base_, 0, 784);
    std::memset(base_ + 1568, 0, 2692 - 1568);
    SetWord(song_header::kCapacityEnd, capacity);
    SetEditMark(mark);

    SetHalf(song_header::kCreation1086, 784);
    SetWord(song_header::kRelocationBase, kAreaBase);
    SetHalf(song_header::kCreation374, -1);
    SetHalf(song_header::kCreation302, 784);
    SetWord(song_header::kIdent, kSongIdent);
    SetWord(song_header::kRootFolderRef, kRootFolderRef);
    SetHalf(song_header::kCreation8, 0);
    SetHalf(song_header::kBoundaryCountField, 0);
    SetHalf(song_header::kCreation4, static_cast<std::int16_t>(kSongFormatVersion));
    SetHalf(song_header::kCreation6, 21);
    SetSongSaveFlags(this, false);

    const std::uint32_t slots_start = kAreaBase + kFirstSlotOffset;
    for (int k = 0; k < kBoundaryCount; ++k) {
      SetBoundaryWord(k, slots_start);
      SetHalf(song_header::kBoundaryCountField,
              static_cast<std::int16_t>(Half(song_header::kBoundaryCountField) + 1));
    }
    std::uint8_t* sentinel = base_ + kFirstSlotOffset;
    InitDefaultSequence(sentinel);
    reinterpret_cast<CSeq*>(sentinel)->SetLocalizedName("*recording");
    std::uint8_t* rec_vec = sentinel + 814 + 16;
    SetBoundary(35, rec_vec);
    InitDefaultSequence(rec_vec);
    ClearRecVecLocked();
  }
  if (no_objects == 0) {
    EngineState& e = Engine();
    e.ObjectConstructionFlag = 1;
    SetSongObjects(NewSongObjects());
    e.ObjectConstructionFlag = 0;
    InitSongObjects(second_flag == 0 ? 1 : 0);
    EnsureTable25Entry();
  }
}

namespace {

// The smallest boundary word or slot content above an area address.
std::uint32_t NextWordAbove(const CSong& song, std::uint32_t a) {
  std::uint32_t best = 0;
  const std::uint32_t end = song.SentinelWord() - kAreaBase;
  for (std::uint32_t off = kFirstBoundaryOffset; off < end && off + 4 <= song.AllocationSize();
       off += 4) {
    const std::uint32_t v = song.Word(static_cast<int>(off));
    if (v > a && (best == 0 || v < best)) best = v;
  }
  return best;
}

// The bytes a block at an area address covers: its size value, or through
// the end event of an event list behind it when one is found below the
// used end.
std::uint32_t BlockExtentAt(const CSong& song, std::uint32_t a) {
  std::uint8_t* block = song.FromAreaAddress(a);
  if (block == nullptr) return 0;
  const std::uint32_t size = ReadBlockSize(block);
  const std::uint8_t* used = song.FromAreaAddress(song.Word(song_header::kUsedEnd));
  if (used == nullptr || block + size > used) return size;
  for (const auto* p = reinterpret_cast<const CEv*>(block + size); p->bytes <= used; ++p) {
    if (p->IsEnd()) return static_cast<std::uint32_t>(p->bytes + 16 - block);
  }
  return size;
}

}  // namespace

CEv* CSong::ClearRecVec(bool keep) {
  // An area that holds no song yet has no recording vector.
  if (Half(song_header::kBoundaryCountField) != kBoundaryCount || Sentinel() == nullptr)
    return nullptr;
  std::uint8_t* rec_vec = Boundary(35);
  const std::uint8_t* capacity = CapacityEnd();
  const char* damage = nullptr;
  if (rec_vec == nullptr || capacity == nullptr || rec_vec + kDefaultBlockSize > capacity) {
    damage = "Damaged project! (CSong::ClearRecVec: sevstart < MSEQ)";
  } else {
    const std::int16_t size = base::LoadBES16(rec_vec);
    const std::uint16_t word2 = base::LoadBE16(rec_vec + 2);
    if (size < 814 && (size <= 147 || (word2 & 0x40) != 0)) {
      damage = "Damaged project! (CSong::ClearRecVec: sevstart < MSEQ)";
    } else if ((size & 1) != 0) {
      damage = "Damaged project! (CSong::ClearRecVec: odd wSize)";
    } else if ((ToAreaAddress(rec_vec) & 1) != 0) {
      damage = "Damaged project! (CSong::ClearRecVec: odd pseq)";
    }
  }
  if (damage == nullptr) {
    auto* first = reinterpret_cast<CEv*>(rec_vec + base::LoadBES16(rec_vec));
    if (keep) {
      SetWord(song_header::kUsedEnd, 0);
      CEv* end = first;
      while (!end->IsEnd() && end->bytes < capacity) ++end;
      return end;
    }
    first->Init(1);
    first->SetClockWord(MakeClock(0x3FFFFFFF, 0xFFFF0000));
    SetUsedEnd(first->bytes);
    if ((ToAreaAddress(first) & 1) != 0)
      base::SystemLog("Damaged song! (CSong::ClearRecVec: odd recvec)");
    return first;
  }

  base::SystemLog(damage);
  // Rebuild the vector behind the highest block.
  std::uint32_t candidate = BoundaryWord(35);
  const std::uint32_t end = SentinelWord() - kAreaBase;
  for (std::uint32_t off = kFirstSlotOffset; off < end && off + 4 <= AllocationSize(); off += 4) {
    std::uint32_t v = Word(static_cast<int>(off));
    if (v >= candidate) {
      std::uint32_t above = NextWordAbove(*this, v);
      // The highest block has nothing above it: step over its extent so
      // that the new vector does not overwrite it.
      if (above == 0) above = v + BlockExtentAt(*this, v);
      if (above > candidate) candidate = above;
    }
  }
  candidate = (candidate + 1) & ~1u;
  SetBoundaryWord(35, candidate);
  std::uint8_t* rebuilt = FromAreaAddress(candidate);
  if (rebuilt == nullptr || capacity == nullptr ||
      rebuilt + kDefaultBlockSize + kUsedEndCarry > capacity) {
    return nullptr;
  }
  InitDefaultSequence(rebuilt);
  SetUsedEnd(rebuilt + 814);
  return reinterpret_cast<CEv*>(rebuilt + 814);
}

CEv* CSong::ClearRecVecLocked() {
  SongEditMarkScope mark(this);
  return ClearRecVec(false);
}

void CSong::EnsureTable25Entry() {
  if (CheckEntry(kTableEvents25, 0) >= 2) GetOrCreateEntry(kTableEvents25, 0, kDefaultBlockSize);
}

void SetSongSaveFlags(CSong* song, bool asking) {
  if (song == nullptr) return;
  song->SetByte(song_header::kSaveFlags,
                static_cast<std::uint8_t>(song->Byte(song_header::kSaveFlags) | 0x48));
  if (!asking || Engine().EngineActivity == 2) return;
  if (GetEngineModifiers() != kExportModifiers) return;
  if ((DoAlert(2, kExportFormatQuestion) & kAlertButtonMask) == 2)
    song->SetByte(song_header::kSaveFlags, 0x89);
}

}  // namespace pdx
