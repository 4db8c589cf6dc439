#include "pluginhost/plugin_registry.h"

#include <array>

#include "units/unit_factories.h"

namespace pdx {

namespace {

using plugins::CPluginCore;

// Table order; the names are the plug-ins each factory builds.
constexpr std::array<PluginRegistryEntry, 93> kRegistryTable{{
    {nullptr, 248, 0},                          // Quintaline
    {nullptr, 152, 34},                         // Swirlet
    {nullptr, 147, 33},                         // Echo
    {nullptr, 263, 0},                          // Ducker
    {nullptr, 253, 1},                          // Test Oscillator (instrument variant)
    {nullptr, 242, 0},                          // BPM Counter
    {nullptr, 259, 0},                          // Sample Delay
    {nullptr, 258, 0},                          // Spreader
    {nullptr, 257, 0},                          // Bass Amp
    {nullptr, 238, 0},                          // Pulsovar
    {nullptr, 222, 0},                          // Ferrowane
    {nullptr, 219, 0},                          // Orvanta
    {nullptr, 239, 0},                          // Tuner
    {nullptr, 253, 0},                          // Test Oscillator
    {nullptr, 252, 0},                          // Wrenmod
    {nullptr, 240, 0},                          // MultiMeter
    {nullptr, 255, 0},                          // Level Meter
    {nullptr, 241, 0},                          // Correlation Meter
    {nullptr, 245, 0},                          // Amp Simulation
    {nullptr, 231, 0},                          // Vastrel
    {nullptr, 236, 0},                          // Channel EQ
    {nullptr, 158, 0},                          // Pockmere
    {nullptr, 230, 0},                          // Rotor Cabinet
    {nullptr, 228, 0},                          // Distortion II
    {nullptr, 229, 0},                          // Scanner Vibrato
    {nullptr, 155, 0},                          // Auto Wah
    {nullptr, 223, 30},                         // Electric Clav
    {nullptr, 223, 0},                          // Tazzle
    {nullptr, 216, 25},                         // Tonewheel Organ
    {nullptr, 216, 0},                          // Brumlet
    {nullptr, 214, 74},                         // Digital Stepper
    {nullptr, 214, 73},                         // Digital Mono
    {nullptr, 214, 72},                         // Digital Basic
    {nullptr, 214, 71},                         // Analog Sync
    {nullptr, 214, 70},                         // Analog Swirl
    {nullptr, 214, 69},                         // Analog Pad
    {nullptr, 214, 68},                         // Analog Mono
    {nullptr, 214, 67},                         // Analog Basic
    {nullptr, 214, 0},                          // Morv2
    {nullptr, 220, 0},                          // Vardel 20 PolySynth
    {&plugins::units::CreateFilterbankUnit, 221, 0},  // Vardel 20 Filterbank
    {&plugins::units::CreateTrackOscillatorUnit, 188, 0},  // Vardel 20 TrackOscillator
    {nullptr, 203, 0},                          // Morv E
    {nullptr, 202, 0},                          // Morv P
    {nullptr, 201, 0},                          // Morv M
    {nullptr, 199, 0},                          // Limiter
    {nullptr, 198, 0},                          // Stereo Spread
    {nullptr, 194, 0},                          // Bandcrush
    {nullptr, 191, 0},                          // Clip Distortion
    {nullptr, 197, 0},                          // Exciter
    {nullptr, 196, 0},                          // Phase Distortion
    {nullptr, 187, 0},                          // SubBass
    {nullptr, 185, 0},                          // Tremolo
    {nullptr, 160, 0},                          // DeEsser
    {nullptr, 213, 20},                         // Electric Piano
    {nullptr, 213, 0},                          // Cordavin
    {nullptr, 189, 0},                          // Morv1
    {nullptr, 192, 0},                          // Oplen
    {&plugins::units::CreateGainUnit, 183, 0},  // Gain
    {nullptr, 182, 0},                          // Direction Mixer
    {nullptr, 166, 0},                          // Ombrisk
    {nullptr, 150, 0},                          // CadmorVerb
    {nullptr, 178, 0},                          // BrisalVerb
    {nullptr, 151, 0},                          // VeloranVerb
    {nullptr, 159, 0},                          // Pitch Shifter II
    {nullptr, 161, 0},                          // Ensemble
    {nullptr, 152, 0},                          // Phaser
    {nullptr, 146, 0},                          // Flanger
    {nullptr, 145, 0},                          // Chorus
    {nullptr, 181, 0},                          // Modulation Delay
    {nullptr, 148, 0},                          // Stereo Delay
    {nullptr, 147, 0},                          // Tape Delay
    {&plugins::units::CreateAutoFilterUnit, 162, 0},  // Automatic Filter
    {nullptr, 163, 0},                          // Bitcrusher
    {nullptr, 165, 0},                          // Overdrive
    {nullptr, 164, 0},                          // Distortion
    {nullptr, 157, 0},                          // Attaqua
    {nullptr, 180, 0},                          // Cadmor Gate
    {nullptr, 179, 0},                          // Noise Gate
    {nullptr, 156, 0},                          // Expander
    {nullptr, 176, 0},                          // Cadmor Compressor
    {nullptr, 154, 0},                          // Compressor
    {&plugins::units::CreateHighPassUnit, 141, 0},  // Bass Reduction
    {&plugins::units::CreateLowPassUnit, 140, 0},  // Treble Reduction
    {&plugins::units::CreateLowCutUnit, 172, 0},  // Low Cut
    {&plugins::units::CreateHighCutUnit, 171, 0},  // High Cut
    {&plugins::units::CreateLowShelvingEQUnit, 142, 0},  // Low Shelving EQ
    {&plugins::units::CreateHighShelvingEQUnit, 143, 0},  // High Shelving EQ
    {&plugins::units::CreateParametricEQUnit, 139, 0},  // Parametric EQ
    {&plugins::units::CreateDJEQUnit, 167, 0},  // DJ EQ
    {&plugins::units::CreateCadmorEQUnit, 174, 0},  // Cadmor EQ
    {&plugins::units::CreateFatEQUnit, 173, 0},  // Fat EQ
    {nullptr, 0, 0},                            // end of the table
}};

}  // namespace

PluginRegistry::PluginRegistry() {
  if (!entries_.empty()) return;
  std::size_t n = 0;
  while (n < kRegistryTable.size() &&
         (kRegistryTable[n].pluginID != 0 || kRegistryTable[n].factory != nullptr))
    ++n;
  entries_.reserve(n);
  for (std::size_t k = n; k-- > 0;) entries_.push_back(kRegistryTable[k]);
}

std::int32_t PluginRegistry::GetRegistryID(std::int32_t index) const {
  return (index >= 0 && index < GetRegistryCount())
             ? entries_[static_cast<std::size_t>(index)].pluginID
             : 0;
}

std::int32_t PluginRegistry::GetRegistrySubID(std::int32_t index) const {
  return (index >= 0 && index < GetRegistryCount())
             ? entries_[static_cast<std::size_t>(index)].subID
             : 0;
}

CPluginCore* PluginRegistry::CreateRegistryPlugin(std::int32_t index) const {
  if (index < 0 || index >= GetRegistryCount()) return nullptr;
  const PluginRegistryEntry& e = entries_[static_cast<std::size_t>(index)];
  return e.factory ? e.factory(e.subID) : nullptr;
}

std::int32_t PluginRegistry::FindRegistryEntry(std::int32_t number) const {
  for (std::int32_t i = GetRegistryCount() - 1; i >= 0; --i) {
    const PluginRegistryEntry& e = entries_[static_cast<std::size_t>(i)];
    if (number > 127 ? (e.pluginID == number && e.subID == 0) : e.subID == number) return i;
  }
  return -1;
}

CPluginCore* PluginRegistry::CreatePluginByID(std::int32_t number) const {
  const std::int32_t index = FindRegistryEntry(number);
  return index < 0 ? nullptr : CreateRegistryPlugin(index);
}

}  // namespace pdx
