// The 16-byte event part. Every item of a song (notes, controllers, tempo,
// meta events, region launches) is one main part optionally followed by
// extension parts; the parts of a sequence lie back to back and end with
// the end marker. The layout is a stored big-endian format, so a CEv is a
// plain 16-byte record read and written through the byte-order helpers.
//
//   bytes 0-7   clock word: bit 63 Ext flag, bits 32-62 ticks, bits 16-31
//               fraction, byte 6 = 0, byte 7 = status ("MB0")
//   bytes 8-11  flags word: bit 31 Selected, bit 30 InterEv; byte 10 flag
//               byte; bytes 10-11 the signed 16-bit "MB1" (byte 11 = data 1)
//   bytes 12-15 "MB2" (byte 12 = data 2)
//
// An extension part (CExtEv) has the Ext flag set; byte 0 is its type code
// (128-191), byte 1 the second type byte for type 160.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/clock.h"

namespace pdx {

class CSong;
struct CSeq;
struct CTrackEntry;
struct LaunchInfo;
struct TrackIndex;

// Extension-part type codes.
enum ExtEvType : std::int32_t {
  Type_Indep = 128,
  Type_StemBeam = 129,
  Type_HeadTieEnh = 130,
  Type_XYShift = 131,
  Type_Tuplet = 132,
  Type_Accent = 133,
  Type_XYPos = 134,
  Type_Color = 135,
  Type_PrivateExtEv = 136,
  Type_LengthExtEv = 137,
  Type_RealsExtEv = 138,
  Type_LengthSignedExtEv = 139,
  Type_ExtendedType1 = 160,
  Type_TormishData = 171,
  Type_AuMtrxCrv = 172,
  Type_AuMatrix = 173,
  Type_AuMtrxSec = 174,
  Type_ObjID = 175,
  Type_Shield = 176,
  Type_TempQua = 177,
  Type_ChrdEvExt = 178,
  Type_Articulat = 179,
  Type_TempoCurv = 180,
  Type_FinerClk = 181,
  Type_TimeStr = 182,
  Type_OrigVal = 183,
  Type_MixDest = 184,
  Type_Magic = 185,
  Type_CompRes = 186,
  Type_Curve = 187,
  Type_AudioLaunch = 188,
  Type_LockSmpte = 190,
  Type_Original = 191,
};

// Flag byte (byte 10) bits.
inline constexpr std::uint8_t kEvFlagSavedSelection = 0x01;
inline constexpr std::uint8_t kEvFlagHasLength = 0x02;
inline constexpr std::uint8_t kEvFlagBit4 = 0x10;
inline constexpr std::uint8_t kEvFlagBit5 = 0x20;
inline constexpr std::uint8_t kEvFlagSelectionTouched = 0x40;

// Tempo values are clamped to this range wherever they are stored.
inline constexpr std::int32_t kMinTempo = 50000;
inline constexpr std::int32_t kMaxTempo = 9900000;

// Launch kinds (status of a launch's main part).
inline constexpr std::uint32_t kLaunchKindMidi = 1;
inline constexpr std::uint32_t kLaunchKindAudio = 2;
inline constexpr std::uint32_t kLaunchKind28 = 4;
inline constexpr std::uint32_t kLaunchKindNone = 0xFFFE;

struct CEv {
  std::uint8_t bytes[16];

  // --- clock and position ---
  std::int64_t GetClockWord() const noexcept;
  // Clock word with the low 16 bits cleared, sign kept.
  std::int64_t GetPureClock() const noexcept;
  // Clock word with the sign bit and the low 16 bits cleared.
  TPureClock GetPosition() const noexcept;
  // No effect on an extension part; a negative clock stores 0.
  void SetPosition(std::int64_t clock) noexcept;
  void SetPositionAndStatus(std::int64_t clock, std::uint8_t status) noexcept;
  // Stores the clock's high word as given (no clamping, Ext flag included).
  void SetPositionKeepStatus(std::int64_t clock) noexcept;
  void SetClockAndStatus(std::int64_t clock, std::uint8_t status) noexcept;
  // Stores the value with the part's own Ext flag kept.
  void SetClockWord(std::int64_t value) noexcept;
  // Replaces bits 16-47 of the clock word by those of the clock.
  void SetTickField(std::int64_t clock) noexcept;
  // Song-relative position: position + 38400 ticks - song start.
  std::int64_t GetSongRelClock() const noexcept;
  void SetSongRelClock(std::int64_t clock) noexcept;
  // End-of-sequence test (high word, read signed, above 0x3FFFFFFE).
  bool IsEnd() const noexcept;
  // Sets or clears the Ext flag; returns the second 32-bit word.
  std::uint32_t SetExt(bool on) noexcept;
  bool IsExt() const noexcept { return (bytes[0] & 0x80) != 0; }

