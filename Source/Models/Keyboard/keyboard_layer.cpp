#include "Models/Keyboard/keyboard_layer.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "Models/archive_context.h"
#include "Models/model_services.h"
#include "foundation/key_value_observing.h"

namespace pdx::models {

using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;
using foundation::MakeBool;
using foundation::MakeNumber;
using foundation::ObjectRef;

namespace {

constexpr std::string_view kItemChanged = "itemChanged";
constexpr std::string_view kVisualsChanged = "visualsChanged";

std::int8_t Cut8(std::int64_t v) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF));
}

}  // namespace

// The nine note, velocity and transposition fields, in the order in which
// copies, archives and the designated initialiser set them.
struct HvKeyboardLayer::ByteField {
  std::string_view key;
  std::int8_t HvKeyboardLayer::*field;
  void (HvKeyboardLayer::*set)(int);
};

const std::array<HvKeyboardLayer::ByteField, 9> HvKeyboardLayer::kByteFields = {{
    {"lowNote", &HvKeyboardLayer::lowNote_, &HvKeyboardLayer::setLowNote},
    {"highNote", &HvKeyboardLayer::highNote_, &HvKeyboardLayer::setHighNote},
    {"lowNoteSmart", &HvKeyboardLayer::lowNoteSmart_, &HvKeyboardLayer::setLowNoteSmart},
    {"highNoteSmart", &HvKeyboardLayer::highNoteSmart_, &HvKeyboardLayer::setHighNoteSmart},
    {"lowVelocity", &HvKeyboardLayer::lowVelocity_, &HvKeyboardLayer::setLowVelocity},
    {"highVelocity", &HvKeyboardLayer::highVelocity_, &HvKeyboardLayer::setHighVelocity},
    {"lowVelocitySmart", &HvKeyboardLayer::lowVelocitySmart_,
     &HvKeyboardLayer::setLowVelocitySmart},
    {"highVelocitySmart", &HvKeyboardLayer::highVelocitySmart_,
     &HvKeyboardLayer::setHighVelocitySmart},
    {"transpose", &HvKeyboardLayer::transpose_, &HvKeyboardLayer::setTranspose},
}};

// ---------------------------------------------------------------------------
// Colour

bool HvColor::IsEqual(const foundation::Object& other) const {
  const auto* c = dynamic_cast<const HvColor*>(&other);
  return c && c->r_ == r_ && c->g_ == g_ && c->b_ == b_ && c->a_ == a_;
}

