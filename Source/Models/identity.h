// HvIdentity: a small UUID-string identity, made once and kept for life,
// also across archiving. Screen-control identities derive from it and serve
// as keys of mapping maps, per-control dictionaries and the hardware setup.
#pragma once

#include <memory>
#include <string>

#include "foundation/keyed_archiver.h"
#include "foundation/object.h"

namespace pdx::models {

class HvIdentity : public foundation::Object {
 public:
  static constexpr std::string_view kClassName = "HvIdentity";
  static void Register();

  // A new identity with a fresh random UUID.
  HvIdentity();
  explicit HvIdentity(std::string uuid_string) : uuidString_(std::move(uuid_string)) {}

  std::string_view ClassName() const override { return kClassName; }
  const std::string& uuidString() const { return uuidString_; }
  // Orders by the UUID strings.
  int compare(const HvIdentity& other) const;

  // Identities are immutable: a copy is the object itself.
  foundation::ObjectRef Copy() const override;
  bool IsEqual(const foundation::Object& other) const override;
  std::size_t Hash() const override;
  std::string Description() const override { return "Identity: " + uuidString_; }
  void EncodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool InitWithCoder(foundation::KeyedUnarchiver& coder) override;

  static std::string NewUuidString();

 protected:
  std::string uuidString_;
};

}  // namespace pdx::models
