// The concert document's door to the engine for live MIDI and channel
// strips: values are converted between the performance layer's scales and
// the engine's, channel creation and deletion are undoable, and the views
// are told of routing and channel changes.
#include <algorithm>

#include "CorloInterface/concert_document.h"
#include "Models/model_services.h"
#include "base/system_log.h"
#include "hostapi/engine_startup.h"
#include "foundation/notification_center.h"
#include "foundation/user_defaults.h"
#include "hostapi/channel_calls.h"

namespace pdx::models {
namespace {

namespace cv = channel_value;

constexpr std::int32_t kKindRelative = 'E';
constexpr std::int32_t kKindAbsoluteOutput = 'L';
constexpr std::int32_t kKindFixedOutput = 'F';
constexpr std::int32_t kKindAbsoluteInput = 'A';

// The held-channel list of the channel call in progress (main thread; the
// engine asks it only while the call runs).
const HvConcertDocument::HeldChannels* gHeld = nullptr;

std::int32_t AskHeld(std::int32_t, std::int32_t, std::int32_t i) {
  return gHeld != nullptr && *gHeld ? (*gHeld)(i) : -1;
}

class HeldScope {
 public:
  explicit HeldScope(const HvConcertDocument::HeldChannels& held) : saved_(gHeld) {
    gHeld = &held;
  }
  ~HeldScope() { gHeld = saved_; }
  HeldScope(const HeldScope&) = delete;
  HeldScope& operator=(const HeldScope&) = delete;

 private:
  const HvConcertDocument::HeldChannels* saved_;
};

const std::function<void(std::int32_t)>* gIterate = nullptr;

}  // namespace

namespace {
void PostStateChanged(HvConcertDocument* doc, const char* reason, std::int32_t instance) {
  if (!doc->willPostNotifications()) return;
  foundation::NotificationCenter::Default().Post(
      kDfChannelStateChanged, doc,
      {{kDfChannelStateChangedReason, reason}, {kDfChannelStateChangedTGInstID, instance}});
}
}  // namespace

// --- MIDI ---

void HvConcertDocument::sendMidiEvent(std::uint8_t status, std::uint8_t data1,
                                      std::uint8_t data2, std::int32_t port) {
  SendMidiToObject(corloDocument(), kLiveMidiObject, status, data1, data2, port);
}

void HvConcertDocument::sendChannelMidiEvent(std::int32_t instance, std::uint8_t mb0,
                                             std::uint8_t mb1, std::uint8_t mb2,
                                             std::int32_t port) {
  SendMidiToObject(corloDocument(), instance, mb0, mb1, mb2, port);
}

namespace {
// A 1-based channel; 0 takes the user default, limited to 1..16 (a stored
// 0 would turn every note-on into a note-off of channel 16).
std::int32_t NoteChannel(std::int32_t channel) {
  if (channel == 0) {
    const std::int64_t stored =
        foundation::UserDefaults::Standard().IntegerForKey("keyboardMIDIChannel");
    channel = static_cast<std::int32_t>(std::clamp<std::int64_t>(stored, 1, 16));
  }
  return channel;
}
}  // namespace

void HvConcertDocument::sendNoteOn(std::int32_t note, std::int32_t velocity, std::int32_t port,
                                   std::int32_t channel) {
  const auto status = static_cast<std::uint8_t>(0x90 | ((NoteChannel(channel) - 1) & 0x0F));
  sendMidiEvent(status, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity),
                port);
}

void HvConcertDocument::sendNoteOff(std::int32_t note, std::int32_t port, std::int32_t channel) {
  const auto status = static_cast<std::uint8_t>(0x80 | ((NoteChannel(channel) - 1) & 0x0F));
  sendMidiEvent(status, static_cast<std::uint8_t>(note), 0, port);
}

void HvConcertDocument::setKeyboardSensitivity(std::uint32_t value) {
  SetKeyboardSensitivity(static_cast<std::int16_t>(value & 0xFFFF));
}

void HvConcertDocument::midiQueueReset() { MidiQueueReset(corloDocument()); }

bool HvConcertDocument::midiQueueGetEvent(std::uint8_t* status, std::uint8_t* data1,
                                          std::uint8_t* data2) {
  if (status != nullptr) *status = 0xFF;
  if (data1 != nullptr) *data1 = 0xFF;
  if (data2 != nullptr) *data2 = 0xFF;
  return GetNextMidiQueueEvent(corloDocument(), status, data1, data2) == 1;
}

