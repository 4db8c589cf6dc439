// The environment object record (CInstCommon) and the table of object types.
//
// An object is one block of the song's environment-object table: a 670-byte
// common header, the type's own data and then the cables, one 4-byte record
// per outlet, up to the block size. The block is part of the stored song, so
// it is a big-endian byte image read through the accessors below; a
// CInstCommon pointer is only a view of the block's first byte.
#pragma once

#include <array>
#include <cstdint>

#include "base/endian.h"
#include "song/block_header.h"

namespace pdx {

struct CEv;

// Byte offsets of the common header.
namespace env_offset {
inline constexpr int kBlockSize16 = 0;
inline constexpr int kBlockSize32 = 4;
inline constexpr int kOwnRef = 16;
inline constexpr int kTrackUpdateValue = 24;
inline constexpr int kLongNameId = 50;
inline constexpr int kCableListOffset32 = 54;
inline constexpr int kWorkFlags = 62;
inline constexpr int kState = 80;
inline constexpr int kType = 81;
inline constexpr int kFrameLeft = 82;
inline constexpr int kFrameTop = 84;
inline constexpr int kFrameWidth = 86;
inline constexpr int kFrameHeight = 88;
inline constexpr int kLayer = 90;
inline constexpr int kRepairWord = 92;
inline constexpr int kWord96 = 96;
inline constexpr int kCableListOffset16 = 114;
inline constexpr int kNameLead = 116;
inline constexpr int kNameText = 117;
inline constexpr int kIcon = 148;
inline constexpr int kOriginRef = 150;
inline constexpr int kKindByte = 152;
inline constexpr int kPlaybackDelay = 153;
inline constexpr int kFlags = 154;
inline constexpr int kColour = 155;
inline constexpr int kPartnerRef = 156;
inline constexpr int kTypeData = 670;
}  // namespace env_offset

// The name field: a lead byte and at most 31 bytes of text.
inline constexpr int kEnvNameFieldSize = 32;
inline constexpr int kEnvNameTextMax = 31;
// The smallest block an object can have (header plus 10 bytes of type data).
inline constexpr int kEnvObjectMinSize = 680;

// Flag bits of byte 154.
inline constexpr std::uint8_t kEnvFlagUnlisted = 0x01;
inline constexpr std::uint8_t kEnvFlagPropagation = 0x02;
inline constexpr std::uint8_t kEnvFlagMarkedForList = 0x04;
inline constexpr std::uint8_t kEnvFlagRemap = 0x08;
inline constexpr std::uint8_t kEnvFlagDefinitionList = 0x40;

// The busy mark of the work-flag byte (62): set while an object serves its
// cables, so an event coming back through a loop is dropped there.
inline constexpr std::uint8_t kEnvBusyMark = 0x20;

// Hidden states of byte 80.
inline constexpr std::int8_t kEnvStateContextInstrument = -69;
inline constexpr std::int8_t kEnvStateFolderObject = -128;

// Object types.
enum EnvObjectType : std::uint8_t {
  kEnvInstrument = 0,
  kEnvInterface = 1,
  kEnvPrinterPort = 2,
  kEnvNoOutput = 3,
  kEnvChannelSplitter = 4,
  kEnvMappedInstrument = 5,
  kEnvFader = 6,
  kEnvKeyboard = 7,
  kEnvArpeggiator = 8,
  kEnvMidiClick = 9,
  kEnvDelayLine = 10,
  kEnvVoiceLimiter = 11,
  kEnvChordMemorizer = 12,
  kEnvPhysicalInput = 13,
  kEnvSequencerInput = 14,
  kEnvTransformer = 15,
  kEnvSampleCell = 16,
  kEnvChannelStrip = 17,
  kEnvMultiInstrument = 18,
  kEnvMonitor = 19,
  kEnvTouchTracks = 20,
  kEnvType21 = 21,
  kEnvGMMixer = 22,
  kEnvAlias = 23,
  kEnvOrnament = 24,
  kEnvMacro = 25,
  kEnvRouter = 26,
  kEnvType27 = 27,
  kEnvType28 = 28,
  kEnvPerformance = 29,
};
inline constexpr int kEnvTypeCount = 30;

// Fixed slots (references) of the object table.
inline constexpr std::int32_t kEnvRefInterface = 4;
inline constexpr std::int32_t kEnvRefPrinterPort = 8;
inline constexpr std::int32_t kEnvRefMidiClick = 12;
inline constexpr std::int32_t kEnvRefFolderObject = 16;
inline constexpr std::int32_t kEnvRefSequencerInput = 20;
inline constexpr std::int32_t kEnvRefPhysicalInput = 24;
inline constexpr std::int32_t kEnvRefSampleCell = 28;
inline constexpr std::int32_t kEnvRefType21 = 32;
// Ordinary objects are placed from slot 16 upward.
inline constexpr std::int32_t kEnvFirstFreeRef = 64;

// Type-specific offsets used by the event processing and the set-up.
namespace env_data {
// Instrument (0) and the instrument fields of Multi Instr. (18).
inline constexpr int kChannel = 670;
inline constexpr int kPort = 671;
inline constexpr int kParameterPart = 672;
inline constexpr int kTransposition = 674;
inline constexpr int kVelocityOffset = 675;
inline constexpr int kKeyLimitLow = 688;
inline constexpr int kKeyLimitHigh = 689;
inline constexpr int kVolume = 690;
inline constexpr int kPan = 691;
inline constexpr int kProgram = 692;
inline constexpr int kVelocityLimitLow = 694;
inline constexpr int kVelocityLimitHigh = 695;
inline constexpr int kBankMsb = 710;
inline constexpr int kBankLsb = 711;
inline constexpr int kLastStatus = 712;
inline constexpr int kBankSelectMode = 713;
inline constexpr int kControllerSlots = 714;
inline constexpr int kChangeFlags = 744;
// The instrument layout with the live copies has a parameter area (the
// part before the cables) longer than this.
inline constexpr int kExtendedLayoutLimit = 747;
// Physical Input (13): the current-port byte.
inline constexpr int kPhysicalInputPort = 671;
// Monitor (19).
inline constexpr int kMonitorIndex = 688;
inline constexpr int kMonitorFlags = 689;
inline constexpr int kMonitorSlots = 690;
inline constexpr int kMonitorSlotCount = 32;
// Delay Line (10).
inline constexpr int kDelayRepeat = 673;
inline constexpr int kDelayTicks = 676;
// MIDI Click (9).
inline constexpr int kClickFlags = 670;
inline constexpr int kClickDefinition1 = 686;
inline constexpr int kClickDefinition2 = 734;
inline constexpr int kClickDefinition3 = 782;
// Fader (6).
inline constexpr int kFaderOutput = 670;
inline constexpr int kFaderOutputValue1 = 680;
inline constexpr int kFaderInput = 686;
inline constexpr int kFaderStyle = 702;
inline constexpr int kFaderMinimum = 706;
inline constexpr int kFaderMaximum = 707;
inline constexpr int kFaderDisplayFormat = 710;
inline constexpr int kFaderFlags = 711;
inline constexpr int kFaderValue = 714;
// GM Mixer (22).
inline constexpr int kGMOptions = 673;
inline constexpr int kGMVolume = 700;    // + channel
inline constexpr int kGMKnobRow4 = 716;  // + channel
inline constexpr int kGMKnobRow1 = 732;  // + channel
inline constexpr int kGMKnobRow2 = 748;  // + channel
inline constexpr int kGMKnobRow3 = 764;  // + channel
inline constexpr int kGMProgram = 780;   // + channel
inline constexpr int kGMMode = 812;
inline constexpr int kGMControllerRow3 = 820;  // assignable controller 1
inline constexpr int kGMControllerRow2 = 821;  // 2
inline constexpr int kGMControllerRow1 = 822;  // 3
inline constexpr int kGMControllerRow4 = 823;  // 4
inline constexpr int kGMChannelSeen = 834;
inline constexpr int kGMControllerSeen = 836;
inline constexpr int kGMChangeFlags = 838;
inline constexpr int kGMBank = 840;        // + 2 x channel: MSB, LSB
inline constexpr int kGMLastStatus = 872;  // + channel
// Alias (23).
inline constexpr int kAliasTarget = 670;
inline constexpr int kAliasDrawnTarget = 672;
inline constexpr int kAliasOptions = 676;
inline constexpr int kAliasByte677 = 677;
// Macro (25).
inline constexpr int kMacroAreaLength = 670;
inline constexpr int kMacroElementCount = 674;
inline constexpr int kMacroFlags = 682;
inline constexpr int kMacroOffsetTable = 718;
// Router (26): distance to its macro (0: an ordinary router).
inline constexpr int kRouterMacroDistance = 670;
}  // namespace env_data

// A view of an object block. Never copied or created by value: pointers to
// it come from the song's object table (or the port object record).
struct CInstCommon {
  CInstCommon() = delete;
  CInstCommon(const CInstCommon&) = delete;
  CInstCommon& operator=(const CInstCommon&) = delete;

