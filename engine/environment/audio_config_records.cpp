#include "environment/audio_config_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/engine_state.h"
#include "core/engine_documents.h"
#include "environment/audio_config_state.h"
#include "environment/audio_object_record.h"
#include "environment/driver_records.h"
#include "environment/env_object.h"
#include "environment/env_objects.h"
#include "song/song.h"

namespace pdx {

namespace {

using namespace conf_kind;

constexpr std::uint32_t kDtdm = base::FourCC("DTDM");

// The song's option byte that gives new kind-75 records volume 75.
constexpr int kSongInstPairVolumeByte = 190;

const std::uint8_t* SongLimit(const CSong* song, const void* p) noexcept {
  if (song == nullptr || !song->Contains(p)) return nullptr;
  const std::uint8_t* used = song->UsedEnd();
  if (used == nullptr || static_cast<const std::uint8_t*>(p) >= used) return nullptr;
  const std::uint8_t* next = song->NextBlockAbove(static_cast<const std::uint8_t*>(p));
  return next != nullptr && next <= used ? next : used;
}

// The channel-kind driver count of a parent node (0 without one).
std::int32_t DriverCountOf(const SAUCONFNODE* parent, std::int32_t kind) {
  return parent != nullptr ? parent->DriverCount(kind) : 0;
}

// An audio object's driver type and record number r (channel number - 1,
// unsigned so that channel number 0 never matches).
struct ObjectChannel {
  std::int32_t driver_type = -1;
  std::uint32_t record_number = 0xFFFFFFFFu;
};

bool ReadObjectChannel(const CInstCommon* object, ObjectChannel* out) {
  if (object == nullptr || object->Type() != kEnvChannelStrip) return false;
  const auto type = static_cast<std::uint8_t>(object->S8(audio_object::kDriverType));
  if (type >= kConfDriverTypes) return false;
  out->driver_type = type;
  out->record_number = static_cast<std::uint32_t>(
      static_cast<std::int32_t>(object->S16(audio_object::kChannelNumber)) - 1);
  return true;
}

SAUCONFNODE* RecordOfObjectIn(SAUCONFNODE* config, std::uint32_t r) {
  if (config == nullptr) return nullptr;
  const std::int16_t total = config->TotalCount();
  if (total <= 0 || r >= static_cast<std::uint32_t>(total)) return nullptr;
  const std::uint8_t* limit = ConfigLimit(config);
  const std::uint32_t entry = ConfigTableEntry(config, static_cast<std::int32_t>(r), limit);
  return static_cast<SAUCONFNODE*>(ConfigRecordAt(config, entry, kAudio, limit));
}

}  // namespace

// --- sizes ---

std::uint32_t ConfigRecordNewSize(std::int32_t kind) noexcept {
  switch (kind) {
    case kSend:
      return SAUCONFSEND::kBytes;
    case kPlugin:
    case kPlugin2:
      return SAUCONFPLUGIN::kBytes;
    case kRecPath:
      return SAUCONFRECPATH::kBytes;
    case kOutLink:
      return SAUCONFOUTLINK::kBytes;
    case kTexts:
      return SAUCONFTEXTS::kBytes;
    case 64:
    case 65:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 77:
    case kTop:
      return SAUCONFNODE::kBytes;
    default:
      return SAUCONFHEADER::kBytes;
  }
}

std::uint32_t ConfigRecordMinBytes(std::int32_t kind) noexcept {
  if (kind < 0) return SAUCONFHEADER::kBytes;
  if (IsConfContainerKind(kind)) return SAUCONFNODE::kBytes;
  return ConfigRecordNewSize(kind);
}

// --- bounds ---

const std::uint8_t* ConfigLimit(const void* record) noexcept {
  if (record == nullptr) return nullptr;
  EngineState& e = Engine();
  if (e.AudioConfig) {
    for (const std::span<std::uint8_t>& b : e.AudioConfig->Buffers) {
      const auto* p = static_cast<const std::uint8_t*>(record);
      if (p >= b.data() && p < b.data() + b.size()) return b.data() + b.size();
    }
  }
  for (const CSong* song : {e.CurrentSong, e.PlayingSong.load(), e.TopSong.load()}) {
    if (const std::uint8_t* limit = SongLimit(song, record)) return limit;
  }
  // The songs of the other open documents.
  for (const DocStruct* d = e.DocumentListHead; d != nullptr; d = d->next) {
    const CSong* song = d->songMemory ? d->songMemory->get() : nullptr;
    if (const std::uint8_t* limit = SongLimit(song, record)) return limit;
  }
  return nullptr;
}

const std::uint8_t* ConfigLimitInSong(const CSong* song, const void* record) noexcept {
  if (const std::uint8_t* limit = SongLimit(song, record)) return limit;
  return ConfigLimit(record);
}

ScopedConfigBuffer::ScopedConfigBuffer(std::span<std::uint8_t> bytes) : bytes_(bytes) {
  AudioConfigGlobals().Buffers.push_back(bytes_);
}

ScopedConfigBuffer::~ScopedConfigBuffer() {
  if (!Engine().AudioConfig) return;
  auto& list = Engine().AudioConfig->Buffers;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->data() == bytes_.data() && it->size() == bytes_.size()) {
      list.erase(std::next(it).base());
      break;
    }
  }
}

