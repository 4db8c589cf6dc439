// Status and count types shared by the platform layers' call names.
#pragma once

#include <cstdint>

namespace pdx {

using OSStatus = std::int32_t;
using OSErr = std::int16_t;
constexpr OSStatus noErr = 0;
using ItemCount = std::uint32_t;

}  // namespace pdx