  std::uint8_t* Bytes() noexcept { return reinterpret_cast<std::uint8_t*>(this); }
  const std::uint8_t* Bytes() const noexcept { return reinterpret_cast<const std::uint8_t*>(this); }
  std::uint8_t* At(int offset) noexcept { return Bytes() + offset; }
  const std::uint8_t* At(int offset) const noexcept { return Bytes() + offset; }

  std::uint8_t U8(int offset) const noexcept { return Bytes()[offset]; }
  std::int8_t S8(int offset) const noexcept { return static_cast<std::int8_t>(Bytes()[offset]); }
  void SetU8(int offset, std::uint8_t v) noexcept { Bytes()[offset] = v; }
  void SetS8(int offset, std::int8_t v) noexcept { Bytes()[offset] = static_cast<std::uint8_t>(v); }
  std::int16_t S16(int offset) const noexcept { return base::LoadBES16(At(offset)); }
  std::uint16_t U16(int offset) const noexcept { return base::LoadBE16(At(offset)); }
  void SetS16(int offset, std::int16_t v) noexcept { base::StoreBES16(At(offset), v); }
  void SetU16(int offset, std::uint16_t v) noexcept { base::StoreBE16(At(offset), v); }
  std::int32_t S32(int offset) const noexcept { return base::LoadBES32(At(offset)); }
  std::uint32_t U32(int offset) const noexcept { return base::LoadBE32(At(offset)); }
  void SetS32(int offset, std::int32_t v) noexcept { base::StoreBES32(At(offset), v); }
  void SetU32(int offset, std::uint32_t v) noexcept { base::StoreBE32(At(offset), v); }

