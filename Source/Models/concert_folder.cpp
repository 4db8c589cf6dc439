#include "Models/concert_folder.h"

#include <algorithm>

#include "base/system_log.h"

namespace pdx::models {

using foundation::ArrayObject;
using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;
using foundation::ObjectRef;

HvAbstractFolder::~HvAbstractFolder() {
  // Let every child go (it may live on elsewhere).
  for (const NodeRef& c : children_) {
    if (c->parent() == this) {
      c->setDocument(nullptr);
      c->setParent(nullptr);
    }
  }
}

void HvAbstractFolder::init() {
  HvAbstractNode::init();
  setChildren({});
}

void HvAbstractFolder::EncodeWithCoder(KeyedArchiver& coder) const {
  HvAbstractNode::EncodeWithCoder(coder);
  std::vector<ObjectRef> list(children_.begin(), children_.end());
  coder.EncodeObject(std::make_shared<ArrayObject>(std::move(list)), "children");
}

bool HvAbstractFolder::InitWithCoder(KeyedUnarchiver& coder) {
  if (!HvAbstractNode::InitWithCoder(coder)) return false;
  NodeList children;
  const ObjectRef stored = coder.DecodeObject("children");
  if (auto list = foundation::AsArray(stored)) {
    int dropped = 0;
    for (const ObjectRef& o : list->items()) {
      if (auto node = std::dynamic_pointer_cast<HvAbstractNode>(o)) {
        children.push_back(std::move(node));
      } else {
        ++dropped;  // a child that could not be read (the null placeholder)
      }
    }
    if (dropped > 0) {
      base::SystemLogF("A concert folder lost {} child node(s) that could not be read", dropped);
    }
  } else if (stored) {
    base::SystemLog("A concert folder's children are not a list; the folder reads as empty");
  }
  setChildren(children);
  return coder.ok();
}

std::string HvAbstractFolder::Description() const {
  std::string list = "(";
  for (std::size_t i = 0; i < children_.size(); ++i)
    list += (i ? ", " : "") + children_[i]->Description();
  return HvAbstractNode::Description() + " - children: " + list + ")";
}

HvAbstractNode* HvAbstractFolder::childAtIndex(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

std::int32_t HvAbstractFolder::indexOfChild(const HvAbstractNode* node) const {
  if (!node) return kNotFound;
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == node || children_[i]->IsEqual(*node))
      return static_cast<std::int32_t>(i);
  return kNotFound;
}

std::int32_t HvAbstractFolder::indexOfChildIdenticalTo(const HvAbstractNode* node) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == node) return static_cast<std::int32_t>(i);
  return kNotFound;
}

bool HvAbstractFolder::CanAdopt(const NodeRef& node, const NodeList& accepted) const {
  if (!node) return false;
  if (isDescendantOfNode(node.get())) {
    base::SystemLog(
        "A concert folder cannot hold itself or one of its ancestors; the node is left out");
    return false;
  }
  if (std::any_of(accepted.begin(), accepted.end(), [&](const NodeRef& n) { return n == node; })) {
    base::SystemLog("A node appears twice among a folder's children; the repeat is left out");
    return false;
  }
  return true;
}

void HvAbstractFolder::setChildren(const NodeList& children) {
  if (&children == &children_) return;
  NodeList old = std::move(children_);
  children_.clear();
  for (const NodeRef& c : old) {
    c->setDocument(nullptr);
    c->setParent(nullptr);
  }
  NodeList accepted;
  accepted.reserve(children.size());
  for (const NodeRef& c : children) {
    if (!CanAdopt(c, accepted)) continue;
    if (c->parent() && c->parent() != this) {
      base::SystemLog("A node held by another folder cannot join this one; it is left out");
      continue;
    }
    accepted.push_back(c);
  }
  children_ = std::move(accepted);
  for (const NodeRef& c : children_) {
    c->setDocument(documentOwner_);
    c->setParent(this);
  }
}

bool HvAbstractFolder::insertChildren(const NodeList& nodes, std::int32_t index) {
  NodeList accepted;
  for (const NodeRef& n : nodes) {
    // Inserting a node that already is a child would break the tree; it
    // can come from pasted or imported data, so it is refused, not fatal.
    if (n && indexOfChild(n.get()) != kNotFound) {
      base::SystemLog("Trying to insert child whom already exists");
      return false;
    }
    if (!CanAdopt(n, accepted)) return false;
    accepted.push_back(n);
  }
  const std::size_t at =
      std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(children_.size()));
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(at), accepted.begin(),
                   accepted.end());
  for (const NodeRef& n : accepted) {
    n->setDocument(documentOwner_);
    n->setParent(this);
  }
  if (documentOwner_) documentOwner_->updatedNodes();
  return true;
}

