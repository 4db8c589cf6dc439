#include "Models/identity.h"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <random>

namespace pdx::models {

using foundation::KeyedArchiver;
using foundation::KeyedUnarchiver;
using foundation::ObjectRef;

void HvIdentity::Register() {
  foundation::RegisterClass<HvIdentity>("NSObject");
}

std::string HvIdentity::NewUuidString() {
  // A random (version 4) UUID in the standard upper-case text form.
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 8) {
    const std::uint64_t r = engine();
    for (std::size_t j = 0; j < 8; ++j) b[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return fmt::format(
      "{:02X}{:02X}{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-{:02X}{:02X}-"
      "{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
      b[15]);
}

HvIdentity::HvIdentity() : uuidString_(NewUuidString()) {}

int HvIdentity::compare(const HvIdentity& other) const {
  const int c = uuidString_.compare(other.uuidString_);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

ObjectRef HvIdentity::Copy() const {
  if (auto self = std::const_pointer_cast<foundation::Object>(weak_from_this().lock())) return self;
  return std::make_shared<HvIdentity>(uuidString_);  // not shared yet: an equal one
}

bool HvIdentity::IsEqual(const foundation::Object& other) const {
  if (this == &other) return true;
  const auto* id = dynamic_cast<const HvIdentity*>(&other);
  return id && id->uuidString_ == uuidString_;
}

std::size_t HvIdentity::Hash() const {
  return std::hash<std::string>{}(uuidString_);
}

void HvIdentity::EncodeWithCoder(KeyedArchiver& coder) const {
  coder.EncodeObject(foundation::MakeString(uuidString_), "uuidString");
}

bool HvIdentity::InitWithCoder(KeyedUnarchiver& coder) {
  const ObjectRef s = coder.DecodeObject("uuidString");
  // An identity without its string could never equal anything it was
  // stored under; it is refused (decoding yields the null placeholder).
  if (!foundation::IsString(s)) return false;
  uuidString_ = foundation::StringValue(s);
  return true;
}

}  // namespace pdx::models