std::uint32_t ConfigTableEntry(const SAUCONFNODE* container, std::int32_t p,
                               const std::uint8_t* limit) noexcept {
  if (container == nullptr || p < 0 || p >= container->TotalCount()) return 0;
  const std::uint8_t* at = container->At(SAUCONFNODE::kOffsetTable) + 4 * std::size_t(p);
  if (!ConfigFits(at, 4, limit)) return 0;
  return base::LoadBE32(at);
}

SAUCONFHEADER* ConfigRecordAt(const SAUCONFHEADER* container, std::uint32_t offset,
                              std::int32_t kind, const std::uint8_t* limit) noexcept {
  if (container == nullptr || offset == 0 || limit == nullptr) return nullptr;
  const std::uint8_t* base = container->Bytes();
  if (base >= limit || offset >= static_cast<std::size_t>(limit - base)) return nullptr;
  auto* record = reinterpret_cast<SAUCONFHEADER*>(const_cast<std::uint8_t*>(base) + offset);
  if (!ConfigFits(record, SAUCONFHEADER::kBytes, limit)) return nullptr;
  // A kind below -1 asks for the bytes of the record's own kind.
  const std::int32_t needed = kind < -1 ? record->Kind() : kind;
  if (!ConfigFits(record, ConfigRecordMinBytes(needed), limit)) return nullptr;
  return record;
}

// --- configuration objects ---

std::int32_t ConfigTableOffsetOfDriver(std::int32_t driver_type) noexcept {
  const auto t = static_cast<std::uint16_t>(driver_type);
  if (t > 12) return -1;
  return t <= 9 ? 32 + 4 * t : 80 + 4 * t;
}

SAUCONFNODE* GetDriverConfigObjectInSong(const CSong* song, std::int32_t driver_type) {
  const std::int32_t offset = ConfigTableOffsetOfDriver(driver_type);
  if (song == nullptr || offset < 0) return nullptr;
  std::uint8_t* block = song->GetEntryRaw(kTableConfig, offset);
  if (block == nullptr || block == song->Sentinel()) return nullptr;
  if (!ConfigFits(block, SAUCONFNODE::kBytes, SongLimit(song, block))) return nullptr;
  return reinterpret_cast<SAUCONFNODE*>(block);
}

SAUCONFNODE* GetDriverConfigObject(std::int32_t driver_type) {
  return GetDriverConfigObjectInSong(CurrentSong(), driver_type);
}

const char* GetDriverTypeCode(std::int32_t driver_type) noexcept {
  static constexpr const char* kCodes[] = {"DAE ", "CoAu", "CBX ", "DR  ", "SSH ", "AW  ",
                                           "K12 ", "DS  ", "DIO ", "ASIO", "SIO "};
  if (driver_type < 0 || driver_type > 10) return "----";
  return kCodes[driver_type];
}

