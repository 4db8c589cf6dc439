// HvAbstractNode: the base of every node of the concert tree (the concert,
// its sets and patches, the layout-mode node). A node has a name and icon,
// a disabled flag and an optional tempo, its own channels, keyboard setups
// and parameter mappings, and per-screen-control settings; it sees its
// ancestors' values where it does not override them. Attribute changes are
// undoable through the document's undo manager and reported to the
// document. Main thread only; the dictionaries it holds guard themselves
// for their readers on other threads.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Models/channel_list.h"
#include "Models/document.h"
#include "Models/hierarchical_dictionary.h"
#include "Models/model_services.h"
#include "foundation/key_value_observing.h"
#include "foundation/keyed_archiver.h"
#include "foundation/object.h"

namespace pdx::models {

class HvAbstractFolder;
using NodeRef = std::shared_ptr<HvAbstractNode>;
using NodeList = std::vector<NodeRef>;

// Class names of the node kinds (the "class" arguments of the searches).
inline constexpr std::string_view kAbstractNodeClass = "HvAbstractNode";
inline constexpr std::string_view kAbstractFolderClass = "HvAbstractFolder";
inline constexpr std::string_view kConcertClass = "HvConcert";
inline constexpr std::string_view kSetClass = "HvSet";
inline constexpr std::string_view kPatchClass = "HvPatch";
inline constexpr std::string_view kLayoutProxyClass = "HvLayoutProxy";

// Descriptor keys of nodeOverriddenByParentForObjectType and kin.
inline constexpr std::string_view kPluginObjectIdentityKey = "HvPluginObjectIdentityKey";
inline constexpr std::string_view kPluginObjectPrimaryLookupKey = "HvPluginObjectPrimaryLookupKey";

class HvAbstractNode : public foundation::Object, public foundation::KeyValueObserver {
 public:
  static constexpr std::string_view kClassName = kAbstractNodeClass;
  // Registers every node and dictionary class with the class registry.
  static void RegisterModelClasses();

  // Makes a node of kind T with its defaults (init).
  template <typename T, typename... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    auto node = std::make_shared<T>();
    node->init(std::forward<Args>(args)...);
    return node;
  }

  HvAbstractNode();
  ~HvAbstractNode() override;

  // The defaults: an empty channel list, per-control dictionary and
  // mapping map, the default icon and tempo 120. Call once, after the node
  // is owned by a shared pointer.
  virtual void init();
  std::shared_ptr<HvAbstractNode> self() {
    return std::static_pointer_cast<HvAbstractNode>(weak_from_this().lock());
  }

  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;
  foundation::ObjectRef ValueForKey(std::string_view key) const override;

  // Document link.
  HvDocument* document() const { return documentOwner_; }
  virtual void setDocument(HvDocument* document);
  HvMixerModel* mixerModel() const { return mixerModel_; }
  // The node whose mappings and per-control settings are the layout's
  // defaults; null for the layout-mode node itself.
  virtual HvAbstractNode* defaultsNode() const;

  // Names and type.
  virtual std::optional<std::string> name() const { return name_; }
  virtual void setName(std::optional<std::string> name);
  // The name with every "/" as ":", for files.
  virtual std::string exportName() const;
  virtual std::string localizedTypeName() const;

