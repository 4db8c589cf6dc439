// The concert document: one open concert. It owns the engine document
// handle through which every host-interface call for this concert is made,
// the concert tree, the undo manager and the plug-in proxy table of the
// bridge methods, and implements the document services the concert model
// asks for.
//
// The bridge methods into the engine are grouped as the document's
// categories, each in its own source file:
//  - performance object and transport (document_song.cpp).
// Every bridge method asks corloDocument() for the handle first and does
// nothing (answers NO, -1 or 0) without one.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "Models/concert_nodes.h"
#include "Models/document.h"
#include "foundation/object.h"
#include "foundation/undo_manager.h"
#include "hostapi/host_frame.h"
#include "hostapi/performance_calls.h"
#include "hostapi/plugin_calls.h"
#include "hostapi/track_calls.h"

namespace pdx::models {

inline constexpr const char* kPanicNotification = "Panic Notification";
inline constexpr const char* kDocumentNodesUpdatedNotification =
    "Document Nodes Updated Notification";
inline constexpr const char* kTempoNotification = "Tempo Notification";
inline constexpr const char* kTuningChangedNotification = "Tuning Changed Notification";
inline constexpr const char* kChannelAddedNotification = "ChannelAdded Notification";
inline constexpr const char* kChannelRemovedNotification = "ChannelRemoved Notification";
inline constexpr const char* kTGInstIDKey = "TGInstID Key";
inline constexpr const char* kDfChannelStateChanged = "DfChannelStateChanged";
inline constexpr const char* kDfChannelStateChangedReason = "DfChannelStateChangedReason";
inline constexpr const char* kDfChannelStateChangedTGInstID = "DfChannelStateChangedTGInstID";
inline constexpr const char* kReasonSendChanged = "DfChannelStateReasonSendChanged";
inline constexpr const char* kReasonOutputChanged = "DfChannelStateReasonOutputChanged";
inline constexpr const char* kReasonInputChanged = "DfChannelStateReasonInputChanged";
inline constexpr const char* kReasonNumChaChanged = "DfChannelStateReasonNumChaChanged";
// The environment object that live MIDI of the document is sent to.
inline constexpr std::int32_t kLiveMidiObject = 20;

// The master channel's kind and index in the Core Audio configuration.
inline constexpr std::int32_t kMasterChannelType = 70;

class HvConcertDocument : public HvDocument {
 public:
  // Makes the engine document handle and an empty concert, which becomes
  // the current node; notifications are posted from the start.
  HvConcertDocument();
  // Closes the engine document and frees the handle.
  ~HvConcertDocument() override;
  HvConcertDocument(const HvConcertDocument&) = delete;
  HvConcertDocument& operator=(const HvConcertDocument&) = delete;

  // False when the engine document handle could not be made.
  bool valid() const { return handle_ != nullptr; }

  // The engine document handle while the document's song has been loaded,
  // else null.
  VRDOCUMENT* corloDocument() const { return documentValid_ ? handle_ : nullptr; }
  // The handle whatever the song's state (reading song data into it).
  VRDOCUMENT* engineHandle() const { return handle_; }
  // Set once the engine song has been loaded from song data.
  void setDocumentValid(bool valid) { documentValid_ = valid && handle_ != nullptr; }

  bool willPostNotifications() const { return shouldNotify_; }
  void setShouldPostNotifications(bool on) { shouldNotify_ = on; }

  bool isDirty() const { return changeCount_ != 0; }
  std::int32_t changeCount() const { return changeCount_; }
  void clearChangeCount() { changeCount_ = 0; }

  // The plug-in proxy table of the plug-in bridge methods; replaced by a
  // fresh empty table at the start of every read.
  foundation::DictionaryObject& plugInProxy() { return *plugInProxy_; }
  void resetPlugInProxy() { plugInProxy_ = std::make_shared<foundation::DictionaryObject>(); }

  void setConcert(std::shared_ptr<HvConcert> concert);
  void setCurrentNode(HvAbstractNode* node) { currentNode_ = node; }

  // --- the concert model's services ---
  foundation::UndoManager* undoManager() override { return &undo_; }
  void updatedNodes() override;
  void setDirty() override { ++changeCount_; }
  float tempo() override;
  void setTempo(float bpm) override;
  bool followMIDITempo() override;
  void setFollowMIDITempo(bool on) override;
  HvAbstractNode* currentNode() override { return currentNode_; }
  HvConcert* concert() override { return concert_.get(); }

