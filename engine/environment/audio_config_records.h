// The audio configuration records: for each of the 13 audio driver types a
// song holds one configuration object, a contiguous run of records in the
// song's configuration table: the top node (kind 192), then every channel
// record followed by its own sub-records (sends, plug-in slots, record
// paths, output links, texts), then the end record.
//
// Every record starts with SAUCONFHEADER; containers (SAUCONFNODE: the top
// node and the channel records) add per-kind counts and an offset table
// from their own start to the records below them. The records are a stored
// format, so they are big-endian byte images read through the accessors
// below; a record pointer is only a view of the record's first byte.
//
// Bounds. Configurations come from songs and settings files, so nothing in
// them is trusted: every lookup checks the bytes it reads against the end
// of the memory that holds the record (the song block, or a buffer
// registered with ScopedConfigBuffer). A record handed out has at least
// the bytes of its kind before that end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/endian.h"

namespace pdx {

class CSong;
struct CInstCommon;
struct AudioDriverTypeInfo;

// --- kinds, magic, version ---
namespace conf_kind {
inline constexpr std::int16_t kSend = 0;
inline constexpr std::int16_t kPlugin = 1;
inline constexpr std::int16_t kSmall = 2;
inline constexpr std::int16_t kRecPath = 3;
inline constexpr std::int16_t kOutLink = 4;
inline constexpr std::int16_t kTexts = 5;
inline constexpr std::int16_t kPlugin2 = 6;
inline constexpr std::int16_t kAudio = 64;
inline constexpr std::int16_t kInput = 65;
inline constexpr std::int16_t kAux = 66;
inline constexpr std::int16_t kInst = 67;
inline constexpr std::int16_t kOutput = 68;
inline constexpr std::int16_t kBus = 69;
inline constexpr std::int16_t kMaster = 70;
inline constexpr std::int16_t kStereo = 8;  // kind + 8: the stereo pair of 64..69
inline constexpr std::int16_t kAudioPair = 72;
inline constexpr std::int16_t kInputPair = 73;
inline constexpr std::int16_t kAuxPair = 74;
inline constexpr std::int16_t kInstPair = 75;
inline constexpr std::int16_t kOutputPair = 76;
inline constexpr std::int16_t kBusPair = 77;
inline constexpr std::int16_t kTop = 192;
inline constexpr std::int16_t kEnd = -1;
// Bit of every container kind.
inline constexpr std::int16_t kContainerBit = 0x40;
}  // namespace conf_kind

inline constexpr std::uint16_t kConfMagic = 0x1234;
inline constexpr std::uint16_t kConfMagicSwapped = 0x3412;
inline constexpr std::int16_t kConfVersion = 3;
inline constexpr int kConfDriverTypes = 13;
// Capability flags of a top node that never saw a driver.
inline constexpr std::uint32_t kConfNoDriverFlags = 0x15100;
// A configuration object as it is made: top node and end record.
inline constexpr int kConfNewObjectSize = 146;

// True for channel kinds 64 to 79 and the top node.
constexpr bool IsConfContainerKind(std::int32_t kind) noexcept {
  return kind >= 0 && (kind & conf_kind::kContainerBit) != 0;
}
constexpr bool IsConfChannelKind(std::int32_t kind) noexcept {
  return kind >= 64 && kind <= 79;
}
constexpr bool IsConfStereoKind(std::int32_t kind) noexcept {
  return IsConfChannelKind(kind) && (kind & conf_kind::kStereo) != 0;
}

// --- capability flags (byte 76 of a container) ---
namespace conf_cap {
inline constexpr std::uint32_t kHasInput = 0x2;
inline constexpr std::uint32_t kCap8 = 0x8;
inline constexpr std::uint32_t kHasOutput = 0x20;
inline constexpr std::uint32_t kSwitchableFormat = 0x80;
inline constexpr std::uint32_t kRecordCapable = 0x200;
inline constexpr std::uint32_t kCopyLevels = 0x2000;
inline constexpr std::uint32_t kCap4000 = 0x4000;
inline constexpr std::uint32_t kCopyPanGroup = 0x8000;
inline constexpr std::uint32_t kWide = 0x40000;
inline constexpr std::uint32_t kFewOutputs = 0x80000;
inline constexpr std::uint32_t kMonoPairs = 0x400000;
inline constexpr std::uint32_t kBusPanCentred = 0x800000;
inline constexpr std::uint32_t kSendsFromDriver = 0x1000000;
inline constexpr std::uint32_t kHasSends = 0x2000000;
inline constexpr std::uint32_t kSlotsFromDriver = 0x4000000;
inline constexpr std::uint32_t kHasSlots = 0x8000000;
inline constexpr std::uint32_t kOutputToBus = 0x80000000u;
}  // namespace conf_cap

// --- SAUCONFHEADER (14 bytes, every record) ---
struct SAUCONFHEADER {
  static constexpr int kSizeField = 0;  // u32: this record's own bytes
  static constexpr int kKind = 4;       // s16
  static constexpr int kIndex = 6;      // s16
  static constexpr int kWorkMark = 8;   // u16: bit 0 a scratch mark of walks
  static constexpr int kMagic = 10;     // u16: 0x1234
  static constexpr int kReserved = 12;  // u16
  static constexpr int kBytes = 14;