  // --- status, data and flags ---
  std::uint8_t GetStatus() const noexcept { return bytes[7]; }
  void SetStatus(std::uint8_t s) noexcept { bytes[7] = s; }
  std::uint8_t GetData1() const noexcept { return bytes[11]; }
  std::uint8_t GetData2() const noexcept { return bytes[12]; }
  std::uint32_t GetFlagsWord() const noexcept;
  void SetFlagsWord(std::uint32_t v) noexcept;
  std::uint8_t GetFlagByte() const noexcept { return bytes[10]; }
  std::int16_t GetMB1() const noexcept;
  void SetMB1(std::int16_t v) noexcept;
  bool IsSelected() const noexcept { return (bytes[8] & 0x80) != 0; }
  bool IsInterEv() const noexcept { return (bytes[8] & 0x40) != 0; }
  bool HasLength() const noexcept { return (bytes[10] & kEvFlagHasLength) != 0; }
  // Bytes 1 to 15 by index (clamped); the read value is sign-extended.
  std::int32_t GetByte(std::int32_t n) const noexcept;
  void SetByte(std::int32_t n, std::int32_t v) noexcept;
  // Sets or clears bit 31 of the flags word; returns MB2.
  std::uint32_t SetSelected(bool on) noexcept;
  // Sets bit 1 of byte 10; clearing it also stores the length "none".
  void SetHasLength(bool on) noexcept;
  void SetFlagBit4(bool on) noexcept;
  void SetFlagBit5(bool on) noexcept;
  void SetFlagBit6(bool on) noexcept;
  void SetSavedSelection(bool on) noexcept;
  void SetFlagBit28(bool on) noexcept;
  void SetByteBits(std::int32_t n, std::uint8_t mask, std::uint8_t value) noexcept;
  void SetBitsInByte(std::int32_t n, std::uint8_t mask, bool on) noexcept;
  // Bytes 4-7 of the second part for a tempo event, else bytes 12-15.
  std::uint32_t GetMB2() const noexcept;
  // Tempo events: clamped into the second part; others: bytes 12-15.
  // Returns whether the event is a tempo event.
  bool SetMB2(std::uint32_t value) noexcept;
  std::int32_t Get14BitValue() const noexcept;
  void Set14BitValue(std::int32_t value) noexcept;

  // --- length (held in the second part, bytes 8-13) ---
  std::int64_t GetLength() const noexcept;
  std::int64_t GetLengthIfSet() const noexcept;
  bool HasUnboundedLength() const noexcept;
  // Clamped to 240:0 ... 0x3FFFFFFF:0.
  void SetLengthClamped(std::int64_t clock) noexcept;
  void SetLengthUnclamped(std::int64_t clock) noexcept;
  // Bytes 8-13 of this part itself.
  void StoreLengthField(std::int64_t clock) noexcept;
  std::int64_t ReadPartLength() const noexcept;

  // --- kind tests (all false for an extension part) ---
  bool IsNote() const noexcept;
  bool IsNoteOn() const noexcept;
  bool IsLaunch() const noexcept;
  bool IsMidiLaunch() const noexcept;
  bool IsAudioLaunch() const noexcept;
  bool IsLaunch28() const noexcept;
  bool IsFamily60() const noexcept;
  bool IsFamily70() const noexcept;
  bool IsFamily70Special() const noexcept;
  bool IsStatus12() const noexcept;
  // Status family 0x60, first data byte 0x7F and an extension part behind.
  bool HasTempoExt() const noexcept;
  bool IsDeleted() const noexcept { return !IsExt() && !IsEnd() && bytes[7] == 0; }

  // --- parts ---
  std::int32_t GetPartCount() const noexcept;
  std::int32_t CountParts() const noexcept;
  std::int32_t DistanceToNextMain() const noexcept;
  bool HasThirdPart() const noexcept;
  std::int32_t GetExtType() const noexcept;
  void SetExtType(std::int32_t type) noexcept;
  CEv* FindExtPart(std::int32_t type, bool include_tempo) noexcept;
  // Inserts room in the current song's memory behind the event's parts.
  CEv* AddExtPart(std::int32_t type) noexcept;
  bool IsOwnExtPart() const noexcept;
  bool NextPartIsOwnExt() const noexcept;
  void MarkDeleted() noexcept;
  CEv* Next() noexcept { return this + 1; }
  const CEv* Next() const noexcept { return this + 1; }
  // The next main part behind this one (skips its extension parts).
  CEv* NextMain() noexcept { return this + DistanceToNextMain(); }

