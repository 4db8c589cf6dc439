#include "parameters/plugin_parameter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "core/view_framework.h"
#include "parameters/list_parameters.h"
#include "plugins/framework/test_plugin.h"

namespace pdx::plugins {
namespace {

using testing::RecordingHost;
using testing::TestPlugin;

class ParameterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plug.SetHost(&host);
    ASSERT_EQ(plug.Initialize(), 0);
    host.changes.clear();
  }
  // A parameter in the plug-in's table (index 3).
  template <typename T, typename... Args>
  T* Add(Args&&... args) {
    T* p = new T(std::forward<Args>(args)...);
    plug.AppendParameter(p);
    return p;
  }
  std::string Text(CPluginParameter* p, std::int32_t step, std::int32_t size = 32) {
    std::string b(static_cast<std::size_t>(size), 'x');
    p->GetValueText(b.data(), size, step);
    return b.c_str();
  }
  std::string FormatText(CPluginParameter* p, float v) {
    char b[32];
    p->FormatValue(v, b, sizeof b);
    return b;
  }
  RecordingHost host;
  TestPlugin plug;
};

TEST_F(ParameterTest, ConstructionRefusesNullArguments) {
  EXPECT_THROW(CPluginParameter("a", "b", nullptr, 1, &plug, 0, "%f", 0), GSysMemoryException);
  EXPECT_THROW(CPluginParameter("a", "b", "", 1, nullptr, 0, "%f", 0), GSysMemoryException);
  EXPECT_THROW(CPluginParameter("a", "b", "", 1, &plug, 0, nullptr, 0), GSysMemoryException);
  CPluginParameter placeholder("Reserved", &plug);
  EXPECT_EQ(placeholder.GetFlags(), 0x40138u);
  EXPECT_EQ(placeholder.GetStep(), 0);
  EXPECT_FALSE(placeholder.IsChanged());
  CPluginParameter none("a", nullptr, "", 0, &plug, 0, "%g", 0);
  EXPECT_EQ(none.GetFlags(), 0x30u);
}

TEST_F(ParameterTest, UnsetStepReadsAsStepZero) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "%", 100, &plug, 0, "%.0f", 0);
  EXPECT_EQ(p->GetStep(), -1);
  EXPECT_EQ(p->GetValue(), 0.0f);
  char b[8];
  p->Forward(b, sizeof b);
  EXPECT_STREQ(b, "0");
  p->SetValue(42.0f);  // the filled cache shows the default while no step is set
  EXPECT_EQ(p->GetValue(), 42.0f);
}

TEST_F(ParameterTest, SetStepClampsAndAnnouncesBySource) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "%", 100, &plug, 0, "%.0f", 0);
  p->SetStep(150, 3, nullptr);
  EXPECT_EQ(p->GetStep(), 100);
  p->SetStep(-5, 3, nullptr);
  EXPECT_EQ(p->GetStep(), 0);
  EXPECT_EQ(host.changes,
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{-1, 8}, {3, 2}, {3, 2}}));
  host.changes.clear();
  p->SetStep(5, 2, nullptr);
  p->SetStep(6, 5, nullptr);
  p->AddFlags(kParamReportKind3);
  p->SetStep(7, 3, nullptr);
  p->SetStep(8, 0, nullptr);  // silent
  p->SetStep(9, 1, nullptr);  // listeners only
  EXPECT_EQ(host.changes,
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 3}, {3, 3}, {3, 3}}));
}

struct CountingListener : CParameterListener {
  std::int32_t CheckStep(std::int32_t, std::int32_t step, std::int32_t) override {
    return answer == -2 ? step : answer;
  }
  void StepChanged(std::int32_t, std::int32_t step, std::int32_t) override {
    ++steps;
    last = step;
  }
  bool EditStateChanged(std::int32_t, bool) override { return agree; }
  void ValueChanged(std::int32_t, float) override { ++values; }
  std::int32_t answer = -2;
  std::int32_t steps = 0, last = -1, values = 0;
  bool agree = true;
};

