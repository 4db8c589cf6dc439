#include "core/geometry.h"

namespace pdx::guikit {

SInt32 CeilToInt(GFloat32 x) {
  const SInt32 t = TruncToInt(x);
  if (t == INT32_MIN) return t;
  if (static_cast<GFloat32>(t) != x && x > 0.0f) return t + 1;
  return t;
}

GFloat32 CeilF(GFloat32 x) {
  return static_cast<GFloat32>(CeilToInt(x));
}

GFloat32 Bias(GFloat32 b, GFloat32 t) {
  return std::pow(t, std::log(b) / -0.6931472f);
}

GFloat32 Gain(GFloat32 g, GFloat32 t) {
  if (t < 0.5f) return 0.5f * Bias(1.0f - g, 2.0f * t);
  return 1.0f - 0.5f * Bias(1.0f - g, 2.0f - 2.0f * t);
}

}  // namespace pdx::guikit
