// The concert document's channel-strip settings: channel strips as data
// objects and strings over the host interface's channel-strip calls.
#include "CorloInterface/concert_document.h"
#include "hostapi/channel_strip_calls.h"

namespace pdx::models {

std::optional<std::vector<std::uint8_t>> HvConcertDocument::channelStripData(
    std::int32_t instance, std::string* name, std::string* category, std::int32_t length) {
  VRDOCUMENT* h = corloDocument();
  const std::int32_t size = GetChannelStripData(h, instance, nullptr, nullptr, nullptr, length);
  if (size <= 0) return std::nullopt;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  GetChannelStripData(h, instance, data.data(), name, category, length);
  return data;
}

bool HvConcertDocument::setChannelStrip(std::int32_t instance,
                                        const std::vector<std::uint8_t>* data, const char* name,
                                        const char* category, const char* fullPath) {
  VRDOCUMENT* h = corloDocument();
  if (data != nullptr) {
    std::vector<std::uint8_t> copy = *data;
    if (SetChannelStripData(h, instance, copy.data(), static_cast<std::int32_t>(copy.size()),
                            name != nullptr ? name : "", category != nullptr ? category : "") !=
        kHostOK)
      return false;
  } else {
    if (name != nullptr && SetChannelStripName(h, instance, name) != kHostOK) return false;
    if (category != nullptr && SetChannelStripCategory(h, instance, category) != kHostOK)
      return false;
  }
  if (fullPath != nullptr) channelStripFullPathChanged(instance, fullPath);
  return true;
}

void HvConcertDocument::channelStripFullPathChanged(std::int32_t instance,
                                                   const std::string& path) {
  setChannelStripFullPath(instance, path);
}

std::int32_t HvConcertDocument::getChannelStripType(const std::vector<std::uint8_t>& data) {
  return GetChannelStripType(corloDocument(), data.data(), static_cast<std::int32_t>(data.size()));
}

std::intptr_t HvConcertDocument::getChannelStripInfo(std::int32_t selector,
                                                     std::vector<std::uint8_t>& data) {
  return GetChannelStripInfo(corloDocument(), selector, data.data(),
                             static_cast<std::int32_t>(data.size()));
}

bool HvConcertDocument::setChannelStripCategory(std::int32_t instance,
                                                const std::string& category) {
  return SetChannelStripCategory(corloDocument(), instance, category.c_str()) == kHostOK;
}

bool HvConcertDocument::setChannelStripName(std::int32_t instance, const std::string& name) {
  return SetChannelStripName(corloDocument(), instance, name.c_str()) == kHostOK;
}

std::string HvConcertDocument::channelStripFullPath(std::int32_t instance) {
  return GetChannelStripFullPath(corloDocument(), instance);
}

void HvConcertDocument::setChannelStripFullPath(std::int32_t instance, const std::string& path) {
  SetChannelStripFullPath(corloDocument(), instance, path.c_str());
}

}  // namespace pdx::models
