#include "units/eq_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/plugin_host.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins::units {
namespace {

// A unit that takes any channel counts, so its band's status shows.
template <typename T>
struct AnyChannels : T {
  const ChannelConfig* const* GetChannelConfigurations() override { return nullptr; }
};

class EqUnitTest : public ::testing::Test {
 protected:
  template <typename T>
  std::unique_ptr<T> Make(std::int32_t in, std::int32_t out, std::int32_t* status = nullptr) {
    auto u = std::make_unique<T>();
    u->SetHost(&host);
    u->SetSampleRate(44100);
    u->SetChannelCounts(in, out);
    const std::int32_t s = u->Initialize();
    if (status) *status = s;
    return u;
  }
  static std::string Name(CPluginCore& p, std::int32_t i = -1) {
    char b[64];
    if (i < 0)
      p.GetName(b, sizeof b);
    else
      p.GetParameterName(i, b, sizeof b);
    return b;
  }
  static void Run(CPluginCore& u, std::vector<float>& l, std::vector<float>& r, std::int32_t time) {
    float* in[4] = {l.data(), r.data(), nullptr, nullptr};
    float* out[2] = {l.data(), r.data()};
    u.Process(ChannelBuffers{time, static_cast<std::int32_t>(l.size()), in, out});
  }
  CPluginHost host;
};

TEST_F(EqUnitTest, ChannelCountsGiveTheBandStatus) {
  std::int32_t s = 0;
  Make<AnyChannels<CParametricEQUnit>>(1, 2, &s);
  EXPECT_EQ(s, -1002);
  Make<AnyChannels<CLowCutUnit>>(3, 3, &s);
  EXPECT_EQ(s, -1001);
  Make<CHighShelvingEQUnit>(2, 2, &s);
  EXPECT_EQ(s, 0);
  Make<AnyChannels<CDJEQUnit>>(3, 3, &s);
  EXPECT_EQ(s, -3003);
  Make<AnyChannels<CCadmorEQUnit>>(1, 2, &s);
  EXPECT_EQ(s, -3006);
}

TEST_F(EqUnitTest, TablesNamesAndCategories) {
  auto p = Make<CParametricEQUnit>(2, 2);
  EXPECT_EQ(p->GetParameterCount(), 4);
  EXPECT_EQ(Name(*p), "Parametric EQ");
  EXPECT_EQ(Name(*p, 3), "Q-Factor");
  EXPECT_EQ(p->HasEditor(), 0);
  EXPECT_NEAR(p->GetParameter(3)->GetValue(), 0.7f, 0.05f);  // the nearest step
  auto cut = Make<CHighCutUnit>(1, 1);
  EXPECT_EQ(cut->GetParameterCount(), 3);
  char text[32];
  cut->GetParameterValueText(1, text, sizeof text, 0);
  EXPECT_STREQ(text, "n/a");
  EXPECT_EQ(cut->GetParameterFlags(1) & 0x8u, 0u);
  auto dj = Make<CDJEQUnit>(2, 2);
  EXPECT_EQ(dj->GetParameterCount(), 6);
  auto cadmor = Make<CCadmorEQUnit>(2, 2);
  EXPECT_EQ(cadmor->GetParameterCount(), 8);
  EXPECT_EQ(Name(*cadmor, 7), "Low Frequency");
  EXPECT_STREQ(kSingleBandCategory, "EQ:\x7FSingle Band");
}

TEST_F(EqUnitTest, ReducedEditionRenamesTheFiltersAndFixesOrderAndSmoothing) {
  {
    auto lp = Make<CLowPassUnit>(1, 1);
    EXPECT_EQ(Name(*lp), "Low Pass Filter");
    EXPECT_EQ(lp->GetParameterFlags(2) & 0x210u, 0u);
  }
  SetReducedEditionForTests(1);
  auto lp = Make<CLowPassUnit>(1, 1);
  auto hp = Make<CHighPassUnit>(1, 1);
  SetReducedEditionForTests(-1);
  EXPECT_EQ(Name(*lp), "Treble Reduction");
  EXPECT_EQ(Name(*hp), "Bass Reduction");
  EXPECT_EQ(lp->GetParameterFlags(1) & 0x210u, 0u);  // only the frequency is shown
  EXPECT_EQ(lp->GetParameterFlags(2) & 0x210u, 0x210u);
  EXPECT_EQ(lp->GetParameterFlags(3) & 0x210u, 0x210u);
  auto* band = static_cast<CEqCut*>(lp->Band());
  EXPECT_EQ(band->Stages(), 8);
  EXPECT_NEAR(lp->GetParameter(3)->GetValue(), 29.9f, 0.2f);
}

TEST_F(EqUnitTest, FilterOrderSetsTheCostAndNotifiesIt) {
  auto lp = Make<CLowPassUnit>(2, 2);
  std::vector<std::int32_t> kinds;
  lp->SetChangeCallback([](void* c, float, std::int32_t k) { static_cast<std::vector<std::int32_t>*>(c)->push_back(k); },
                        &kinds);
  EXPECT_NEAR(lp->GetTailTime(), 1.08f, 1e-5);
  lp->SetParameterStep(2, 11, 3);  // order 12
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 8), 1);
  EXPECT_NEAR(lp->GetTailTime(), 4.32f, 1e-5);
}