  // --- extension payloads ---
  // Copies bytes 6 and 1-5 of a Type_RealsExtEv part into this part after
  // making it a fresh Type_RealsExtEv part.
  void AssignRealsExt(const CEv& source) noexcept;
  bool SameExtPayload(const CEv& other) const noexcept;

  // --- launches (the fields the song layer reads) ---
  std::uint32_t GetLaunchKind() const noexcept;
  std::int32_t GetLaunchSeq() const noexcept;
  std::uint32_t SetLaunchSeq(std::int32_t reference) noexcept;
  std::int32_t GetLaunchObject() const noexcept;
  std::int32_t GetLaunchFileRef() const noexcept;
  std::int32_t GetLaunchThirdWord() const noexcept;
  std::int64_t GetRegionLength() const noexcept;

  // --- regions (song/regions.h, regions.cpp) ---
  // The launched sequence in the current song (null without a song).
  CSeq* GetLaunchedSeq() const noexcept;
  // For a MIDI launch its sequence, else the song's empty sentinel sequence.
  CSeq* GetMidiLaunchedSeq() const noexcept;
  // The first part of a MIDI launch's sequence, else the empty event list.
  CEv* GetMidiLaunchedEvents() const noexcept;
  CEv* GetLaunchedEvents() const noexcept;
  CEv* GetLaunchedFirstEvent() const noexcept;
  // The first launch / note of the launched sequence (or its end marker);
  // the B forms read the list without repairing stray parts in front.
  CEv* FirstLaunchInLaunched() const noexcept;
  CEv* FirstLaunchInLaunchedB() const noexcept;
  CEv* FirstNoteInLaunched() const noexcept;
  CEv* FirstNoteInLaunchedB() const noexcept;
  // Track field - 1, widened; SetTrackIndex stores index + 1.
  std::int64_t GetTrackIndex() const noexcept;
  void SetTrackIndex(std::int64_t index) noexcept;
  std::uint8_t GetTrackHighByte() const noexcept;
  CTrackEntry* GetLaunchTrackEntry(CSong* song, std::int32_t folder) const noexcept;
  void GetLaunchInfo(LaunchInfo* out) const noexcept;

  // Launch initialisers (each writes whole parts).
  void InitLaunch(std::int64_t clock, std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                  std::int64_t length, std::int32_t launch_word, std::int32_t track,
                  std::int32_t sequence, std::int32_t object) noexcept;
  void InitMidiLaunch() noexcept;
  void InitAudioLaunch() noexcept;
  void InitMidiLaunchWith(std::int64_t clock, std::uint8_t status, std::uint8_t data1,
                          std::uint8_t data2, std::int64_t length, std::int32_t launch_word,
                          std::int32_t track, std::int32_t sequence, std::int32_t object,
                          const CEv& reals) noexcept;
  void InitLaunchWithLength() noexcept;
  void InitAudioLaunchShort() noexcept;
  void InitMidiLaunchShort() noexcept;
  // Parts 3 to 5 of a launch (the event is its main part).
  void InitMidiLaunchTail() noexcept;
  void InitAudioLaunchTail() noexcept;
  void InitMidiLaunchParts() noexcept;
  void InitAudioLaunchParts() noexcept;

  // Region names and aliases.
  const char* GetRegionName() const noexcept;
  void SetRegionName(const char* name) noexcept;
  void SetAudioRegionName(CSong* song, const char* text) noexcept;
  std::string GetAudioRegionName(CSong* song) const;
  std::int32_t GetRegionNameObject(CSong* song) noexcept;
  std::int32_t GetRegionNameLength(CSong* song) noexcept;
  std::uint8_t* GetRegionNameData(CSong* song) noexcept;
  std::int32_t StoreRegionName(const void* data, std::int32_t length);
  std::int32_t StoreRegionNameData(const std::vector<std::uint8_t>* data);
  std::int32_t GetAliasSource() const noexcept;
  bool IsAlias() const noexcept;

  // Fields of the launched sequence's header.
  std::int16_t GetSeqParam0() const noexcept;
  void SetSeqParam0(std::int16_t v) noexcept;
  std::int16_t GetSeqParam14() const noexcept;
  void SetSeqParam14(std::int16_t v) noexcept;
  std::int16_t GetSeqParam16() const noexcept;
  void SetSeqParam16(std::int16_t v) noexcept;
  std::int64_t GetLaunchedLength() const noexcept;

