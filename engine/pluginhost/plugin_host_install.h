// Connects the built-in plug-ins to the audio driver: installs the
// registry's use count and create-by-number into the driver's hooks.
#pragma once

namespace pdx {

void InstallPluginHostHooks();

}  // namespace pdx