std::size_t HvColor::Hash() const {
  auto q = [](float f) { return static_cast<std::size_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  return (q(r_) << 24) | (q(g_) << 16) | (q(b_) << 8) | q(a_);
}

void HvColor::EncodeWithCoder(KeyedArchiver& coder) const {
  coder.EncodeFloat(r_, "red");
  coder.EncodeFloat(g_, "green");
  coder.EncodeFloat(b_, "blue");
  coder.EncodeFloat(a_, "alpha");
}

bool HvColor::InitWithCoder(KeyedUnarchiver& coder) {
  r_ = coder.DecodeFloat("red");
  g_ = coder.DecodeFloat("green");
  b_ = coder.DecodeFloat("blue");
  a_ = coder.ContainsValueForKey("alpha") ? coder.DecodeFloat("alpha") : 1.0f;
  return coder.ok();
}

// ---------------------------------------------------------------------------
// Layer

void HvKeyboardLayer::Register() {
  foundation::RegisterClass<HvColor>("NSObject");
  foundation::RegisterClass<HvKeyboardLayer>("NSObject");
}

template <typename F>
void HvKeyboardLayer::Announce(std::initializer_list<std::string_view> keys, F&& change) {
  for (std::string_view k : keys) foundation::WillChangeValueForKey(*this, k);
  change();
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
    foundation::DidChangeValueForKey(*this, *it);
}

std::shared_ptr<HvKeyboardLayer> HvKeyboardLayer::layerWithName(
    std::optional<std::string> name, std::shared_ptr<HvColor> color, std::int32_t destination,
    int lowNote, int highNote, int lowNoteSmart, int highNoteSmart, int lowVelocity,
    int highVelocity, int lowVelocitySmart, int highVelocitySmart, int transpose, int velocity) {
  auto layer = std::make_shared<HvKeyboardLayer>();
  layer->setName(std::move(name));
  layer->setColor(color);
  layer->setKeyboardIndex(0);
  layer->setDestination(destination);
  const int values[] = {lowNote,          highNote,          lowNoteSmart,
                        highNoteSmart,    lowVelocity,       highVelocity,
                        lowVelocitySmart, highVelocitySmart, transpose};
  for (std::size_t i = 0; i < kByteFields.size(); ++i) ((*layer).*kByteFields[i].set)(values[i]);
  layer->setVelocity(velocity);
  ExpressionPoints points;
  points.fill(-1);
  points[0] = 0;
  points[127] = 127;
  layer->oldExpressionControlPoints_ = points;
  return layer;
}

void HvKeyboardLayer::setName(std::optional<std::string> name) {
  Announce({"name", kItemChanged, kVisualsChanged}, [&] { name_ = std::move(name); });
}

void HvKeyboardLayer::setColor(const ObjectRef& color) {
  auto c = std::dynamic_pointer_cast<HvColor>(color);
  if (!c) {
    // A broken invariant in the program; from a file it is a damaged
    // colour, and the layer keeps the colour it has.
    LogInvalidParameter("color != [NSNull null]");
    return;
  }
  Announce({"color", kItemChanged, kVisualsChanged}, [&] { color_ = std::move(c); });
}

void HvKeyboardLayer::setKeyboardIndex(std::int32_t index) {
  Announce({"keyboardIndex"}, [&] { keyboardIndex_ = index; });
}

void HvKeyboardLayer::setDestination(std::int32_t destination) {
  Announce({"destination"}, [&] { destination_ = destination; });
}

void HvKeyboardLayer::setOverrideParentsKeyZone(bool on) {
  Announce({"overrideParentsKeyZone", kItemChanged}, [&] { overrideParentsKeyZone_ = on; });
}

void HvKeyboardLayer::SetNote(std::int8_t& field, std::string_view key, int value, bool also_item) {
  if (also_item) {
    Announce({key, kItemChanged}, [&] { field = Cut8(value); });
  } else {
    Announce({key}, [&] { field = Cut8(value); });
  }
}

void HvKeyboardLayer::setLowNote(int note) {
  SetNote(lowNote_, "lowNote", note, true);
  setSmartNoteRange(noteRange());
}

void HvKeyboardLayer::setHighNote(int note) {
  SetNote(highNote_, "highNote", note, true);
  setSmartNoteRange(noteRange());
}

void HvKeyboardLayer::setLowNoteSmart(int note) {
  SetNote(lowNoteSmart_, "lowNoteSmart", note, true);
}
void HvKeyboardLayer::setHighNoteSmart(int note) {
  SetNote(highNoteSmart_, "highNoteSmart", note, true);
}

void HvKeyboardLayer::setLowVelocity(int velocity) {
  Announce({"lowVelocity", "velocityRange", kItemChanged, kVisualsChanged},
           [&] { lowVelocity_ = Cut8(velocity); });
}

void HvKeyboardLayer::setHighVelocity(int velocity) {
  Announce({"highVelocity", "velocityRange", kItemChanged, kVisualsChanged},
           [&] { highVelocity_ = Cut8(velocity); });
}

void HvKeyboardLayer::setLowVelocitySmart(int v) {
  SetNote(lowVelocitySmart_, "lowVelocitySmart", v, false);
}
void HvKeyboardLayer::setHighVelocitySmart(int v) {
  SetNote(highVelocitySmart_, "highVelocitySmart", v, false);
}
void HvKeyboardLayer::setTranspose(int semitones) {
  SetNote(transpose_, "transpose", semitones, true);
}
void HvKeyboardLayer::setVelocity(int velocity) {
  SetNote(velocity_, "velocity", velocity, true);
}

void HvKeyboardLayer::setNoTranspose(bool on) {
  Announce({"noTranspose"}, [&] { noTranspose_ = on; });
}

void HvKeyboardLayer::setNoVelocity(bool on) {
  Announce({"noVelocity"}, [&] { noVelocity_ = on; });
}

HvRange HvKeyboardLayer::smartNoteRange() const {
  std::shared_lock lock(smartRangeLock_);
  return smartNoteRange_;
}

void HvKeyboardLayer::setSmartNoteRange(HvRange range) {
  Announce({"smartNoteRange", kVisualsChanged}, [&] {
    std::unique_lock lock(smartRangeLock_);
    smartNoteRange_ = range;
  });
}

HvRange HvKeyboardLayer::noteRange() const {
  return {static_cast<std::uint32_t>(lowNote_),
          static_cast<std::uint32_t>(highNote_ - lowNote_ + 1)};
}

void HvKeyboardLayer::setNoteRange(HvRange range) {
  if (range.length == 0) LogInvalidParameter("aNoteRange.length");
  setLowNote(Cut8(range.location));
  setHighNote(Cut8(static_cast<std::int64_t>(range.location) + range.length - 1));
}

HvRange HvKeyboardLayer::velocityRange() const {
  return {static_cast<std::uint32_t>(lowVelocity_),
          static_cast<std::uint32_t>(highVelocity_ - lowVelocity_ + 1)};
}

void HvKeyboardLayer::setVelocityRange(HvRange range) {
  setLowVelocity(Cut8(range.location));
  setHighVelocity(Cut8(static_cast<std::int64_t>(range.location) + range.length - 1));
}

std::shared_ptr<HvKeyboardLayer> HvKeyboardLayer::copyLayer() const {
  auto c = std::make_shared<HvKeyboardLayer>();
  c->setName(name_);
  if (color_) c->setColor(color_);
  c->setKeyboardIndex(keyboardIndex_);
  c->setDestination(destination_);
  for (const ByteField& f : kByteFields) ((*c).*f.set)(this->*f.field);
  c->setNoTranspose(noTranspose_);
  c->setVelocity(velocity_);
  c->setNoVelocity(noVelocity_);
  c->setOverrideParentsKeyZone(overrideParentsKeyZone_);
  return c;
}

ObjectRef HvKeyboardLayer::Copy() const {
  return copyLayer();
}

bool HvKeyboardLayer::IsEqual(const foundation::Object& other) const {
  const auto* o = dynamic_cast<const HvKeyboardLayer*>(&other);
  if (!o || !name_ || !color_ || !o->name_ || !o->color_) return false;
  return *name_ == *o->name_ && color_->IsEqual(*o->color_) &&
         keyboardIndex_ == o->keyboardIndex_ && destination_ == o->destination_ &&
         lowNote_ == o->lowNote_ && highNote_ == o->highNote_ &&
         lowNoteSmart_ == o->lowNoteSmart_ && highNoteSmart_ == o->highNoteSmart_ &&
         lowVelocity_ == o->lowVelocity_ && highVelocity_ == o->highVelocity_ &&
         lowVelocitySmart_ == o->lowVelocitySmart_ && highVelocitySmart_ == o->highVelocitySmart_ &&
         transpose_ == o->transpose_ && noTranspose_ == o->noTranspose_ &&
         velocity_ == o->velocity_ && noVelocity_ == o->noVelocity_;
}

std::uint32_t HvKeyboardLayer::hash32() const {
  return (static_cast<std::uint32_t>(destination_) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::int32_t>(lowNote_)) << 8) |
         static_cast<std::uint32_t>(static_cast<std::int32_t>(highNote_));
}

