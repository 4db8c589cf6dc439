// The document as the concert model sees it: the services of the concert
// document that the nodes call (undo, change reports, the live tempo, the
// current node). The concert document of the application shell implements
// it; tests use a small fake.
#pragma once

#include <string>

#include "foundation/undo_manager.h"

namespace pdx::models {

class HvAbstractNode;
class HvConcert;
class HvLayoutProxy;
class HvMixerModel;

class HvDocument {
 public:
  virtual ~HvDocument() = default;

  // The document's undo manager; null for none.
  virtual foundation::UndoManager* undoManager() = 0;
  // Posts "Document Nodes Updated Notification".
  virtual void updatedNodes() = 0;
  // Marks the document edited.
  virtual void setDirty() = 0;
  // The song tempo in beats per minute; setTempo sets it when it differs.
  virtual float tempo() = 0;
  virtual void setTempo(float bpm) = 0;
  virtual bool followMIDITempo() { return false; }
  virtual void setFollowMIDITempo(bool on) { (void)on; }
  // The current node; null while there is no concert.
  virtual HvAbstractNode* currentNode() = 0;
  // When `node` is the current node, the node after it becomes current.
  virtual void deleteNode(HvAbstractNode* node) { (void)node; }
  virtual HvConcert* concert() { return nullptr; }
  // The display name ("Untitled Concert" without a file).
  virtual std::string displayName() { return "Untitled Concert"; }
  // The layout-mode node, made on first request; never null in the
  // program (null in fakes that have none).
  virtual HvLayoutProxy* layoutProxyNode() { return nullptr; }
  // The mixer model; null until the mixer model exists.
  virtual HvMixerModel* mixerModel() { return nullptr; }
};

}  // namespace pdx::models