TEST_F(ParameterTest, SourceFourWithUnchangedStepStillRunsHooks) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "%", 100, &plug, 0, "%.0f", 0);
  CountingListener l;
  p->AddListener(&l, kListenStep);
  p->SetStep(10, 3, nullptr);
  host.changes.clear();
  const std::int32_t before = plug.GetChangeCount();
  const std::int32_t hooks = plug.singleUpdates;
  p->SetStep(10, 4, nullptr);
  EXPECT_TRUE(host.changes.empty());
  EXPECT_EQ(plug.GetChangeCount(), before + 1);
  EXPECT_EQ(plug.singleUpdates, hooks + 1);
  EXPECT_EQ(l.steps, 2);
  p->SetStep(10, 3, nullptr);  // unchanged from source 3: nothing
  EXPECT_EQ(l.steps, 2);
}

class HoleAtSeven : public CPluginParameter {
 public:
  using CPluginParameter::CPluginParameter;
  bool IsValidStep(std::int32_t s) override {
    return CPluginParameter::IsValidStep(s) && s != 7 && s <= top;
  }
  std::int32_t top = 100;
};

TEST_F(ParameterTest, ValiditySearchSkipsHoles) {
  auto* p = Add<HoleAtSeven>("H", "H", "", 10, &plug, 0, "%.0f", 0);
  p->SetStep(5, 3, nullptr);
  p->SetStep(7, 3, nullptr);
  EXPECT_EQ(p->GetStep(), 8);
  p->SetStep(9, 3, nullptr);
  p->SetActive(0);
  p->SetStep(7, 3, nullptr);
  EXPECT_EQ(p->GetStep(), 6);
  EXPECT_TRUE(p->IsChanged());
  p->top = 6;
  p->SetStep(5, 3, nullptr);
  p->SetStep(7, 3, nullptr);  // 8..N invalid too: lands on 6
  EXPECT_EQ(p->GetStep(), 6);
}

TEST_F(ParameterTest, ValidatorsRefuseOrCorrect) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "%", 100, &plug, 0, "%.0f", 0);
  p->SetStep(10, 3, nullptr);
  CountingListener v;
  p->AddListener(&v, kListenValidate | kListenStep);
  v.answer = -1;
  p->SetActive(0);
  p->SetStep(20, 3, nullptr);
  EXPECT_EQ(p->GetStep(), 10);
  EXPECT_TRUE(p->IsChanged());
  v.answer = 10;
  p->SetActive(0);
  host.changes.clear();
  p->SetStep(30, 3, nullptr);
  EXPECT_EQ(p->GetStep(), 10);
  EXPECT_TRUE(p->IsChanged());
  EXPECT_TRUE(host.changes.empty());
  EXPECT_EQ(v.steps, 0);
  p->SetStep(40, 3, &v);  // the excepted listener is not asked
  EXPECT_EQ(p->GetStep(), 40);
}

TEST_F(ParameterTest, ValueListenersHearAChangedDefaultOnce) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "%", 100, &plug, 0, "%.0f", 0);
  CountingListener l;
  p->AddListener(&l, kListenValue);
  p->SetValue(3.0f);
  p->SetValue(3.0f);
  EXPECT_EQ(l.values, 1);
  p->RemoveListener(&l);
  p->SetValue(4.0f);
  EXPECT_EQ(l.values, 1);
}

TEST_F(ParameterTest, EditingNotifiesBeginAndEnd) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "%", 100, &plug, 0, "%.0f", 0);
  CountingListener l;
  p->AddListener(&l, kListenEdit);
  p->SetEditing(true);
  p->SetEditing(true);
  l.agree = false;
  p->SetEditing(false);  // a listener disagreed: no notice
  EXPECT_EQ(host.changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 0}}));
}

struct FormatCase {
  const char* format;
  std::uint32_t flags;
  float value;
  const char* text;
};

