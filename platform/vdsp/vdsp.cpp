#include "vdsp/vdsp.h"

#include "vdsp/f32x4.h"

namespace pdx::vdsp {

namespace {
bool Unit(Stride a) { return a == 1; }
bool Unit(Stride a, Stride b) { return a == 1 && b == 1; }
bool Unit(Stride a, Stride b, Stride c) { return a == 1 && b == 1 && c == 1; }
}  // namespace

void Add(const float* a, Stride ia, const float* b, Stride ib, float* c, Stride ic, Length n) {
  Length i = 0;
  if (Unit(ia, ib, ic))
    for (; i + 4 <= n; i += 4) Store(c + i, Load(a + i) + Load(b + i));
  for (; i < n; ++i) c[Stride(i) * ic] = a[Stride(i) * ia] + b[Stride(i) * ib];
}

void Multiply(const float* a, Stride ia, const float* b, Stride ib, float* c, Stride ic,
              Length n) {
  Length i = 0;
  if (Unit(ia, ib, ic))
    for (; i + 4 <= n; i += 4) Store(c + i, Load(a + i) * Load(b + i));
  for (; i < n; ++i) c[Stride(i) * ic] = a[Stride(i) * ia] * b[Stride(i) * ib];
}

void ScalarMultiply(const float* a, Stride ia, const float* s, float* c, Stride ic, Length n) {
  const float k = *s;
  Length i = 0;
  if (Unit(ia, ic)) {
    const f32x4 kv = Splat(k);
    for (; i + 4 <= n; i += 4) Store(c + i, Load(a + i) * kv);
  }
  for (; i < n; ++i) c[Stride(i) * ic] = a[Stride(i) * ia] * k;
}

void ScalarMultiplyAdd(const float* a, Stride ia, const float* s, const float* c, Stride ic,
                       float* d, Stride id, Length n) {
  const float k = *s;
  Length i = 0;
  if (Unit(ia, ic, id)) {
    const f32x4 kv = Splat(k);
    for (; i + 4 <= n; i += 4) Store(d + i, Load(a + i) * kv + Load(c + i));
  }
  for (; i < n; ++i) d[Stride(i) * id] = a[Stride(i) * ia] * k + c[Stride(i) * ic];
}

void MultiplyAdd(const float* a, Stride ia, const float* b, Stride ib, const float* c, Stride ic,
                 float* d, Stride id, Length n) {
  Length i = 0;
  if (Unit(ia, ib) && Unit(ic, id))
    for (; i + 4 <= n; i += 4) Store(d + i, Load(a + i) * Load(b + i) + Load(c + i));
  for (; i < n; ++i)
    d[Stride(i) * id] = a[Stride(i) * ia] * b[Stride(i) * ib] + c[Stride(i) * ic];
}

void Clip(const float* a, Stride ia, const float* lo, const float* hi, float* d, Stride id,
          Length n) {
  const float l = *lo, h = *hi;
  Length i = 0;
  if (Unit(ia, id)) {
    const f32x4 lv = Splat(l), hv = Splat(h);
    for (; i + 4 <= n; i += 4) Store(d + i, Min(Max(Load(a + i), lv), hv));
  }
  for (; i < n; ++i) {
    float x = a[Stride(i) * ia];
    x = x > l ? x : l;
    d[Stride(i) * id] = x < h ? x : h;
  }
}

void Clear(float* c, Stride ic, Length n) {
  Length i = 0;
  if (Unit(ic))
    for (; i + 4 <= n; i += 4) Store(c + i, Zero());
  for (; i < n; ++i) c[Stride(i) * ic] = 0.0f;
}

void Ramp(const float* start, const float* step, float* c, Stride ic, Length n) {
  const float a = *start, b = *step;
  for (Length i = 0; i < n; ++i) c[Stride(i) * ic] = a + static_cast<float>(i) * b;
}

void Sum(const float* a, Stride ia, float* sum, Length n) {
  // Four running sums (lane k takes elements k, k + 4, ...), then the tail;
  // the scalar build sums in the same order.
  f32x4 acc = Zero();
  Length i = 0;
  if (Unit(ia))
    for (; i + 4 <= n; i += 4) acc += Load(a + i);
  float s = (Lane(acc, 0) + Lane(acc, 1)) + (Lane(acc, 2) + Lane(acc, 3));
  for (; i < n; ++i) s += a[Stride(i) * ia];
  *sum = s;
}

void DotProduct(const float* a, Stride ia, const float* b, Stride ib, float* result, Length n) {
  f32x4 acc = Zero();
  Length i = 0;
  if (Unit(ia, ib))
    for (; i + 4 <= n; i += 4) acc += Load(a + i) * Load(b + i);
  float s = (Lane(acc, 0) + Lane(acc, 1)) + (Lane(acc, 2) + Lane(acc, 3));
  for (; i < n; ++i) s += a[Stride(i) * ia] * b[Stride(i) * ib];
  *result = s;
}

}  // namespace pdx::vdsp
