#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "filters/dsp_biquad.h"
#include "filters/eq_bands.h"

namespace pdx::plugins {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Runs one block through a band with the given sample time.
void RunBlock(CEqBandBase& band, std::vector<float>& in, std::vector<float>& out, std::int32_t time) {
  float* i[4] = {in.data(), nullptr, nullptr, nullptr};
  float* o[2] = {out.data(), nullptr};
  ChannelBuffers b{time, static_cast<std::int32_t>(in.size()), i, o};
  band.ProcessBlock(b);
}

// |H| in dB at f, measured from the band's impulse response.
double MeasuredDb(CEqBandBase& band, double f, double fs) {
  const int n = 1 << 15;
  std::vector<float> in(n, 0.0f), out(n);
  in[0] = 1.0f;
  band.Reset();
  RunBlock(band, in, out, 0);
  std::complex<double> h = 0;
  for (int k = 0; k < n; ++k) h += double(out[k]) * std::polar(1.0, -2 * kPi * f / fs * k);
  return 20 * std::log10(std::abs(h));
}

// |H| in dB at each frequency, from the band's magnitude response.
std::vector<double> ResponseDb(CEqBandBase& band, const std::vector<double>& fs_list, double fs) {
  const auto n = static_cast<std::int32_t>(fs_list.size());
  std::vector<float> table(4 * fs_list.size()), ones(fs_list.size(), 1.0f), out(fs_list.size());
  for (std::int32_t i = 0; i < n; ++i) {
    const double w = 2 * kPi * fs_list[i] / fs;
    table[i] = float(std::sin(w));
    table[n + i] = float(std::cos(w));
    table[2 * n + i] = float(std::sin(2 * w));
    table[3 * n + i] = float(std::cos(2 * w));
  }
  EXPECT_EQ(band.GetMagnitudeResponse(ones.data(), out.data(), table.data(), n), 0);
  std::vector<double> db;
  for (float v : out) db.push_back(20 * std::log10(double(v)));
  return db;
}

struct BandCase {
  const char* name;
  std::function<std::unique_ptr<CEqBandBase>(float fs)> make;
};

TEST(EqBands, EachBandsMeasuredResponseMatchesItsMagnitudeResponse) {
  const std::vector<BandCase> cases = {
      {"peak +9", [](float fs) { auto b = std::make_unique<CEqPeakBand>(); b->Init(1, 1); b->SetParameters(1200, 9, 1, 2, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"peak -12", [](float fs) { auto b = std::make_unique<CEqPeakBand>(); b->Init(1, 1); b->SetParameters(300, -12, 1, 1, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"high shelf1 +6", [](float fs) { auto b = std::make_unique<CEqHighShelf1>(); b->Init(1, 1); b->SetParameters(3000, 1, 6, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"high shelf1 -10", [](float fs) { auto b = std::make_unique<CEqHighShelf1>(); b->Init(1, 1); b->SetParameters(3000, 1, -10, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"low shelf1 +6", [](float fs) { auto b = std::make_unique<CEqLowShelf1>(); b->Init(1, 1); b->SetParameters(200, 1, 6, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"low shelf1 -10", [](float fs) { auto b = std::make_unique<CEqLowShelf1>(); b->Init(1, 1); b->SetParameters(200, 1, -10, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"high cut 4", [](float fs) { auto b = std::make_unique<CEqHighCut>(); b->Init(1, 1); b->SetParameters(2000, 4, 10, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"low cut 8", [](float fs) { auto b = std::make_unique<CEqLowCut>(); b->Init(1, 1); b->SetParameters(150, 8, 10, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"high shelf2 -8", [](float fs) { auto b = std::make_unique<CEqHighShelf2>(); b->Init(1, 1); b->SetParameters(4000, 500, -8, 1.2f, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
      {"low shelf2 +12", [](float fs) { auto b = std::make_unique<CEqLowShelf2>(); b->Init(1, 1); b->SetParameters(120, 500, 12, 0.7f, fs); return std::unique_ptr<CEqBandBase>(std::move(b)); }},
  };
  for (float fs : {44100.0f, 96000.0f}) {
    for (const BandCase& c : cases) {
      auto band = c.make(fs);
      const std::vector<double> freqs = {40.0, 150.0, 1000.0, 2500.0, 9000.0};
      const std::vector<double> expected = ResponseDb(*band, freqs, fs);
      for (std::size_t k = 0; k < freqs.size(); ++k)
        EXPECT_NEAR(MeasuredDb(*band, freqs[k], fs), expected[k], 0.01)
            << c.name << " at " << freqs[k] << " Hz, fs " << fs;
    }
  }
}

TEST(EqBands, ChannelCountsAreChecked) {
  CEqPeakBand p;
  EXPECT_EQ(p.Init(1, 2), -1002);
  EXPECT_EQ(p.Init(2, 1), -1002);
  EXPECT_EQ(p.Init(3, 3), -1001);
  EXPECT_EQ(p.Init(2, 2), 0);
  CGainStage g;
  EXPECT_EQ(g.Init(1, 2), 0);
}

TEST(EqBands, StatusCodesFollowTheClampOrderAndRepeatsAnswerZero) {
  CEqPeakBand p;
  p.Init(1, 1);
  EXPECT_EQ(p.SetParameters(1000, 40, 1, 1, 44100), 1001);
  EXPECT_EQ(p.SetParameters(1000, 40, 1, 1, 44100), 0);  // unchanged
  EXPECT_EQ(p.SetParameters(1000, 3, 1, 20, 44100), 1002);
  EXPECT_EQ(p.SetParameters(5, 50, 1, 20, 44100), 1003);
  EXPECT_EQ(p.SetParameters(1000, 3, 1, 1, 300000), 1005);
  CEqLowCut cut;
  cut.Init(1, 1);
  EXPECT_EQ(cut.SetParameters(100, 13.5f, 10, 44100), 1004);
  EXPECT_EQ(cut.Stages(), 12);
  EXPECT_EQ(cut.GetTailSamples(), 4410);
}

TEST(EqBands, PeakCutDesignsWiderAndGlidesOnlyWhileRunning) {
  CEqPeakBand p;
  p.Init(1, 1);
  EXPECT_EQ(p.SetParameters(1000, -12, 1, 1, 44100), 0);
  EXPECT_NEAR(p.DesignedQ(), 0.2512f, 1e-4);
  EXPECT_EQ(p.Current().counter, 0);  // not running yet: at once
  std::vector<float> in(64, 0.1f), out(64);
  RunBlock(p, in, out, 64);  // now running
  p.SetParameters(2000, -6, 1, 1, 44100);
  EXPECT_EQ(p.Current().counter, CEqPeakBand::kGlide);
  RunBlock(p, in, out, 128);
  EXPECT_EQ(p.Current().counter, 256 - 64);
  const float target = p.Target().c[0];
  EXPECT_NE(p.Current().c[0], target);
  // A reset applies a pending glide at once.
  p.Reset();
  EXPECT_EQ(p.Current().counter, 0);
  EXPECT_EQ(p.Current().c[0], target);
}

TEST(EqBands, AGlideEndingInsideABlockLandsExactlyOnTheTarget) {
  CEqPeakBand p;
  p.Init(1, 1);
  p.SetParameters(1000, 6, 1, 1, 44100);
  std::vector<float> in(300, 0.1f), out(300);
  RunBlock(p, in, out, 300);
  p.SetParameters(500, -6, 1, 1, 44100);
  RunBlock(p, in, out, 600);
  EXPECT_EQ(p.Current().counter, 0);
  EXPECT_EQ(p.Current().c[0], p.Target().c[0]);
  EXPECT_EQ(p.Current().c[1], p.Target().c[1]);
}

TEST(EqBands, PeakAtZeroDecibelsCopiesItsInput) {
  CEqPeakBand p;
  p.Init(1, 1);
  p.SetParameters(1000, 0, 1, 1, 44100);
  std::vector<float> in(32), out(32);
  for (int i = 0; i < 32; ++i) in[i] = std::sin(0.2f * i);
  RunBlock(p, in, out, 0);
  EXPECT_EQ(in, out);
}

TEST(EqBands, HighCutCornerCorrection) {
  CEqHighCut c;
  c.Init(1, 1);
  c.SetParameters(500, 12, 10, 44100);
  EXPECT_FLOAT_EQ(c.CorrectedCorner(), 2000.0f);
  c.SetParameters(22050, 12, 10, 44100);  // clamped to 20 kHz: corner just below fs/2
  EXPECT_LT(c.CorrectedCorner(), 22050.0f);
}

TEST(EqBands, BadInputGivesFiniteCoefficientsAndOutput) {
  std::vector<float> in(512), out(512);
  for (int i = 0; i < 512; ++i) in[i] = std::sin(0.05f * i) * 0.5f;
  auto finite = [&](CEqBandBase& b) {
    RunBlock(b, in, out, 0);
    RunBlock(b, in, out, 512);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
    float table[4] = {0.5f, 0.8660254f, 0.8660254f, 0.5f}, one = 1, r = 0;
    b.GetMagnitudeResponse(&one, &r, table, 1);
    EXPECT_TRUE(std::isfinite(r));
  };
  // A 20 kHz corner at 22.05 kHz, in every band class.
  CEqPeakBand peak;
  peak.Init(1, 1);
  peak.SetParameters(20000, 12, 1, 5, 22050);
  finite(peak);
  CEqHighShelf1 hs1;
  hs1.Init(1, 1);
  hs1.SetParameters(20000, 1, 12, 22050);
  finite(hs1);
  CEqLowShelf1 ls1;
  ls1.Init(1, 1);
  ls1.SetParameters(20000, 1, -20, 22050);
  finite(ls1);
  CEqLowCut lc;
  lc.Init(1, 1);
  lc.SetParameters(20000, 6, 10, 22050);
  finite(lc);
  CEqHighCut hc;
  hc.Init(1, 1);
  hc.SetParameters(20000, 6, 10, 22050);
  finite(hc);
  CEqLowShelf2 ls2;
  ls2.Init(1, 1);
  ls2.SetParameters(20000, 500, 12, 1, 22050);
  finite(ls2);
  // A -30 dB high shelf of slope 2.5.
  CEqHighShelf2 hs2;
  hs2.Init(1, 1);
  hs2.SetParameters(3000, 500, -30, 2.5f, 44100);
  for (int k = 0; k < 5; ++k) EXPECT_TRUE(std::isfinite(hs2.DesignedCoefficients()[k]));
  finite(hs2);
}

TEST(EqBands, ResponsePassesThroughBeforeADesignAndFollowsANewPointCount) {
  CEqLowShelf1 s;
  s.Init(1, 1);
  const float in[2] = {0.5f, 2.0f};
  float out[2] = {};
  float table2[8] = {0.1f, 0.2f, 0.99f, 0.97f, 0.2f, 0.4f, 0.98f, 0.91f};
  EXPECT_EQ(s.GetMagnitudeResponse(in, out, table2, 2), 0);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 2.0f);
  s.SetParameters(200, 1, 6, 44100);
  float table1[4] = {0.1f, 0.99f, 0.2f, 0.98f};
  // A resized display gets its curve rather than a frozen one.
  EXPECT_EQ(s.GetMagnitudeResponse(in, out, table1, 1), 0);
  EXPECT_GT(out[0], 0.5f);
}

TEST(Biquad, DefaultLowPassHasUnityDcAndMinusThreeDecibelsAtItsFrequency) {
  CDspBase host(512);
  host.SetSampleRate(44100);
  CDspBiquad b(&host);
  b.Prepare();
  float c[6];
  b.GetCoefficients(c);  // b0 b1 b2 a2 a1 d
  EXPECT_NEAR(c[0] + c[1] + c[2], 1 + c[4] + c[3], 1e-6);
  const double w = 2 * kPi * 1000 / 44100;
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
  const double b0 = c[0], b1 = c[1], b2 = c[2], a2 = c[3], a1 = c[4];
  const double h = std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
  EXPECT_NEAR(20 * std::log10(h), -3.0, 0.02);
}

TEST(Biquad, TypesAndLimits) {
  CDspBase host(512);
  host.SetSampleRate(44100);
  CDspBiquad b(&host);
  float c[6];
  b.SetType(4);
  b.GetCoefficients(c);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(c[5], 1);
  b.SetFrequency(30000);
  EXPECT_FLOAT_EQ(b.Frequency(), 19845.0f);
  b.SetType(9);
  b.GetCoefficients(c);
  EXPECT_EQ(c[2], 0);
  EXPECT_EQ(c[3], 0);
  EXPECT_EQ(c[5], 0);
  EXPECT_NE(c[4], 0);
  b.SetResponse(0.5f, 1.0f);
  EXPECT_NEAR(b.PrototypeC1(), 1.2872f, 1e-3);
  EXPECT_NEAR(b.PrototypeC2(), 0.4142f, 1e-3);
}

TEST(Biquad, OutputModesReplaceOrAdd) {
  CDspBase host(512);
  host.SetSampleRate(44100);
  host.BeginBlock(8, 0);
  CDspBiquad b(&host);
  b.SetType(4);  // transparent at 0 dB
  std::vector<float> in(8, 0.25f), out(8, 1.0f);
  b.SetInput(0, in.data());
  b.SetOutput(0, out.data());
  b.SetOutputMode(0);
  b.Process();
  EXPECT_NEAR(out[3], 1.25f, 1e-6);
  b.SetOutputMode(1);
  b.Process();
  EXPECT_NEAR(out[3], 0.25f, 1e-6);
}

TEST(Biquad, ZeroQAndDeepSteepShelvesStayFinite) {
  CDspBase host(512);
  host.SetSampleRate(44100);
  host.BeginBlock(64, 0);
  std::vector<float> in(64, 0.3f), out(64);
  for (std::int32_t type : {1, 3, 4, 6, 8, 12}) {
    CDspBiquad b(&host);
    b.SetInput(0, in.data());
    b.SetOutput(0, out.data());
    b.SetType(type);
    b.SetQ(0);
    b.SetGainDb(-30);
    float c[6];
    b.GetCoefficients(c);
    for (float v : c) EXPECT_TRUE(std::isfinite(v)) << type;
    b.Process();
    for (float v : out) EXPECT_TRUE(std::isfinite(v)) << type;
  }
}

}  // namespace
}  // namespace pdx::plugins