  // --- engine basics (document_basics.cpp) ---
  // flag 0 undoes (and registers the redo), any other flag redoes.
  void undo(std::int32_t flag);
  void trackNotPossibleAlert(std::int32_t type, bool show);
  bool createTrackPossible(std::int32_t type, bool show);
  // The mixer model's number of tracks of a type (0 until the mixer model
  // exists).
  virtual std::int32_t countTracksOfType(std::int32_t type);
  void reportChannelCreateLimitException(std::int32_t type);
  std::int32_t globalTuning();
  void setGlobalTuning(std::int32_t cents);
  std::int32_t numAudioInputs();
  std::int32_t numAudioOutputs();
  // The average load of the processors (percent).
  float getCPULoad();

  // --- performance object and transport ---
  std::int32_t pendraluxObjectGInstID();
  void resetPendraluxObjectWithIndex(std::int32_t index, std::int32_t flags);
  void activatePendraluxObjectWithIndex(std::int32_t index);
  void setPendraluxObjectWithIndex(std::int32_t index, std::int32_t partNumber,
                                   std::uint64_t refCon, std::int32_t destination,
                                   std::int32_t depth, std::int32_t inputPort,
                                   std::int32_t inputChannel, std::int32_t inputFilter,
                                   std::int8_t lowestNote, std::int8_t highestNote,
                                   std::int8_t lowestNoteSmart, std::int8_t highestNoteSmart,
                                   std::int8_t lowestVel, std::int8_t highestVel,
                                   std::int8_t lowestVelSmart, std::int8_t highestVelSmart,
                                   std::int8_t trp, std::int8_t vel, std::int8_t velocityScaling);
  void setPendraluxMappingsWithIndex(std::int32_t index, std::int32_t mappingNumber,
                                     std::uint64_t refCon, std::int32_t outputPart,
                                     std::int32_t inputPort, std::int32_t inputChannel,
                                     std::int32_t MIDIByte0, std::int32_t MIDIByte1,
                                     std::int32_t outMIDIByte0, std::int32_t outputSlot,
                                     std::int32_t outputIndex, std::int32_t minimalValue,
                                     std::int32_t maximalValue, std::int32_t changeMode,
                                     std::int32_t flags, std::int32_t currentValue);
  void setPendraluxMappingsExtraWithIndex(std::int32_t index, std::int32_t mappingNumber,
                                          std::int32_t outPart, std::int32_t inPort,
                                          std::int32_t outMIDIByte0, std::int32_t outputSlot,
                                          std::int32_t outputIndex, std::int32_t minimalValue,
                                          std::int32_t maximalValue);
  void setPendraluxExpressionWithIndex(std::int32_t index, std::int32_t partNumber,
                                       std::int32_t inControllerNumber,
                                       std::int32_t outControllerNumber,
                                       const std::uint8_t* expressionTable);
  bool inquireSmartSplitsWithIndex(std::int32_t index, _VRSMARTPAIR* outSmartList);
  void pendraluxGInstDeleted(std::int32_t index, std::int32_t deletedInstance);
  bool isPlaying();
  // Mutes the master channel around the engine's note-offs and posts
  // "Panic Notification" (the master's mute state is left as it was).
  void panic();
  // Restarts the sequencer's timing at the song start, playing on when it
  // was playing; the master is muted meanwhile.
  void resetTiming();
  // Plays in a cycle of 9998 bars from the song start.
  void play();
  void stop();
  void playstop();

  // --- plug-ins (document_plugins.cpp); YES exactly when the host call
  // answered 0 ---
  bool getCurPlugInInfo(std::int32_t instance, std::int32_t slot, _VRPlugInInfo* info);
  bool getPlugInInfo(std::int32_t instance, std::int32_t slot, std::int32_t index,
                     _VRPlugInInfo* info);
  // Puts the plug-in and opens its editor.
  bool setPlugInWithIndex(std::int32_t instance, std::int32_t slot, std::int32_t index,
                          const _VRPlugInInfo* info);
  bool movePlugInWithIndex(std::int32_t source, std::int32_t sourceSlot, std::int32_t target,
                           std::int32_t targetSlot, bool insert);
  bool copyPlugInWithIndex(std::int32_t source, std::int32_t sourceSlot, std::int32_t target,
                           std::int32_t targetSlot, bool insert);
  std::int32_t getNumSlots(std::int32_t instance);
  std::int32_t getNumPlugIns(std::int32_t instance, std::int32_t kind);
  bool getPlugInParameter(std::int32_t instance, std::int32_t slot, std::int32_t parameter,
                          _VRPluginParameter* record);
  bool setPlugInParameter(std::int32_t instance, std::int32_t slot, std::int32_t parameter,
                          _VRPluginParameter* record);
  bool togglePlugIn(std::int32_t instance, std::int32_t slot);
  bool openPlugIn(std::int32_t instance, std::int32_t slot);
  bool closePlugIn(std::int32_t instance, std::int32_t slot);