std::int32_t DriverRecordsInterleavedPairs(const AudioDriverTypeInfo* record) {
  if (record == nullptr || (record->features & driver_feature::kAlways8) == 0) return 0;
  const bool option_clear = (AudioConfigGlobals().ProgramOptionByte & 0x10) == 0;
  return option_clear || (record->capability & conf_cap::kMonoPairs) != 0 ? 1 : 0;
}

void MarkConfigObject(SAUCONFNODE* config_object) {
  if (config_object != nullptr) config_object->SetWorkMark(1);
}

// --- records inside a container ---

std::int32_t ConfigPositionOf(const SAUCONFNODE* container, std::int32_t kind,
                              std::int32_t index) noexcept {
  if (container == nullptr) return -1;
  std::int32_t position = index;
  for (std::int32_t k = 0; k < (kind & 15); ++k) position += container->Count(k);
  return position;
}

SAUCONFHEADER* GetConfigSubRecord(SAUCONFNODE* container, std::int32_t selector,
                                  std::int32_t index) {
  if (container == nullptr || !container->IsContainer()) return nullptr;
  if (container->Kind() == kTop && (selector & kContainerBit) == 0) return nullptr;
  const std::int32_t k = selector & 15;
  const auto i = static_cast<std::int16_t>(index);
  if (i >= container->Count(k)) return nullptr;
  const std::int32_t position = ConfigPositionOf(container, k, i);
  // A negative index has no entry (the table has none before its start).
  if (i < 0 || position < 0 || position >= container->TotalCount()) return nullptr;
  const std::uint8_t* limit = ConfigLimit(container);
  const std::uint32_t entry = ConfigTableEntry(container, position, limit);
  const std::int32_t kind = (selector & kContainerBit) != 0 ? kAudio : (selector & 0xFF);
  return ConfigRecordAt(container, entry, kind, limit);
}

SAUCONFHEADER* GetConfigRecordByIndex(SAUCONFNODE* container, std::int32_t position) {
  if (container == nullptr || !container->IsContainer()) return nullptr;
  const auto p = static_cast<std::int16_t>(position);
  if (p < 0 || container->TotalCount() <= p) return nullptr;
  const std::uint8_t* limit = ConfigLimit(container);
  return ConfigRecordAt(container, ConfigTableEntry(container, p, limit), -2, limit);
}

std::int32_t GetConfigRecordPosition(const SAUCONFNODE* container, const SAUCONFHEADER* record) {
  if (container == nullptr || record == nullptr) return -1;
  return ConfigPositionOf(container, record->Kind(), record->Index());
}

SAUCONFNODE* GetConfigChannel(SAUCONFNODE* top, std::int32_t kind, std::int32_t index) {
  return static_cast<SAUCONFNODE*>(GetConfigSubRecord(top, kind, index));
}

SAUCONFPLUGIN* GetConfigPluginSlot(SAUCONFNODE* channel, std::int32_t kind, std::int32_t index) {
  return static_cast<SAUCONFPLUGIN*>(GetConfigSubRecord(channel, kind, index));
}

SAUCONFSEND* GetConfigSend(SAUCONFNODE* channel, std::int32_t index) {
  return static_cast<SAUCONFSEND*>(GetConfigSubRecord(channel, kSend, index));
}

// --- new records ---

const char* ConfigKindName(std::int32_t kind) noexcept {
  switch (kind) {
    case 64:
    case 72:
      return "Audio";
    case 65:
    case 73:
      return "Input";
    case 66:
    case 74:
      return "Aux";
    case 67:
    case 75:
      return "Inst";
    case 68:
    case 76:
      return "Output";
    case 69:
    case 77:
      return "Bus";
    case 70:
      return "Master";
    default:
      return "";
  }
}

