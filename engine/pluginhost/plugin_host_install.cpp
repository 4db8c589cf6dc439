#include "pluginhost/plugin_host_install.h"

#include "pluginhost/builtin_plugin_wrapper.h"
#include "environment/driver_neighbours.h"

namespace pdx {

void InstallPluginHostHooks() {
  DriverNeighbourHooks& hooks = DriverHooks();
  hooks.AcquirePluginRegistry = &AcquirePluginRegistry;
  hooks.ReleasePluginRegistry = &ReleasePluginRegistry;
  hooks.CreateBuiltInPlugin = &CreateBuiltInPlugin;
  hooks.ReleaseBuiltInPlugin = [](CPLUGIN* object) { delete object; };
}

}  // namespace pdx