// --- channel life ---

std::int32_t HvConcertDocument::createChannelWithType(std::int32_t type, std::int32_t channels,
                                                      bool prepareUndo,
                                                      HeldChannels heldChannels) {
  std::int32_t id = 0;
  {
    HeldScope scope(heldChannels);
    id = CreateChannel(corloDocument(), type, channels, &AskHeld, 0, 0);
  }
  if (id == 0) return 0;
  checkAudioObjects();
  if (prepareUndo) {
    undo_.RegisterUndo(this, [this, id, heldChannels] { deleteChannel(id, true, heldChannels); });
    if (!undo_.IsUndoing()) undo_.SetActionName(Localized("Create Channel"));
  }
  if (shouldNotify_) {
    foundation::NotificationCenter::Default().Post(kChannelAddedNotification, this,
                                                   {{kTGInstIDKey, id}});
  }
  return id;
}

std::int32_t HvConcertDocument::createChannelWithType(std::int32_t type, std::int32_t index,
                                                      std::int32_t channels, bool prepareUndo,
                                                      HeldChannels heldChannels) {
  std::int32_t id = 0;
  {
    HeldScope scope(heldChannels);
    id = CreateChannelAtIndex(corloDocument(), type, index, channels, &AskHeld, 0, 0);
  }
  // -1: the configuration has no such record; nothing was made.
  if (id <= 0) return 0;
  checkAudioObjects();
  if (prepareUndo) {
    undo_.RegisterUndo(this, [this, id, heldChannels] { deleteChannel(id, true, heldChannels); });
    if (!undo_.IsUndoing()) undo_.SetActionName(Localized("Create Channel"));
  }
  if (shouldNotify_) foundation::NotificationCenter::Default().Post(kChannelAddedNotification, this);
  return id;
}

bool HvConcertDocument::allowDeleteOfChannel(std::int32_t instance) {
  return getChannelType(instance) != kMasterChannelType;
}

void HvConcertDocument::deleteChannel(std::int32_t instance, bool prepareUndo,
                                      HeldChannels heldChannels) {
  if (!allowDeleteOfChannel(instance)) {
    base::SystemLogF("Cannot delete channel with instID {}", instance);
    return;
  }
  plugInProxy_->Remove(foundation::MakeNumber(static_cast<std::int64_t>(instance)));
  if (prepareUndo) {
    const std::int32_t type = getChannelType(instance);
    const std::int32_t index = getChannelIndexWithGInstID(instance);
    const std::int32_t channels = getChannels(instance);
    undo_.RegisterUndo(this, [this, type, index, channels, heldChannels] {
      createChannelWithType(type, index, channels, true, heldChannels);
    });
    if (!undo_.IsUndoing()) undo_.SetActionName(Localized("Delete Channel"));
  }
  DeleteChannel(corloDocument(), instance);
  checkAudioObjects();
  if (shouldNotify_) {
    foundation::NotificationCenter::Default().Post(kChannelRemovedNotification, this,
                                                   {{kTGInstIDKey, instance}});
  }
}

void HvConcertDocument::iterateAudioObjects(const std::function<void(std::int32_t)>& fn) {
  const auto* saved = gIterate;
  gIterate = &fn;
  IterateAudioObjects(
      corloDocument(),
      [](std::int32_t, std::int32_t, std::int32_t id) {
        if (gIterate != nullptr && *gIterate) (*gIterate)(id);
      },
      0, 0);
  gIterate = saved;
}

void HvConcertDocument::checkAudioObjects() {
  if (!documentValid_ || audioObjectsWarningShown_) return;
  std::string report;
  if (CheckAudioObjectUse(corloDocument(), &report) == 0) {
    base::SystemLog(report);
    audioObjectsWarningShown_ = true;
  }
}

std::int32_t HvConcertDocument::getGInstIDWithType(std::int32_t type, std::int32_t index) {
  const std::int32_t id = GetGInstIDWithType(corloDocument(), type, index);
  checkAudioObjects();
  return id;
}

std::int32_t HvConcertDocument::getChannelType(std::int32_t instance) {
  return GetChannelType(corloDocument(), instance);
}

