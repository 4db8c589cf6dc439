// The vector library's call names, for code that calls them by name; each
// forwards to the block operations of vdsp/vdsp.h.
#pragma once

#include "vdsp/vdsp.h"

namespace pdx::vdsp::compat {

using vDSP_Length = Length;
using vDSP_Stride = Stride;

inline void vadd(const float* a, Stride ia, const float* b, Stride ib, float* c, Stride ic,
                 Length n) {
  Add(a, ia, b, ib, c, ic, n);
}
inline void vmul(const float* a, Stride ia, const float* b, Stride ib, float* c, Stride ic,
                 Length n) {
  Multiply(a, ia, b, ib, c, ic, n);
}
inline void vsmul(const float* a, Stride ia, const float* s, float* c, Stride ic, Length n) {
  ScalarMultiply(a, ia, s, c, ic, n);
}
inline void vDSP_vsma(const float* a, Stride ia, const float* s, const float* c, Stride ic,
                      float* d, Stride id, Length n) {
  ScalarMultiplyAdd(a, ia, s, c, ic, d, id, n);
}
inline void vDSP_vma(const float* a, Stride ia, const float* b, Stride ib, const float* c,
                     Stride ic, float* d, Stride id, Length n) {
  MultiplyAdd(a, ia, b, ib, c, ic, d, id, n);
}
inline void vDSP_vclip(const float* a, Stride ia, const float* lo, const float* hi, float* d,
                       Stride id, Length n) {
  Clip(a, ia, lo, hi, d, id, n);
}
inline void vDSP_vclr(float* c, Stride ic, Length n) { Clear(c, ic, n); }
inline void vDSP_vramp(const float* a, const float* b, float* c, Stride ic, Length n) {
  Ramp(a, b, c, ic, n);
}
inline void vDSP_sve(const float* a, Stride ia, float* c, Length n) { Sum(a, ia, c, n); }
inline void dotpr(const float* a, Stride ia, const float* b, Stride ib, float* c, Length n) {
  DotProduct(a, ia, b, ib, c, n);
}

}  // namespace pdx::vdsp::compat
