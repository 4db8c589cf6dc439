#include "core/input_events.h"

#include "core/time_base.h"

namespace pdx::guikit {

GInputEvent::GInputEvent(std::uint32_t modifiers)
    : m_Time(GGetMillisecondsSinceStart()), m_Modifiers(modifiers) {}

GGeoPoint<SInt32> GMouseEvent::OffsetLocation(GGeoPoint<SInt32> delta) {
  m_Location = m_Location + delta;
  return m_Location;
}

bool GMouseEvent::SetLocation(GGeoPoint<SInt32> location) {
  if (location == m_Location) return false;
  m_Location = location;
  return true;
}

void GModifier::SetFromEventFlags(std::uint32_t flags) {
  std::int32_t word = (flags & kOptionFlag) ? 4 : 0;
  if (flags & kShiftFlag) word += 1;
  if (flags & kControlFlag) word += 2;
  if (flags & kCommandFlag) word += 8;
  value_ = word;
}

GInputRecord& GCurrentInput() {
  static GInputRecord record;
  return record;
}

}  // namespace pdx::guikit
