#include "Models/parameter_mapping.h"

#include <fmt/format.h>

#include "Models/archive_context.h"
#include "Models/model_services.h"

namespace pdx::models {

void HvParameterMapping::Register() {
  foundation::RegisterClass<HvParameterMapping>("NSObject");
}

void HvParameterMapping::EncodeWithCoder(foundation::KeyedArchiver& coder) const {
  encodeLong(coder, rangeLow_, "rangeLow");
  encodeLong(coder, rangeHigh_, "rangeHigh");
  coder.EncodeBool(momentaryType_, "momentaryType");
  coder.EncodeBool(wasAutoset_, "wasAutoset");
}

bool HvParameterMapping::InitWithCoder(foundation::KeyedUnarchiver& coder) {
  rangeLow_ = decodeLong(coder, "rangeLow");
  rangeHigh_ = decodeLong(coder, "rangeHigh");
  momentaryType_ = coder.DecodeBool("momentaryType");
  wasAutoset_ = coder.DecodeBool("wasAutoset");
  return coder.ok();
}

foundation::ObjectRef HvParameterMapping::Copy() const {
  return std::const_pointer_cast<foundation::Object>(weak_from_this().lock());
}

bool HvParameterMapping::IsEqual(const foundation::Object& other) const {
  const auto* m = dynamic_cast<const HvParameterMapping*>(&other);
  return m && m->destination() == destination() && m->slot() == slot() && m->index() == index();
}

std::uint32_t HvParameterMapping::hash32() const {
  return (static_cast<std::uint32_t>(destination()) << 24) | static_cast<std::uint32_t>(index());
}

std::string HvParameterMapping::Description() const {
  return fmt::format("<{} {}>: {} -- {}", ClassName(), static_cast<const void*>(this), targetName(),
                     name());
}

float HvParameterMapping::floatValue() const {
  const float lo = static_cast<float>(rangeLow());
  const float hi = static_cast<float>(rangeHigh());
  const float d = hi - lo;
  const float value = static_cast<float>(longValue());
  if (d == 0.0f) return 0.0f;
  if (d > 0.0f) return (value - lo) / d;
  return (value - hi) / (lo - hi);  // a downward travel: measured from its lower end
}

float HvParameterMapping::EndPosition(std::int32_t end) const {
  const float min = static_cast<float>(minLongValue());
  const float span = static_cast<float>(maxLongValue()) - min;
  if (span == 0.0f) return static_cast<float>(end);
  return (static_cast<float>(end) - min) / span;
}

float HvParameterMapping::floatRangeLow() const {
  return EndPosition(rangeLow());
}
float HvParameterMapping::floatRangeHigh() const {
  return EndPosition(rangeHigh());
}

std::string HvParameterMapping::stringForLongValue(std::int32_t value) const {
  return fmt::format("{}", value);
}

std::string HvParameterMapping::name() const {
  return Localized("None");
}
std::string HvParameterMapping::targetName() const {
  return Localized("None");
}

}  // namespace pdx::models
