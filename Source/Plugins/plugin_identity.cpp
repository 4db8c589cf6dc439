#include "Plugins/plugin_identity.h"

#include <fmt/format.h>

namespace pdx::plugins {

void HvPluginIdentity::Register() {
  models::HvIdentity::Register();
  foundation::RegisterClass<HvPluginIdentity>(models::HvIdentity::kClassName);
}

std::shared_ptr<HvPluginIdentity> HvPluginIdentity::initWithPort(int port, int controller) {
  // As unsigned hexadecimal, as the numbers' bits print (port -1 is FFFFFFFF).
  return std::make_shared<HvPluginIdentity>(
      fmt::format("{:X}:{:X}", static_cast<unsigned>(port), static_cast<unsigned>(controller)));
}

std::shared_ptr<HvPluginIdentity> HvPluginIdentity::initAsMidiNoteType(int keyboard) {
  return std::make_shared<HvPluginIdentity>(fmt::format("Keyboard {}", keyboard));
}

foundation::ObjectRef HvPluginIdentity::Copy() const {
  if (auto self = std::const_pointer_cast<foundation::Object>(weak_from_this().lock())) return self;
  return std::make_shared<HvPluginIdentity>(uuidString_);
}

}  // namespace pdx::plugins
