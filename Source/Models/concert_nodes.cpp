#include "Models/concert_nodes.h"

#include <fmt/format.h>

#include "Models/Keyboard/keyboard_setup.h"
#include "Models/parameter_mapping.h"
#include "foundation/user_defaults.h"

namespace pdx::models {

using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;

void HvAbstractNode::RegisterModelClasses() {
  HvIdentity::Register();
  HvMaskedDictionary::Register();
  HvKeyboardSetup::Register();
  HvParameterMapping::Register();
  foundation::RegisterClass<HvConcert>(kAbstractFolderClass);
  foundation::RegisterClass<HvSet>(kAbstractFolderClass);
  foundation::RegisterClass<HvPatch>(kAbstractNodeClass);
  foundation::RegisterClass<HvLayoutProxy>(kAbstractFolderClass);
  // The abstract classes are known as bases only: never instantiated.
  foundation::ClassRegistry::Shared().Register(
      {std::string(kAbstractNodeClass), "NSObject", 0, nullptr});
  foundation::ClassRegistry::Shared().Register(
      {std::string(kAbstractFolderClass), std::string(kAbstractNodeClass), 0, nullptr});
}

// ---------------------------------------------------------------------------
// Concert

void HvConcert::EncodeWithCoder(KeyedArchiver& coder) const {
  HvAbstractFolder::EncodeWithCoder(coder);
  coder.EncodeBool(followMIDITempo_, "followMIDITempo");
}

bool HvConcert::InitWithCoder(KeyedUnarchiver& coder) {
  if (!HvAbstractFolder::InitWithCoder(coder)) return false;
  setFollowMIDITempo(coder.DecodeBool("followMIDITempo"));
  return coder.ok();
}

std::optional<std::string> HvConcert::name() const {
  if (!documentOwner_) return std::nullopt;
  std::string n = documentOwner_->displayName();
  constexpr std::string_view kSuffix = ".concert";
  if (n.size() >= kSuffix.size() &&
      n.compare(n.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    n.resize(n.size() - kSuffix.size());
  return n;
}

float HvConcert::tempo() const {
  if (followMIDITempo_ && documentOwner_) return documentOwner_->tempo();
  return tempo_;
}

const HvAbstractNode* HvConcert::tempoSourceNode() const {
  return followMIDITempo_ ? nullptr : this;
}

void HvConcert::setConcertTempoToDocumentTempo() {
  if (documentOwner_) tempo_ = documentOwner_->tempo();
}

void HvConcert::setFollowMIDITempo(bool on) {
  followMIDITempo_ = on;
  if (documentOwner_) {
    documentOwner_->setFollowMIDITempo(on);
    documentOwner_->setDirty();
  }
}

int HvConcert::reorderPatchChangeNumbers() {
  return returnNextAndResetPatchNumberTo(0) - 1;
}

void HvConcert::resetCurrentPatchNumbers() {
  auto* first = static_cast<HvPatch*>(nextNodeOfClass(kPatchClass));
  if (!first) return;
  int number = 1;
  first->setPatchNumber(number);
  for (auto* p = static_cast<HvPatch*>(first->nextNodeOfClass(kPatchClass)); p && p != first;
       p = static_cast<HvPatch*>(p->nextNodeOfClass(kPatchClass))) {
    p->setPatchNumber(++number);
  }
}

// ---------------------------------------------------------------------------
// Patch

void HvPatch::init(std::optional<std::string> name) {
  HvAbstractNode::init();
  setName(std::move(name));
  hasProgramChange_ = true;
}

void HvPatch::EncodeWithCoder(KeyedArchiver& coder) const {
  HvAbstractNode::EncodeWithCoder(coder);
  coder.EncodeInt(patchChangeNum_, "patchChangeNum");
  coder.EncodeBool(hasProgramChange_, "hasProgramChange");
}

bool HvPatch::InitWithCoder(KeyedUnarchiver& coder) {
  if (!HvAbstractNode::InitWithCoder(coder)) return false;
  setPatchChangeNumber(coder.DecodeInt("patchChangeNum"));
  setHasProgramChange(coder.DecodeBool("hasProgramChange"));
  return coder.ok();
}

std::string HvPatch::Description() const {
  return fmt::format("HvPatch {} ('{}', #{}) - channels: {}", static_cast<const void*>(this),
                     name_.value_or("(null)"), patchChangeNum_,
                     channelList_ ? channelList_->countOfChannels() : 0);
}

std::optional<std::string> HvPatch::name() const {
  if (name_ && !name_->empty()) return name_;
  // A patch without a name of its own takes its first channel's name once
  // the channel model exists; the seam list has no channel names.
  return Localized("Untitled Patch");
}

std::string HvPatch::exportName() const {
  const std::string base = HvAbstractNode::exportName();
  if (foundation::UserDefaults::Standard().BoolForKey(kExportPatchWithNumberDefault))
    return fmt::format("{:03d} {}", patchNumber_, base);
  return base;
}

void HvPatch::setPatchChangeNumber(std::int32_t number) {
  const std::int32_t old = patchChangeNum_;
  registerUndo("Change Program Change Number",
               [old](HvAbstractNode& n) { static_cast<HvPatch&>(n).setPatchChangeNumber(old); });
  patchChangeNum_ = number;
  if (documentOwner_) {
    documentOwner_->setDirty();
    documentOwner_->updatedNodes();
  }
}

void HvPatch::setHasProgramChange(bool on) {
  if (on == hasProgramChange_) return;
  const bool old = hasProgramChange_;
  registerUndo(on ? "Enable Program Change Number" : "Disable Program Change Number",
               [old](HvAbstractNode& n) { static_cast<HvPatch&>(n).setHasProgramChange(old); });
  hasProgramChange_ = on;
  tellDocument(true);
}

int HvPatch::returnNextAndResetPatchNumberTo(int n) {
  if (n > 127) {
    setHasProgramChange(false);
  } else {
    setHasProgramChange(true);
    setPatchChangeNumber(n);
  }
  return n + 1;
}

}  // namespace pdx::models