  SAUCONFHEADER() = delete;
  SAUCONFHEADER(const SAUCONFHEADER&) = delete;
  SAUCONFHEADER& operator=(const SAUCONFHEADER&) = delete;

  std::uint8_t* Bytes() noexcept { return reinterpret_cast<std::uint8_t*>(this); }
  const std::uint8_t* Bytes() const noexcept { return reinterpret_cast<const std::uint8_t*>(this); }
  std::uint8_t* At(int offset) noexcept { return Bytes() + offset; }
  const std::uint8_t* At(int offset) const noexcept { return Bytes() + offset; }

  std::uint8_t U8(int o) const noexcept { return Bytes()[o]; }
  std::int8_t S8(int o) const noexcept { return static_cast<std::int8_t>(Bytes()[o]); }
  std::uint16_t U16(int o) const noexcept { return base::LoadBE16(At(o)); }
  std::int16_t S16(int o) const noexcept { return base::LoadBES16(At(o)); }
  std::uint32_t U32(int o) const noexcept { return base::LoadBE32(At(o)); }
  std::int32_t S32(int o) const noexcept { return base::LoadBES32(At(o)); }
  void SetU8(int o, std::uint8_t v) noexcept { Bytes()[o] = v; }
  void SetS8(int o, std::int8_t v) noexcept { Bytes()[o] = static_cast<std::uint8_t>(v); }
  void SetU16(int o, std::uint16_t v) noexcept { base::StoreBE16(At(o), v); }
  void SetS16(int o, std::int16_t v) noexcept { base::StoreBES16(At(o), v); }
  void SetU32(int o, std::uint32_t v) noexcept { base::StoreBE32(At(o), v); }
  void SetS32(int o, std::int32_t v) noexcept { base::StoreBES32(At(o), v); }