void MakeChannelRecordName(char (&name)[SAUCONFNODE::kNameBytes], std::int32_t kind,
                           std::int32_t index) {
  std::memset(name, 0, sizeof name);
  name[0] = ' ';
  char text[64];
  if (kind == kMaster) {
    std::snprintf(text, sizeof text, "Master");
  } else if (IsConfStereoKind(kind)) {
    std::snprintf(text, sizeof text, "%s %d-%d", ConfigKindName(kind), 2 * index + 1,
                  2 * index + 2);
  } else {
    std::snprintf(text, sizeof text, "%s %d", ConfigKindName(kind), index + 1);
  }
  // At most 14 characters after the lead blank.
  std::memcpy(name + 1, text, std::min<std::size_t>(std::strlen(text), 14));
}

void InitConfigRecord(SAUCONFNODE* parent_node, std::uint8_t* buffer, std::int32_t kind,
                      std::int32_t index) {
  if (buffer == nullptr) return;
  const std::uint32_t size = ConfigRecordNewSize(kind);
  std::memset(buffer, 0, size);
  auto* r = reinterpret_cast<SAUCONFNODE*>(buffer);
  r->SetSize(size);
  r->SetKind(static_cast<std::int16_t>(kind));
  r->SetIndex(static_cast<std::int16_t>(index));
  r->SetU16(SAUCONFHEADER::kMagic, kConfMagic);
  if (kind == kTop) {
    r->SetU32(SAUCONFNODE::kTotalLength, SAUCONFNODE::kBytes);
    return;
  }
  if (size != SAUCONFNODE::kBytes || kind == kTop) return;

  // A channel record.
  char name[SAUCONFNODE::kNameBytes];
  MakeChannelRecordName(name, kind, index);
  std::memcpy(r->At(SAUCONFNODE::kName), name, sizeof name);
  const std::uint32_t parent_flags = parent_node != nullptr ? parent_node->Flags() : 0;
  if (kind >= 64 && kind <= 71) {
    std::uint32_t flags = parent_flags;
    if (kind == kInst || kind == kBus) flags |= 0xA0;
    if (kind == kAudio || kind == kAux) flags |= 0xA2;
    r->SetFlags(flags);
    r->SetS16(SAUCONFNODE::kDriverType, parent_node != nullptr ? parent_node->DriverType() : 0);
  }
  switch (kind) {
    case 64:
    case 65:
    case 66:
    case 67:
    case 69:
    case 72:
    case 73:
    case 74:
    case 75:
    case 77:
      r->SetU8(SAUCONFNODE::kPanGroup, 6);
      r->SetU8(SAUCONFNODE::kPanGroup + 2, 127);
      r->SetU8(SAUCONFNODE::kChannelCount, 1);
      break;
    case 68:
    case 76:
      r->SetU8(SAUCONFNODE::kChannelCount, 1);
      break;
    default:
      break;
  }
  const std::uint8_t side_pan = (index & 1) != 0 ? 127 : 0;
  auto set = [r](int volume, int pan) {
    r->SetU8(SAUCONFNODE::kVolume, static_cast<std::uint8_t>(volume));
    r->SetU8(SAUCONFNODE::kPan, static_cast<std::uint8_t>(pan));
  };
  switch (kind) {
    case kAudio:
      set(90, 64);
      r->SetS16(SAUCONFNODE::kInput,
                static_cast<std::int16_t>(index >= DriverCountOf(parent_node, kInput) ? 0 : index));
      break;
    case kInput:
      set(0, 64);
      r->SetS16(SAUCONFNODE::kInput, static_cast<std::int16_t>(
                                         index >= DriverCountOf(parent_node, kInput) ? -1 : index));
      r->SetS16(SAUCONFNODE::kOutput, -1);
      break;
    case kAux:
    case kAuxPair:
      set(0, 64);
      r->SetS16(SAUCONFNODE::kInput, -1);
      break;
    case kInst:
      set(90, 64);
      break;
    case kOutput:
      set(90, side_pan);
      break;
    case kBus:
      set(90, (parent_flags & conf_cap::kBusPanCentred) != 0 ? 64 : side_pan);
      r->SetS16(SAUCONFNODE::kOutput, -1);
      if ((parent_flags & conf_cap::kMonoPairs) != 0) r->SetS8(SAUCONFNODE::kStereoMode, 1);
      break;
    case kMaster:
      set(90, 0);
      break;
    case kAudioPair:
    case kInputPair: {
      set(kind == kAudioPair ? 90 : 0, 64);
      const std::int32_t pairs = DriverCountOf(parent_node, kInputPair);
      r->SetS16(SAUCONFNODE::kInput, static_cast<std::int16_t>(index >= pairs ? -1 : index));
      if (kind == kInputPair) r->SetS16(SAUCONFNODE::kOutput, -1);
      break;
    }
    case kInstPair: {
      const CSong* song = CurrentSong();
      const bool low = song != nullptr && song->Byte(kSongInstPairVolumeByte) == 2;
      set(low ? 75 : 90, 64);
      break;
    }
    case kOutputPair:
      set(90, 64);
      break;
    case kBusPair:
      set(90, 64);
      r->SetS16(SAUCONFNODE::kOutput, -1);
      break;
    default:
      break;
  }
}

