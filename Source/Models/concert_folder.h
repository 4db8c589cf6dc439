// HvAbstractFolder: the concert tree node that has children (the concert,
// its sets, the layout-mode node). It keeps the ordered child list, hands
// its document and its changes down to the children, answers the searches
// that step from node to node in patch-list order, counts and lists the
// patches below it, and inserts, removes and moves children for the patch
// list. Main thread only.
#pragma once

#include "Models/concert_node.h"

namespace pdx::models {

class HvAbstractFolder : public HvAbstractNode {
 public:
  static constexpr std::string_view kClassName = kAbstractFolderClass;
  // The index of "not found".
  static constexpr std::int32_t kNotFound = 0x7FFFFFFF;

  ~HvAbstractFolder() override;
  void init() override;
  bool isFolder() const override { return true; }

  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;
  std::string Description() const override;

  const NodeList& children() const { return children_; }
  unsigned numberOfChildren() const { return static_cast<unsigned>(children_.size()); }
  HvAbstractNode* childAtIndex(std::int32_t index) const;
  std::int32_t indexOfChild(const HvAbstractNode* node) const;
  std::int32_t indexOfChildIdenticalTo(const HvAbstractNode* node) const;

  // Replaces the children. Nodes that cannot be children here (null
  // placeholders from a damaged archive, duplicates, this folder or one of
  // its ancestors, a node another folder holds) are left out with a log line.
  void setChildren(const NodeList& children);
  // Inserts at `index` (clamped to the list). A node that already is a
  // child, this folder or one of its ancestors is refused with a log line
  // and nothing is inserted; returns whether the nodes went in.
  bool insertChildren(const NodeList& nodes, std::int32_t index);
  bool insertChild(const NodeRef& node, std::int32_t index) {
    return insertChildren({node}, index);
  }
  void addPerformance(const NodeRef& node) {
    insertChild(node, static_cast<std::int32_t>(children_.size()));
  }
  void addPerformance(const NodeRef& node, std::int32_t index) { insertChild(node, index); }
  void addSet(const NodeRef& node) { addPerformance(node); }
  void addSet(const NodeRef& node, std::int32_t index) { insertChild(node, index); }
  void removeChild(HvAbstractNode* node) { removeChild(node, false); }
  void removeChild(HvAbstractNode* node, bool delete_channels);
  void removeChildren(const NodeList& nodes) { removeChildren(nodes, false); }
  void removeChildren(const NodeList& nodes, bool delete_channels);
  void moveChild(HvAbstractNode* node, HvAbstractFolder* folder, unsigned index);
  void deleteAllChildren();

  // Propagation.
  void setDocument(HvDocument* document) override;
  void setDisabled(bool disabled) override;
  void updateEffectiveKeyboardSetups() override;
  void updateEffectiveKeyboardSetupForIndexNumber(std::int32_t index) override;
  void parameterMappingDidChange(const foundation::ObjectRef& mapping,
                                 const foundation::ObjectRef& identity) override;

  // Searches.
  HvAbstractNode* firstNodeOfClass(std::string_view cls) override;
  HvAbstractNode* lastNodeOfClass(std::string_view cls) override;
  HvAbstractNode* firstNodeOfClassFromIndex(std::string_view cls, std::int64_t index);
  HvAbstractNode* lastNodeOfClassFromIndex(std::string_view cls, std::int64_t index);
  HvAbstractNode* nextNodeOfClass(std::string_view cls) override;
  HvAbstractNode* nodeOfClassAfterChild(std::string_view cls, HvAbstractNode* child);
  HvAbstractNode* nodeOfClassBeforeChild(std::string_view cls, HvAbstractNode* child);

  // Patches below.
  unsigned performanceCount() override;
  NodeList performances() override;
  HvAbstractNode* getPerformanceAtIndex(unsigned index);
  void removePerformanceAtIndex(unsigned index);
  // Enabled patches, nested like the tree (a folder contributes one
  // element: the list of its own); entries are nodes or ArrayObjects of them.
  std::vector<foundation::ObjectRef> enabledPerformances();
  NodeList enabledPerformancesAndSetsFlat();
  int returnNextAndResetPatchNumberTo(int n) override;

 protected:
  // The removal of the patch list: the document hears of each removed
  // node; `update` lets the nodes go (document and parent cleared).
  void removeChildrenIdenticalTo(const NodeList& nodes, bool update, bool delete_channels);
  // Whether `node` can be taken in as a child (logs why not).
  bool CanAdopt(const NodeRef& node, const NodeList& accepted) const;

  NodeList children_;
};

}  // namespace pdx::models