std::size_t HvKeyboardLayer::Hash() const {
  return hash32();
}

int HvKeyboardLayer::compareUsingNoteRange(const HvKeyboardLayer& other) const {
  if (lowNote_ != other.lowNote_) return lowNote_ < other.lowNote_ ? -1 : 1;
  if (highNote_ != other.highNote_) return highNote_ < other.highNote_ ? -1 : 1;
  return 0;
}

std::string HvKeyboardLayer::Description() const {
  return fmt::format("{} - name: {}, lowNote: {}, highNote: {}", ClassName(),
                     name_.value_or("(null)"), lowNote_, highNote_);
}

ObjectRef HvKeyboardLayer::ValueForKey(std::string_view key) const {
  if (key == "keyboardIndex") return MakeNumber(keyboardIndex_);
  if (key == "destination") return MakeNumber(destination_);
  if (key == "lowNote") return MakeNumber(lowNote_);
  if (key == "highNote") return MakeNumber(highNote_);
  if (key == "transpose") return MakeNumber(transpose_);
  if (key == "velocity") return MakeNumber(velocity_);
  if (key == "name") return name_ ? foundation::MakeString(*name_) : nullptr;
  if (key == "color") return color_;
  if (key == kItemChanged) return MakeBool(itemChanged_);
  if (key == kVisualsChanged) return MakeBool(true);
  return nullptr;
}

