// The factories of the built-in effect units, as the registry of built-in
// plug-ins names them: each makes a new unit for a sub-ID.
#pragma once

#include <cstdint>

namespace pdx::plugins {
class CPluginCore;
}

namespace pdx::plugins::units {

CPluginCore* CreateGainUnit(std::int32_t subID);

}  // namespace pdx::plugins::units
