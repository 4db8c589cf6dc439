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
#include <memory>
#include <string>

#include "Models/concert_nodes.h"
#include "Models/document.h"
#include "foundation/object.h"
#include "foundation/undo_manager.h"
#include "hostapi/host_frame.h"
#include "hostapi/performance_calls.h"

namespace pdx::models {

inline constexpr const char* kPanicNotification = "Panic Notification";
inline constexpr const char* kDocumentNodesUpdatedNotification =
    "Document Nodes Updated Notification";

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

  // --- channels (the part the transport uses) ---
  std::int32_t getGInstIDWithType(std::int32_t type, std::int32_t index);
  bool isMute(std::int32_t instance);
  bool setMute(std::int32_t instance, bool mute);

 private:
  VRDOCUMENT* handle_ = nullptr;
  bool documentValid_ = false;
  bool shouldNotify_ = true;
  std::int32_t changeCount_ = 0;
  foundation::UndoManager undo_;
  std::shared_ptr<foundation::DictionaryObject> plugInProxy_ =
      std::make_shared<foundation::DictionaryObject>();
  std::shared_ptr<HvConcert> concert_;
  HvAbstractNode* currentNode_ = nullptr;
};

}  // namespace pdx::models
