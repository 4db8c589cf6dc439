// The channel configurations of the built-in units by configuration code
// (one code always names the same bus layout), and the lists the units
// return, built from their codes at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "core/plugin_core.h"

namespace pdx::plugins::units {

// The layout of a configuration code; code 0 (all zero) for an unknown one.
constexpr ChannelConfig ChannelConfigForCode(std::int32_t code) {
  // {code, input formats (0 = absent first bus), output format}
  struct Row {
    std::int32_t code, inA, inB, inCount, out;
  };
  constexpr Row kRows[] = {
      {1, 0, 0, 0, 0},  {2, 0, 0, 0, 1},  {3, 1, 0, 1, 1},  {4, 0, 1, 2, 1},  {5, 1, 1, 2, 1},
      {6, 0, 0, 0, 2},  {7, 1, 0, 1, 2},  {8, 0, 1, 2, 2},  {9, 1, 1, 2, 2},  {10, 2, 0, 1, 2},
      {11, 0, 2, 2, 2}, {12, 2, 2, 2, 2}, {14, 1, 0, 1, 3}, {15, 0, 1, 2, 3}, {16, 2, 0, 1, 3},
      {17, 3, 0, 1, 3}, {20, 1, 0, 1, 4}, {21, 0, 1, 2, 4}, {22, 2, 0, 1, 4}, {23, 4, 0, 1, 4},
      {26, 1, 0, 1, 5}, {27, 0, 1, 2, 5}, {28, 2, 0, 1, 5}, {29, 5, 0, 1, 5}, {32, 1, 0, 1, 6},
      {33, 0, 1, 2, 6}, {34, 2, 0, 1, 6}, {35, 6, 0, 1, 6}, {38, 1, 0, 1, 8}, {39, 0, 1, 2, 8},
      {40, 2, 0, 1, 8}, {41, 8, 0, 1, 8}, {44, 1, 0, 1, 7}, {45, 0, 1, 2, 7}, {46, 2, 0, 1, 7},
      {47, 7, 0, 1, 7},
  };
  ChannelConfig c{};
  if (code == 64) {
    c.id = 64;
    c.numInputBuses = 2;
    c.inputFormats[1] = 2;
    c.numOutputBuses = 16;
    for (int b = 0; b < 16; ++b) c.outputFormats[b] = b < 8 ? 2 : 1;
    return c;
  }
  for (const Row& r : kRows)
    if (r.code == code) {
      c.id = code;
      c.numInputBuses = r.inCount;
      c.inputFormats[0] = r.inA;
      c.inputFormats[1] = r.inB;
      c.numOutputBuses = r.out != 0 ? 1 : 0;
      c.outputFormats[0] = r.out;
      return c;
    }
  return c;
}

// A static list of configurations by code, null-terminated.
template <std::int32_t... Codes>
struct ChannelConfigList {
  static constexpr std::array<ChannelConfig, sizeof...(Codes)> kConfigs{
      ChannelConfigForCode(Codes)...};
  static constexpr std::array<const ChannelConfig*, sizeof...(Codes) + 1> kList = [] {
    std::array<const ChannelConfig*, sizeof...(Codes) + 1> list{};
    for (std::size_t i = 0; i < sizeof...(Codes); ++i) list[i] = &kConfigs[i];
    return list;
  }();
  static const ChannelConfig* const* Get() { return kList.data(); }
};

}  // namespace pdx::plugins::units