// --- through an audio environment object ---

SAUCONFNODE* GetAudioObjectConfigRecordInSong(const CSong* song, const CInstCommon* object) {
  ObjectChannel c;
  if (!ReadObjectChannel(object, &c)) return nullptr;
  return RecordOfObjectIn(GetDriverConfigObjectInSong(song, c.driver_type), c.record_number);
}

SAUCONFNODE* GetAudioObjectConfigRecordOf(const CInstCommon* object, SAUCONFNODE** config_object) {
  SAUCONFNODE* record = nullptr;
  SAUCONFNODE* config = nullptr;
  ObjectChannel c;
  if (ReadObjectChannel(object, &c)) {
    config = GetDriverConfigObject(c.driver_type);
    record = RecordOfObjectIn(config, c.record_number);
  }
  if (config_object != nullptr) *config_object = record != nullptr ? config : nullptr;
  return record;
}

SAUCONFNODE* GetAudioObjectConfigRecord(std::int32_t reference, SAUCONFNODE** config_object) {
  return GetAudioObjectConfigRecordOf(CurrentSongEnvObject(reference), config_object);
}

std::int32_t GetAudioObjectChannelIndex(const CInstCommon* object, std::int32_t* mono_bus_flag) {
  if (mono_bus_flag != nullptr) *mono_bus_flag = 0;
  ObjectChannel c;
  if (!ReadObjectChannel(object, &c)) return -1;
  SAUCONFNODE* config = GetDriverConfigObject(c.driver_type);
  if (config == nullptr) return -1;
  const std::int16_t total = config->TotalCount();
  if (total <= 0 || c.record_number >= static_cast<std::uint32_t>(total)) return -1;
  std::int32_t result = -1;
  if (c.record_number < config->DriverCount(kAudio)) {
    result = static_cast<std::int32_t>(c.record_number);
  } else if (SAUCONFNODE* record = RecordOfObjectIn(config, c.record_number)) {
    if (record->Kind() == kAudioPair) result = 2 * record->Index();
  }
  if (result >= 0 && mono_bus_flag != nullptr)
    *mono_bus_flag = static_cast<std::int32_t>(config->Flags() & conf_cap::kMonoPairs);
  return result;
}

namespace {

std::int32_t ChannelIdOf(const SAUCONFNODE* record, std::int32_t driver_type) {
  if (record == nullptr || record->InUse() <= 0) return -1;
  std::int32_t kind = record->Kind();
  std::int32_t index = record->Index();
  if (IsConfStereoKind(kind)) {
    kind -= kStereo;
    index *= 2;
  }
  return (kind << 16) + ((driver_type << 12) & 0xF000) + index;
}

}  // namespace

std::int32_t GetAudioChannelId(const CInstCommon* object) {
  ObjectChannel c;
  if (!ReadObjectChannel(object, &c)) return -1;
  return ChannelIdOf(GetAudioObjectConfigRecordOf(object, nullptr), c.driver_type);
}

