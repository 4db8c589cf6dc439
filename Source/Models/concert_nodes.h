// The four kinds of concert tree node: the concert (root of the tree and
// owner of the concert-wide channels), the set (a folder of patches), the
// patch (the leaf the performer steps to, with its program-change number)
// and the layout-mode node, a folder outside the concert whose mappings and
// per-control settings are the defaults of the whole layout.
#pragma once

#include <functional>

#include "Models/concert_folder.h"

namespace pdx::models {

class HvConcert : public HvAbstractFolder {
 public:
  static constexpr std::string_view kClassName = kConcertClass;
  std::string_view ClassName() const override { return kClassName; }

  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;

  std::string localizedTypeName() const override { return Localized("Concert"); }
  // The document's display name without a trailing ".concert".
  std::optional<std::string> name() const override;
  void setName(std::optional<std::string>) override {}
  float tempo() const override;
  const HvAbstractNode* tempoSourceNode() const override;
  void setConcertTempoToDocumentTempo();
  bool followMIDITempo() const { return followMIDITempo_; }
  void setFollowMIDITempo(bool on);
  // Past the last node of a class the walk wraps to the first, and back.
  HvAbstractNode* nodeAfterOfClass(std::string_view cls) override { return firstNodeOfClass(cls); }
  HvAbstractNode* nodeBeforeOfClass(std::string_view cls) override { return lastNodeOfClass(cls); }
  // Program-change numbers 0-127 in patch-list order; returns the number
  // of patches minus 1.
  int reorderPatchChangeNumbers();
  // Running numbers from 1 in patch-list order.
  void resetCurrentPatchNumbers();
  // Unused channels belong to the channel model (bus and output use);
  // the seam list has none.
  bool hasUnusedChannels() const { return false; }
  void deleteUnusedChannels() {}

 private:
  bool followMIDITempo_ = false;
};

class HvSet : public HvAbstractFolder {
 public:
  static constexpr std::string_view kClassName = kSetClass;
  std::string_view ClassName() const override { return kClassName; }
  std::string localizedTypeName() const override { return Localized("Set"); }
};

class HvPatch : public HvAbstractNode {
 public:
  static constexpr std::string_view kClassName = kPatchClass;
  std::string_view ClassName() const override { return kClassName; }

  void init() override { HvAbstractNode::init(); }
  void init(std::optional<std::string> name);  // initWithName:

  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;
  std::string Description() const override;

  std::string localizedTypeName() const override { return Localized("Patch"); }
  // The own name when present and not empty, else "Untitled Patch".
  std::optional<std::string> name() const override;
  // With the user default "exportPatchWithNumber": "007 Name".
  std::string exportName() const override;
  NodeList performances() override { return {self()}; }
  unsigned performanceCount() override { return 1; }

  std::int32_t patchChangeNumber() const { return patchChangeNum_; }
  void setPatchChangeNumber(std::int32_t number);
  bool hasProgramChange() const { return hasProgramChange_; }
  void setHasProgramChange(bool on);
  std::int32_t patchNumber() const { return patchNumber_; }
  void setPatchNumber(std::int32_t number) { patchNumber_ = number; }
  int returnNextAndResetPatchNumberTo(int n) override;

 private:
  bool hasProgramChange_ = false;
  std::int32_t patchChangeNum_ = 0;
  std::int32_t patchNumber_ = 0;
};

class HvLayoutProxy : public HvAbstractFolder {
 public:
  static constexpr std::string_view kClassName = kLayoutProxyClass;
  std::string_view ClassName() const override { return kClassName; }

  std::string localizedTypeName() const override { return std::string(); }
  std::optional<std::string> name() const override { return Localized("Layout Mode"); }
  void setName(std::optional<std::string>) override {}
  HvAbstractNode* defaultsNode() const override { return nullptr; }
  // Until the layout controller exists the layout-mode node keeps its own
  // mapping map and per-control dictionaries; the layout controller will
  // answer them (and refresh its assignments) in its place.
  int reorderPatchChangeNumbers() { return 0; }
  void updateAssignments() {}
};

// The user default that puts the running number before exported patch names.
inline constexpr std::string_view kExportPatchWithNumberDefault = "exportPatchWithNumber";

}  // namespace pdx::models
