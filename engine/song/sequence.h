// The sequence record (MSEQ): an 814-byte stored header, for a folder its
// 60-byte track entries, then the events up to the end marker. All fields
// are big-endian at fixed offsets.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "song/block_header.h"
#include "song/clock.h"
#include "song/event.h"

namespace pdx {

class CSong;
struct CTrackEntry;

struct CSeq {
  std::uint8_t bytes[814];

  // Field offsets.
  static constexpr int kHeaderSize16 = 0;
  static constexpr int kHeaderSize32 = 4;
  static constexpr int kTrackBytes32 = 12;
  static constexpr int kUnicodeName = 16;
  static constexpr int kFlagWord544 = 544;
  static constexpr int kTrackBytes16 = 546;
  static constexpr int kWord550 = 550;
  static constexpr int kNameLead = 556;
  static constexpr int kName = 557;
  static constexpr int kNameSize = 31;
  static constexpr int kClock592 = 592;
  static constexpr int kSignatureRef = 600;
  static constexpr int kKindFlags = 604;
  static constexpr int kParamBlock36 = 608;
  static constexpr int kWord610 = 610;
  static constexpr int kWord612 = 612;
  static constexpr int kSourceRef = 648;
  static constexpr int kParamBlock80 = 656;
  static constexpr int kField736 = 736;
  static constexpr int kObjectRef = 740;
  static constexpr int kWord752 = 752;
  static constexpr int kLength756 = 756;
  static constexpr int kFirstTrack = 814;
  static constexpr int kTrackEntrySize = 60;

  // Kind flags (bytes 604-605).
  static constexpr std::uint16_t kKindFolder = 0x2;
  static constexpr std::uint16_t kKindMidiTakeFolder = 0x20;
  static constexpr std::uint16_t kKindAudioTakeFolder = 0x40;

  std::uint32_t GetHeaderSize() const noexcept;
  void SetHeaderSize(std::uint32_t size) noexcept;
  // Header size += delta; switches to the escape from 32768 on and stays
  // escaped once it is.
  void AddHeaderSize(std::int32_t delta) noexcept;
  std::uint32_t GetTrackBytes() const noexcept;
  // Track byte count += delta (-4711 escape from 32768 on, else 32-bit cleared).
  void AddTrackBytes(std::int32_t delta) noexcept;
  void SetTrackBytes(std::uint32_t count) noexcept;
  // Track bytes / 60; mode 1 counts only entries whose IsFlag2 is clear.
  std::int32_t CountTracks(std::int32_t mode) const noexcept;
  // 0-based index; null for a bad index.
  CTrackEntry* GetTrackEntry(std::int64_t index) noexcept;
  CTrackEntry* GetTrackEntryCounted(std::int64_t index, std::int32_t mode) noexcept;

  std::uint16_t GetKindFlags() const noexcept;
  void SetKindFlags(std::uint16_t flags) noexcept;
  bool IsFolder() const noexcept { return (GetKindFlags() & kKindFolder) != 0; }
  bool IsTakeFolder() const noexcept;
  std::uint16_t GetFlagWord544() const noexcept;
  void SetFlagWord544(std::uint16_t v) noexcept;

  char* GetNamePtr() noexcept { return reinterpret_cast<char*>(bytes + kName); }
  const char* GetNamePtr() const noexcept { return reinterpret_cast<const char*>(bytes + kName); }
  // The name (up to 31 bytes, zero-filled); never cuts a multi-byte character.
  void SetName(const char* name) noexcept;
  // Writes the text (leading blank included) from byte 556 on, `size`
  // bytes zero-filled, byte 587 = 0, and the same text as Unicode name.
  void SetNameWithUnicode(const char* text, std::int32_t size) noexcept;
  void SetNameFromNSString(std::string_view text) noexcept;
  // " %@" of the localized key: a blank, then the text.
  void SetLocalizedName(const char* key) noexcept;
  // The stored Unicode name (UTF-16 code units).
  std::u16string GetUnicodeName() const;

  // The byte-offset reference in the song's sequence table, -1 when absent.
  std::int32_t GetSeqRef(const CSong& song) const noexcept;
  std::int32_t GetField736() const noexcept;
  void SetField736(std::int32_t v) noexcept;
  std::int32_t GetObjectRef() const noexcept;
  void SetObjectRef(std::int32_t v) noexcept;
  std::int32_t GetSourceRef() const noexcept;
  std::int32_t GetSignatureRef() const noexcept;
  std::int64_t GetClock592() const noexcept;
  // The object sequence: the launched sequence of the first launch of the
  // song's top level whose object word matches this sequence's object.
  std::int32_t GetObjectSeq(CSong& song) const noexcept;
  bool HasObjectSeq(CSong& song) const noexcept { return GetObjectSeq(song) != -1; }
  CSeq* GetObjectSeqRecord(CSong& song) const noexcept;
  std::uint8_t* ParamBlock36() noexcept { return bytes + kParamBlock36; }
  std::uint8_t* ParamBlock80() noexcept { return bytes + kParamBlock80; }

  // --- selection (song/event_selection.h) ---
  // For a take folder: any of its launches selected; false otherwise.
  bool HasSelectedEvents() noexcept;