std::shared_ptr<HvKeyboardLayer> HvKeyboardLayer::sublayerFromLowNote(int note) const {
  auto c = copyLayer();
  c->setLowNote(note);
  return c;
}

std::shared_ptr<HvKeyboardLayer> HvKeyboardLayer::sublayerToHighNote(int note) const {
  auto c = copyLayer();
  c->setHighNote(note);
  return c;
}

std::shared_ptr<HvKeyboardLayer> HvKeyboardLayer::sublayerWithRange(HvRange range) const {
  auto c = copyLayer();
  c->setNoteRange(range);
  return c;
}

std::vector<std::shared_ptr<HvKeyboardLayer>> HvKeyboardLayer::layersByFilteringWithRanges(
    const std::vector<HvRange>& ranges) {
  std::vector<std::shared_ptr<HvKeyboardLayer>> out;
  const std::int64_t low = lowNote_;
  const std::int64_t high = highNote_;
  for (const HvRange& r : ranges) {
    const std::int64_t location = r.location;
    const std::int64_t end = Cut8(static_cast<std::int64_t>(r.location) + r.length - 1);
    if (high < location) break;
    if (low >= location) {
      if (end < low) continue;
      if (high > end) {
        out.push_back(sublayerToHighNote(static_cast<int>(end)));
        continue;
      }
      out.push_back(std::static_pointer_cast<HvKeyboardLayer>(Self()));
      break;
    }
    if (high <= end) {
      out.push_back(sublayerFromLowNote(static_cast<int>(location)));
      break;
    }
    out.push_back(sublayerWithRange(r));
  }
  return out;
}

void HvKeyboardLayer::EncodeWithCoder(KeyedArchiver& coder) const {
  coder.EncodeObject(name_ ? foundation::MakeString(*name_) : nullptr, "name");
  coder.EncodeObject(color_, "color");
  encodeLong(coder, keyboardIndex_, "keyboardIndex");
  encodeLong(coder, destination_, "destination");
  for (const ByteField& f : kByteFields) coder.EncodeInt(this->*f.field, f.key);
  coder.EncodeBool(noTranspose_, "noTranspose");
  coder.EncodeInt(velocity_, "velocity");
  coder.EncodeBool(noVelocity_, "noVelocity");
  coder.EncodeBool(overrideParentsKeyZone_, "overrideParentsKeyZone");
}

bool HvKeyboardLayer::InitWithCoder(KeyedUnarchiver& coder) {
  const ObjectRef name = coder.DecodeObject("name");
  if (foundation::IsString(name)) setName(foundation::StringValue(name));
  if (ObjectRef color = coder.DecodeObject("color")) setColor(color);
  setKeyboardIndex(decodeLong(coder, "keyboardIndex"));
  setDestination(decodeLong(coder, "destination"));
  for (const ByteField& f : kByteFields) (this->*f.set)(coder.DecodeInt(f.key));
  setNoTranspose(coder.DecodeBool("noTranspose"));
  setVelocity(coder.DecodeInt("velocity"));
  setNoVelocity(coder.DecodeBool("noVelocity"));
  setOverrideParentsKeyZone(coder.DecodeBool("overrideParentsKeyZone"));
  if (coder.ContainsValueForKey("expressionControlPoints")) {
    // Older archives: a short buffer is taken as far as it goes, and the
    // rest has no point, so the curve always has its 128 entries.
    const foundation::Data bytes = coder.DecodeBytes("expressionControlPoints");
    ExpressionPoints points;
    points.fill(-1);
    for (std::size_t i = 0; i < std::min(bytes.size(), points.size()); ++i)
      points[i] = static_cast<std::int8_t>(bytes[i]);
    oldExpressionControlPoints_ = points;
  }
  return coder.ok();
}

}  // namespace pdx::models