  std::uint32_t Size() const noexcept { return U32(kSizeField); }
  void SetSize(std::uint32_t v) noexcept { SetU32(kSizeField, v); }
  std::int16_t Kind() const noexcept { return S16(kKind); }
  void SetKind(std::int16_t v) noexcept { SetS16(kKind, v); }
  std::int16_t Index() const noexcept { return S16(kIndex); }
  void SetIndex(std::int16_t v) noexcept { SetS16(kIndex, v); }
  std::uint16_t WorkMark() const noexcept { return U16(kWorkMark); }
  void SetWorkMark(std::uint16_t v) noexcept { SetU16(kWorkMark, v); }
  std::uint16_t Magic() const noexcept { return U16(kMagic); }
  bool IsContainer() const noexcept { return IsConfContainerKind(Kind()); }
};
static_assert(SAUCONFHEADER::kBytes == 14);

// --- SAUCONFNODE: the top node (kind 192) and channel records (64..79) ---
struct SAUCONFNODE : SAUCONFHEADER {
  // Channel records.
  static constexpr int kReserved14 = 14;  // u16
  static constexpr int kExtent = 16;      // u32: to the end of the last sub-record
  static constexpr int kVersion = 20;     // s16 (3)
  static constexpr int kDriverType = 22;  // s16
  static constexpr int kInUse = 24;       // s8: above 0 while used
  static constexpr int kTotalCount = 26;  // s16: entries of the offset table
  static constexpr int kCounts = 28;      // 16 x s16 (by kind & 15)
  static constexpr int kName = 60;        // 16 bytes: lead byte, text
  static constexpr int kNameBytes = 16;
  static constexpr int kFlags = 76;          // u32 capability flags
  static constexpr int kReserved80 = 80;     // u32
  static constexpr int kOptions = 84;        // u8
  static constexpr int kVolume = 85;         // u8 0..127
  static constexpr int kStereoMode = 86;     // s8
  static constexpr int kLevel2 = 87;         // u8
  static constexpr int kSolo = 88;           // u8: bit 0 solo
  static constexpr int kPan = 89;            // u8: 0..127, 64 centre
  static constexpr int kMute = 90;           // u8: bit 0 mute, bit 1 muted by solo
  static constexpr int kLevel3 = 91;         // u8
  static constexpr int kOutput = 92;         // s16
  static constexpr int kInput = 94;          // s16
  static constexpr int kSplitWord = 98;      // u16
  static constexpr int kFreezeStamp = 100;   // s32: negative while frozen
  static constexpr int kExportValue = 112;   // u32
  static constexpr int kChannelValue = 116;  // u32
  static constexpr int kPanGroup = 120;      // 8 bytes
  static constexpr int kChannelCount = 123;  // u8 within the pan-group bytes
  static constexpr int kSubtype = 128;       // u32: high half the instrument subtype
  static constexpr int kOffsetTable = 132;   // n x u32
  // Top node.
  static constexpr int kFirstInstIndex = 14;  // s16
  static constexpr int kTotalLength = 16;     // u32: top node to the end record
  static constexpr int kComplete = 24;        // s8
  static constexpr int kPositionCounts = 60;  // 16 x u8: positions per sub-kind
  static constexpr int kDriverCounts = 92;    // 16 x u16 (by kind & 15)
  static constexpr int kMaxSubRecords = 124;  // 8 x s8
  static constexpr int kBytes = 132;

  // Option bits at 84.
  static constexpr std::uint8_t kOptLevelsExchanged = 0x02;
  static constexpr std::uint8_t kOptInputMonitor = 0x08;

  std::uint32_t Extent() const noexcept { return U32(kExtent); }
  std::uint32_t TotalLength() const noexcept { return U32(kTotalLength); }
  std::int16_t Version() const noexcept { return S16(kVersion); }
  std::int16_t DriverType() const noexcept { return S16(kDriverType); }
  std::int8_t InUse() const noexcept { return S8(kInUse); }
  std::int16_t TotalCount() const noexcept { return S16(kTotalCount); }
  void SetTotalCount(std::int16_t v) noexcept { SetS16(kTotalCount, v); }
  std::int16_t Count(std::int32_t kind) const noexcept { return S16(kCounts + 2 * (kind & 15)); }
  void SetCount(std::int32_t kind, std::int16_t v) noexcept {
    SetS16(kCounts + 2 * (kind & 15), v);
  }
  std::uint32_t Flags() const noexcept { return U32(kFlags); }
  void SetFlags(std::uint32_t v) noexcept { SetU32(kFlags, v); }
  std::int16_t Output() const noexcept { return S16(kOutput); }
  std::int16_t Input() const noexcept { return S16(kInput); }
  std::int8_t StereoMode() const noexcept { return S8(kStereoMode); }
  std::uint16_t DriverCount(std::int32_t kind) const noexcept {
    return U16(kDriverCounts + 2 * (kind & 15));
  }
  char* Name() noexcept { return reinterpret_cast<char*>(At(kName)); }
  // Entry p of the offset table (no bounds check: see ConfigTableEntry).
  std::uint32_t RawEntry(std::int32_t p) const noexcept { return U32(kOffsetTable + 4 * p); }
  // The instrument subtype (high half of the subtype word).
  std::uint16_t InstrumentSubtype() const noexcept {
    return static_cast<std::uint16_t>(U32(kSubtype) >> 16);
  }
};
static_assert(SAUCONFNODE::kBytes == 132);

// --- SAUPLUGCONTROL (12 bytes) ---
struct SAUPLUGCONTROL {
  static constexpr int kValue = 0;    // s32
  static constexpr int kMaximum = 4;  // s32
  static constexpr int kDefault = 8;  // s16
  static constexpr int kMark = 10;    // s16
  static constexpr int kBytes = 12;
};
static_assert(SAUPLUGCONTROL::kBytes == 12);

// --- SAUCONFPLUGIN (kinds 1 and 6; 172 bytes, controls, opaque data) ---
struct SAUCONFPLUGIN : SAUCONFHEADER {
  static constexpr int kName = 14;  // 64 bytes
  static constexpr int kNameBytes = 64;
  static constexpr int kVariant = 79;          // s8
  static constexpr int kSlotOption = 80;       // s8
  static constexpr int kConfigNumber = 81;     // s8
  static constexpr int kInputBusses = 82;      // s8
  static constexpr int kOutputBusses = 83;     // s8 (at most 16)
  static constexpr int kBusFormats = 84;       // 16 x u8
  static constexpr int kRangeLow = 110;        // u8
  static constexpr int kRangeHigh = 111;       // u8
  static constexpr int kBypass = 112;          // s16
  static constexpr int kControlCount = 114;    // s16
  static constexpr int kCatalogueIndex = 116;  // s16: negative empty
  static constexpr int kInputFormat = 118;     // s8
  static constexpr int kOutputFormat = 119;    // s8
  static constexpr int kShortName = 120;       // 12 bytes
  static constexpr int kShortNameBytes = 12;
  static constexpr int kManufacturer = 132;     // u32
  static constexpr int kProduct = 136;          // u32
  static constexpr int kIdentifier = 140;       // u32
  static constexpr int kLinkKind = 144;         // u8
  static constexpr int kLinkIndex = 145;        // u8
  static constexpr int kManagerIndex = 146;     // s16
  static constexpr int kPluginFlags = 148;      // u32
  static constexpr int kDataSize = 152;         // s32
  static constexpr int kInputBusFormats = 156;  // 2 x u8
  static constexpr int kControls = 172;
  static constexpr int kBytes = 172;

