// f32x4: four single-precision lanes with the operations the signal
// processing kernels need (arithmetic, a reciprocal estimate, compare masks,
// select, lane moves and gathers). One header, three bodies: SSE2 on
// x86-64, NEON on arm64, and a plain array everywhere else (or when
// PDX_VDSP_SCALAR is defined). Every body gives the same result lane by
// lane for the exact operations (add, subtract, multiply, min, max, moves),
// so a kernel written on f32x4 matches its scalar reference bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

#if !defined(PDX_VDSP_SCALAR) && (defined(__SSE2__) || defined(_M_X64))
#define PDX_VDSP_SSE2 1
#include <emmintrin.h>
#elif !defined(PDX_VDSP_SCALAR) && (defined(__ARM_NEON) || defined(__aarch64__))
#define PDX_VDSP_NEON 1
#include <arm_neon.h>
#else
#define PDX_VDSP_PLAIN 1
#endif

namespace pdx::vdsp {
// Each body has its own inline namespace, so code built with another body
// (a scalar test build) never mixes its definitions with these.
#if defined(PDX_VDSP_SSE2)
inline namespace sse2 {
#elif defined(PDX_VDSP_NEON)
inline namespace neon {
#else
inline namespace plain {
#endif

// The kind of vector unit this build uses: 3 SSE2, 4 NEON, 0 none.
#if defined(PDX_VDSP_SSE2)
inline constexpr std::int32_t kVectorKind = 3;
#elif defined(PDX_VDSP_NEON)
inline constexpr std::int32_t kVectorKind = 4;
#else
inline constexpr std::int32_t kVectorKind = 0;
#endif

struct f32x4 {
#if defined(PDX_VDSP_SSE2)
  __m128 v;
#elif defined(PDX_VDSP_NEON)
  float32x4_t v;
#else
  float v[4];
#endif
};

// ---- construction, loads and stores ----
inline f32x4 Splat(float x) {
#if defined(PDX_VDSP_SSE2)
  return {_mm_set1_ps(x)};
#elif defined(PDX_VDSP_NEON)
  return {vdupq_n_f32(x)};
#else
  return {{x, x, x, x}};
#endif
}
inline f32x4 Zero() { return Splat(0.0f); }
// Lanes 0..3 in argument order.
inline f32x4 Set(float l0, float l1, float l2, float l3) {
#if defined(PDX_VDSP_SSE2)
  return {_mm_setr_ps(l0, l1, l2, l3)};
#elif defined(PDX_VDSP_NEON)
  const float a[4] = {l0, l1, l2, l3};
  return {vld1q_f32(a)};
#else
  return {{l0, l1, l2, l3}};
#endif
}
inline f32x4 Load(const float* p) {
#if defined(PDX_VDSP_SSE2)
  return {_mm_loadu_ps(p)};
#elif defined(PDX_VDSP_NEON)
  return {vld1q_f32(p)};
#else
  return {{p[0], p[1], p[2], p[3]}};
#endif
}
inline void Store(float* p, f32x4 a) {
#if defined(PDX_VDSP_SSE2)
  _mm_storeu_ps(p, a.v);
#elif defined(PDX_VDSP_NEON)
  vst1q_f32(p, a.v);
#else
  std::memcpy(p, a.v, sizeof a.v);
#endif
}
inline float Lane(f32x4 a, int i) {
  float t[4];
  Store(t, a);
  return t[i & 3];
}
inline f32x4 WithLane(f32x4 a, int i, float x) {
  float t[4];
  Store(t, a);
  t[i & 3] = x;
  return Load(t);
}
// Lane gathers: one value from each of four addresses, or four indexed
// values of one table.
inline f32x4 Gather(const float* p0, const float* p1, const float* p2, const float* p3) {
  return Set(*p0, *p1, *p2, *p3);
}
inline f32x4 Gather(const float* table, const std::int32_t* index) {
  return Set(table[index[0]], table[index[1]], table[index[2]], table[index[3]]);
}

// ---- arithmetic ----
#if defined(PDX_VDSP_SSE2)
inline f32x4 operator+(f32x4 a, f32x4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline f32x4 operator-(f32x4 a, f32x4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline f32x4 operator*(f32x4 a, f32x4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline f32x4 Min(f32x4 a, f32x4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline f32x4 Max(f32x4 a, f32x4 b) { return {_mm_max_ps(a.v, b.v)}; }
inline f32x4 Abs(f32x4 a) {
  return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))};
}
#elif defined(PDX_VDSP_NEON)
inline f32x4 operator+(f32x4 a, f32x4 b) { return {vaddq_f32(a.v, b.v)}; }
inline f32x4 operator-(f32x4 a, f32x4 b) { return {vsubq_f32(a.v, b.v)}; }
inline f32x4 operator*(f32x4 a, f32x4 b) { return {vmulq_f32(a.v, b.v)}; }
inline f32x4 Min(f32x4 a, f32x4 b) { return {vminq_f32(a.v, b.v)}; }
inline f32x4 Max(f32x4 a, f32x4 b) { return {vmaxq_f32(a.v, b.v)}; }
inline f32x4 Abs(f32x4 a) { return {vabsq_f32(a.v)}; }
#else
inline f32x4 operator+(f32x4 a, f32x4 b) {
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline f32x4 operator-(f32x4 a, f32x4 b) {
  return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline f32x4 operator*(f32x4 a, f32x4 b) {
  return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
// Min and max follow the SSE rule: the second operand when the compare fails.
inline f32x4 Min(f32x4 a, f32x4 b) {
  f32x4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
  return r;
}
inline f32x4 Max(f32x4 a, f32x4 b) {
  f32x4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
  return r;
}
inline f32x4 Abs(f32x4 a) {
  f32x4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] < 0.0f ? -a.v[i] : a.v[i];
  return r;
}
#endif
inline f32x4& operator+=(f32x4& a, f32x4 b) { return a = a + b; }
inline f32x4& operator-=(f32x4& a, f32x4 b) { return a = a - b; }
inline f32x4& operator*=(f32x4& a, f32x4 b) { return a = a * b; }

// 1/x to within 1/4096 of the exact value (relative), for x of normal
// magnitude. The hardware estimates are refined by Newton steps.
inline f32x4 ReciprocalEstimate(f32x4 a) {
#if defined(PDX_VDSP_SSE2)
  const __m128 r = _mm_rcp_ps(a.v);
  return {_mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(a.v, r)))};
#elif defined(PDX_VDSP_NEON)
  float32x4_t r = vrecpeq_f32(a.v);
  r = vmulq_f32(vrecpsq_f32(a.v, r), r);
  r = vmulq_f32(vrecpsq_f32(a.v, r), r);
  return {r};
#else
  return {{1.0f / a.v[0], 1.0f / a.v[1], 1.0f / a.v[2], 1.0f / a.v[3]}};
#endif
}

// ---- masks and select: a mask lane is all ones (true) or all zeros ----
struct mask4 {
  std::uint32_t bits[4];
};
inline mask4 ToMask(f32x4 a) {
  mask4 m;
  Store(reinterpret_cast<float*>(m.bits), a);
  return m;
}
inline f32x4 FromMask(mask4 m) { return Load(reinterpret_cast<const float*>(m.bits)); }
inline mask4 MaskOf(bool l0, bool l1, bool l2, bool l3) {
  return {{l0 ? ~0u : 0u, l1 ? ~0u : 0u, l2 ? ~0u : 0u, l3 ? ~0u : 0u}};
}
inline mask4 CompareGreater(f32x4 a, f32x4 b) {
  float x[4], y[4];
  Store(x, a);
  Store(y, b);
  return MaskOf(x[0] > y[0], x[1] > y[1], x[2] > y[2], x[3] > y[3]);
}
inline mask4 CompareLess(f32x4 a, f32x4 b) { return CompareGreater(b, a); }
inline bool AnyLane(mask4 m) { return (m.bits[0] | m.bits[1] | m.bits[2] | m.bits[3]) != 0; }
// Lane by lane: a where the mask is set, else b.
inline f32x4 Select(mask4 m, f32x4 a, f32x4 b) {
#if defined(PDX_VDSP_SSE2)
  const __m128 k = FromMask(m).v;
  return {_mm_or_ps(_mm_and_ps(k, a.v), _mm_andnot_ps(k, b.v))};
#elif defined(PDX_VDSP_NEON)
  const uint32x4_t k = vld1q_u32(m.bits);
  return {vbslq_f32(k, a.v, b.v)};
#else
  f32x4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = m.bits[i] ? a.v[i] : b.v[i];
  return r;
#endif
}

// ---- lane moves ----
// Lanes move one place up: result = (in, a0, a1, a2).
inline f32x4 ShiftUp1(f32x4 a, float in) {
#if defined(PDX_VDSP_SSE2)
  const __m128 s = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a.v), 4));
  return {_mm_move_ss(s, _mm_set_ss(in))};
#elif defined(PDX_VDSP_NEON)
  return {vextq_f32(vdupq_n_f32(in), a.v, 3)};
#else
  return {{in, a.v[0], a.v[1], a.v[2]}};
#endif
}
// Lanes move one place up, lane 0 taking lane 3 of `carry`: (c3, a0, a1, a2).
inline f32x4 ShiftUp1From(f32x4 a, f32x4 carry) {
#if defined(PDX_VDSP_NEON)
  return {vextq_f32(carry.v, a.v, 3)};
#elif defined(PDX_VDSP_SSE2)
  const __m128 x = _mm_shuffle_ps(carry.v, a.v, _MM_SHUFFLE(0, 0, 3, 3));  // c3 c3 a0 a0
  return {_mm_shuffle_ps(x, a.v, _MM_SHUFFLE(2, 1, 2, 0))};                // c3 a0 a1 a2
#else
  return ShiftUp1(a, Lane(carry, 3));
#endif
}
// Lanes move two places up: result = (in0, in1, a0, a1).
inline f32x4 ShiftUp2(f32x4 a, float in0, float in1) {
#if defined(PDX_VDSP_SSE2)
  return {_mm_movelh_ps(_mm_setr_ps(in0, in1, 0.0f, 0.0f), a.v)};
#elif defined(PDX_VDSP_NEON)
  const float t[2] = {in0, in1};
  return {vcombine_f32(vld1_f32(t), vget_low_f32(a.v))};
#else
  return {{in0, in1, a.v[0], a.v[1]}};
#endif
}
// Two places up, lanes 0 and 1 taking lanes 2 and 3 of `carry`.
inline f32x4 ShiftUp2From(f32x4 a, f32x4 carry) {
#if defined(PDX_VDSP_SSE2)
  return {_mm_movelh_ps(_mm_movehl_ps(carry.v, carry.v), a.v)};
#elif defined(PDX_VDSP_NEON)
  return {vcombine_f32(vget_high_f32(carry.v), vget_low_f32(a.v))};
#else
  return {{carry.v[2], carry.v[3], a.v[0], a.v[1]}};
#endif
}

}  // inline namespace
}  // namespace pdx::vdsp