TEST_F(EqUnitTest, HighCutEqualsTheLowPassFilterAtOrderThreeAndTenMilliseconds) {
  auto cut = Make<CHighCutUnit>(2, 2);
  auto lp = Make<CLowPassUnit>(2, 2);
  lp->SetParameterValueFromHost(3, 10.0f);
  lp->FlushParameterChanges();
  std::vector<float> a(256), b(256), c(256), d(256);
  for (int i = 0; i < 256; ++i) a[i] = b[i] = c[i] = d[i] = std::sin(0.9f * i);
  Run(*cut, a, b, 0);
  Run(*lp, c, d, 0);
  EXPECT_EQ(a, c);
}

TEST_F(EqUnitTest, ParametricGainGlidesWhileRunningAndResetLandsOnTheTarget) {
  auto p = Make<CParametricEQUnit>(1, 1);
  p->SetParameterValueFromHost(1, -12.0f);
  p->SetParameterValueFromHost(3, 1.0f);
  p->FlushParameterChanges();
  auto* band = static_cast<CEqPeakBand*>(p->Band());
  EXPECT_NEAR(band->DesignedQ(), 0.2512f, 1e-4);
  std::vector<float> l(64, 0.1f), r(64, 0.1f);
  Run(*p, l, r, 64);
  p->SetParameterValueFromHost(1, 6.0f);
  p->FlushParameterChanges();
  EXPECT_EQ(band->Current().counter, 256);
  p->PrepareToPlay();
  EXPECT_EQ(band->Current().counter, 0);
  EXPECT_EQ(band->Current().c[0], band->Target().c[0]);
}

TEST_F(EqUnitTest, LegacyEqRunsOnlyTheBandsThatAreNotFlat) {
  auto dj = Make<CDJEQUnit>(1, 1);
  EXPECT_EQ(dj->PeakActive(), 0);
  EXPECT_EQ(dj->LowShelfActive(), 0);
  std::vector<float> l(64), r(64);
  for (int i = 0; i < 64; ++i) l[i] = std::sin(0.3f * i);
  const std::vector<float> in = l;
  Run(*dj, l, r, 0);
  EXPECT_EQ(l, in);  // a flat shelf passes its input on
  dj->SetParameterValueFromHost(4, 3.0f);
  dj->FlushParameterChanges();
  EXPECT_EQ(dj->PeakActive(), 1);
  dj->SetParameterValueFromHost(4, 0.0f);
  dj->FlushParameterChanges();
  EXPECT_EQ(dj->PeakActive(), 0);
  auto cadmor = Make<CCadmorEQUnit>(2, 2);
  cadmor->SetParameterValueFromHost(2, 500.0f);  // below its range
  cadmor->SetParameterValueFromHost(7, 5000.0f);
  EXPECT_GE(cadmor->GetParameter(2)->GetValue(), 1000.0f);
  EXPECT_LE(cadmor->GetParameter(7)->GetValue(), 1000.0f);
}

}  // namespace
}  // namespace pdx::plugins::units
