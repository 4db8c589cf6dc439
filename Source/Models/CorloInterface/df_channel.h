// The performance layer's handle on one channel strip of the engine. It
// holds only the channel's identity (instance identifier, index among the
// channels of its type, cached type); every question and change goes to
// the engine through the concert document's bridge methods. Any number of
// channels may name the same engine channel: they are equal.
//
// The base of the mixer model's channel, which adds locking, caching, undo
// and display and overrides the methods marked virtual.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pdx {
struct _VrTrack;
}

namespace pdx::models {

class HvConcertDocument;

// Status codes of the channel's setters: every failure is negative.
namespace df_status {
inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kNothingToDo = 0x40000000;
inline constexpr std::int32_t kNotPossible = static_cast<std::int32_t>(0xC0000003u);
inline constexpr std::int32_t kCannotRead = static_cast<std::int32_t>(0xC0000005u);
inline constexpr std::int32_t kCannotWrite = static_cast<std::int32_t>(0xC0000006u);
inline constexpr std::int32_t kChannelRefused = static_cast<std::int32_t>(0xC0200000u);
inline constexpr std::int32_t kPluginRefused = static_cast<std::int32_t>(0xC0300000u);
}  // namespace df_status

// Channel types: the engine's object type codes of channel-strip objects.
namespace df_type {
inline constexpr std::int32_t kAudio = 0x40;
inline constexpr std::int32_t kInput = 0x41;
inline constexpr std::int32_t kAux = 0x42;
inline constexpr std::int32_t kInstrument = 0x43;
inline constexpr std::int32_t kOutput = 0x44;
inline constexpr std::int32_t kBus = 0x45;
inline constexpr std::int32_t kMaster = 0x46;
inline constexpr std::int32_t kOutputPair = 0x4C;
}  // namespace df_type

class DfChannel {
 public:
  // By type and index: the identifier from the document.
  static std::shared_ptr<DfChannel> channelWithDocument(HvConcertDocument* document,
                                                        std::int32_t type, std::int32_t index);
  // By identifier: the index from the document.
  static std::shared_ptr<DfChannel> channelWithDocumentAndInstID(HvConcertDocument* document,
                                                                 std::int32_t instID);
  DfChannel(HvConcertDocument* document, std::int32_t instID, std::int32_t channelIndex);
  virtual ~DfChannel() = default;

  HvConcertDocument* document() const { return document_; }
  void clearDocumentRef() { document_ = nullptr; }
  std::int32_t instID() const { return instID_; }
  std::int32_t channelIndex() const { return channelIndex_; }
  std::size_t hash() const { return static_cast<std::size_t>(instID_); }
  // Equal when the identifiers are equal. Channels of two different
  // documents are never compared: that is a programming error that stops
  // the program ("Comparing channels from different documents").
  bool isEqual(const DfChannel* other) const;

  // Re-reads identifier and type from the channel's engine track.
  void update();
  // With a track handle: identifier and type from it; null changes nothing.
  void updateWithTrackHandle(const _VrTrack* track);
  // The position of the channel's track.
  std::int32_t trackID();
  virtual std::string name();
  void setName(const std::string& name);

  // The type, asked of the document once and cached (also 0).
  std::int32_t type();
  bool isAudio();
  bool isMidi();
  bool isOutput();
  bool isMaster();
  bool isBus();
  bool isAux();
  bool isStereo();

  bool willPostNotifications() const;
  void setShouldPostNotifications(bool on);

  // --- switches ---
  bool isMuted();
  bool isSoloed();
  bool isInpMonitor();
  bool isLowLatencyMode();
  bool isInpBypass();
  virtual std::int32_t setMute(bool mute);
  std::int32_t setSolo(bool solo);
  std::int32_t setInpMonitor(bool on);
  std::int32_t setLowLatencyMode(bool on);
  std::int32_t setInpBypass(bool on);

  // --- volume and pan ---
  float channelVolumeFloatValue();
  std::int32_t channelVolumeIntValue();
  float channelPanFloatValue();
  std::int32_t channelPanIntValue();
  std::int32_t setChannelVolumeFloatValue(float volume);
  std::int32_t setChannelVolumeIntValue(std::int32_t volume);
  std::int32_t setChannelPanFloatValue(float pan);
  std::int32_t setChannelPanIntValue(std::int32_t pan);

  // --- meters and format ---
  std::uint32_t numSendSlots();
  std::int32_t sendOutputIndexForSlot(std::uint32_t slot);
  float sendVolumeForSlot(std::uint32_t slot);
  bool sendIsPreFaderForSlot(std::uint32_t slot);
  bool sendIsMutedForSlot(std::uint32_t slot);
  std::int32_t setSendOutputIndex(std::int32_t index, std::uint32_t slot);
  std::int32_t setSendVolume(float volume, std::uint32_t slot);
  std::int32_t setSendIsPreFader(bool on, std::uint32_t slot);
  std::int32_t setSendIsMuted(bool on, std::uint32_t slot);
  float inputLevelMeterWithIndex(std::uint32_t index);
  float levelmeter();
  float levelmeter2();
  std::int32_t setChannels(std::int32_t channels);
  std::int32_t numChannels();
  std::int32_t numLevels();
  std::int32_t setIconID(std::int32_t icon);
  std::int32_t iconID();
  bool canTranspose();
  bool setCanTranspose(bool can);
  // The channel-strip setting changed since it was loaded or saved.
  bool isDirty() const { return dirty_; }
  virtual void setDirty(bool dirty) { dirty_ = dirty; }

  // --- input gain of the hardware inputs ---
  bool hasInputGain();
  std::int32_t setInputGain(float gain);
  float inputGain();

  // --- routing ---
  bool getInputIndex(std::int32_t* index, bool* isBus);
  bool setInputIndex(std::int32_t index, bool isBus);
  virtual std::shared_ptr<DfChannel> inputChannel();
  bool getOutputIndex(std::int32_t* index, bool* isBus);
  virtual bool setOutputIndex(std::int32_t index, bool isBus);
  virtual std::int32_t setOutputChannel(const DfChannel* channel);
  virtual std::shared_ptr<DfChannel> outputChannel();

  // Fills the change flags and answers the number of change groups set;
  // marks the document (0x00FF0003) or the channel-strip setting (0x0C00)
  // changed.
  std::int32_t didParameterChange(std::int32_t* flags);

  // The number of plug-in slots of the strip.
  std::int32_t numberOfSlots();
  // The processing delay of the strip's plug-ins in samples (empty slots
  // skipped), and in milliseconds.
  virtual std::int32_t processDelay();
  float processDelayMs();

 private:
  std::int32_t Status(bool done) const;

  HvConcertDocument* document_ = nullptr;
  std::int32_t instID_ = 0;
  std::int32_t channelIndex_ = 0;
  std::int32_t channelType_ = -1;
  bool dirty_ = false;
};

}  // namespace pdx::models