  // --- channel-strip settings (document_channel_strip.cpp) ---
  // The channel's strip as data (empty when it yields none); the name and
  // category (at most `length` characters) into the given strings.
  std::optional<std::vector<std::uint8_t>> channelStripData(std::int32_t instance,
                                                            std::string* name,
                                                            std::string* category,
                                                            std::int32_t length);
  // With data: loads it with the name and category; without: sets the name
  // and the category when given. Any failing step answers NO. Then hands
  // the full path, when given, to the channel's owner.
  bool setChannelStrip(std::int32_t instance, const std::vector<std::uint8_t>* data,
                       const char* name, const char* category, const char* fullPath);
  std::int32_t getChannelStripType(const std::vector<std::uint8_t>& data);
  std::intptr_t getChannelStripInfo(std::int32_t selector, std::vector<std::uint8_t>& data);
  bool setChannelStripCategory(std::int32_t instance, const std::string& category);
  bool setChannelStripName(std::int32_t instance, const std::string& name);
  std::string channelStripFullPath(std::int32_t instance);
  void setChannelStripFullPath(std::int32_t instance, const std::string& path);
  // Where a channel's strip path goes (the mixer model's track, once it
  // exists): the shared path.
  virtual void channelStripFullPathChanged(std::int32_t instance, const std::string& path);

  // --- tracks (document_track.cpp) ---
  // A new empty track handle and its disposal.
  _VrTrack* createTrackHandle();
  void deleteTrackHandle(_VrTrack* track);
  bool findTrackWithHandle(_VrTrack* track, std::int32_t number);
  std::string getTrackNameWithHandle(const _VrTrack* track);
  // Renames the track when the name differs and has a Mac Roman form; the
  // document is then changed.
  void setTrackNameWithHandle(const _VrTrack* track, const std::string& name);
  std::optional<std::string> getTrackNameWithID(std::int32_t number);
  void setTrackNameWithID(std::int32_t number, const std::string& name);
  std::int32_t getTrackIDWithHandle(const _VrTrack* track);
  std::int32_t getGInstIDWithHandle(const _VrTrack* track);
  std::int32_t getGInstIDWithID(std::int32_t number);
  // The first track number whose identifier is the given one; the search
  // stops at the first track without an object and answers its number.
  std::int32_t getTrackIDWithGInstID(std::int32_t instance);
  std::int32_t getChannelTypeWithHandle(const _VrTrack* track);
  bool isTrackSelectedWithHandle(const _VrTrack* track);
  std::int32_t getControllerGroupWithHandle(const _VrTrack* track);

  // --- MIDI and channels (document_edit_events.cpp) ---
  // Live MIDI: to the environment object 20, or to a channel's object.
  void sendMidiEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                     std::int32_t port);
  void sendChannelMidiEvent(std::int32_t instance, std::uint8_t mb0, std::uint8_t mb1,
                            std::uint8_t mb2, std::int32_t port);
  // Channels are 1-based; 0 means the user default "keyboardMIDIChannel"
  // (limited to 1..16).
  void sendNoteOn(std::int32_t note, std::int32_t velocity, std::int32_t port,
                  std::int32_t channel);
  void sendNoteOff(std::int32_t note, std::int32_t port, std::int32_t channel);
  void setKeyboardSensitivity(std::uint32_t value);
  void midiQueueReset();
  bool midiQueueGetEvent(std::uint8_t* status, std::uint8_t* data1, std::uint8_t* data2);

  // Channel life. `heldChannels(i)` answers, for i = 0, 1, 2 ..., the
  // instance identifier of a channel the caller holds, -1 at the end.
  using HeldChannels = std::function<std::int32_t(std::int32_t i)>;
  std::int32_t createChannelWithType(std::int32_t type, std::int32_t channels, bool prepareUndo,
                                     HeldChannels heldChannels);
  std::int32_t createChannelWithType(std::int32_t type, std::int32_t index,
                                     std::int32_t channels, bool prepareUndo,
                                     HeldChannels heldChannels);
  void deleteChannel(std::int32_t instance, bool prepareUndo, HeldChannels heldChannels);
  void iterateAudioObjects(const std::function<void(std::int32_t instance)>& fn);
  // Logs the engine's report of channel records used more than once, at
  // most once per document.
  void checkAudioObjects();
  // Whether a channel may be deleted: every channel but the master.
  // (The mixer model's own rule replaces this once it exists.)
  bool allowDeleteOfChannel(std::int32_t instance);

