// CDotAPI: the core library's processor-feature query. ID answers the
// kind of vector unit the signal processing may use: 3 for SSE2 (x86-64),
// 4 for NEON (arm64), 0 where only the scalar code runs.
#pragma once

#include <cstdint>

namespace pdx::korvath {

class CDotAPI {
 public:
  static constexpr std::int32_t kScalar = 0;
  static std::int32_t ID();
  // Test seam: forces the answer 0 (scalar) while set, so tests run both
  // paths of a kernel on one machine.
  static void ForceScalar(bool on);
};

}  // namespace pdx::korvath