  std::uint8_t Type() const noexcept { return U8(env_offset::kType); }
  std::int8_t State() const noexcept { return S8(env_offset::kState); }
  bool IsHidden() const noexcept { return State() < 0; }
  std::uint8_t Flags() const noexcept { return U8(env_offset::kFlags); }
  std::int16_t Layer() const noexcept { return S16(env_offset::kLayer); }

  // Block size (object record plus cables), with the -4711 escape.
  std::uint32_t BlockSize() const noexcept { return ReadBlockSize(Bytes()); }
  void SetBlockSize(std::uint32_t size) noexcept;
  // Where the cables begin, with the -4711 escape to offset 54.
  std::uint32_t CableListOffset() const noexcept;
  void SetCableListOffset(std::uint32_t offset) noexcept;
  // Number of cables; 0 when the offsets are damaged.
  std::int32_t CableCount() const noexcept;
  // Cable k (0-based) or null past the list.
  std::uint8_t* Cable(std::int32_t k) noexcept;
  std::uint8_t* CableListStart() noexcept { return At(static_cast<int>(CableListOffset())); }
  std::uint8_t* BlockEnd() noexcept { return At(static_cast<int>(BlockSize())); }

  // The name field (lead byte and text) and the text alone.
  char* NameField() noexcept { return reinterpret_cast<char*>(At(env_offset::kNameLead)); }
  const char* NameText() const noexcept {
    return reinterpret_cast<const char*>(At(env_offset::kNameText));
  }

  bool IsBusy() const noexcept { return (U8(env_offset::kWorkFlags) & kEnvBusyMark) != 0; }
  void SetBusy(bool on) noexcept {
    const std::uint8_t v = U8(env_offset::kWorkFlags);
    SetU8(env_offset::kWorkFlags, on ? v | kEnvBusyMark : v & ~kEnvBusyMark);
  }
  // Instruments keep their live copies only in the extended layout.
  bool HasExtendedLayout() const noexcept {
    return CableListOffset() > static_cast<std::uint32_t>(env_data::kExtendedLayoutLimit);
  }
  // The definition list behind the block (flag 0x40), or null.
  CEv* DefinitionList() noexcept;
};

// --- cable records (4 bytes: destination low 16 bits, flags, reserved) ---
inline constexpr std::uint8_t kCableSelected = 0x01;
inline constexpr std::uint8_t kCableExtended = 0x02;
inline constexpr std::uint8_t kCableHighBits = 0x78;
inline constexpr std::uint8_t kCableDragged = 0x80;

// The destination reference: plain signed 16 bits, or with the extended bit
// a 20-bit value sign-extended from bit 19.
std::int32_t CableDestination(const std::uint8_t* cable) noexcept;
// Writes the low 16 bits, and bits 16-19 only when the extended bit is set.
void SetCableDestination(std::uint8_t* cable, std::int32_t reference) noexcept;
// Makes a cable unconnected (destination 0; an extended one loses bits 3-6).
void ClearCableDestination(std::uint8_t* cable) noexcept;

// --- the table of object types ---
struct EnvObjectDescriptor {
  std::int16_t base_size;
  std::int16_t icon;
  std::uint8_t kind;
  std::int8_t outlets;  // 0 none, 1 any number, -n fixed outlets 0 to n
  std::int16_t frame_x, frame_y, frame_width, frame_height;
  std::int16_t size_h, size_v;
  const char* default_name;
  std::uint16_t field_count;
};

// The program's table (read-only); the engine keeps a writable copy.
const std::array<EnvObjectDescriptor, kEnvTypeCount>& DefaultEnvObjectTypes() noexcept;

}  // namespace pdx