void HvAbstractFolder::removeChild(HvAbstractNode* node, bool delete_channels) {
  const std::int32_t i = indexOfChild(node);
  if (i == kNotFound) return;
  removeChildrenIdenticalTo({children_[static_cast<std::size_t>(i)]}, true, delete_channels);
}

void HvAbstractFolder::removeChildren(const NodeList& nodes, bool delete_channels) {
  removeChildrenIdenticalTo(nodes, true, delete_channels);
}

void HvAbstractFolder::removeChildrenIdenticalTo(const NodeList& nodes, bool update,
                                                 bool delete_channels) {
  // Deleting channels from the engine belongs to the node channels; the
  // seam channel list owns no engine channels yet.
  (void)delete_channels;
  for (const NodeRef& n : nodes) {
    if (!n) continue;
    NodeRef keep = n;  // the list may hold the last reference
    if (documentOwner_) documentOwner_->deleteNode(n.get());
    if (update) {
      n->setDocument(nullptr);
      n->setParent(nullptr);
    }
    std::erase_if(children_, [&](const NodeRef& c) { return c == n; });
  }
  if (update && documentOwner_) documentOwner_->updatedNodes();
}

void HvAbstractFolder::moveChild(HvAbstractNode* node, HvAbstractFolder* folder, unsigned index) {
  if (!node || !folder) return;
  const std::int32_t i = indexOfChildIdenticalTo(node);
  if (i == kNotFound) return;
  NodeRef moving = children_[static_cast<std::size_t>(i)];
  removeChildrenIdenticalTo({moving}, false, false);
  // The node keeps its old parent until the destination takes it.
  if (!folder->insertChildren({moving}, static_cast<std::int32_t>(index))) {
    // The destination refused (it lies below the node): put it back.
    moving->setParent(nullptr);
    moving->setDocument(nullptr);
    insertChildren({moving}, i);
  }
}

void HvAbstractFolder::deleteAllChildren() {
  const NodeList snapshot = children_;
  for (const NodeRef& c : snapshot) {
    if (c->isFolder()) static_cast<HvAbstractFolder&>(*c).deleteAllChildren();
    if (documentOwner_) documentOwner_->deleteNode(c.get());
  }
  setChildren({});
}

void HvAbstractFolder::setDocument(HvDocument* document) {
  if (document != documentOwner_) {
    for (const NodeRef& c : children_) c->setDocument(document);
  }
  HvAbstractNode::setDocument(document);
}

void HvAbstractFolder::setDisabled(bool disabled) {
  for (const NodeRef& c : children_) c->setDisabled(disabled);
  HvAbstractNode::setDisabled(disabled);
}

void HvAbstractFolder::updateEffectiveKeyboardSetups() {
  HvAbstractNode::updateEffectiveKeyboardSetups();
  for (const NodeRef& c : children_) c->updateEffectiveKeyboardSetups();
}

void HvAbstractFolder::updateEffectiveKeyboardSetupForIndexNumber(std::int32_t index) {
  HvAbstractNode::updateEffectiveKeyboardSetupForIndexNumber(index);
  for (const NodeRef& c : children_) c->updateEffectiveKeyboardSetupForIndexNumber(index);
}

void HvAbstractFolder::parameterMappingDidChange(const ObjectRef& mapping,
                                                 const ObjectRef& identity) {
  HvAbstractNode::parameterMappingDidChange(mapping, identity);
  for (const NodeRef& c : children_) c->ancestorParameterMappingDidChange(mapping, identity);
}

// ---------------------------------------------------------------------------
// Searches

HvAbstractNode* HvAbstractFolder::firstNodeOfClass(std::string_view cls) {
  return firstNodeOfClassFromIndex(cls, 0);
}

HvAbstractNode* HvAbstractFolder::lastNodeOfClass(std::string_view cls) {
  return lastNodeOfClassFromIndex(cls, static_cast<std::int64_t>(children_.size()) - 1);
}

HvAbstractNode* HvAbstractFolder::firstNodeOfClassFromIndex(std::string_view cls,
                                                            std::int64_t index) {
  for (std::int64_t j = std::max<std::int64_t>(index, 0);
       j < static_cast<std::int64_t>(children_.size()); ++j) {
    HvAbstractNode* c = children_[static_cast<std::size_t>(j)].get();
    if (c->IsKindOfClass(cls)) return c;
    if (HvAbstractNode* found = c->firstNodeOfClass(cls)) return found;
  }
  return nullptr;
}