std::int32_t HvConcertDocument::getChannelIndexWithGInstID(std::int32_t instance) {
  return GetChannelIndexWithGInstID(corloDocument(), instance);
}

// --- channel values ---

namespace {

float FloatOf(VRDOCUMENT* h, std::int32_t instance, std::int32_t selector, float fallback) {
  float f = 0.0f;
  return GetChannelValue(h, instance, &f, nullptr, selector) == 0 ? f : fallback;
}

std::int32_t IntOf(VRDOCUMENT* h, std::int32_t instance, std::int32_t selector,
                   std::int32_t fallback) {
  std::int32_t i = 0;
  return GetChannelValue(h, instance, nullptr, &i, selector) == 0 ? i : fallback;
}

bool Set(VRDOCUMENT* h, std::int32_t instance, std::int32_t selector, float f, std::int32_t i) {
  return SetChannelValue(h, instance, 0, i, selector, f) == 0;
}

bool Switch(VRDOCUMENT* h, std::int32_t instance, std::int32_t selector, bool on) {
  return Set(h, instance, selector, on ? 1.0f : 0.0f, on ? 1 : 0);
}

}  // namespace

bool HvConcertDocument::isMute(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kMute, 0.0f) == 1.0f;
}

bool HvConcertDocument::setMute(std::int32_t instance, bool mute) {
  // The track flag of the channel's track follows through the mixer
  // model's channel, once the mixer model exists.
  return Set(corloDocument(), instance, cv::kMute, mute ? 1.0f : 0.0f, 0);
}

bool HvConcertDocument::isSolo(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kSolo, 0.0f) == 1.0f;
}

bool HvConcertDocument::setSolo(std::int32_t instance, bool solo) {
  return Set(corloDocument(), instance, cv::kSolo, solo ? 1.0f : 0.0f, 0);
}

bool HvConcertDocument::isInpMonitor(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kInputMonitor, 0.0f) == 1.0f;
}

bool HvConcertDocument::setInpMonitor(std::int32_t instance, bool on) {
  return Switch(corloDocument(), instance, cv::kInputMonitor, on);
}

bool HvConcertDocument::isLowLatencyMode(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kLowLatency, 0.0f) == 1.0f;
}

bool HvConcertDocument::setLowLatencyMode(std::int32_t instance, bool on) {
  return Switch(corloDocument(), instance, cv::kLowLatency, on);
}

bool HvConcertDocument::isInpBypass(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kInputBypass, 0.0f) == 1.0f;
}

bool HvConcertDocument::setInpBypass(std::int32_t instance, bool on) {
  return Switch(corloDocument(), instance, cv::kInputBypass, on);
}

std::int32_t HvConcertDocument::isFreezed(std::int32_t instance) {
  return IntOf(corloDocument(), instance, cv::kFreeze, 0);
}

bool HvConcertDocument::setFreeze(std::int32_t instance, bool on) {
  const bool done = Switch(corloDocument(), instance, cv::kFreeze, on);
  setDirty();
  return done;
}

float HvConcertDocument::getVolume(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kVolume, 0.0f);
}

bool HvConcertDocument::setVolume(std::int32_t instance, float volume) {
  setDirty();
  return Set(corloDocument(), instance, cv::kVolume, volume, 0);
}

std::int32_t HvConcertDocument::getVolume127(std::int32_t instance) {
  return IntOf(corloDocument(), instance, cv::kVolume127, 0);
}

bool HvConcertDocument::setVolume127(std::int32_t instance, std::int32_t volume) {
  setDirty();
  return Set(corloDocument(), instance, cv::kVolume127, 0.0f, volume);
}

float HvConcertDocument::getPan(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kPan, 0.0f);
}

bool HvConcertDocument::setPan(std::int32_t instance, float pan) {
  setDirty();
  return Set(corloDocument(), instance, cv::kPan, pan, 0);
}

std::int32_t HvConcertDocument::getPanSigned64(std::int32_t instance) {
  VRDOCUMENT* h = corloDocument();
  std::int32_t i = 0;
  if (GetChannelValue(h, instance, nullptr, &i, cv::kPan127) != 0) return 0;
  return i - 64;
}

