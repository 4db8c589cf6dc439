#include "base/endian.h"
#include "environment/audio_config_records.h"
#include "environment/audio_objects.h"
#include "hostapi/host_frame.h"

namespace pdx {

namespace {
// The song's Core Audio configuration (driver type 1).
constexpr std::int32_t kCoreAudioConfig = 1;
// Records of kinds with this bit are used by environment objects.
constexpr std::int16_t kObjectKindBit = 0x4;
}  // namespace

std::uint8_t* ChannelRecordOfInstance(std::int32_t instance_id) {
  SAUCONFNODE* record = GetAudioObjectConfigRecord(instance_id, nullptr);
  return record != nullptr ? reinterpret_cast<std::uint8_t*>(record) : nullptr;
}

std::int16_t ChannelTypeOfRecord(const std::uint8_t* record) {
  return record != nullptr ? base::LoadBES16(record + SAUCONFHEADER::kKind) : 0;
}

std::int16_t ChannelIndexOfRecord(const std::uint8_t* record) {
  return record != nullptr ? base::LoadBES16(record + SAUCONFHEADER::kIndex) : 0;
}

std::int32_t InstanceOfChannel(std::int16_t channel_type, std::int16_t channel_index) {
  SAUCONFNODE* config = GetDriverConfigObject(kCoreAudioConfig);
  if (config == nullptr) return 0;
  SAUCONFHEADER* record = GetConfigSubRecord(config, channel_type, channel_index);
  if (record == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
  if ((base::LoadBES16(bytes + SAUCONFHEADER::kKind) & kObjectKindBit) == 0) return 0;
  return FindObjectOfRecord(reinterpret_cast<const SAUCONFNODE*>(record));
}

bool ResolveChannelRef(ChannelRef& ref) {
  const std::uint8_t* record = ChannelRecordOfInstance(ref.instanceID);
  if (record == nullptr) return false;
  ref.channelType = ChannelTypeOfRecord(record);
  ref.channelIndex = ChannelIndexOfRecord(record);
  return true;
}

}  // namespace pdx