std::int32_t GetAudioChannelIdInSong(const CInstCommon* object) {
  ObjectChannel c;
  if (!ReadObjectChannel(object, &c)) return -1;
  return ChannelIdOf(GetAudioObjectConfigRecordInSong(Engine().PlayingSong.load(), object),
                     c.driver_type);
}

std::int32_t GetInstrumentChannelIndex(const CInstCommon* object, std::int32_t* mono_bus_flag) {
  SAUCONFNODE* config = nullptr;
  SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, &config);
  if (record == nullptr || record->Kind() != kInst) {
    if (mono_bus_flag != nullptr) *mono_bus_flag = 0;
    return -1;
  }
  if (mono_bus_flag != nullptr)
    *mono_bus_flag = static_cast<std::int32_t>(config->Flags() & conf_cap::kMonoPairs);
  return record->Index();
}

std::int32_t GetOutputChannelKind(const CInstCommon* object) {
  const SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, nullptr);
  if (record == nullptr) return 0;
  return record->Kind() == kOutput ? 1 : record->Kind() == kOutputPair ? 2 : 0;
}

std::int32_t GetBusChannelKind(const CInstCommon* object) {
  const SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, nullptr);
  if (record == nullptr) return 0;
  return record->Kind() == kBus ? 1 : record->Kind() == kBusPair ? 2 : 0;
}

std::int32_t IsRightMonoChannel(std::int32_t reference) {
  const SAUCONFNODE* record = GetAudioObjectConfigRecord(reference, nullptr);
  return record != nullptr && record->Kind() == kAudio ? record->Index() & 1 : 0;
}

std::int32_t AreStereoAndMonoHalves(std::int32_t reference1, std::int32_t reference2) {
  const CInstCommon* o1 = CurrentSongEnvObject(reference1);
  const CInstCommon* o2 = CurrentSongEnvObject(reference2);
  const SAUCONFNODE* r1 = GetAudioObjectConfigRecordOf(o1, nullptr);
  const SAUCONFNODE* r2 = GetAudioObjectConfigRecordOf(o2, nullptr);
  if (r1 == nullptr || r2 == nullptr) return 0;
  if (o1->S8(audio_object::kDriverType) != o2->S8(audio_object::kDriverType)) return 0;
  auto halves = [](const SAUCONFNODE* stereo, const SAUCONFNODE* mono) {
    const std::int32_t k = stereo->Kind();
    if (k < kAudioPair || k > kBusPair || mono->Kind() != k - kStereo) return false;
    const std::int32_t i = stereo->Index();
    return mono->Index() == 2 * i || mono->Index() == 2 * i + 1;
  };
  return halves(r1, r2) || halves(r2, r1) ? 1 : 0;
}

std::int32_t IsLastChannelOfKindIn(SAUCONFNODE* config_object, const SAUCONFNODE* record) {
  if (config_object == nullptr || record == nullptr) return 0;
  const std::int32_t index = record->Index();
  if (record->Kind() == kAudio) {
    const std::int32_t reserve = (record->Flags() & conf_cap::kSwitchableFormat) != 0 ? 1 : 2;
    return index >= config_object->Count(kAudio) - reserve ? 1 : 0;
  }
  if (record->Kind() == kAudioPair) return index == config_object->Count(kAudioPair) - 1 ? 1 : 0;
  return 0;
}

std::int32_t IsLastChannelOfKind(std::int32_t reference) {
  SAUCONFNODE* config = nullptr;
  const SAUCONFNODE* record = GetAudioObjectConfigRecord(reference, &config);
  return IsLastChannelOfKindIn(config, record);
}

std::int32_t IsDirectTdmChannel(const CInstCommon* object) {
  SAUCONFNODE* config = nullptr;
  SAUCONFNODE* record = GetAudioObjectConfigRecordOf(object, &config);
  if (record == nullptr) return 0;
  const std::int32_t kind = record->Kind();
  if ((kind == kAux || kind == kAuxPair) && object->S8(audio_object::kDriverType) == 0) {
    const SAUCONFPLUGIN* slot = GetConfigPluginSlot(record, kPlugin, 0);
    return slot != nullptr && slot->Product() == kDtdm ? 1 : 0;
  }
  if (kind == kInst || kind == kInstPair)
    return (record->U32(SAUCONFNODE::kSubtype) & 0xFFFF0000u) == 0x20000u ? 1 : 0;
  return 0;
}

