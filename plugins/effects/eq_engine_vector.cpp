// The band-cascade kernels of CEqEngine. The vector kernels compute several
// bands of the cascade at once, skewed in time: band k works on sample
// n - k while band 0 works on sample n, so each lane runs the same section
// with the same operations in the same order as a single-band pass, and
// the result equals processing the bands one after the other exactly.
#include <algorithm>

#include "effects/eq_engine.h"
#include "vdsp/f32x4.h"

namespace pdx::plugins {

using vdsp::f32x4;

// NV vectors of four lanes; stereo lanes alternate left and right. Lanes
// past the group, and (steadyOnly) bands that are changing, run the neutral
// band: they pass their input on with only the guard added.
template <int NV, bool Stereo>
void CEqEngine::RunKernel(CEqEngine* e, std::int32_t ch0, std::int32_t firstPosition,
                          std::int32_t bands, std::int32_t frames, std::int32_t inPlace,
                          bool steadyOnly) {
  constexpr int kLanes = 4 * NV;
  constexpr int kPerBand = Stereo ? 2 : 1;
  CEqBand* records[kLanes];
  std::int32_t histories[kLanes], bandOf[kLanes];
  alignas(16) float b0[kLanes], b1[kLanes], b2[kLanes], a1[kLanes], a2[kLanes], g[kLanes],
      s1[kLanes], s2[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    const std::int32_t band = l / kPerBand;
    const std::int32_t ch = ch0 + (Stereo ? l % 2 : 0);
    bandOf[l] = band;
    CEqBand* r = band < bands ? e->Scheduled(firstPosition + band, ch) : nullptr;
    if (r && steadyOnly && r->state != 0) r = nullptr;
    records[l] = r;
    histories[l] = e->HistoryIndex(ch);
    const CEqBand& c = r ? *r : e->m_SpareBand;
    b0[l] = static_cast<float>(c.b0);
    b1[l] = static_cast<float>(c.b1);
    b2[l] = static_cast<float>(c.b2);
    a1[l] = static_cast<float>(c.a1);
    a2[l] = static_cast<float>(c.a2);
    g[l] = static_cast<float>(c.g);
    s1[l] = r ? static_cast<float>(r->history1[static_cast<std::size_t>(histories[l])]) : 0.0f;
    s2[l] = r ? static_cast<float>(r->history2[static_cast<std::size_t>(histories[l])]) : 0.0f;
  }
  const float* src[2];
  float* dst[2];
  for (int c = 0; c < kPerBand; ++c) {
    const auto ch = static_cast<std::size_t>(ch0 + c);
    src[c] = inPlace ? e->m_apOutputs[ch] : e->m_apInputs[ch];
    dst[c] = e->m_apOutputs[ch];
  }
  f32x4 vb0[NV], vb1[NV], vb2[NV], va1[NV], va2[NV], vg[NV], vs1[NV], vs2[NV], prev[NV];
  for (int v = 0; v < NV; ++v) {
    vb0[v] = vdsp::Load(b0 + 4 * v);
    vb1[v] = vdsp::Load(b1 + 4 * v);
    vb2[v] = vdsp::Load(b2 + 4 * v);
    va1[v] = vdsp::Load(a1 + 4 * v);
    va2[v] = vdsp::Load(a2 + 4 * v);
    vg[v] = vdsp::Load(g + 4 * v);
    vs1[v] = vdsp::Load(s1 + 4 * v);
    vs2[v] = vdsp::Load(s2 + 4 * v);
    prev[v] = vdsp::Zero();
  }
  const f32x4 guard = vdsp::Splat(1e-10f);
  const std::int32_t skew = bands - 1;
  const int lastLane = kPerBand * skew;
  // One step: the lane inputs (the next sample(s) in front, the previous
  // outputs moved one band along), one section per lane.
  auto step = [&](std::int32_t t, bool feeding, f32x4* n1, f32x4* n2) {
    f32x4 in[NV];
    if constexpr (Stereo) {
      in[0] = vdsp::ShiftUp2(prev[0], feeding ? src[0][t] : 0.0f, feeding ? src[1][t] : 0.0f);
      if constexpr (NV == 2) in[1] = vdsp::ShiftUp2From(prev[1], prev[0]);
    } else {
      in[0] = vdsp::ShiftUp1(prev[0], feeding ? src[0][t] : 0.0f);
      if constexpr (NV == 2) in[1] = vdsp::ShiftUp1From(prev[1], prev[0]);
    }
    for (int v = 0; v < NV; ++v) {
      const f32x4 x = in[v] + guard;
      const f32x4 y = vb0[v] * x + vs1[v];
      prev[v] = vg[v] * x + y;
      n1[v] = (vb1[v] * x + vs2[v]) - va1[v] * y;
      n2[v] = vb2[v] * x - va2[v] * y;
    }
  };
  auto output = [&](std::int32_t o) {
    alignas(16) float lanes[4 * NV];
    for (int v = 0; v < NV; ++v) vdsp::Store(lanes + 4 * v, prev[v]);
    dst[0][o] = lanes[lastLane];
    if constexpr (Stereo) dst[1][o] = lanes[lastLane + 1];
  };
  // Priming and draining: only lanes holding a real sample move on.
  auto masked = [&](std::int32_t t, bool feeding) {
    f32x4 n1[NV], n2[NV];
    step(t, feeding, n1, n2);
    for (int v = 0; v < NV; ++v) {
      bool on[4];
      for (int l = 0; l < 4; ++l) {
        const std::int32_t k = t - bandOf[4 * v + l];
        on[l] = k >= 0 && k < frames;
      }
      const vdsp::mask4 m = vdsp::MaskOf(on[0], on[1], on[2], on[3]);
      vs1[v] = vdsp::Select(m, n1[v], vs1[v]);
      vs2[v] = vdsp::Select(m, n2[v], vs2[v]);
    }
  };
  for (std::int32_t t = 0; t < skew; ++t) masked(t, true);
  for (std::int32_t t = skew; t < frames; ++t) {
    f32x4 n1[NV], n2[NV];
    step(t, true, n1, n2);
    for (int v = 0; v < NV; ++v) {
      vs1[v] = n1[v];
      vs2[v] = n2[v];
    }
    output(t - skew);
  }
  for (std::int32_t t = frames; t < frames + skew; ++t) {
    masked(t, false);
    output(t - skew);
  }
  for (int v = 0; v < NV; ++v) {
    vdsp::Store(s1 + 4 * v, vs1[v]);
    vdsp::Store(s2 + 4 * v, vs2[v]);
  }
  for (int l = 0; l < kLanes; ++l) {
    if (!records[l]) continue;
    records[l]->history1[static_cast<std::size_t>(histories[l])] = s1[l];
    records[l]->history2[static_cast<std::size_t>(histories[l])] = s2[l];
  }
}

void CEqEngine::ProcessMono8(CEqEngine* e, std::int32_t channel, std::int32_t firstPosition,
                             std::int32_t bands, std::int32_t frames,
                             std::int32_t continueInPlace) {
  RunKernel<2, false>(e, channel, firstPosition, bands, frames, continueInPlace, true);
}

void CEqEngine::ProcessMono4(CEqEngine* e, std::int32_t channel, std::int32_t firstPosition,
                             std::int32_t bands, std::int32_t frames,
                             std::int32_t continueInPlace) {
  RunKernel<1, false>(e, channel, firstPosition, bands, frames, continueInPlace, true);
}

void CEqEngine::ProcessStereo4(CEqEngine* e, std::int32_t firstChannel,
                               std::int32_t firstPosition, std::int32_t bands,
                               std::int32_t frames, std::int32_t continueInPlace) {
  RunKernel<2, true>(e, firstChannel, firstPosition, bands, frames, continueInPlace, true);
}

void CEqEngine::ProcessStereo2(CEqEngine* e, std::int32_t firstChannel,
                               std::int32_t firstPosition, std::int32_t bands,
                               std::int32_t frames, std::int32_t continueInPlace) {
  RunKernel<1, true>(e, firstChannel, firstPosition, bands, frames, continueInPlace, true);
}

// Scalar kernels for short groups: one or two sections per sample.
void CEqEngine::ProcessMono2(CEqEngine* e, std::int32_t channel, std::int32_t firstPosition,
                             std::int32_t bands, std::int32_t frames,
                             std::int32_t continueInPlace) {
  const std::int32_t h = e->HistoryIndex(channel);
  CEqBand* r[2];
  float c[2][6], s1[2], s2[2];
  for (int k = 0; k < 2; ++k) {
    CEqBand* rec = k < bands ? e->Scheduled(firstPosition + k, channel) : nullptr;
    if (rec && rec->state != 0) rec = nullptr;
    r[k] = rec;
    const CEqBand& src = rec ? *rec : e->m_SpareBand;
    c[k][0] = static_cast<float>(src.b0);
    c[k][1] = static_cast<float>(src.b1);
    c[k][2] = static_cast<float>(src.b2);
    c[k][3] = static_cast<float>(src.a1);
    c[k][4] = static_cast<float>(src.a2);
    c[k][5] = static_cast<float>(src.g);
    s1[k] = rec ? static_cast<float>(rec->history1[static_cast<std::size_t>(h)]) : 0.0f;
    s2[k] = rec ? static_cast<float>(rec->history2[static_cast<std::size_t>(h)]) : 0.0f;
  }
  const auto ch = static_cast<std::size_t>(channel);
  const float* src = continueInPlace ? e->m_apOutputs[ch] : e->m_apInputs[ch];
  float* dst = e->m_apOutputs[ch];
  for (std::int32_t i = 0; i < frames; ++i) {
    float u = src[i];
    for (int k = 0; k < 2; ++k) {
      const float x = u + 1e-10f;
      const float v = c[k][0] * x + s1[k];
      u = c[k][5] * x + v;
      s1[k] = c[k][1] * x + s2[k] - c[k][3] * v;
      s2[k] = c[k][2] * x - c[k][4] * v;
    }
    dst[i] = u;
  }
  for (int k = 0; k < 2; ++k) {
    if (!r[k]) continue;
    r[k]->history1[static_cast<std::size_t>(h)] = s1[k];
    r[k]->history2[static_cast<std::size_t>(h)] = s2[k];
  }
}

void CEqEngine::ProcessMono1(CEqEngine* e, std::int32_t channel, std::int32_t firstPosition,
                             std::int32_t, std::int32_t frames, std::int32_t continueInPlace) {
  CEqBand* r = e->Scheduled(firstPosition, channel);
  if (!r) return;
  const std::int32_t h = e->HistoryIndex(channel);
  const auto b0 = static_cast<float>(r->b0), b1 = static_cast<float>(r->b1),
             b2 = static_cast<float>(r->b2), a1 = static_cast<float>(r->a1),
             a2 = static_cast<float>(r->a2), g = static_cast<float>(r->g);
  auto s1 = static_cast<float>(r->history1[static_cast<std::size_t>(h)]);
  auto s2 = static_cast<float>(r->history2[static_cast<std::size_t>(h)]);
  const auto ch = static_cast<std::size_t>(channel);
  const float* src = continueInPlace ? e->m_apOutputs[ch] : e->m_apInputs[ch];
  float* dst = e->m_apOutputs[ch];
  for (std::int32_t i = 0; i < frames; ++i) {
    const float x = src[i] + 1e-10f;
    const float v = b0 * x + s1;
    dst[i] = g * x + v;
    s1 = b1 * x + s2 - a1 * v;
    s2 = b2 * x - a2 * v;
  }
  r->history1[static_cast<std::size_t>(h)] = s1;
  r->history2[static_cast<std::size_t>(h)] = s2;
}

std::int32_t CEqEngine::ProcessBandRun(CEqEngine* e, std::int32_t, std::int32_t firstChannel,
                                       std::int32_t channelCount, std::int32_t firstPosition,
                                       std::int32_t count, std::int32_t continueInPlace) {
  const std::int32_t frames = e->m_pHost->BlockFrames();
  if (frames < 16) return 0;
  auto mono = [&](std::int32_t ch) {
    std::int32_t inPlace = continueInPlace;
    for (std::int32_t p = 0; p < count;) {
      const std::int32_t n = std::min(count - p, 8);
      if (n >= 5)
        ProcessMono8(e, ch, firstPosition + p, n, frames, inPlace);
      else if (n >= 3)
        ProcessMono4(e, ch, firstPosition + p, n, frames, inPlace);
      else if (n == 2)
        ProcessMono2(e, ch, firstPosition + p, n, frames, inPlace);
      else
        ProcessMono1(e, ch, firstPosition + p, n, frames, inPlace);
      p += n;
      inPlace = 1;
    }
  };
  auto stereo = [&](std::int32_t ch) {
    std::int32_t inPlace = continueInPlace;
    for (std::int32_t p = 0; p < count;) {
      const std::int32_t n = std::min(count - p, 4);
      if (n >= 3)
        ProcessStereo4(e, ch, firstPosition + p, n, frames, inPlace);
      else
        ProcessStereo2(e, ch, firstPosition + p, n, frames, inPlace);
      p += n;
      inPlace = 1;
    }
  };
  std::int32_t ch = firstChannel;
  const std::int32_t end = firstChannel + channelCount;
  for (; ch + 1 < end; ch += 2) stereo(ch);
  if (ch < end) mono(ch);
  if (e->m_bSmoothing) {
    const std::int32_t groups = e->m_bPerChannel ? channelCount : 1;
    for (std::int32_t k = 0; k < groups; ++k) {
      const std::int32_t channel = e->m_bPerChannel ? firstChannel + k : firstChannel;
      for (std::int32_t p = firstPosition; p < firstPosition + count; ++p) {
        CEqBand* r = e->Scheduled(p, channel);
        if (!r || r->state == 5) continue;
        r->state = 0;
        for (int s = 0; s < 6; ++s) r->ramps[s].counter = 0;
        const double* coefs[6] = {&r->a1, &r->a2, &r->b0, &r->b1, &r->b2, &r->g};
        for (int s = 0; s < 6; ++s) r->ramps[s].Settle(static_cast<float>(*coefs[s]));
      }
    }
  }
  return count;
}

}  // namespace pdx::plugins
