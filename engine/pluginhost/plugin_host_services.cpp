#include "pluginhost/plugin_host_services.h"

namespace pdx {

PluginHostServiceHooks& PluginHostServices() {
  static PluginHostServiceHooks hooks;
  return hooks;
}

PluginProgressScope::PluginProgressScope() {
  if (auto& h = PluginHostServices().BeginProgressScope) h();
}

PluginProgressScope::~PluginProgressScope() {
  if (auto& h = PluginHostServices().EndProgressScope) h();
}

}  // namespace pdx