  std::int32_t getGInstIDWithType(std::int32_t type, std::int32_t index);
  std::int32_t getChannelType(std::int32_t instance);
  std::int32_t getChannelIndexWithGInstID(std::int32_t instance);

  // Channel values.
  bool isMute(std::int32_t instance);
  bool setMute(std::int32_t instance, bool mute);
  bool isSolo(std::int32_t instance);
  bool setSolo(std::int32_t instance, bool solo);
  bool isInpMonitor(std::int32_t instance);
  bool setInpMonitor(std::int32_t instance, bool on);
  bool isLowLatencyMode(std::int32_t instance);
  bool setLowLatencyMode(std::int32_t instance, bool on);
  bool isInpBypass(std::int32_t instance);
  bool setInpBypass(std::int32_t instance, bool on);
  std::int32_t isFreezed(std::int32_t instance);
  bool setFreeze(std::int32_t instance, bool on);
  float getVolume(std::int32_t instance);
  bool setVolume(std::int32_t instance, float volume);
  std::int32_t getVolume127(std::int32_t instance);
  bool setVolume127(std::int32_t instance, std::int32_t volume);
  float getPan(std::int32_t instance);
  bool setPan(std::int32_t instance, float pan);
  std::int32_t getPanSigned64(std::int32_t instance);
  bool setPanSigned64(std::int32_t instance, std::int32_t pan);
  float getLevelmeter(std::int32_t instance);
  float getLevelmeter2(std::int32_t instance);
  // Index 0 or 1; any other index raises InternalInconsistencyException.
  float getInputLevelMeter(std::int32_t instance, std::int32_t index);
  std::int32_t getChannels(std::int32_t instance);
  bool setChannels(std::int32_t instance, std::int32_t channels);
  std::int32_t getNumLevels(std::int32_t instance);
  std::int32_t getTrackIcon(std::int32_t instance);
  bool setTrackIcon(std::int32_t instance, std::int32_t icon);
  bool canTranspose(std::int32_t instance);
  bool setCanTranspose(std::int32_t instance, bool can);
  std::uint32_t numSendSlots(std::int32_t instance);
  std::int32_t sendOutputIndex(std::int32_t instance, std::uint32_t slot);
  bool setSendOutputIndex(std::int32_t instance, std::uint32_t slot, std::int32_t index);
  float sendVolume(std::int32_t instance, std::uint32_t slot);
  bool setSendVolume(std::int32_t instance, std::uint32_t slot, float volume);
  bool sendIsPreFader(std::int32_t instance, std::uint32_t slot);
  bool setSendIsPreFader(std::int32_t instance, std::uint32_t slot, bool on);
  bool sendIsMute(std::int32_t instance, std::uint32_t slot);
  bool setSendIsMute(std::int32_t instance, std::uint32_t slot, bool on);

  // Routing by index and kind code: 'E' relative to the first output or
  // input, 'L' or 'F' the absolute output, 'A' the absolute input.
  bool setChannelRouting(std::int32_t instance, std::int32_t index, std::int32_t kind);
  bool setChannelInputRouting(std::int32_t instance, std::int32_t index, std::int32_t kind);
  bool getChannelRouting(std::int32_t instance, std::int32_t* index, std::int32_t* kind);
  bool getChannelInputRouting(std::int32_t instance, std::int32_t* index, std::int32_t* kind);

  std::int32_t didParameterChange(std::int32_t instance, std::int32_t* flags);
  void sendPendraluxAutomationWithIndex(std::int32_t index, std::int32_t mappingNumber,
                                        float value);
  bool flushSoloEvents();

 private:
  VRDOCUMENT* handle_ = nullptr;
  bool documentValid_ = false;
  bool shouldNotify_ = true;
  std::int32_t changeCount_ = 0;
  foundation::UndoManager undo_;
  std::shared_ptr<foundation::DictionaryObject> plugInProxy_ =
      std::make_shared<foundation::DictionaryObject>();
  bool audioObjectsWarningShown_ = false;
  std::shared_ptr<HvConcert> concert_;
  HvAbstractNode* currentNode_ = nullptr;
};

}  // namespace pdx::models