bool HvConcertDocument::setPanSigned64(std::int32_t instance, std::int32_t pan) {
  setDirty();
  return Set(corloDocument(), instance, cv::kPan127, 0.0f, pan + 64);
}

float HvConcertDocument::getLevelmeter(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kLevelMeter1, 0.0f);
}

float HvConcertDocument::getLevelmeter2(std::int32_t instance) {
  return FloatOf(corloDocument(), instance, cv::kLevelMeter2, 0.0f);
}

float HvConcertDocument::getInputLevelMeter(std::int32_t instance, std::int32_t index) {
  if (!(index >= 0 && index <= 1)) {
    RaiseInvalidParameter("index >= 0 && index <= 1", "getInputLevelMeter",
                          "Source/Models/CorloInterface/document_edit_events.cpp", __LINE__);
  }
  return FloatOf(corloDocument(), instance, cv::kInputLevelMeter1 + index, 0.0f);
}

std::int32_t HvConcertDocument::getChannels(std::int32_t instance) {
  return IntOf(corloDocument(), instance, cv::kChannels, 2);
}


bool HvConcertDocument::setChannels(std::int32_t instance, std::int32_t channels) {
  const bool done = Set(corloDocument(), instance, cv::kChannels, 0.0f, channels);
  PostStateChanged(this, kReasonNumChaChanged, instance);
  return done;
}

std::int32_t HvConcertDocument::getNumLevels(std::int32_t instance) {
  return IntOf(corloDocument(), instance, cv::kLevelCount, 1);
}

std::int32_t HvConcertDocument::getTrackIcon(std::int32_t instance) {
  return IntOf(corloDocument(), instance, cv::kIcon, 0);
}

bool HvConcertDocument::setTrackIcon(std::int32_t instance, std::int32_t icon) {
  return Set(corloDocument(), instance, cv::kIcon, 0.0f, icon);
}

bool HvConcertDocument::canTranspose(std::int32_t instance) {
  return IntOf(corloDocument(), instance, cv::kCanTranspose, 0) == 1;
}

bool HvConcertDocument::setCanTranspose(std::int32_t instance, bool can) {
  setDirty();
  // The engine keeps the opposite: a no-transpose byte.
  return Set(corloDocument(), instance, cv::kCanTranspose, 0.0f, can ? 0 : 1);
}

std::uint32_t HvConcertDocument::numSendSlots(std::int32_t /*instance*/) {
  return static_cast<std::uint32_t>(GetNumSendSlots(corloDocument()));
}


// --- sends ---

std::int32_t HvConcertDocument::sendOutputIndex(std::int32_t instance, std::uint32_t slot) {
  std::int32_t i = 0;
  if (GetSendValue(corloDocument(), instance, static_cast<std::int32_t>(slot), nullptr, &i,
                   send_value::kBus) != 0)
    return -1;
  return i;
}

bool HvConcertDocument::setSendOutputIndex(std::int32_t instance, std::uint32_t slot,
                                           std::int32_t index) {
  setDirty();
  const bool done = SetSendValue(corloDocument(), instance, static_cast<std::int32_t>(slot), index,
                                 send_value::kBus, 0.0f) == 0;
  if (done) PostStateChanged(this, kReasonSendChanged, instance);
  return done;
}

float HvConcertDocument::sendVolume(std::int32_t instance, std::uint32_t slot) {
  float f = 0.0f;
  if (GetSendValue(corloDocument(), instance, static_cast<std::int32_t>(slot), &f, nullptr,
                   send_value::kLevel) != 0)
    return 0.0f;
  return f;
}

bool HvConcertDocument::setSendVolume(std::int32_t instance, std::uint32_t slot, float volume) {
  setDirty();
  return SetSendValue(corloDocument(), instance, static_cast<std::int32_t>(slot), 0,
                      send_value::kLevel, volume) == 0;
}

bool HvConcertDocument::sendIsPreFader(std::int32_t instance, std::uint32_t slot) {
  std::int32_t i = 0;
  return GetSendValue(corloDocument(), instance, static_cast<std::int32_t>(slot), nullptr, &i,
                      send_value::kPreFader) == 0 &&
         i == 1;
}