  // --- regions (song/regions.h) ---
  CEv* GetFirstLaunch() noexcept;
  // The first MIDI launch of the sequence (kind 1) or audio launch (kind 2)
  // of the target; the empty event list when none.
  CEv* FindLaunchByTarget(std::uint32_t kind, std::int32_t ignored, std::int32_t seq_ref,
                          std::int32_t file_ref, std::int32_t third) noexcept;
  // Makes the sequence an alias of the source (one level of aliases is
  // resolved); with append_suffix, " Alias" is appended to the name.
  void MakeAlias(std::int32_t source_ref, std::int32_t append_suffix) noexcept;
  CEv* FindPlainTakeLaunch() noexcept;
  CEv* FindMidiTakeLaunch(std::int32_t take) noexcept;
  CEv* FindAudioTakeLaunch(std::int32_t take) noexcept;
  void CollectAudioTakeLaunches(std::int32_t take, std::vector<CEv*>* list) noexcept;
  void CollectTakeLaunches(std::int32_t take, std::vector<CEv*>* list) noexcept;
  CEv* FindTakeLaunchCovering(std::int32_t take, const CEv* region, std::int32_t mode) noexcept;
  void GetTakeWindow(std::int64_t* start, std::int64_t* end) noexcept;
};
static_assert(sizeof(CSeq) == 814, "the sequence header is 814 bytes");
static_assert(alignof(CSeq) == 1);
using MSEQ = CSeq;

// First part behind the header (record + header size).
CEv* GetSeqEvents(CSeq* seq) noexcept;
// First main event; stray extension parts in front are turned into deleted
// events at position 0 (repaired in place, silently).
CEv* GetFirstEvent(CSeq* seq) noexcept;
// Bytes 756-763 as a length; the variant adds 38400 ticks.
std::int64_t GetRecordLength756(const CSeq* seq) noexcept;
std::int64_t GetRecordLength756SongRel(const CSeq* seq) noexcept;
// Stores a clock at bytes 592-599 clamped to 240:0 ... 0x3FFE3DFF:0.
void SetRecordClock592(CSeq* seq, std::int64_t clock) noexcept;

// The 60-byte track entry of a folder.
struct CTrackEntry {
  std::uint8_t bytes[60];

  static constexpr int kNameRef = 4;
  static constexpr int kObjectRef = 8;
  static constexpr int kKeyPart = 32;

  std::uint8_t GetByte1() const noexcept { return bytes[1]; }
  void SetByte1(std::uint8_t v) noexcept { bytes[1] = v; }
  std::int32_t GetEnvObject() const noexcept;
  void SetEnvObject(std::int32_t ref) noexcept;
  // The text-record reference of the track's name (0 = none).
  std::int32_t GetNameRef() const noexcept;
  void SetNameRef(std::int32_t ref) noexcept;
  bool IsMute() const noexcept { return (bytes[3] & 0x01) != 0; }
  void SetMuteBit(bool on) noexcept;
  bool IsSwitch2() const noexcept { return (bytes[3] & 0x02) != 0; }
  void SetSwitch2Bit(bool on) noexcept;
  bool IsFlag3Bit3() const noexcept { return (bytes[3] & 0x08) != 0; }
  void SetFlag3Bit3(bool on) noexcept;
  bool IsFlag2() const noexcept { return (bytes[2] & 0x04) != 0; }
  void SetFlag2(bool on) noexcept;
  // Bit 6 of byte 2 is stored inverted.
  bool IsFlag6Clear() const noexcept { return (bytes[2] & 0x40) == 0; }
  void SetFlag6Clear(bool on) noexcept;
  bool IsContinuation() const noexcept { return (bytes[52] & 0x01) != 0; }
  void SetContinuation(bool on) noexcept;
  bool IsFlag52Bit1() const noexcept { return (bytes[52] & 0x02) != 0; }
  void SetFlag52Bit1(bool on) noexcept;
  // Steps back 60 bytes at a time while the entry continues the one before.
  CTrackEntry* GetGroupStart() noexcept;
  // Mute and second switch as the user sees them (channel strip or stored).
  bool GetEffectiveMute() const;
  bool GetEffectiveSwitch2() const;
  bool HasLinkedMute() const;
  bool HasLinkedSwitch2() const;
  // Sets the state (channel strip or stored bit, with propagation over the
  // tracks of a frozen object); -1 when the propagation finds a conflict.
  std::int32_t SetMute(bool on);
  std::int32_t SetSwitch2(bool on);
};
static_assert(sizeof(CTrackEntry) == 60, "a track entry is 60 bytes");

// The 36-byte parameter block at byte 608.
struct SeqParamBlock {
  std::uint8_t bytes[36];
  static void Clear(SeqParamBlock* block) noexcept;
  static void CopyFields(SeqParamBlock* target, const SeqParamBlock* source) noexcept;
};
static_assert(sizeof(SeqParamBlock) == 36);

// The 80-byte parameter block at byte 656; bytes 36-51 are a
// Type_RealsExtEv part.
struct SeqParamBlock80 {
  std::uint8_t bytes[80];
  static void Init(SeqParamBlock80* block, std::int16_t value, std::uint8_t a, std::uint8_t b,
                   std::uint8_t c) noexcept;
  static void Assign(SeqParamBlock80* target, const SeqParamBlock80* source) noexcept;
  CEv* RealsPart() noexcept { return reinterpret_cast<CEv*>(bytes + 36); }
};
static_assert(sizeof(SeqParamBlock80) == 80);

}  // namespace pdx
