#include "Models/concert_node.h"

#include <algorithm>

#include "Browser/path_additions.h"
#include "Models/concert_folder.h"
#include "Models/concert_nodes.h"
#include "Models/parameter_mapping.h"
#include "base/system_log.h"

namespace pdx::models {

using foundation::DictionaryObject;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;
using foundation::MakeString;
using foundation::ObjectRef;

namespace {
constexpr std::string_view kDefaultImage = "2.png";
}

HvAbstractNode::HvAbstractNode() = default;

HvAbstractNode::~HvAbstractNode() {
  // The folder owns its children, so a node ends only after its folder let
  // it go; nothing refers back to it then.
  parent_ = nullptr;
  documentOwner_ = nullptr;
}

void HvAbstractNode::init() {
  setChannelList(std::make_unique<HvChannelList>());
  setUIPluginDataDictionary(std::make_shared<DictionaryObject>());
  parameterMappingMap_ =
      HvReversingHierarchicalDictionary::dictionaryWithOwner(self(), kLookupParameterMappingMap);
  imagePath_ = SupportImagePath(kDefaultImage);
  tempo_ = 120.0f;
}

// ---------------------------------------------------------------------------
// Persistence

void HvAbstractNode::EncodeWithCoder(KeyedArchiver& coder) const {
  coder.EncodeObject(name_ ? MakeString(*name_) : nullptr, "name");
  coder.EncodeBool(disabled(), "disabled");
  if (channelList_) {
    channelList_->encodeWithCoder(coder);
  } else {
    HvChannelList().encodeWithCoder(coder);
  }
  coder.EncodeObject(uiPluginDataDictionary(), "uiPluginDataDict");
  coder.EncodeObject(parameterMappingMap(), "parameterMappingMap");
  coder.EncodeObject(imagePath_ ? MakeString(browser::abbreviatePath(*imagePath_)) : nullptr,
                     "imagePath");
  coder.EncodeObject(filePath_ ? MakeString(*filePath_) : nullptr, "filePath");
  coder.EncodeFloat(tempo(), "tempo");
  coder.EncodeBool(hasTempo_, "hasTempo");
  coder.EncodeBool(expanded_, "expanded");
}

bool HvAbstractNode::InitWithCoder(KeyedUnarchiver& coder) {
  // No document while decoding: the setters record no undo.
  const ObjectRef name = coder.DecodeObject("name");
  if (foundation::IsString(name)) setName(foundation::StringValue(name));
  setDisabled(coder.DecodeBool("disabled"));
  std::unique_ptr<HvChannelList> channels = HvChannelList::decodeFromCoder(coder);
  if (!channels) {
    // The node gives itself up; the archive reads on (the unarchiver logs
    // and counts the node as one that became the null placeholder).
    base::SystemLog("A concert node's channel list could not be read; the node is left out");
    return false;
  }
  setChannelList(std::move(channels));
  setUIPluginDataDictionary(foundation::AsDictionary(coder.DecodeObject("uiPluginDataDict")));
  setParameterMappingMap(std::dynamic_pointer_cast<HvReversingHierarchicalDictionary>(
      coder.DecodeObject("parameterMappingMap")));
  const ObjectRef image = coder.DecodeObject("imagePath");
  if (foundation::IsString(image)) {
    imagePath_ = ResolveImagePath(browser::expandPath(foundation::StringValue(image)));
  }
  const ObjectRef file = coder.DecodeObject("filePath");
  if (foundation::IsString(file)) setFilePath(foundation::StringValue(file));
  setTempo(coder.DecodeFloat("tempo"));
  setHasTempo(coder.DecodeBool("hasTempo"));
  setExpanded(coder.DecodeBool("expanded"));
  return coder.ok();
}

ObjectRef HvAbstractNode::ValueForKey(std::string_view key) const {
  if (key == "name") {
    auto n = name();
    return n ? MakeString(*n) : nullptr;
  }
  if (key == "disabled") return foundation::MakeBool(disabled());
  if (key == "tempo") return foundation::MakeReal(tempo());
  if (key == "hasTempo") return foundation::MakeBool(hasTempo_);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Document

void HvAbstractNode::setDocument(HvDocument* document) {
  if (document == documentOwner_) return;
  // Channels and their signal-flow references follow the document once
  // the channel model exists; the seam list has nothing to hand on.
  documentOwner_ = document;
  mixerModel_ = document ? document->mixerModel() : nullptr;
  if (auto map = parameterMappingMap()) {
    for (const ObjectRef& mapping : map->allValues()) {
      if (auto* taking = dynamic_cast<HvDocumentTakingMapping*>(mapping.get()))
        taking->setDocument(document);
    }
  }
}

HvAbstractNode* HvAbstractNode::defaultsNode() const {
  return documentOwner_ ? static_cast<HvAbstractNode*>(documentOwner_->layoutProxyNode()) : nullptr;
}

void HvAbstractNode::tellDocument(bool dirty) {
  if (!documentOwner_) return;
  documentOwner_->updatedNodes();
  if (dirty) documentOwner_->setDirty();
}

// ---------------------------------------------------------------------------
// Names and attributes

void HvAbstractNode::setName(std::optional<std::string> name) {
  // Names arrive as copies, so there is no "same object" to skip: an equal
  // name still records its step, as an equal but distinct string does.
  const std::optional<std::string> old = name_;
  registerUndo("Change %@ Name", [old](HvAbstractNode& n) { n.setName(old); });
  name_ = std::move(name);
  tellDocument(true);
}

std::string HvAbstractNode::exportName() const {
  std::string out = name().value_or("");
  std::replace(out.begin(), out.end(), '/', ':');
  return out;
}

std::string HvAbstractNode::localizedTypeName() const {
  base::SystemLogF("Abstract method -[{} localizedTypeName] not overridden by concrete subclass",
                   ClassName());
  return std::string();
}

bool HvAbstractNode::disabled() const {
  if (!parent_) return false;
  return disabled_ || parent_->disabled();
}

void HvAbstractNode::setDisabled(bool disabled) {
  if (disabled == disabled_) return;
  const bool old = disabled_;
  registerUndo(disabled ? "Disable %@" : "Enable %@",
               [old](HvAbstractNode& n) { n.setDisabled(old); });
  disabled_ = disabled;
  tellDocument(true);
}

const HvAbstractNode* HvAbstractNode::tempoSourceNode() const {
  if (hasTempo_) return this;
  if (parent_ && parent_->hasTempo()) return parent_->tempoSourceNode();
  return nullptr;
}

float HvAbstractNode::tempo() const {
  if (hasTempo_) return tempo_;
  if (parent_ && parent_->hasTempo()) return parent_->tempo();
  return documentOwner_ ? documentOwner_->tempo() : tempo_;
}

void HvAbstractNode::setTempo(float tempo) {
  if (tempo == 0.0f) return;  // a zero tempo is ignored altogether
  const float old = tempo_;
  if (old != 0.0f) registerUndo("Change %@ Tempo", [old](HvAbstractNode& n) { n.setTempo(old); });
  tempo_ = tempo;
  if (documentOwner_) {
    // The live tempo follows only when this node's tempo is the one in
    // force at the current node; editing another node's tempo must not
    // change what is playing.
    HvAbstractNode* current = documentOwner_->currentNode();
    if (current && current->tempoSourceNode() == this) documentOwner_->setTempo(tempo);
  }
  tellDocument(true);
}

void HvAbstractNode::setHasTempo(bool has) {
  if (has == hasTempo_) return;
  const bool old = hasTempo_;
  registerUndo(has ? "Enable %@ Tempo" : "Disable %@ Tempo",
               [old](HvAbstractNode& n) { n.setHasTempo(old); });
  hasTempo_ = has;
  if (documentOwner_ && has) {
    HvConcert* concert = documentOwner_->concert();
    const bool follows = concert && concert->followMIDITempo();
    HvAbstractNode* current = documentOwner_->currentNode();
    // As for setTempo: only the tempo in force at the current node plays.
    if (!follows && current && current->tempoSourceNode() == this) documentOwner_->setTempo(tempo_);
  }
  tellDocument(true);
}

std::optional<std::string> HvAbstractNode::ResolveImagePath(std::optional<std::string> path) {
  if (!path || FileExists(*path)) return path;
  const std::size_t slash = path->find_last_of('/');
  return SupportImagePath(slash == std::string::npos ? *path : path->substr(slash + 1));
}

std::optional<std::string> HvAbstractNode::imagePath() const {
  if (imagePath_) return imagePath_;
  return SupportImagePath(kDefaultImage);
}

void HvAbstractNode::setImagePath(std::optional<std::string> path) {
  if (path == imagePath_) return;
  const std::optional<std::string> old = imagePath_;
  registerUndo("Change %@ Icon", [old](HvAbstractNode& n) { n.setImagePath(old); });
  imagePath_ = ResolveImagePath(std::move(path));
  tellDocument(false);
}

void HvAbstractNode::setChannelList(std::unique_ptr<HvChannelList> list) {
  channelList_ = std::move(list);
}

// ---------------------------------------------------------------------------
// Per-control data

void HvAbstractNode::setUIPluginDataDictionary(std::shared_ptr<DictionaryObject> dict) {
  std::unique_lock lock(uiPluginDataLock_);
  if (foundation::ObjectsEqual(uiPluginDataDict_, dict)) return;
  uiPluginDataDict_ = std::move(dict);
}

void HvAbstractNode::setParameterMappingMap(
    std::shared_ptr<HvReversingHierarchicalDictionary> map) {
  parameterMappingMap_ = std::move(map);
}

ObjectRef HvAbstractNode::dictForIdentity(const ObjectRef& identity) {
  if (!identity) return nullptr;
  if (ObjectRef entry = existingDictForIdentity(identity)) return entry;
  std::unique_lock lock(uiPluginDataLock_);
  if (!uiPluginDataDict_) uiPluginDataDict_ = std::make_shared<DictionaryObject>();
  if (ObjectRef entry = uiPluginDataDict_->Get(identity)) return entry;
  auto dict =
      HvPluginHierarchicalDictionary::dictionaryWithOwner(self(), kLookupDictForIdentity, identity);
  uiPluginDataDict_->Set(identity, dict);
  return dict;
}

ObjectRef HvAbstractNode::existingDictForIdentity(const ObjectRef& identity) const {
  if (!identity) return nullptr;
  std::shared_lock lock(uiPluginDataLock_);
  return uiPluginDataDict_ ? uiPluginDataDict_->Get(identity) : nullptr;
}

bool HvAbstractNode::nodeOverriddenByParentForObjectType(const DictionaryObject& descriptor) {
  const ObjectRef identity = descriptor.Get(kPluginObjectIdentityKey);
  const ObjectRef key = descriptor.Get(kPluginObjectPrimaryLookupKey);
  bool override_flag = false;
  if (key) {
    auto dict = std::dynamic_pointer_cast<HvMaskedDictionary>(dictForIdentity(identity));
    override_flag = dict && dict->overrideForKey(key);
  } else if (auto map = parameterMappingMap()) {
    // The mapping map's override flag of the control (the node's own
    // override of the parent's mapping).
    override_flag = map->overrideForKey(identity);
  }
  if (!override_flag) return true;
  return parent_ ? parent_->nodeOverriddenByParentForObjectType(descriptor) : false;
}

HvAbstractNode* HvAbstractNode::nodeOverridingForObjectType(const DictionaryObject& descriptor) {
  if (!parent_) return nullptr;
  const ObjectRef identity = descriptor.Get(kPluginObjectIdentityKey);
  const ObjectRef key = descriptor.Get(kPluginObjectPrimaryLookupKey);
  if (key) {
    auto dict = std::dynamic_pointer_cast<HvMaskedDictionary>(
        static_cast<HvAbstractNode*>(parent_)->dictForIdentity(identity));
    return dict ? dict->ownerForEffectiveObjectForKey(key) : nullptr;
  }
  auto map = static_cast<HvAbstractNode*>(parent_)->parameterMappingMap();
  return map ? map->ownerForEffectiveObjectForKey(identity) : nullptr;
}

// ---------------------------------------------------------------------------
// Observation

void HvAbstractNode::ObserveValueForKeyPath(std::string_view key_path, foundation::Object* object,
                                            const foundation::KeyValueChange& change, void*) {
  auto index_of = [](const ObjectRef& o) -> std::int32_t {
    const foundation::Value* v = foundation::BoxedValue(o);
    return v ? static_cast<std::int32_t>(v->as_int()) : 0;
  };
  if (key_path == "keyboardLayer.keyboardIndex") {
    keyboardLayerMoved(object, index_of(change.old_value), index_of(change.new_value));
  } else if (key_path == "keyboardLayer.itemChanged") {
    const ObjectRef index =
        object ? foundation::ValueForKeyPath(*object, "keyboardLayer.keyboardIndex") : nullptr;
    updateEffectiveKeyboardSetupForIndexNumber(index_of(index));
  } else if (key_path == "name") {
    if (documentOwner_) documentOwner_->updatedNodes();
  } else if (key_path == "sendsToAllChannels" || key_path == "patchChangeBehavior") {
    auto map = parameterMappingMap();
    if (!map || !object) return;
    const ObjectRef mapping =
        std::const_pointer_cast<foundation::Object>(object->weak_from_this().lock());
    if (auto identities = map->reverseMapObjectForKey(mapping)) {
      for (const ObjectRef& identity : *identities) parameterMappingDidChange(mapping, identity);
    }
  }
}

// ---------------------------------------------------------------------------
// Tree

void HvAbstractNode::setParent(HvAbstractFolder* folder) {
  if (folder == parent_) return;
  parent_ = folder;
  if (folder) updateEffectiveKeyboardSetups();
}

unsigned HvAbstractNode::depth() const {
  return parent_ ? parent_->depth() + 1 : 0;
}

HvAbstractNode* HvAbstractNode::firstNodeOfClass(std::string_view cls) {
  return IsKindOfClass(cls) ? this : nullptr;
}

HvAbstractNode* HvAbstractNode::lastNodeOfClass(std::string_view cls) {
  return IsKindOfClass(cls) ? this : nullptr;
}

HvAbstractNode* HvAbstractNode::nodeBeforeOfClass(std::string_view cls) {
  return parent_ ? parent_->nodeOfClassBeforeChild(cls, this) : nullptr;
}

HvAbstractNode* HvAbstractNode::nodeAfterOfClass(std::string_view cls) {
  return parent_ ? parent_->nodeOfClassAfterChild(cls, this) : nullptr;
}

namespace {

template <typename Step>
HvAbstractNode* NearestEnabled(HvAbstractNode* self, Step step) {
  HvAbstractNode* first = step(self);
  if (!first || !first->disabled()) return first;
  for (HvAbstractNode* n = step(first); n && n != first; n = step(n)) {
    if (!n->disabled()) return n;
    // Coming back to where the walk started (this node) also ends it.
    if (n == self) break;
  }
  return nullptr;
}

}  // namespace

HvAbstractNode* HvAbstractNode::prevEnabledNodeOfClass(std::string_view cls) {
  return NearestEnabled(this, [cls](HvAbstractNode* n) { return n->prevNodeOfClass(cls); });
}

HvAbstractNode* HvAbstractNode::nextEnabledNodeOfClass(std::string_view cls) {
  return NearestEnabled(this, [cls](HvAbstractNode* n) { return n->nextNodeOfClass(cls); });
}

bool HvAbstractNode::isDescendantOfNode(const HvAbstractNode* node) const {
  for (const HvAbstractNode* n = this; n; n = n->parent_)
    if (n == node) return true;
  return false;
}

bool HvAbstractNode::isDescendantOfNodeInArray(const NodeList& nodes) const {
  return std::any_of(nodes.begin(), nodes.end(),
                     [this](const NodeRef& n) { return isDescendantOfNode(n.get()); });
}

NodeList HvAbstractNode::minimumNodeCoverFromNodesInArray(const NodeList& nodes) {
  NodeList work = nodes;
  NodeList result;
  auto contains = [&](const HvAbstractNode* n) {
    return std::any_of(work.begin(), work.end(), [n](const NodeRef& w) { return w.get() == n; });
  };
  auto remove_all = [&](const HvAbstractNode* n) {
    std::erase_if(work, [n](const NodeRef& w) { return w.get() == n; });
  };
  while (!work.empty()) {
    NodeRef n = work.front();
    work.erase(work.begin());
    while (n->parent_ && contains(n->parent_)) {
      remove_all(n.get());
      n = n->parent_->self();
    }
    if (n->isConcert()) {
      for (const NodeRef& c : static_cast<HvAbstractFolder&>(*n).children()) work.push_back(c);
    } else if (!n->isDescendantOfNodeInArray(result)) {
      result.push_back(n);
    }
    remove_all(n.get());
  }
  return result;
}

void HvAbstractNode::setUniqueUntitledNameInFolder(HvAbstractFolder* folder,
                                                   std::string_view default_name,
                                                   std::string_view multiple_format) {
  auto formatted = [&](unsigned m) {
    std::string s(multiple_format);
    if (auto at = s.find("%u"); at != std::string::npos) s.replace(at, 2, std::to_string(m));
    return s;
  };
  unsigned n = 1;
  if (folder) {
    for (;;) {
      unsigned m = n;
      for (const NodeRef& c : folder->children()) {
        if (c.get() == this || !c->IsKindOfClass(ClassName())) continue;
        const std::optional<std::string> cname = c->name();
        if (m == 1) {
          if (cname == std::string(default_name)) m = 2;
        } else if (cname == formatted(m)) {
          ++m;
        }
      }
      if (m == n) break;
      n = m;
    }
  }
  setName(n == 1 ? std::string(default_name) : formatted(n));
}

void HvAbstractNode::removeFromParent() {
  if (parent_) parent_->removeChild(this);
}

NodeList HvAbstractNode::performances() {
  base::SystemLog("Abstract class.");
  return {};
}

unsigned HvAbstractNode::performanceCount() {
  base::SystemLog("Abstract class.");
  return 0;
}

}  // namespace pdx::models
