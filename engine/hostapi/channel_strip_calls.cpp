#include "hostapi/channel_strip_calls.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/engine_state.h"
#include "environment/audio_config_editing.h"
#include "environment/audio_config_reader.h"
#include "environment/audio_config_records.h"
#include "hostapi/host_state.h"
#include "song/song.h"

namespace pdx {
namespace {

constexpr std::int32_t kCoreAudio = 1;
constexpr int kMarkerWord = 8;
constexpr int kIconWord = 112;
constexpr int kOwnSize = 16;
constexpr std::uint32_t kMakerSampler = base::FourCC("VUV1");

SAUCONFNODE* Record(std::int32_t instance) {
  if (Engine().CurrentSong == nullptr) return nullptr;
  return reinterpret_cast<SAUCONFNODE*>(ChannelRecordOfInstance(instance));
}

std::string TextAt(const std::uint8_t* p, std::size_t n) {
  std::size_t len = 0;
  while (len < n && p[len] != 0) ++len;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// The name-and-category record of a channel record (kind 5), or null.
SAUCONFHEADER* Texts(SAUCONFNODE* record) {
  return GetConfigSubRecord(record, conf_kind::kTexts, 0);
}

std::vector<std::uint8_t> DataOf(SAUCONFNODE* record) {
  const std::uint32_t size = std::max<std::uint32_t>(record->U32(kOwnSize), SAUCONFNODE::kBytes);
  std::vector<std::uint8_t> data(size + kChannelStripEndRecord, 0);
  std::memcpy(data.data(), record->Bytes(), size);
  base::StoreBE32(data.data() + kMarkerWord, kChannelStripMarker);
  base::StoreBE32(data.data() + kIconWord, record->U32(kIconWord) & 0x7FFF);
  base::StoreBE32(data.data() + size, kChannelStripEndRecord);
  base::StoreBES16(data.data() + size + 4, -1);
  return data;
}

std::int32_t Load(std::int32_t instance, std::uint8_t* data, std::int32_t size, std::int32_t mode) {
  auto fn = HostGlobals().ChannelStripLoader;
  return fn != nullptr ? fn(instance, data, size, mode) : kHostFailed;
}

std::int32_t SetText(std::int32_t instance, const char* text, int offset) {
  SAUCONFNODE* record = Record(instance);
  SAUCONFNODE* top = GetDriverConfigObject(kCoreAudio);
  if (record == nullptr || top == nullptr || text == nullptr) return kHostNoSuchObject;
  SAUCONFHEADER* texts = Texts(record);
  if (texts == nullptr) {
    std::vector<std::uint8_t> buffer(SAUCONFTEXTS::kBytes);
    InitConfigRecord(top, buffer.data(), conf_kind::kTexts, 0);
    reinterpret_cast<SAUCONFHEADER*>(buffer.data())->SetSize(SAUCONFTEXTS::kBytes);
    texts = PutConfigRecord(top, record, reinterpret_cast<SAUCONFHEADER*>(buffer.data()));
    if (texts == nullptr) return kHostNoSuchObject;
  }
  std::uint8_t* field = texts->At(offset);
  std::memset(field, 0, SAUCONFTEXTS::kTextBytes);
  std::memcpy(field, text, std::min<std::size_t>(std::strlen(text), SAUCONFTEXTS::kTextBytes - 1));
  return kHostOK;
}

// The data's records in this machine's order (converted in place when
// written in the other); false when the first record has no marker then.
bool Normalise(std::uint8_t* data, std::int32_t size) {
  if (data == nullptr || size < SAUCONFNODE::kBytes + kChannelStripEndRecord) return false;
  if (base::LoadBE16(data + 10) == kConfMagicSwapped) {
    ScopedConfigBuffer scope(std::span<std::uint8_t>(data, static_cast<std::size_t>(size)));
    SwapAudioConfiguration(data, -1);
  }
  return base::LoadBE16(data + 10) == kChannelStripMarker;
}

}  // namespace

void SetChannelStripLoader(ChannelStripLoaderFn loader) {
  HostGlobals().ChannelStripLoader = loader;
}

std::int32_t GetChannelStripData(VRDOCUMENT* handle, std::int32_t instance, std::uint8_t* buffer,
                                 std::string* name, std::string* category,
                                 std::int32_t max_length) {
  CSongContextGuard guard(handle);
  SAUCONFNODE* record = Record(instance);
  if (record == nullptr) return 0;
  const std::vector<std::uint8_t> data = DataOf(record);
  if (buffer != nullptr) std::memcpy(buffer, data.data(), data.size());
  const SAUCONFHEADER* texts = Texts(record);
  const auto limit = static_cast<std::size_t>(std::max(0, max_length));
  if (name != nullptr) {
    *name = texts != nullptr ? TextAt(texts->At(SAUCONFTEXTS::kText1), SAUCONFTEXTS::kTextBytes)
                             : std::string();
    if (name->size() > limit) name->resize(limit);
  }
  if (category != nullptr) {
    *category = texts != nullptr
                    ? TextAt(texts->At(SAUCONFTEXTS::kText2), SAUCONFTEXTS::kTextBytes)
                    : std::string();
    if (category->size() > limit) category->resize(limit);
  }
  return static_cast<std::int32_t>(data.size());
}

std::int32_t SetChannelStripData(VRDOCUMENT* handle, std::int32_t instance,
                                 std::uint8_t* data, std::int32_t size, const char* name,
                                 const char* category) {
  CSongContextGuard guard(handle);
  if (Record(instance) == nullptr || data == nullptr) return kHostNoSuchObject;
  const std::int32_t result = Load(instance, data, size, 0);
  if (result == kHostOK) {
    if (name != nullptr) SetText(instance, name, SAUCONFTEXTS::kText1);
    if (category != nullptr) SetText(instance, category, SAUCONFTEXTS::kText2);
  }
  return result;
}

std::int32_t GetChannelStripType(VRDOCUMENT* handle, const std::uint8_t* data,
                                 std::int32_t size) {
  CSongContextGuard guard(handle);
  if (data == nullptr || size < 12) return -1;
  const std::uint16_t marker = base::LoadBE16(data + 10);
  std::uint16_t type = 0;
  if (marker == kChannelStripMarker) {
    type = base::LoadBE16(data + 4);
  } else if (marker == kConfMagicSwapped) {
    type = base::ByteSwap16(base::LoadBE16(data + 4));
  } else {
    return -1;
  }
  static constexpr std::int32_t kCodes[] = {'@', 'A', 'B', 'C', 'L', 'E', 'F'};
  const std::int32_t t = type & 7;
  return t == 7 ? -1 : kCodes[t];
}

std::intptr_t GetChannelStripInfo(VRDOCUMENT* handle, std::int32_t selector, std::uint8_t* data,
                                  std::int32_t size) {
  CSongContextGuard guard(handle);
  if (selector < 0 || selector > 15 || !Normalise(data, size)) return 0;
  auto* record = reinterpret_cast<SAUCONFNODE*>(data);
  ScopedConfigBuffer scope(std::span<std::uint8_t>(data, static_cast<std::size_t>(size)));
  if (selector <= 7) return 1;
  SAUCONFHEADER* texts = GetConfigSubRecord(record, conf_kind::kTexts, 0);
  switch (selector) {
    case 8:
      return texts != nullptr ? reinterpret_cast<std::intptr_t>(texts->At(SAUCONFTEXTS::kText1)) : 0;
    case 9:
      return texts != nullptr ? reinterpret_cast<std::intptr_t>(texts->At(SAUCONFTEXTS::kText2)) : 0;
    case 10:
      if ((record->Kind() | 8) != 0x48) return 0;
      return record->S8(SAUCONFNODE::kStereoMode) == 1 ? 2 : 1;
    case 11: return static_cast<std::int32_t>(record->U32(kIconWord));
    case 12: return (record->U8(SAUCONFNODE::kOptions) & SAUCONFNODE::kOptInputMonitor) != 0 ? 1 : 0;
    case 13: return record->Input();
    case 14:
    case 15: {
      SAUCONFPLUGIN* p = GetConfigPluginSlot(record, conf_kind::kPlugin, 0);
      if (p == nullptr || (p->PluginFlags() & SAUCONFPLUGIN::kFlagInstrument) == 0) return 0;
      if (selector == 14) return static_cast<std::int32_t>(p->Identifier());
      if (p->Identifier() != kMakerSampler || p->U8(152) < 25) return 0;
      return reinterpret_cast<std::intptr_t>(p->At(196 + 12 * p->S16(114)));
    }
    default: return 0;
  }
}

std::int32_t SetChannelStripName(VRDOCUMENT* handle, std::int32_t instance, const char* name) {
  CSongContextGuard guard(handle);
  return SetText(instance, name, SAUCONFTEXTS::kText1);
}

std::int32_t SetChannelStripCategory(VRDOCUMENT* handle, std::int32_t instance,
                                     const char* category) {
  CSongContextGuard guard(handle);
  return SetText(instance, category, SAUCONFTEXTS::kText2);
}

std::string GetChannelStripFullPath(VRDOCUMENT* handle, std::int32_t) {
  CSongContextGuard guard(handle);
  return HostGlobals().ChannelStripFullPath;
}

std::int32_t SetChannelStripFullPath(VRDOCUMENT* handle, std::int32_t, const char* path) {
  CSongContextGuard guard(handle);
  HostGlobals().ChannelStripFullPath = path != nullptr ? path : "";
  return kHostOK;
}

std::int32_t ResetChannelStrip(VRDOCUMENT* handle, std::int32_t instance) {
  CSongContextGuard guard(handle);
  SAUCONFNODE* record = Record(instance);
  SAUCONFNODE* top = GetDriverConfigObject(kCoreAudio);
  if (record == nullptr || top == nullptr) return kHostOK;
  record->SetU8(SAUCONFNODE::kOptions,
                record->U8(SAUCONFNODE::kOptions) & ~SAUCONFNODE::kOptInputMonitor);
  if (SAUCONFHEADER* texts = Texts(record)) RemoveConfigRecord(top, record, texts);
  // An empty strip of the same kind and index, keeping the word at 76.
  std::vector<std::uint8_t> empty(SAUCONFNODE::kBytes + kChannelStripEndRecord, 0);
  InitConfigRecord(top, empty.data(), record->Kind(), record->Index());
  base::StoreBE32(empty.data() + 76, record->U32(76));
  base::StoreBE32(empty.data() + kMarkerWord, kChannelStripMarker);
  base::StoreBE32(empty.data() + SAUCONFNODE::kBytes, kChannelStripEndRecord);
  base::StoreBES16(empty.data() + SAUCONFNODE::kBytes + 4, -1);
  Load(instance, empty.data(), static_cast<std::int32_t>(empty.size()), 15);
  return kHostOK;
}

std::int32_t CanPasteChannelStrip(VRDOCUMENT* handle, std::int32_t instance) {
  CSongContextGuard guard(handle);
  auto& clip = HostGlobals().ChannelStripClipboard;
  SAUCONFNODE* record = Record(instance);
  if (clip.empty() || record == nullptr) return 0;
  const std::int32_t type = record->Kind() & 7;
  return GetChannelStripInfo(handle, type, clip.data(), static_cast<std::int32_t>(clip.size())) != 0
             ? 1
             : 0;
}

std::int32_t CopyChannelStrip(VRDOCUMENT* handle, std::int32_t instance) {
  CSongContextGuard guard(handle);
  if (SAUCONFNODE* record = Record(instance)) HostGlobals().ChannelStripClipboard = DataOf(record);
  return kHostOK;
}

std::int32_t PasteChannelStrip(VRDOCUMENT* handle, std::int32_t instance) {
  CSongContextGuard guard(handle);
  auto& clip = HostGlobals().ChannelStripClipboard;
  if (!clip.empty() && Record(instance) != nullptr)
    Load(instance, clip.data(), static_cast<std::int32_t>(clip.size()), 47);
  return kHostOK;
}

}  // namespace pdx