  // Maker codes of slots: the built-in plug-ins' two makers and the
  // hosted plug-in format.
  static constexpr std::uint32_t kMakerVrfx = base::FourCC("VRFX");
  static constexpr std::uint32_t kMakerVazo = base::FourCC("VAZO");
  static constexpr std::uint32_t kMakerVst = base::FourCC("VST ");

  static constexpr std::uint32_t kFlagInstrument = 0x8000000;
  static constexpr std::uint32_t kFlagType0Only = 0x4000000;
  static constexpr std::uint32_t kFlagFromHost = 0x1000000;
  static constexpr std::uint32_t kFlagMultiOutputsUsed = 0x40000000;

  std::int8_t OutputBusses() const noexcept { return S8(kOutputBusses); }
  std::int8_t InputFormat() const noexcept { return S8(kInputFormat); }
  std::int8_t OutputFormat() const noexcept { return S8(kOutputFormat); }
  std::int16_t CatalogueIndex() const noexcept { return S16(kCatalogueIndex); }
  std::uint32_t Manufacturer() const noexcept { return U32(kManufacturer); }
  std::uint32_t Product() const noexcept { return U32(kProduct); }
  std::uint32_t Identifier() const noexcept { return U32(kIdentifier); }
  std::uint32_t PluginFlags() const noexcept { return U32(kPluginFlags); }
};
static_assert(SAUCONFPLUGIN::kBytes == 172);

// --- SAUCONFSEND (kind 0, 44 bytes) ---
struct SAUCONFSEND : SAUCONFHEADER {
  static constexpr int kByte14 = 14;
  static constexpr int kByte15 = 15;
  static constexpr int kPostPan = 16;
  static constexpr int kLevel = 17;
  static constexpr int kPre = 18;
  static constexpr int kOff = 19;
  static constexpr int kDestination = 20;  // s16: the bus the send feeds
  static constexpr int kLowLatency = 22;   // u16: bit 0 active in low-latency mode
  static constexpr int kWord24 = 24;       // u32
  static constexpr int kBytes = 44;