HvAbstractNode* HvAbstractFolder::lastNodeOfClassFromIndex(std::string_view cls,
                                                           std::int64_t index) {
  for (std::int64_t j =
           std::min<std::int64_t>(index, static_cast<std::int64_t>(children_.size()) - 1);
       j >= 0; --j) {
    HvAbstractNode* c = children_[static_cast<std::size_t>(j)].get();
    if (c->IsKindOfClass(cls)) return c;
    if (HvAbstractNode* found = c->lastNodeOfClass(cls)) return found;
  }
  return nullptr;
}

HvAbstractNode* HvAbstractFolder::nextNodeOfClass(std::string_view cls) {
  if (HvAbstractNode* first = firstNodeOfClass(cls)) return first;
  return nodeAfterOfClass(cls);
}

HvAbstractNode* HvAbstractFolder::nodeOfClassAfterChild(std::string_view cls,
                                                        HvAbstractNode* child) {
  const std::int32_t p = child ? indexOfChild(child) : kNotFound;
  if (p == kNotFound) {
    LogInvalidParameter("aNode && [self indexOfChild:aNode] != NSNotFound");
  } else if (static_cast<std::size_t>(p) + 1 < children_.size()) {
    if (HvAbstractNode* found = firstNodeOfClassFromIndex(cls, p + 1)) return found;
  }
  return nodeAfterOfClass(cls);
}

HvAbstractNode* HvAbstractFolder::nodeOfClassBeforeChild(std::string_view cls,
                                                         HvAbstractNode* child) {
  const std::int32_t p = child ? indexOfChild(child) : kNotFound;
  if (p == kNotFound) {
    // No valid starting point among the children: the search goes on
    // from the folder itself.
    LogInvalidParameter("aNode && [self indexOfChild:aNode] != NSNotFound");
  } else if (p > 0) {
    if (HvAbstractNode* found = lastNodeOfClassFromIndex(cls, p - 1)) return found;
  }
  if (IsKindOfClass(cls)) return this;
  return nodeBeforeOfClass(cls);
}

// ---------------------------------------------------------------------------
// Patches below

unsigned HvAbstractFolder::performanceCount() {
  unsigned n = 0;
  for (const NodeRef& c : children_) n += c->performanceCount();
  return n;
}

NodeList HvAbstractFolder::performances() {
  NodeList out;
  for (const NodeRef& c : children_) {
    NodeList sub = c->performances();
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

HvAbstractNode* HvAbstractFolder::getPerformanceAtIndex(unsigned index) {
  unsigned start = 0;
  for (const NodeRef& c : children_) {
    const unsigned n = c->performanceCount();
    if (index >= start && index < start + n) {
      if (!c->isFolder()) return c.get();
      return static_cast<HvAbstractFolder&>(*c).getPerformanceAtIndex(index - start);
    }
    start += n;
  }
  return nullptr;
}

void HvAbstractFolder::removePerformanceAtIndex(unsigned index) {
  if (HvAbstractNode* patch = getPerformanceAtIndex(index)) removeChild(patch);
}

std::vector<ObjectRef> HvAbstractFolder::enabledPerformances() {
  std::vector<ObjectRef> out;
  for (const NodeRef& c : children_) {
    if (c->disabled()) continue;
    if (c->isPatch()) {
      out.push_back(c);
    } else if (c->isFolder()) {
      out.push_back(
          std::make_shared<ArrayObject>(static_cast<HvAbstractFolder&>(*c).enabledPerformances()));
    }
  }
  return out;
}

NodeList HvAbstractFolder::enabledPerformancesAndSetsFlat() {
  NodeList out;
  for (const NodeRef& c : children_) {
    if (c->disabled()) continue;
    out.push_back(c);
    if (!c->isPatch() && c->isFolder()) {
      NodeList sub = static_cast<HvAbstractFolder&>(*c).enabledPerformancesAndSetsFlat();
      out.insert(out.end(), sub.begin(), sub.end());
    }
  }
  return out;
}

int HvAbstractFolder::returnNextAndResetPatchNumberTo(int n) {
  for (const NodeRef& c : children_) n = c->returnNextAndResetPatchNumberTo(n);
  return n;
}

}  // namespace pdx::models
