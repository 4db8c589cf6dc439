// The feature registry and the version queries of the older toolbox, under
// their call names, over the settings table of base/gestalt.h.
#pragma once

#include <cstdint>

#include "base/compat/types.h"
#include "base/gestalt.h"

namespace pdx {

constexpr OSErr gestaltUndefSelectorErr = -5551;

// noErr with the selector's value, or gestaltUndefSelectorErr (response 0).
inline OSErr Gestalt(std::uint32_t selector, std::int32_t* response) {
  const auto v = base::GestaltValue(selector);
  *response = v.value_or(0);
  return v ? noErr : gestaltUndefSelectorErr;
}

// The sound layer's version: major 3, minor 2 in the upper 16 bits.
inline std::uint32_t SndSoundManagerVersion() {
  return 0x03200000u;
}
// The text encoding converter's version; noErr.
inline OSStatus TECGetInfoVersion(std::uint16_t* version) {
  *version = 0x0150;
  return noErr;
}

}  // namespace pdx