  std::int16_t Destination() const noexcept { return S16(kDestination); }
  void SetDestination(std::int16_t v) noexcept { SetS16(kDestination, v); }
};
static_assert(SAUCONFSEND::kBytes == 44);

// --- SAUCONFRECPATH (kind 3, 184 bytes) ---
struct SAUCONFRECPATH : SAUCONFHEADER {
  static constexpr int kByte14 = 14;
  static constexpr int kState = 15;  // bit 3 cleared by the reader
  static constexpr int kPath = 16;   // 168 bytes
  static constexpr int kBytes = 184;
};
static_assert(SAUCONFRECPATH::kBytes == 184);

// --- SAUCONFOUTLINK (kind 4, 52 bytes) ---
struct SAUCONFOUTLINK : SAUCONFHEADER {
  static constexpr int kByte14 = 14;
  static constexpr int kBus = 15;            // u8: output bus of the plug-in
  static constexpr int kLinkFlag = 16;       // u16: 1 linked
  static constexpr int kChannelOffset = 18;  // u16
  static constexpr int kInstKind = 20;       // s16
  static constexpr int kInstIndex = 22;      // s16
  static constexpr int kManufacturer = 24;   // u32
  static constexpr int kProduct = 28;        // u32
  static constexpr int kIdentifier = 32;     // u32
  static constexpr int kBytes = 52;
};
static_assert(SAUCONFOUTLINK::kBytes == 52);

// --- SAUCONFTEXTS (kind 5, 144 bytes) ---
struct SAUCONFTEXTS : SAUCONFHEADER {
  static constexpr int kText1 = 16;  // 64 bytes, zero-terminated
  static constexpr int kText2 = 80;  // 64 bytes
  static constexpr int kTextBytes = 64;
  static constexpr int kBytes = 144;
};
static_assert(SAUCONFTEXTS::kBytes == 144);

// --- SAUCONFEND (kind -1, header only) ---
struct SAUCONFEND : SAUCONFHEADER {
  static constexpr int kBytes = 14;
};

// The size a new record of a kind is given (InitConfigRecord).
std::uint32_t ConfigRecordNewSize(std::int32_t kind) noexcept;
// The bytes a record of a kind must have for its fields to be read: the
// fixed part of its layout (the new size, the header only for the plug-in
// slot's controls and data and for the containers' offset tables).
std::uint32_t ConfigRecordMinBytes(std::int32_t kind) noexcept;

// A plug-in catalogue entry of a driver type (filled by the catalogue
// builder): the field positions of SAUCONFPLUGIN, 172 bytes.
struct PluginCatalogEntry {
  std::uint8_t bytes[SAUCONFPLUGIN::kBytes] = {};

  SAUCONFPLUGIN* Slot() noexcept { return reinterpret_cast<SAUCONFPLUGIN*>(bytes); }
  const SAUCONFPLUGIN* Slot() const noexcept {
    return reinterpret_cast<const SAUCONFPLUGIN*>(bytes);
  }
};
static_assert(sizeof(PluginCatalogEntry) == 172);

// --- bounds ---

// The end of the memory that holds a record: the end of its song block
// (current, playing or top song) or of a registered buffer; null when the
// address is in none of them.
const std::uint8_t* ConfigLimit(const void* record) noexcept;
// The same with a song given first.
const std::uint8_t* ConfigLimitInSong(const CSong* song, const void* record) noexcept;
// True when n bytes from p lie before the limit.
inline bool ConfigFits(const void* p, std::size_t n, const std::uint8_t* limit) noexcept {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return p != nullptr && limit != nullptr && b <= limit && n <= static_cast<std::size_t>(limit - b);
}

// Registers a buffer that holds configuration records outside a song (a
// channel-strip record, a record being built) for the scope.
class ScopedConfigBuffer {
 public:
  explicit ScopedConfigBuffer(std::span<std::uint8_t> bytes);
  ~ScopedConfigBuffer();
  ScopedConfigBuffer(const ScopedConfigBuffer&) = delete;
  ScopedConfigBuffer& operator=(const ScopedConfigBuffer&) = delete;