TEST_F(ParameterTest, FormatsValues) {
  const FormatCase cases[] = {
      {"#3.2f", 0, 0.5f, "0.50"},    {"#3.2f", 0, 12.34f, "12.3"}, {"#3.2f", 0, 123.4f, "123"},
      {"#3.2f", 0, 1234.7f, "1235"}, {"%.1f", 1, 2.5f, "+2.5"},    {"%.1f", 1, -2.5f, "-2.5"},
      {"%.1f", 1, 0.5f, "0.5"},      {"%5.2f", 0, 1.5f, " 1.50"},  {"%d", 0, 7.9f, "7"},
      {"%.0f %%", 0, 50.0f, "50 %"}, {"%g", 0, 0.25f, "0.25"},
  };
  for (const FormatCase& c : cases) {
    CPluginParameter p("a", "b", "", 10, &plug, c.flags, c.format, 0);
    EXPECT_EQ(FormatText(&p, c.value), c.text) << c.format << " " << c.value;
  }
}

class Quarter : public CPluginParameter {
 public:
  Quarter(CPluginCore* owner, float offset, std::int32_t n, std::uint32_t flags, float step = 0.25f)
      : CPluginParameter("q", "q", "", n, owner, flags, "%f", 0), offset_(offset), step_(step) {}
  std::int32_t ValueForStep(std::int32_t s, float* v) override {
    *v = offset_ + step_ * static_cast<float>(s);
    return 1;
  }
  float offset_, step_;
};

TEST_F(ParameterTest, AutomaticDecimals) {
  Quarter quarters(&plug, 0.0f, 8, 0);
  EXPECT_EQ(Text(&quarters, 1), "0.25");
  EXPECT_EQ(quarters.GetAutoDecimals(), 2);
  Quarter whole(&plug, 0.0f, 8, 0, 1.0f);
  EXPECT_EQ(Text(&whole, 3), "3");
  Quarter bipolar(&plug, -1.0f, 8, kFormatPlusSign);
  EXPECT_EQ(Text(&bipolar, 8), "+1.00");
  EXPECT_EQ(Text(&bipolar, 6), "0.50");
  EXPECT_EQ(Text(&bipolar, 2), "-0.50");
  Quarter unipolar(&plug, 0.0f, 4, kFormatPlusSign);
  EXPECT_EQ(Text(&unipolar, 4), "1.00");  // no negative value: no plus sign
  EXPECT_EQ(unipolar.GetFormatFlags() & kFormatPlusSign, 0u);
}

TEST_F(ParameterTest, SpecialTextSuppressesUnitOnce) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "dB", 100, &plug, 0, "%.0f", 0);
  p->SetSpecial(0.0f, "Off");
  EXPECT_EQ(Text(p, 0), "Off");
  char unit[8];
  p->GetUnitText(unit, sizeof unit);
  EXPECT_STREQ(unit, "");
  p->GetUnitText(unit, sizeof unit);
  EXPECT_STREQ(unit, "dB");
  EXPECT_EQ(Text(p, 101), "");
  EXPECT_EQ(Text(p, 12, 2), "1");  // at most size - 1 characters
}

TEST_F(ParameterTest, TextsReadWithoutTheLocale) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "dB", 100, &plug, 0, "%.0f", 0);
  p->SetSpecial(7.0f, "Off");
  struct Case {
    const char* text;
    std::int32_t ok;
    std::int32_t step;
  };
  const Case cases[] = {{"o", 1, 7}, {"OF", 1, 7},     {"", 1, 7},   {"abc", 0, 0},
                        {"0", 1, 0}, {"12 dB", 1, 12}, {"+3", 1, 3}, {"1e99", 0, 0}};
  for (const Case& c : cases) {
    std::int32_t step = -9;
    EXPECT_EQ(p->StepForText(c.text, &step), c.ok) << c.text;
    EXPECT_EQ(step, c.step) << c.text;
  }
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  float v = 0;
  EXPECT_EQ(CPluginParameter::ParseValueText("0,5", &v), 1);
  EXPECT_EQ(v, 0.5f);
  EXPECT_EQ(CPluginParameter::ParseValueText("1.5", &v), 1);
  EXPECT_EQ(v, 1.5f);
  CPluginParameter fmt("a", "b", "", 10, &plug, 0, "%.1f", 0);
  EXPECT_EQ(FormatText(&fmt, 0.5f), "0.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no comma locale installed; read in the C locale only";
}

