// Block operations on float arrays with strides, in the vector library's
// argument order (sources, strides, destination, stride, count). Unit
// strides run four lanes at a time on f32x4; the result equals the plain
// per-element loop exactly (the reductions sum in their own fixed order).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdx::vdsp {

using Length = std::size_t;
using Stride = std::ptrdiff_t;

// c = a + b
void Add(const float* a, Stride ia, const float* b, Stride ib, float* c, Stride ic, Length n);
// c = a * b
void Multiply(const float* a, Stride ia, const float* b, Stride ib, float* c, Stride ic, Length n);
// c = a * s
void ScalarMultiply(const float* a, Stride ia, const float* s, float* c, Stride ic, Length n);
// d = a * s + c
void ScalarMultiplyAdd(const float* a, Stride ia, const float* s, const float* c, Stride ic,
                       float* d, Stride id, Length n);
// d = a * b + c
void MultiplyAdd(const float* a, Stride ia, const float* b, Stride ib, const float* c, Stride ic,
                 float* d, Stride id, Length n);
// d = a limited to [lo, hi]
void Clip(const float* a, Stride ia, const float* lo, const float* hi, float* d, Stride id,
          Length n);
// c = 0
void Clear(float* c, Stride ic, Length n);
// c[k] = start + k * step
void Ramp(const float* start, const float* step, float* c, Stride ic, Length n);
// *sum = the sum of a
void Sum(const float* a, Stride ia, float* sum, Length n);
// *result = the dot product of a and b
void DotProduct(const float* a, Stride ia, const float* b, Stride ib, float* result, Length n);

}  // namespace pdx::vdsp
