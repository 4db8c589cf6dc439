// HvKeyboardLayer: one zone of one of the performer's keyboards: the
// keyboard that feeds it, the channel strip it plays, its key and velocity
// ranges with their smart bounds, a transposition and a velocity value, and
// a colour and name for display. Every property change is announced to
// key-value observers under its name; the main ones also under
// "itemChanged" (nodes recompute their effective layers) and the visible
// ones under "visualsChanged" (the keyboard display redraws). A layer can
// be cut into sub-layers along note ranges.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/keyed_archiver.h"
#include "foundation/object.h"

namespace pdx::models {

// A stretch of notes or velocities: first value and count.
struct HvRange {
  std::uint32_t location = 0;
  std::uint32_t length = 0;
  friend bool operator==(const HvRange&, const HvRange&) = default;
};

// A display colour (components 0 to 1).
class HvColor : public foundation::Object {
 public:
  static constexpr std::string_view kClassName = "HvColor";
  HvColor() = default;
  HvColor(float r, float g, float b, float a = 1.0f) : r_(r), g_(g), b_(b), a_(a) {}
  std::string_view ClassName() const override { return kClassName; }
  bool IsEqual(const foundation::Object& other) const override;
  std::size_t Hash() const override;
  foundation::ObjectRef Copy() const override { return std::make_shared<HvColor>(r_, g_, b_, a_); }
  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;
  float red() const { return r_; }
  float green() const { return g_; }
  float blue() const { return b_; }
  float alpha() const { return a_; }

 private:
  float r_ = 0, g_ = 0, b_ = 0, a_ = 1;
};

class HvKeyboardLayer : public foundation::Object {
 public:
  static constexpr std::string_view kClassName = "HvKeyboardLayer";
  static constexpr std::size_t kExpressionPoints = 128;
  using ExpressionPoints = std::array<std::int8_t, kExpressionPoints>;
  static void Register();

  HvKeyboardLayer() = default;  // init: every field zero, false or none
  std::string_view ClassName() const override { return kClassName; }

  // The designated initialiser and its shorter forms.
  static std::shared_ptr<HvKeyboardLayer> layerWithName(
      std::optional<std::string> name, std::shared_ptr<HvColor> color, std::int32_t destination,
      int lowNote, int highNote, int lowNoteSmart = 0, int highNoteSmart = 0, int lowVelocity = 1,
      int highVelocity = 127, int lowVelocitySmart = 1, int highVelocitySmart = 127,
      int transpose = 0, int velocity = 0);

  // Accessors.
  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> name);
  const std::shared_ptr<HvColor>& color() const { return color_; }
  // The null placeholder (or any object that is no colour) is refused.
  void setColor(const foundation::ObjectRef& color);
  std::int32_t keyboardIndex() const { return keyboardIndex_; }
  void setKeyboardIndex(std::int32_t index);
  std::int32_t destination() const { return destination_; }
  void setDestination(std::int32_t destination);
  bool overrideParentsKeyZone() const { return overrideParentsKeyZone_; }
  void setOverrideParentsKeyZone(bool on);
  std::int8_t lowNote() const { return lowNote_; }
  void setLowNote(int note);
  std::int8_t highNote() const { return highNote_; }
  void setHighNote(int note);
  std::int8_t lowNoteSmart() const { return lowNoteSmart_; }
  void setLowNoteSmart(int note);
  std::int8_t highNoteSmart() const { return highNoteSmart_; }
  void setHighNoteSmart(int note);
  std::int8_t lowVelocity() const { return lowVelocity_; }
  void setLowVelocity(int velocity);
  std::int8_t highVelocity() const { return highVelocity_; }
  void setHighVelocity(int velocity);
  std::int8_t lowVelocitySmart() const { return lowVelocitySmart_; }
  void setLowVelocitySmart(int velocity);
  std::int8_t highVelocitySmart() const { return highVelocitySmart_; }
  void setHighVelocitySmart(int velocity);
  std::int8_t transpose() const { return transpose_; }
  void setTranspose(int semitones);
  bool noTranspose() const { return noTranspose_; }
  void setNoTranspose(bool on);
  std::int8_t velocity() const { return velocity_; }
  void setVelocity(int velocity);
  bool noVelocity() const { return noVelocity_; }
  void setNoVelocity(bool on);
  bool itemChanged() const { return itemChanged_; }
  void setItemChanged(bool on) { itemChanged_ = on; }
  const std::optional<ExpressionPoints>& oldExpressionControlPoints() const {
    return oldExpressionControlPoints_;
  }
  HvRange smartNoteRange() const;
  void setSmartNoteRange(HvRange range);

  HvRange noteRange() const;
  void setNoteRange(HvRange range);
  HvRange velocityRange() const;
  void setVelocityRange(HvRange range);
  int effectiveTranspose() const { return noTranspose_ ? 0 : transpose_; }
  int effectiveVelocity() const { return noVelocity_ ? 0 : velocity_; }
  bool visualsChanged() const { return true; }

  // A plain layer with the same settings (never the subclass).
  foundation::ObjectRef Copy() const override;
  std::shared_ptr<HvKeyboardLayer> copyLayer() const;
  bool IsEqual(const foundation::Object& other) const override;
  std::size_t Hash() const override;
  std::uint32_t hash32() const;
  int compareUsingNoteRange(const HvKeyboardLayer& other) const;
  std::string Description() const override;
  foundation::ObjectRef ValueForKey(std::string_view key) const override;

  std::shared_ptr<HvKeyboardLayer> sublayerFromLowNote(int note) const;
  std::shared_ptr<HvKeyboardLayer> sublayerToHighNote(int note) const;
  std::shared_ptr<HvKeyboardLayer> sublayerWithRange(HvRange range) const;
  // The parts of the layer inside the ascending, non-overlapping ranges.
  std::vector<std::shared_ptr<HvKeyboardLayer>> layersByFilteringWithRanges(
      const std::vector<HvRange>& ranges);

  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;

 private:
  // Announces a change of `keys` around `change`.
  template <typename F>
  void Announce(std::initializer_list<std::string_view> keys, F&& change);
  void SetNote(std::int8_t& field, std::string_view key, int value, bool also_item);
  struct ByteField;
  static const std::array<ByteField, 9> kByteFields;

  std::optional<std::string> name_;
  std::shared_ptr<HvColor> color_;
  std::int32_t keyboardIndex_ = 0;
  std::int32_t destination_ = 0;
  bool overrideParentsKeyZone_ = false;
  std::int8_t lowNote_ = 0, highNote_ = 0, lowNoteSmart_ = 0, highNoteSmart_ = 0;
  std::int8_t lowVelocity_ = 0, highVelocity_ = 0, lowVelocitySmart_ = 0, highVelocitySmart_ = 0;
  std::int8_t transpose_ = 0;
  bool noTranspose_ = false;
  std::int8_t velocity_ = 0;
  bool noVelocity_ = false;
  std::optional<ExpressionPoints> oldExpressionControlPoints_;
  bool itemChanged_ = false;
  HvRange smartNoteRange_;
  mutable std::shared_mutex smartRangeLock_;
};

}  // namespace pdx::models