  // Attributes.
  bool disabled() const;  // the effective flag
  bool ownDisabled() const { return disabled_; }
  virtual void setDisabled(bool disabled);
  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded) { expanded_ = expanded; }
  virtual float tempo() const;  // the effective tempo
  float ownTempo() const { return tempo_; }
  void setTempo(float tempo);
  bool hasTempo() const { return hasTempo_; }
  void setHasTempo(bool has);
  // The node whose own tempo is in force here: this node when it has its
  // own tempo, the parent when the parent has one, else none (the
  // document's tempo).
  virtual const HvAbstractNode* tempoSourceNode() const;
  std::optional<std::string> imagePath() const;
  void setImagePath(std::optional<std::string> path);
  const std::optional<std::string>& filePath() const { return filePath_; }
  void setFilePath(std::optional<std::string> path) { filePath_ = std::move(path); }
  const std::vector<foundation::ObjectRef>& lastSelectedChannels() const {
    return lastSelectedChannels_;
  }
  void setLastSelectedChannels(std::vector<foundation::ObjectRef> channels) {
    lastSelectedChannels_ = std::move(channels);
  }

  // Channels (the seam list until the channel model exists).
  HvChannelList* channelList() const { return channelList_.get(); }
  void setChannelList(std::unique_ptr<HvChannelList> list);

  // Per-control data and mappings.
  std::shared_ptr<foundation::DictionaryObject> uiPluginDataDictionary() const {
    std::shared_lock lock(uiPluginDataLock_);
    return uiPluginDataDict_;
  }
  void setUIPluginDataDictionary(std::shared_ptr<foundation::DictionaryObject> dict);
  virtual foundation::ObjectRef dictForIdentity(const foundation::ObjectRef& identity);
  // The per-control dictionary if the node has one; makes none. The walks
  // of the hierarchical dictionaries use it, also from the layout's
  // calculate thread, so that a reader never changes a node.
  virtual foundation::ObjectRef existingDictForIdentity(
      const foundation::ObjectRef& identity) const;
  virtual std::shared_ptr<HvReversingHierarchicalDictionary> parameterMappingMap() const {
    return parameterMappingMap_;
  }
  void setParameterMappingMap(std::shared_ptr<HvReversingHierarchicalDictionary> map);
  bool nodeOverriddenByParentForObjectType(const foundation::DictionaryObject& descriptor);
  HvAbstractNode* nodeOverridingForObjectType(const foundation::DictionaryObject& descriptor);

  // Tree navigation.
  HvAbstractFolder* parent() const { return parent_; }
  void setParent(HvAbstractFolder* folder);
  unsigned depth() const;
  virtual HvAbstractNode* firstNodeOfClass(std::string_view cls);
  virtual HvAbstractNode* lastNodeOfClass(std::string_view cls);
  virtual HvAbstractNode* nodeBeforeOfClass(std::string_view cls);
  virtual HvAbstractNode* nodeAfterOfClass(std::string_view cls);
  virtual HvAbstractNode* prevNodeOfClass(std::string_view cls) { return nodeBeforeOfClass(cls); }
  virtual HvAbstractNode* nextNodeOfClass(std::string_view cls) { return nodeAfterOfClass(cls); }
  HvAbstractNode* prevEnabledNodeOfClass(std::string_view cls);
  HvAbstractNode* nextEnabledNodeOfClass(std::string_view cls);
  bool isSet() const { return IsKindOfClass(kSetClass); }
  bool isConcert() const { return IsKindOfClass(kConcertClass); }
  bool isPatch() const { return IsKindOfClass(kPatchClass); }
  virtual bool isFolder() const { return false; }
  bool isDescendantOfNode(const HvAbstractNode* node) const;
  bool isDescendantOfNodeInArray(const NodeList& nodes) const;
  static NodeList minimumNodeCoverFromNodesInArray(const NodeList& nodes);
  // Names the node `default_name`, or `multiple_format` ("... %u") with the
  // first number no sibling of the same kind uses.
  void setUniqueUntitledNameInFolder(HvAbstractFolder* folder, std::string_view default_name,
                                     std::string_view multiple_format);
  void removeFromParent();

  // Patch bookkeeping.
  virtual NodeList performances();
  virtual unsigned performanceCount();
  virtual int returnNextAndResetPatchNumberTo(int n) { return n; }

  // Keyboard setups: recomputes the effective setups from the ancestors'.
  // Empty until the node keyboard setups are built on the keyboard model.
  virtual void updateEffectiveKeyboardSetups() {}
  virtual void updateEffectiveKeyboardSetupForIndexNumber(std::int32_t index) { (void)index; }
  // Moves a channel's layer between the setups of two keyboards. Filled by
  // the node keyboard setups.
  virtual void keyboardLayerMoved(foundation::Object* channel, std::int32_t old_index,
                                  std::int32_t new_index) {
    (void)channel;
    (void)old_index;
    (void)new_index;
  }
  // A mapping of this node changed for a control. The node's own handling
  // belongs to the node parameter mappings; a folder also tells its
  // children (ancestorParameterMappingDidChange).
  virtual void parameterMappingDidChange(const foundation::ObjectRef& mapping,
                                         const foundation::ObjectRef& identity) {
    (void)mapping;
    (void)identity;
  }
  virtual void ancestorParameterMappingDidChange(const foundation::ObjectRef& mapping,
                                                 const foundation::ObjectRef& identity) {
    (void)mapping;
    (void)identity;
  }

  // The changes the node observes on its channels and own mappings.
  void ObserveValueForKeyPath(std::string_view key_path, foundation::Object* object,
                              const foundation::KeyValueChange& change, void* context) override;

 protected:
  // Undo support: registers `inverse` (called on this node, if it still
  // exists) and names the step with `action_format` ("Change %@ Name",
  // the placeholder taking the type name) unless the manager is undoing.
  template <typename F>
  void registerUndo(std::string_view action_format, F inverse);
  void tellDocument(bool dirty);
  // A path that names no existing file becomes the support image of the
  // same file name (possibly none).
  static std::optional<std::string> ResolveImagePath(std::optional<std::string> path);

  HvDocument* documentOwner_ = nullptr;
  HvMixerModel* mixerModel_ = nullptr;
  std::optional<std::string> name_;
  HvAbstractFolder* parent_ = nullptr;
  bool disabled_ = false;
  std::optional<std::string> imagePath_;
  std::optional<std::string> filePath_;
  bool expanded_ = false;
  float tempo_ = 0;
  bool hasTempo_ = false;
  std::unique_ptr<HvChannelList> channelList_;
  std::vector<foundation::ObjectRef> lastSelectedChannels_;
  // Guards uiPluginDataDict_: per-control dictionaries are made on the main
  // thread while the calculate thread looks them up.
  mutable std::shared_mutex uiPluginDataLock_;
  std::shared_ptr<foundation::DictionaryObject> uiPluginDataDict_;
  std::shared_ptr<HvReversingHierarchicalDictionary> parameterMappingMap_;
};

template <typename F>
void HvAbstractNode::registerUndo(std::string_view action_format, F inverse) {
  if (!documentOwner_) return;
  foundation::UndoManager* undo = documentOwner_->undoManager();
  if (!undo) return;
  std::weak_ptr<foundation::Object> weak = weak_from_this();
  undo->RegisterUndo(this, [weak, inverse = std::move(inverse)]() mutable {
    if (auto node = std::static_pointer_cast<HvAbstractNode>(weak.lock())) inverse(*node);
  });
  if (!undo->IsUndoing()) {
    std::string name = Localized(action_format);
    if (auto at = name.find("%@"); at != std::string::npos)
      name.replace(at, 2, localizedTypeName());
    undo->SetActionName(std::move(name));
  }
}

}  // namespace pdx::models
