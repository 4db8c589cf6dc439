#include "midi/unique_id.h"

namespace pdx::midi {

std::int32_t StableUniqueId(std::initializer_list<std::string_view> parts) {
  std::uint32_t h = 2166136261u;
  auto mix = [&h](std::uint8_t byte) {
    h ^= byte;
    h *= 16777619u;
  };
  for (std::string_view part : parts) {
    for (char c : part) mix(static_cast<std::uint8_t>(c));
    mix(0);
  }
  if (h == 0) h = 1;
  return static_cast<std::int32_t>(h);
}

const char* ObjectKindTag(ObjectType type) {
  switch (type) {
    case ObjectType::kDevice:
      return "device";
    case ObjectType::kEntity:
      return "entity";
    case ObjectType::kSource:
      return "source";
    case ObjectType::kDestination:
      return "destination";
    default:
      return "other";
  }
}

}  // namespace pdx::midi
