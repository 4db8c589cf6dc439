#include "Models/channel_list.h"

namespace pdx::models {

using foundation::ArrayObject;
using foundation::DecodeStatus;
using foundation::ObjectRef;

void HvChannelList::encodeWithCoder(foundation::KeyedArchiver& coder) const {
  coder.EncodeObject(std::make_shared<ArrayObject>(channels_), "channels");
  coder.EncodeObject(std::make_shared<foundation::DictionaryObject>(), "channelsByInstID");
  coder.EncodeInt(numReal_, "numRealChannels");
  coder.EncodeInt(numSoftware_, "numSoftwareChannels");
  coder.EncodeInt(numBus_, "numBusChannels");
  coder.EncodeInt(numOutput_, "numOutputChannels");
  coder.EncodeBool(hasMaster_, "hasMasterChannel");
}

std::unique_ptr<HvChannelList> HvChannelList::decodeFromCoder(foundation::KeyedUnarchiver& coder) {
  auto list = std::make_unique<HvChannelList>();
  ObjectRef stored;
  if (coder.TryDecodeObject("channels", &stored) == DecodeStatus::kWrongType) return nullptr;
  if (stored) {
    auto array = foundation::AsArray(stored);
    if (!array) return nullptr;
    list->channels_ = array->items();
  }
  list->numReal_ = coder.DecodeInt("numRealChannels");
  list->numSoftware_ = coder.DecodeInt("numSoftwareChannels");
  list->numBus_ = coder.DecodeInt("numBusChannels");
  list->numOutput_ = coder.DecodeInt("numOutputChannels");
  list->hasMaster_ = coder.DecodeBool("hasMasterChannel");
  if (!coder.ok()) return nullptr;
  return list;
}

}  // namespace pdx::models
