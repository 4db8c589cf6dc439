// HvParameterMapping: the common base of the parameter mappings that tie a
// screen control to what it moves or shows. It fixes the value model the
// screen controls and the engine set-up read (current value, value scale,
// the part of the scale the control covers, flags), the target address
// that decides equality (destination, slot, index), default answers for
// every question, and the base archive record. A mapping is shared, never
// duplicated: a copy is the same object.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/keyed_archiver.h"
#include "foundation/object.h"

namespace pdx::models {

class HvDocument;

// A mapping that needs its document (the action mappings): a node hands
// its document to every own mapping of this kind.
class HvDocumentTakingMapping {
 public:
  virtual ~HvDocumentTakingMapping() = default;
  virtual void setDocument(HvDocument* document) = 0;
};

class HvParameterMapping : public foundation::Object {
 public:
  static constexpr std::string_view kClassName = "HvParameterMapping";
  static void Register();
  // Drawn from the centre (a bipolar target).
  static constexpr std::uint32_t kControlFlagBipolar = 0x800;

  HvParameterMapping() = default;  // init: both range ends -1, flags off
  std::string_view ClassName() const override { return kClassName; }

  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;
  // The same object (one more reference).
  foundation::ObjectRef Copy() const override;
  bool IsEqual(const foundation::Object& other) const override;
  std::size_t Hash() const override { return hash32(); }
  std::uint32_t hash32() const;
  std::string Description() const override;

  // Target address.
  virtual std::int32_t destination() const { return -1; }
  virtual std::int32_t slot() const { return -2; }
  virtual std::int32_t index() const { return -1; }
  virtual std::uint8_t midiStatus() const { return 0; }

  // Value model.
  virtual std::int32_t longValue() const { return 0; }
  virtual std::int32_t minLongValue() const { return 0; }
  virtual std::int32_t maxLongValue() const { return 0; }
  std::int32_t rangeLow() const { return rangeLow_ == -1 ? minLongValue() : rangeLow_; }
  std::int32_t rangeHigh() const { return rangeHigh_ == -1 ? maxLongValue() : rangeHigh_; }
  void setRangeLow(std::int32_t value) { rangeLow_ = value; }
  void setRangeHigh(std::int32_t value) { rangeHigh_ = value; }
  std::int32_t rawRangeLow() const { return rangeLow_; }
  std::int32_t rawRangeHigh() const { return rangeHigh_; }
  virtual float floatValue() const;
  float floatRangeLow() const;
  float floatRangeHigh() const;
  virtual std::uint32_t controlFlags() const { return 0; }
  virtual bool momentaryType() const { return momentaryType_; }
  void setMomentaryType(bool on) { momentaryType_ = on; }
  bool wasAutoset() const { return wasAutoset_; }
  void setWasAutoset(bool on) { wasAutoset_ = on; }
  virtual bool filterMapping() const { return false; }

  // Texts.
  virtual std::string stringForLongValue(std::int32_t value) const;
  virtual std::string stringValue() const { return stringForLongValue(longValue()); }
  virtual std::string name() const;
  virtual std::string targetName() const;
  virtual std::string channelStripName() const { return name(); }

 private:
  float EndPosition(std::int32_t end) const;

  std::int32_t rangeLow_ = -1;
  std::int32_t rangeHigh_ = -1;
  bool momentaryType_ = false;
  bool wasAutoset_ = false;
};

}  // namespace pdx::models
