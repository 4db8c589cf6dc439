#include "CorloInterface/df_channel.h"

#include "CorloInterface/concert_document.h"
#include "Models/model_services.h"
#include "hostapi/audio_device_calls.h"

namespace pdx::models {

namespace {
constexpr std::int32_t kKindBus = 'E';      // 0x45
constexpr std::int32_t kKindInput = 'A';    // 0x41
constexpr std::int32_t kKindOutput = 'L';   // 0x4C
constexpr std::uint32_t kDocumentChangeFlags = 0x00FF0003;
constexpr std::uint32_t kStripChangeFlags = 0x0C00;
}  // namespace

std::shared_ptr<DfChannel> DfChannel::channelWithDocument(HvConcertDocument* document,
                                                          std::int32_t type,
                                                          std::int32_t index) {
  const std::int32_t id = document != nullptr ? document->getGInstIDWithType(type, index) : 0;
  return std::make_shared<DfChannel>(document, id, index);
}

std::shared_ptr<DfChannel> DfChannel::channelWithDocumentAndInstID(HvConcertDocument* document,
                                                                   std::int32_t instID) {
  const std::int32_t index =
      document != nullptr ? document->getChannelIndexWithGInstID(instID) : -1;
  return std::make_shared<DfChannel>(document, instID, index);
}

DfChannel::DfChannel(HvConcertDocument* document, std::int32_t instID, std::int32_t channelIndex)
    : document_(document), instID_(instID), channelIndex_(channelIndex) {}

bool DfChannel::isEqual(const DfChannel* other) const {
  if (other == nullptr) return false;
  if (document_ != nullptr && other->document_ != nullptr && document_ != other->document_)
    FatalStop("Comparing channels from different documents");
  return instID_ == other->instID_;
}

void DfChannel::update() {
  if (document_ == nullptr) return;
  _VrTrack* track = document_->createTrackHandle();
  if (track == nullptr) return;
  if (document_->findTrackWithHandle(track, trackID())) updateWithTrackHandle(track);
  document_->deleteTrackHandle(track);
}

void DfChannel::updateWithTrackHandle(const _VrTrack* track) {
  if (track == nullptr || document_ == nullptr) return;
  instID_ = document_->getGInstIDWithHandle(track);
  channelType_ = document_->getChannelTypeWithHandle(track);
}

std::int32_t DfChannel::trackID() {
  return document_ != nullptr ? document_->getTrackIDWithGInstID(instID_) : 0;
}

std::string DfChannel::name() {
  if (document_ == nullptr) return {};
  return document_->getTrackNameWithID(trackID()).value_or(std::string());
}

void DfChannel::setName(const std::string& name) {
  if (document_ != nullptr) document_->setTrackNameWithID(trackID(), name);
}

std::int32_t DfChannel::Status(bool done) const {
  return done ? df_status::kDone : df_status::kChannelRefused;
}

std::int32_t DfChannel::type() {
  if (channelType_ == -1 && document_ != nullptr)
    channelType_ = document_->getChannelType(instID_);
  return channelType_ == -1 ? 0 : channelType_;
}

bool DfChannel::isAudio() { return type() == df_type::kAudio || type() == df_type::kAux; }
bool DfChannel::isMidi() { return type() == df_type::kInstrument; }
bool DfChannel::isOutput() { return type() == df_type::kOutput || type() == df_type::kOutputPair; }
bool DfChannel::isMaster() { return type() == df_type::kMaster; }
bool DfChannel::isBus() { return type() == df_type::kBus; }
bool DfChannel::isAux() { return type() == df_type::kAux; }
bool DfChannel::isStereo() { return isAudio() && numChannels() == 2; }

bool DfChannel::willPostNotifications() const {
  return document_ != nullptr && document_->willPostNotifications();
}
void DfChannel::setShouldPostNotifications(bool on) {
  if (document_ != nullptr) document_->setShouldPostNotifications(on);
}

// --- switches ---

bool DfChannel::isMuted() { return document_ != nullptr && document_->isMute(instID_); }
bool DfChannel::isSoloed() { return document_ != nullptr && document_->isSolo(instID_); }
bool DfChannel::isInpMonitor() { return document_ != nullptr && document_->isInpMonitor(instID_); }
bool DfChannel::isLowLatencyMode() {
  return document_ != nullptr && document_->isLowLatencyMode(instID_);
}
bool DfChannel::isInpBypass() { return document_ != nullptr && document_->isInpBypass(instID_); }
std::int32_t DfChannel::setMute(bool mute) {
  return Status(document_ != nullptr && document_->setMute(instID_, mute));
}
std::int32_t DfChannel::setSolo(bool solo) {
  return Status(document_ != nullptr && document_->setSolo(instID_, solo));
}
std::int32_t DfChannel::setInpMonitor(bool on) {
  return Status(document_ != nullptr && document_->setInpMonitor(instID_, on));
}
std::int32_t DfChannel::setLowLatencyMode(bool on) {
  return Status(document_ != nullptr && document_->setLowLatencyMode(instID_, on));
}
std::int32_t DfChannel::setInpBypass(bool on) {
  return Status(document_ != nullptr && document_->setInpBypass(instID_, on));
}

// --- volume and pan ---

float DfChannel::channelVolumeFloatValue() {
  return document_ != nullptr ? document_->getVolume(instID_) : 0.0f;
}
std::int32_t DfChannel::channelVolumeIntValue() {
  return document_ != nullptr ? document_->getVolume127(instID_) : 0;
}
float DfChannel::channelPanFloatValue() {
  return document_ != nullptr ? document_->getPan(instID_) : 0.0f;
}
std::int32_t DfChannel::channelPanIntValue() {
  return document_ != nullptr ? document_->getPanSigned64(instID_) : 0;
}
std::int32_t DfChannel::setChannelVolumeFloatValue(float volume) {
  return Status(document_ != nullptr && document_->setVolume(instID_, volume));
}
std::int32_t DfChannel::setChannelVolumeIntValue(std::int32_t volume) {
  return Status(document_ != nullptr && document_->setVolume127(instID_, volume));
}
std::int32_t DfChannel::setChannelPanFloatValue(float pan) {
  return Status(document_ != nullptr && document_->setPan(instID_, pan));
}
std::int32_t DfChannel::setChannelPanIntValue(std::int32_t pan) {
  return Status(document_ != nullptr && document_->setPanSigned64(instID_, pan));
}

// --- meters and format ---

std::uint32_t DfChannel::numSendSlots() {
  return document_ != nullptr ? document_->numSendSlots(instID_) : 0;
}
std::int32_t DfChannel::sendOutputIndexForSlot(std::uint32_t slot) {
  return document_ != nullptr ? document_->sendOutputIndex(instID_, slot) : -1;
}
float DfChannel::sendVolumeForSlot(std::uint32_t slot) {
  return document_ != nullptr ? document_->sendVolume(instID_, slot) : 0.0f;
}
bool DfChannel::sendIsPreFaderForSlot(std::uint32_t slot) {
  return document_ != nullptr && document_->sendIsPreFader(instID_, slot);
}
bool DfChannel::sendIsMutedForSlot(std::uint32_t slot) {
  return document_ != nullptr && document_->sendIsMute(instID_, slot);
}
std::int32_t DfChannel::setSendOutputIndex(std::int32_t index, std::uint32_t slot) {
  return Status(document_ != nullptr && document_->setSendOutputIndex(instID_, slot, index));
}
std::int32_t DfChannel::setSendVolume(float volume, std::uint32_t slot) {
  return Status(document_ != nullptr && document_->setSendVolume(instID_, slot, volume));
}
std::int32_t DfChannel::setSendIsPreFader(bool on, std::uint32_t slot) {
  return Status(document_ != nullptr && document_->setSendIsPreFader(instID_, slot, on));
}
std::int32_t DfChannel::setSendIsMuted(bool on, std::uint32_t slot) {
  return Status(document_ != nullptr && document_->setSendIsMute(instID_, slot, on));
}
float DfChannel::inputLevelMeterWithIndex(std::uint32_t index) {
  return document_ != nullptr ? document_->getInputLevelMeter(instID_, static_cast<std::int32_t>(index))
                              : 0.0f;
}
float DfChannel::levelmeter() {
  return document_ != nullptr ? document_->getLevelmeter(instID_) : 0.0f;
}
float DfChannel::levelmeter2() {
  return document_ != nullptr ? document_->getLevelmeter2(instID_) : 0.0f;
}
std::int32_t DfChannel::setChannels(std::int32_t channels) {
  return Status(document_ != nullptr && document_->setChannels(instID_, channels));
}
std::int32_t DfChannel::numChannels() {
  return document_ != nullptr ? document_->getChannels(instID_) : 2;
}
std::int32_t DfChannel::numLevels() {
  return document_ != nullptr ? document_->getNumLevels(instID_) : 1;
}
std::int32_t DfChannel::setIconID(std::int32_t icon) {
  const bool done = document_ != nullptr && document_->setTrackIcon(instID_, icon);
  if (done) setDirty(true);
  return Status(done);
}
std::int32_t DfChannel::iconID() {
  return document_ != nullptr ? document_->getTrackIcon(instID_) : 0;
}
bool DfChannel::canTranspose() { return document_ != nullptr && document_->canTranspose(instID_); }
bool DfChannel::setCanTranspose(bool can) {
  return document_ != nullptr && document_->setCanTranspose(instID_, can);
}

// --- input gain ---

bool DfChannel::hasInputGain() {
  if (!isAudio()) return false;
  std::int32_t index = 0;
  bool bus = false;
  if (!getInputIndex(&index, &bus) || bus) return false;
  const std::int32_t n = numChannels();
  for (std::int32_t i = 0; i < n; ++i) {
    if (HasInputGain(static_cast<std::int16_t>(index * n + i)) == 0) return false;
  }
  return true;
}

std::int32_t DfChannel::setInputGain(float gain) {
  std::int32_t index = 0;
  bool bus = false;
  if (!getInputIndex(&index, &bus) || bus) return df_status::kNotPossible;
  const std::int32_t n = numChannels();
  for (std::int32_t i = 0; i < n; ++i) {
    if (SetInputGain(index * n + i, gain) != 0) return df_status::kChannelRefused;
  }
  return df_status::kDone;
}

float DfChannel::inputGain() {
  std::int32_t index = 0;
  bool bus = false;
  if (!getInputIndex(&index, &bus) || bus) return 0.0f;
  float gain = 0.0f;
  if (GetInputGain(index * numChannels(), &gain) != 0) return 0.0f;
  return gain;
}

// --- routing ---

bool DfChannel::getInputIndex(std::int32_t* index, bool* isBus) {
  if (!isAudio() || document_ == nullptr) return false;
  std::int32_t kind = 0;
  if (!document_->getChannelInputRouting(instID_, index, &kind)) return false;
  if (isBus != nullptr) *isBus = kind != kKindInput;
  return true;
}

bool DfChannel::setInputIndex(std::int32_t index, bool isBus) {
  return document_ != nullptr &&
         document_->setChannelInputRouting(instID_, index, isBus ? kKindBus : kKindInput);
}

std::shared_ptr<DfChannel> DfChannel::inputChannel() {
  if (document_ == nullptr) return nullptr;
  std::int32_t index = 0, kind = 0;
  if (!document_->getChannelInputRouting(instID_, &index, &kind) || kind == kKindInput)
    return nullptr;
  return DfChannel::channelWithDocument(document_, kind, index);
}

bool DfChannel::getOutputIndex(std::int32_t* index, bool* isBus) {
  if (isOutput() || document_ == nullptr) return false;
  std::int32_t kind = 0;
  if (!document_->getChannelRouting(instID_, index, &kind)) return false;
  if (isBus != nullptr) *isBus = kind != df_type::kOutput && kind != df_type::kOutputPair;
  return true;
}

bool DfChannel::setOutputIndex(std::int32_t index, bool isBus) {
  return document_ != nullptr &&
         document_->setChannelRouting(instID_, index, isBus ? kKindBus : kKindOutput);
}

std::int32_t DfChannel::setOutputChannel(const DfChannel* channel) {
  if (document_ == nullptr) return df_status::kChannelRefused;
  const std::int32_t index = channel != nullptr ? channel->channelIndex() : -1;
  const std::int32_t kind =
      channel != nullptr ? const_cast<DfChannel*>(channel)->type() : 0;
  return Status(document_->setChannelRouting(instID_, index, kind));
}

std::shared_ptr<DfChannel> DfChannel::outputChannel() {
  if (document_ == nullptr) return nullptr;
  std::int32_t index = 0, kind = 0;
  if (!document_->getChannelRouting(instID_, &index, &kind)) return nullptr;
  return DfChannel::channelWithDocument(document_, kind, index);
}

std::int32_t DfChannel::didParameterChange(std::int32_t* flags) {
  if (document_ == nullptr) return 0;
  std::int32_t local = 0;
  std::int32_t* out = flags != nullptr ? flags : &local;
  const std::int32_t groups = document_->didParameterChange(instID_, out);
  if (groups != 0) {
    const auto word = static_cast<std::uint32_t>(*out);
    if ((word & kDocumentChangeFlags) != 0) document_->setDirty();
    if ((word & kStripChangeFlags) != 0) setDirty(true);
  }
  return groups;
}

std::int32_t DfChannel::numberOfSlots() {
  return document_ != nullptr ? document_->getNumSlots(instID_) : 0;
}

std::int32_t DfChannel::processDelay() {
  if (document_ == nullptr) return 0;
  std::int32_t sum = 0;
  const std::int32_t slots = numberOfSlots();
  for (std::int32_t slot = 0; slot < slots; ++slot) {
    _VRPluginParameter record;
    record.selector = plugin_selector::kProcessDelay;
    if (document_->getPlugInParameter(instID_, slot, 0, &record)) sum += record.longValue;
  }
  return sum;
}

float DfChannel::processDelayMs() {
  return static_cast<float>(processDelay()) / GetSampleRate() * 1000.0f;
}

}  // namespace pdx::models