bool HvConcertDocument::setSendIsPreFader(std::int32_t instance, std::uint32_t slot, bool on) {
  setDirty();
  return SetSendValue(corloDocument(), instance, static_cast<std::int32_t>(slot), on ? 1 : 0,
                      send_value::kPreFader, on ? 1.0f : 0.0f) == 0;
}

bool HvConcertDocument::sendIsMute(std::int32_t instance, std::uint32_t slot) {
  std::int32_t i = 0;
  return GetSendValue(corloDocument(), instance, static_cast<std::int32_t>(slot), nullptr, &i,
                      send_value::kMute) == 0 &&
         i == 1;
}

bool HvConcertDocument::setSendIsMute(std::int32_t instance, std::uint32_t slot, bool on) {
  setDirty();
  return SetSendValue(corloDocument(), instance, static_cast<std::int32_t>(slot), on ? 1 : 0,
                      send_value::kMute, on ? 1.0f : 0.0f) == 0;
}

// --- routing ---

namespace {

bool SetRouting(HvConcertDocument* doc, VRDOCUMENT* h, std::int32_t instance, std::int32_t index,
                std::int32_t kind, bool input) {
  const std::int32_t relative = input ? cv::kInputRelative : cv::kOutputRelative;
  const std::int32_t absolute = input ? cv::kInputAbsolute : cv::kOutputAbsolute;
  if (index == -1) {
    if (!Set(h, instance, relative, 0.0f, -1)) return false;
    if (!Set(h, instance, absolute, 0.0f, -1)) return false;
  } else {
    std::int32_t selector = 0;
    if (kind == kKindRelative) {
      selector = relative;
    } else if (!input && (kind == kKindAbsoluteOutput || kind == kKindFixedOutput)) {
      selector = absolute;
    } else if (input && kind == kKindAbsoluteInput) {
      selector = absolute;
    } else {
      return false;
    }
    if (!Set(h, instance, selector, 0.0f, index)) return false;
  }
  PostStateChanged(doc, input ? kReasonInputChanged : kReasonOutputChanged, instance);
  return true;
}

bool GetRouting(VRDOCUMENT* h, std::int32_t instance, std::int32_t* index, std::int32_t* kind,
                bool input) {
  std::int32_t relative = -1;
  std::int32_t absolute = -1;
  GetChannelValue(h, instance, nullptr, &relative,
                  input ? cv::kInputRelative : cv::kOutputRelative);
  GetChannelValue(h, instance, nullptr, &absolute,
                  input ? cv::kInputAbsolute : cv::kOutputAbsolute);
  std::int32_t found = -1;
  std::int32_t code = 0;
  if (relative != -1) {
    found = relative;
    code = kKindRelative;
  } else if (absolute != -1) {
    found = absolute;
    code = input ? kKindAbsoluteInput : kKindAbsoluteOutput;
  } else {
    return false;
  }
  if (index != nullptr) *index = found;
  if (kind != nullptr) *kind = code;
  return true;
}

}  // namespace

bool HvConcertDocument::setChannelRouting(std::int32_t instance, std::int32_t index,
                                          std::int32_t kind) {
  return SetRouting(this, corloDocument(), instance, index, kind, false);
}

bool HvConcertDocument::setChannelInputRouting(std::int32_t instance, std::int32_t index,
                                               std::int32_t kind) {
  return SetRouting(this, corloDocument(), instance, index, kind, true);
}

bool HvConcertDocument::getChannelRouting(std::int32_t instance, std::int32_t* index,
                                          std::int32_t* kind) {
  return GetRouting(corloDocument(), instance, index, kind, false);
}

bool HvConcertDocument::getChannelInputRouting(std::int32_t instance, std::int32_t* index,
                                               std::int32_t* kind) {
  return GetRouting(corloDocument(), instance, index, kind, true);
}

// --- forwarders ---

std::int32_t HvConcertDocument::didParameterChange(std::int32_t instance, std::int32_t* flags) {
  return GetParameterChangeFlags(corloDocument(), instance, flags);
}

void HvConcertDocument::sendPendraluxAutomationWithIndex(std::int32_t index,
                                                         std::int32_t mappingNumber,
                                                         float value) {
  SendPendraluxAutomation(corloDocument(), index, mappingNumber, value);
}

bool HvConcertDocument::flushSoloEvents() { return FlushSoloEvents(corloDocument()) == 0; }

}  // namespace pdx::models