TEST_F(ParameterTest, NamesAndPrefix) {
  auto* p = Add<CPluginParameter>("Lfo1 Ramp", "Ramp1", "", 10, &plug, 0, "%.0f", 0);
  char b[32];
  p->GetName(b, 6);
  EXPECT_STREQ(b, "Ramp1");
  p->GetName(b, sizeof b);
  EXPECT_STREQ(b, "Lfo1 Ramp");
  p->SetNamePrefix("A ");
  p->GetName(b, 10);
  EXPECT_STREQ(b, "A Ramp1");
  auto* q = Add<CPluginParameter>("Lfo1 Ramp", nullptr, "", 10, &plug, 0, "%.0f", 0);
  q->GetName(b, 6);
  EXPECT_STREQ(b, "Lfo1 ");
}

TEST_F(ParameterTest, RoundToPrecision) {
  struct Case {
    std::int32_t precision;
    const char* format;
    float in, out;
  };
  const Case cases[] = {{3, "%f", 12345.6f, 12300.0f}, {3, "%f", 0.012345f, 0.0123f},
                        {3, "%f", 1.2345f, 1.23f},     {-2, "%f", 12345.0f, 12300.0f},
                        {0, "%f", 1.2345f, 1.2345f},   {2, "r%f", 1.37f, 1.38f},
                        {2, "r%f", 33.3f, 33.5f},      {2, "r%f", 77.0f, 77.0f}};
  for (const Case& c : cases) {
    CPluginParameter p("a", "b", "", 10, &plug, 0, c.format, c.precision);
    EXPECT_NEAR(p.RoundToPrecision(c.in), c.out, std::fabs(c.out) * 1e-5f) << c.in;
  }
}

TEST_F(ParameterTest, RandomizeStaysInsideAndSkipsFixed) {
  auto* p = Add<CPluginParameter>("Amount", "Amt", "", 100, &plug, 0, "%.0f", 0);
  CPluginParameter::SeedRandom(7);
  for (int i = 0; i < 200; ++i) {
    p->SetStep(0, 0, nullptr);
    p->Randomize(100.0f, 3);
    EXPECT_GE(p->GetStep(), 0);
    p->SetStep(100, 0, nullptr);
    p->Randomize(100.0f, 3);
    EXPECT_LE(p->GetStep(), 100);
  }
  p->AddFlags(kParamFixed);
  p->SetStep(40, 0, nullptr);
  p->Randomize(100.0f, 3);
  EXPECT_EQ(p->GetStep(), 40);
}

TEST_F(ParameterTest, ListLogAndCurveKinds) {
  const ListEntry entries[] = {
      {"Off", "O", 0.0f, 10}, {"Slow", "S", 2.0f, 20}, {nullptr, nullptr, 3.0f, 30}};
  auto* list = Add<CListParameter>("Mode", "M", "", &plug, entries);
  std::int32_t s = -1;
  EXPECT_EQ(list->StepForText("slow", &s), 1);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(list->StepForValue(2.2f, &s), 1);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(Text(list, 2), "(noname 2)");
  EXPECT_EQ(list->GetStepTag(1), 20);
  list->SetStepEnabled(1, false);
  list->SetStep(0, 3, nullptr);
  list->SetStep(1, 3, nullptr);
  EXPECT_EQ(list->GetStep(), 2);

  auto* log = Add<CLogParameter>("Freq", "F", "Hz", 3, &plug, 0, "%.0f", 3, 20.0f, 20000.0f);
  float v = 0;
  log->ValueForStep(1, &v);
  EXPECT_FLOAT_EQ(v, 200.0f);
  EXPECT_EQ(log->StepForValue(2000.0f, &s), 1);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(log->StepForValue(5.0f, &s), 0);

  auto* curve =
      Add<CCurveParameter>("Time", "T", "ms", 100, &plug, 0, "%.0f", 3, 0.0f, 1000.0f, 2.0f, 0.0f);
  curve->ValueForStep(50, &v);
  EXPECT_FLOAT_EQ(v, 250.0f);
  EXPECT_EQ(curve->StepForValue(250.0f, &s), 1);
  EXPECT_EQ(s, 50);
}

}  // namespace
}  // namespace pdx::plugins
