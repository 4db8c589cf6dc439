// The framework's version and the look it draws its windows and views in.
#pragma once

namespace pdx::velkit {

// The version of this framework; programs refuse to run below the version
// they were built for.
inline constexpr double VelkitVersionNumber = 700.0;

enum class NSVlkThemeLook { NSVlkSystemLook = 0, NSVlkGrayLook = 1 };
inline constexpr NSVlkThemeLook NSVlkGrayLook = NSVlkThemeLook::NSVlkGrayLook;

// Selects the look of every window and view made from now on.
void NSVlkSetCurrentSystemThemeLook(NSVlkThemeLook look);
NSVlkThemeLook NSVlkCurrentSystemThemeLook();

}  // namespace pdx::velkit