// --- plug-in slots ---

std::int32_t ChannelFormatChannels(std::int32_t format) noexcept {
  switch (format) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
    case 4:
      return 4;
    case 5:
      return 6;
    case 6:
      return 7;
    case 7:
    case 8:
      return 8;
    default:
      return 0;
  }
}

std::int32_t PluginInputChannelCount(const SAUCONFPLUGIN* slot) noexcept {
  return slot != nullptr ? ChannelFormatChannels(slot->InputFormat()) : 0;
}

std::int32_t PluginOutputChannelCount(const SAUCONFPLUGIN* slot, std::int32_t max_busses) noexcept {
  if (slot == nullptr) return 0;
  const std::int32_t busses =
      std::clamp<std::int32_t>(std::min<std::int32_t>(slot->OutputBusses(), max_busses), 0, 16);
  std::int32_t sum = 0;
  for (std::int32_t b = 0; b < busses; ++b)
    sum += ChannelFormatChannels(slot->U8(SAUCONFPLUGIN::kBusFormats + b));
  return sum != 0 ? sum : ChannelFormatChannels(slot->OutputFormat());
}

std::int32_t IsMultiOutputPlugin(const SAUCONFPLUGIN* slot) noexcept {
  if (slot == nullptr) return 0;
  const std::uint32_t id = slot->Identifier();
  if (slot->Manufacturer() == SAUCONFPLUGIN::kMakerVrfx) {
    static constexpr std::uint32_t kIds[] = {247, 251, 193, 243, 246, 235, 249,
                                             168, 195, 264, 265, 266, 268, 269};
    for (std::uint32_t k : kIds) {
      if (id == k) return 1;
    }
    if (slot->U8(SAUCONFPLUGIN::kInputBusFormats) > 2) return 1;
    if (slot->U8(SAUCONFPLUGIN::kBusFormats) >= 3) return 1;
    return 0;
  }
  if (slot->Manufacturer() == SAUCONFPLUGIN::kMakerVazo)
    return id == base::FourCC("ExI1") || id == base::FourCC("_IO_") ? 1 : 0;
  return 0;
}

std::int32_t PluginSlotMatchesCatalogEntry(SAUCONFPLUGIN* slot, const SAUCONFPLUGIN* entry,
                                           bool adapt) noexcept {
  if (slot == nullptr || entry == nullptr) return 0;
  if (slot->Manufacturer() != entry->Manufacturer() || slot->Product() != entry->Product() ||
      slot->Identifier() != entry->Identifier())
    return 0;
  if ((slot->PluginFlags() & SAUCONFPLUGIN::kFlagInstrument) !=
      (entry->PluginFlags() & SAUCONFPLUGIN::kFlagInstrument))
    return 0;
  if (!adapt) return 1;
  if (slot->InputFormat() != entry->InputFormat()) {
    if (slot->InputFormat() >= 1 && entry->InputFormat() == 0) {
      slot->SetS8(SAUCONFPLUGIN::kInputFormat, entry->InputFormat());
    } else {
      return 0;
    }
  }
  const std::int32_t busses = slot->OutputBusses();
  if (busses < 2) return slot->OutputFormat() == entry->OutputFormat() ? 1 : 0;
  if (busses > entry->OutputBusses()) return 0;
  for (std::int32_t b = 0; b < std::min<std::int32_t>(busses, 16); ++b) {
    if (slot->U8(SAUCONFPLUGIN::kBusFormats + b) != entry->U8(SAUCONFPLUGIN::kBusFormats + b))
      return 0;
  }
  return slot->OutputFormat() == entry->OutputFormat() ? 1 : 0;
}

}  // namespace pdx
