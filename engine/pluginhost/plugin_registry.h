// The registry of built-in plug-ins: 92 records pairing a factory with a
// plug-in ID and a sub-ID (the variant). The array holds the table in
// reverse, so a walk from the last index down visits the table in order.
// Factories of units that are not built yet answer null.
#pragma once

#include <cstdint>
#include <vector>

namespace pdx::plugins {
class CPluginCore;
}

namespace pdx {

using PluginFactory = plugins::CPluginCore* (*)(std::int32_t subID);

struct PluginRegistryEntry {
  PluginFactory factory = nullptr;
  std::int32_t pluginID = 0;
  std::int32_t subID = 0;
};

class PluginRegistry {
 public:
  PluginRegistry();
  virtual ~PluginRegistry() = default;

  std::int32_t GetRegistryCount() const { return static_cast<std::int32_t>(entries_.size()); }
  std::int32_t GetRegistryID(std::int32_t index) const;
  std::int32_t GetRegistrySubID(std::int32_t index) const;
  // A new plug-in object for entry `index`, or null (no such entry, or its
  // unit is not built yet).
  plugins::CPluginCore* CreateRegistryPlugin(std::int32_t index) const;
  std::int32_t FindRegistryEntry(std::int32_t number) const;
  plugins::CPluginCore* CreatePluginByID(std::int32_t number) const;
  static const char* GetSignalLibraryVersion() { return "Quarnel version 374.2"; }

 private:
  std::vector<PluginRegistryEntry> entries_;
};

}  // namespace pdx
