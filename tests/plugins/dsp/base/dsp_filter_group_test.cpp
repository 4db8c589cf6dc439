#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/dsp_filter.h"
#include "korvath/dot_api.h"

namespace pdx::plugins {
namespace {

struct Host : CDspBase {
  Host() : CDspBase(1024) {
    SetSampleRate(48000.0);
    SetSliceSize(16);
  }
};

// The four-voice algorithm for one lane, written out plainly.
struct LaneReference {
  float band = 0, low = 0;
  void Run(const float* table, float cutoff, float damping, std::int32_t curve, float gain,
           float mix[7], const std::vector<float>& in, std::int32_t lane, bool sharedIn,
           const std::vector<float>& fmod, const std::vector<float>& rmod, std::int32_t frames,
           std::int32_t slice, std::vector<float>& out) {
    for (std::int32_t start = 0, j = 0; start < frames; start += slice, ++j) {
      float x = (cutoff + fmod[4 * j + lane]) * 127.0f;
      x = std::min(std::max(x, 0.0f), 127.0f);
      const auto i = static_cast<std::int32_t>(x);
      const float fr = x - static_cast<float>(i);
      const float r = rmod[4 * j + lane];
      float q;
      if (curve == 1) {
        q = damping * (1.0f - r);
      } else {
        const float t = damping + r;
        q = t * t * -1.39f + 1.4f;
      }
      q = std::min(std::max(q, 0.01f), 1.4f);
      const float f = std::min(table[i] + fr * (table[i + 1] - table[i]),
                               1.0f * (2.0f - q + q * q * 0.207f));
      const float hm = mix[0] + q * mix[1], bm = mix[2] + q * mix[3], lm = mix[4] + q * mix[5];
      for (std::int32_t n = start; n < std::min(start + slice, frames); ++n) {
        const float xin = sharedIn ? in[n] : in[4 * n + lane];
        const float hp = xin - (q * band + low);
        band = band + f * hp;
        low = low + f * band;
        out[4 * n + lane] = gain * (mix[6] * xin + hm * hp + bm * band + lm * low);
      }
    }
  }
};

TEST(DspFilterGroup, FourVoicesMatchTheirLaneAlgorithmExactly) {
  Host host;
  const std::int32_t frames = 100;
  host.BeginBlock(frames, 0);
  struct Mix {
    std::int32_t type;
    float mix[7];  // high, high slope, band, band slope, low, low slope, dry
  };
  const Mix voicesMix[4] = {{0, {0, 0, 0, 0, 1, 0, 0}}, {4, {0, 0, 1, 0, 0, 0, 0}},
                            {8, {0, 0, 0, 0, 0, 2.0f, 0}}, {9, {0, 2.0f, 0, 0, 0, 0, 0}}};
  for (std::int32_t curve : {0, 1}) {
    for (bool sharedIn : {false, true}) {
      std::vector<std::unique_ptr<CDspFilter>> f;
      std::vector<float> in(4 * frames), out(4 * frames), expect(4 * frames);
      std::vector<float> fmod(4 * 7), rmod(4 * 7);
      for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.13f * float(i)) * 0.7f;
      for (std::size_t i = 0; i < fmod.size(); ++i) {
        fmod[i] = 0.02f * float(i % 5) + (i == 9 ? 1.5f : 0.0f) - (i == 13 ? 2.0f : 0.0f);
        rmod[i] = 0.05f * float(i % 3);
      }
      CDspFilter* group[4];
      for (int k = 0; k < 4; ++k) {
        f.push_back(std::make_unique<CDspFilter>(&host));
        f[k]->SetResonanceCurve(curve);
        f[k]->SetResonance(0.3f + 0.2f * float(k));
        f[k]->SetGain(2.0f);
        f[k]->SetType(voicesMix[k].type);
        f[k]->SetFrequency(0.2f * float(k + 1));
        group[k] = f[k].get();
      }
      f[0]->SetInput(0, in.data());
      f[0]->SetOutput(0, out.data());
      f[0]->SetControlInput(0, fmod.data());
      f[0]->SetControlInput(1, rmod.data());
      f[0]->SetChannelSharing(sharedIn ? 1 : 3);
      for (int block = 0; block < 2; ++block) {
        f[0]->ProcessGroup(4, 0, group);
      }
      for (int k = 0; k < 4; ++k) {
        LaneReference ref;
        float mix[7];
        std::copy(voicesMix[k].mix, voicesMix[k].mix + 7, mix);
        const float damping = f[k]->Damping();
        for (int block = 0; block < 2; ++block)
          ref.Run(f[0]->Table(), 0.2f * float(k + 1), damping, curve, 1.0f, mix, in, k, sharedIn,
                  fmod, rmod, frames, 16, expect);
        EXPECT_EQ(f[k]->BandState(), ref.band) << curve << sharedIn << k;
        EXPECT_EQ(f[k]->LowState(), ref.low);
      }
      EXPECT_EQ(out, expect) << "curve " << curve << " shared " << sharedIn;
      float energy = 0;
      for (int n = 0; n < frames; ++n) energy += std::fabs(out[4 * n + 2]) + std::fabs(out[4 * n + 3]);
      EXPECT_GT(energy, 0.0f);  // types 8 and 9 sound on this path
    }
  }
}

TEST(DspFilterGroup, OtherResonanceCurvesAndTheScalarKindRunVoiceByVoice) {
  Host host;
  const std::int32_t frames = 48;
  host.BeginBlock(frames, 0);
  for (int variant = 0; variant < 2; ++variant) {
    std::vector<std::unique_ptr<CDspFilter>> f, g;
    std::vector<float> in(4 * frames), out(4 * frames), expect(4 * frames);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::cos(0.07f * float(i));
    CDspFilter* group[4];
    for (int k = 0; k < 4; ++k) {
      for (auto* list : {&f, &g}) {
        list->push_back(std::make_unique<CDspFilter>(&host));
        CDspFilter& x = *list->back();
        x.SetResonanceCurve(variant == 0 ? 2 : 0);
        x.SetResonance(0.8f);
        x.SetType(k);
        x.SetFrequency(0.5f);
        x.SetChannelSharing(3);
        x.SetInput(0, in.data());
      }
      f[k]->SetOutput(0, out.data());
      g[k]->SetOutput(0, expect.data());
      group[k] = f[k].get();
    }
    if (variant == 1) korvath::CDotAPI::ForceScalar(true);
    f[0]->ProcessGroup(4, 0, group);
    korvath::CDotAPI::ForceScalar(false);
    for (int k = 0; k < 4; ++k) g[k]->ProcessLane(4, k);
    EXPECT_EQ(out, expect);
  }
}

}  // namespace
}  // namespace pdx::plugins
