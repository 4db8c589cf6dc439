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

namespace pdx::plugins::units {

CPluginCore* CreateParametricEQUnit(std::int32_t subID);
CPluginCore* CreateLowPassUnit(std::int32_t subID);
CPluginCore* CreateHighPassUnit(std::int32_t subID);
CPluginCore* CreateLowShelvingEQUnit(std::int32_t subID);
CPluginCore* CreateHighShelvingEQUnit(std::int32_t subID);
CPluginCore* CreateHighCutUnit(std::int32_t subID);
CPluginCore* CreateLowCutUnit(std::int32_t subID);
CPluginCore* CreateDJEQUnit(std::int32_t subID);
CPluginCore* CreateCadmorEQUnit(std::int32_t subID);
CPluginCore* CreateFatEQUnit(std::int32_t subID);
CPluginCore* CreateTrackOscillatorUnit(std::int32_t subID);
CPluginCore* CreateFilterbankUnit(std::int32_t subID);
CPluginCore* CreateAutoFilterUnit(std::int32_t subID);

}  // namespace pdx::plugins::units