  // Takes.
  void FirstPlainTake(TrackIndex* out) const noexcept;
  CEv* FirstPlainTakeLaunch() const noexcept;
  static std::int32_t SelectTakeAt(std::int32_t seq_ref, std::int64_t song_clock, bool exact,
                                   bool select, bool deselect_others) noexcept;

  // Audio file and key.
  std::int32_t GetAudioFileValue1008(CSong* song) const noexcept;
  bool AudioFileHasLink() const noexcept;
  bool AudioFileCount1090(CSong* song) const noexcept;
  bool AudioFileIsActive(CSong* song) const noexcept;
  bool AudioFileIsActiveFlag(CSong* song) const noexcept;
  std::int32_t GetKeyFollowTranspose(CSong* song) const noexcept;
  std::int32_t RegionFlagStub(CSong* song) const noexcept;
  void GetRegionTimesMidi(std::int32_t seq_ref, CSong* song, std::int64_t* out1, std::int64_t* out2,
                          std::int64_t* out3, std::int64_t* out4) const noexcept;
  void GetRegionTimesAudio(std::int32_t seq_ref, CSong* song, std::int64_t* out1,
                           std::int64_t* out2, std::int64_t* out3,
                           std::int64_t* out4) const noexcept;

  // --- selection (song/event_selection.h) ---
  void ToggleSelected() noexcept { bytes[8] ^= 0x80; }

  // --- event builders (song/event_builders.h) ---
  // Clears the part as a main part and stores the eight values as its four
  // words, two values a word, high half first.
  void FromHalfwords(const std::uint16_t values[8]) noexcept;

  // --- tempo event fields ---
  void InitAsTempoEvent() noexcept;
  void SetExtSamplePosition(std::int64_t sample_position) noexcept;
  void SetTempoThirdField(std::int32_t value) noexcept;

  // --- initialisers (each overwrites whole parts) ---
  void Init(std::int32_t kind) noexcept;
  void InitExtPart(std::int32_t type) noexcept;
  void MakeShortEvent(std::int64_t clock, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2, std::int32_t kind) noexcept;
  void MakeShortEvent(const std::int64_t* clock, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2, std::int32_t kind) noexcept;
  void InitLengthExt(std::int64_t length, std::uint8_t byte7, std::int64_t clock) noexcept;
  void InitNoteEvent() noexcept;  // two parts
  void InitEndMarker() noexcept;
  void InitRealsExt(std::uint8_t b6, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                    std::uint8_t b4, std::uint8_t b5, std::int64_t clock) noexcept;
  void InitWithPrivateExt() noexcept;  // two parts
  void InitWithLengthExt() noexcept;   // two parts
  void InitStatusF0() noexcept;
  void InitThreePartEvent() noexcept;  // three parts
  void InitStatus30Event() noexcept;   // three parts
  void InitTempoEvent(std::int64_t clock, std::int64_t sample_position, std::int32_t tempo,
                      std::int32_t value) noexcept;  // two parts
  void InitDefaultTempoEvent() noexcept;
  static void InitTempoCurvePart(CEv* part) noexcept;
};
static_assert(sizeof(CEv) == 16, "an event part is 16 bytes");
static_assert(alignof(CEv) == 1, "song data is only 2-byte aligned");

// Extension parts share the part layout; the type code tells them apart.
using CExtEv = CEv;

// Padded dump name of an extension type, or "unknown ExtEv".
const char* ExtEvTypeName(std::int32_t type) noexcept;
// One-line debug dumps of a part.
std::string DumpEvent(const CEv* part);
std::string DumpEventBytes(const CEv* part);

// The first main part at or after `ev` (skips stray extension parts);
// never walks past an end marker.
CEv* SkipExtParts(CEv* ev) noexcept;
// The first launch (status family 0x20) at or after the event, or the end marker.
CEv* FirstLaunchFrom(CEv* ev) noexcept;
// The first main event whose position is not before the clock, or the end marker.
CEv* SkipEventsBefore(CEv* list, std::int64_t clock) noexcept;
// Removes deleted events (status 0) with their extension parts from an
// event list of the current song; 1 when any were removed.
std::int32_t CompactEvents(CEv* first) noexcept;
// The 64-bit length of a 1/n note: 3840 / n ticks.
std::int64_t NoteLength(std::int32_t n) noexcept;

// The shared empty event list (one end event at 0x3FFFFFFF:FFFF0000,
// status 0), handed out for every missing entry. Parts behind it are
// cleared so readers that peek ahead stay inside the record.
CEv* EmptyEventList() noexcept;
// Writes the empty event list's values again (sequencer start-up).
void ResetEmptyEventList() noexcept;

}  // namespace pdx