 private:
  std::span<std::uint8_t> bytes_;
};

// The entry p of a container's offset table, 0 when it lies outside the
// table or the limit.
std::uint32_t ConfigTableEntry(const SAUCONFNODE* container, std::int32_t p,
                               const std::uint8_t* limit) noexcept;
// The record at a byte offset from a container when its header and the
// bytes of `kind` fit; else null.
SAUCONFHEADER* ConfigRecordAt(const SAUCONFHEADER* container, std::uint32_t offset,
                              std::int32_t kind, const std::uint8_t* limit) noexcept;

// --- configuration objects ---

// The table offset of a driver type's configuration (-1 for a bad type).
std::int32_t ConfigTableOffsetOfDriver(std::int32_t driver_type) noexcept;
SAUCONFNODE* GetDriverConfigObject(std::int32_t driver_type);
SAUCONFNODE* GetDriverConfigObjectInSong(const CSong* song, std::int32_t driver_type);
// The four-character code of a driver type ("----" for an unknown one).
const char* GetDriverTypeCode(std::int32_t driver_type) noexcept;
std::int32_t DriverRecordsInterleavedPairs(const AudioDriverTypeInfo* record);
void MarkConfigObject(SAUCONFNODE* config_object);

// --- records inside a container ---
SAUCONFHEADER* GetConfigSubRecord(SAUCONFNODE* container, std::int32_t selector,
                                  std::int32_t index);
SAUCONFHEADER* GetConfigRecordByIndex(SAUCONFNODE* container, std::int32_t position);
std::int32_t GetConfigRecordPosition(const SAUCONFNODE* container, const SAUCONFHEADER* record);
// Typed forms: a channel record, a plug-in slot, a send.
SAUCONFNODE* GetConfigChannel(SAUCONFNODE* top, std::int32_t kind, std::int32_t index);
SAUCONFPLUGIN* GetConfigPluginSlot(SAUCONFNODE* channel, std::int32_t kind, std::int32_t index);
SAUCONFSEND* GetConfigSend(SAUCONFNODE* channel, std::int32_t index);
// The position (index plus the counts of all lower kinds) of a kind and
// index in a container; -1 when the kind's counts cannot be read.
std::int32_t ConfigPositionOf(const SAUCONFNODE* container, std::int32_t kind,
                              std::int32_t index) noexcept;

// Writes a new record of the kind into the buffer (which must hold the
// kind's new size). The parent node is needed for channel kinds only.
void InitConfigRecord(SAUCONFNODE* parent_node, std::uint8_t* buffer, std::int32_t kind,
                      std::int32_t index);
// The generated name of a new channel record (lead blank included).
void MakeChannelRecordName(char (&name)[SAUCONFNODE::kNameBytes], std::int32_t kind,
                           std::int32_t index);
// The kind name used for generated names ("Audio", "Input", ...; "" else).
const char* ConfigKindName(std::int32_t kind) noexcept;

// --- through an audio environment object ---
SAUCONFNODE* GetAudioObjectConfigRecordOf(const CInstCommon* object, SAUCONFNODE** config_object);
SAUCONFNODE* GetAudioObjectConfigRecord(std::int32_t reference, SAUCONFNODE** config_object);
SAUCONFNODE* GetAudioObjectConfigRecordInSong(const CSong* song, const CInstCommon* object);
std::int32_t GetAudioObjectChannelIndex(const CInstCommon* object, std::int32_t* mono_bus_flag);
std::int32_t GetAudioChannelId(const CInstCommon* object);
std::int32_t GetAudioChannelIdInSong(const CInstCommon* object);
std::int32_t GetInstrumentChannelIndex(const CInstCommon* object, std::int32_t* mono_bus_flag);
std::int32_t GetOutputChannelKind(const CInstCommon* object);
std::int32_t GetBusChannelKind(const CInstCommon* object);
std::int32_t IsRightMonoChannel(std::int32_t reference);
std::int32_t AreStereoAndMonoHalves(std::int32_t reference1, std::int32_t reference2);
std::int32_t IsLastChannelOfKind(std::int32_t reference);
std::int32_t IsLastChannelOfKindIn(SAUCONFNODE* config_object, const SAUCONFNODE* record);
std::int32_t IsDirectTdmChannel(const CInstCommon* object);

// --- plug-in slots ---
// Channels of a channel format code: 1 -> 1, 2 -> 2, 3 and 4 -> 4, 5 -> 6,
// 6 -> 7, 7 and 8 -> 8, anything else 0.
std::int32_t ChannelFormatChannels(std::int32_t format) noexcept;
std::int32_t PluginInputChannelCount(const SAUCONFPLUGIN* slot) noexcept;
std::int32_t PluginOutputChannelCount(const SAUCONFPLUGIN* slot, std::int32_t max_busses) noexcept;
std::int32_t IsMultiOutputPlugin(const SAUCONFPLUGIN* slot) noexcept;
std::int32_t PluginSlotMatchesCatalogEntry(SAUCONFPLUGIN* slot, const SAUCONFPLUGIN* entry,
                                           bool adapt) noexcept;

}  // namespace pdx
