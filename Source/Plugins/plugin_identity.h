// HvPluginIdentity: the identity of a screen control, the key of mapping
// maps, per-control dictionaries and the hardware setup. Copying,
// equality, hashing and archiving are those of HvIdentity.
#pragma once

#include "Models/identity.h"

namespace pdx::plugins {

class HvPluginIdentity : public models::HvIdentity {
 public:
  static constexpr std::string_view kClassName = "HvPluginIdentity";
  static void Register();

  HvPluginIdentity() = default;
  explicit HvPluginIdentity(std::string text) : HvIdentity(std::move(text)) {}
  // "%X:%X" of port and controller numbers.
  static std::shared_ptr<HvPluginIdentity> initWithPort(int port, int controller);
  // "Keyboard %d".
  static std::shared_ptr<HvPluginIdentity> initAsMidiNoteType(int keyboard);

  std::string_view ClassName() const override { return kClassName; }
  foundation::ObjectRef Copy() const override;
};

}  // namespace pdx::plugins
