#include "instruments/vardel_plugin_base.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "core/plugin_host.h"
#include "parameters/parameter_kinds.h"
#include "parameters/plugin_parameter.h"

namespace pdx::plugins {
namespace {

// A family unit with parameters in slots 3, 99, 101 and 120 (indices 1-4).
class TestVardel : public CVardelPluginBase {
 public:
  TestVardel() : CVardelPluginBase(221, "Test Vardel", "TVardel") {}
  ~TestVardel() override { DestroyParameters(); }
  std::int32_t BuildParameters() override {
    const std::int32_t slots[4] = {3, 99, 101, 120};
    const float hi[4] = {20, 1, 10000, 10};
    for (int k = 0; k < 4; ++k) {
      auto* p = new CLinearParameter("P", "P", "", 0, hi[k], 1000, this, 0, "%f", 3);
      AppendParameter(p);
      SetSlot(slots[k], p);
    }
    NumberParameters();
    SetDefaultValues();
    return 0;
  }
  const ChannelConfig* const* GetChannelConfigurations() override { return nullptr; }
  void Process(const ChannelBuffers&) override {}
  void PrepareToPlay() override {}
  void BuildEditor() override {}
  void ResetToDefaults(std::int32_t i) override {
    missing.push_back(i);
    CVardelPluginBase::ResetToDefaults(i);
  }
  std::int32_t GetParameterCount() override {
    return count ? count : CVardelPluginBase::GetParameterCount();
  }
  std::vector<std::int32_t> missing;
  std::int32_t count = 0;
};

std::vector<std::uint8_t> Chunk(TestVardel& u) {
  std::vector<std::uint8_t> c(600);
  EXPECT_EQ(u.WriteSettings(c.data()), 600);
  return c;
}

void Put(std::vector<std::uint8_t>& c, std::int32_t slot, float v) {
  base::StoreBE<std::uint32_t>(c.data() + 24 + 4 * slot, std::bit_cast<std::uint32_t>(v));
}

class VardelBase : public ::testing::Test {
 protected:
  void SetUp() override {
    u.SetHost(&host);
    u.SetSampleRate(44100);
    ASSERT_EQ(u.Initialize(), 0);
  }
  CPluginHost host;
  TestVardel u;
};

TEST_F(VardelBase, DefaultsBySlotAndTheChunkLayout) {
  EXPECT_EQ(u.Slot(3)->GetValue(), 10.0f);
  EXPECT_NEAR(u.Slot(99)->GetValue(), 0.7f, 1e-3);
  EXPECT_EQ(u.Slot(101)->GetValue(), 800.0f);
  EXPECT_EQ(CVardelPluginBase::DefaultForSlot(82), 440.0f);
  EXPECT_EQ(CVardelPluginBase::DefaultForSlot(50), 100.0f);
  EXPECT_EQ(CVardelPluginBase::DefaultForSlot(143), 0.0f);
  EXPECT_EQ(u.WriteSettings(nullptr), 600);
  const auto c = Chunk(u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(c.data()), 600u);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(c.data() + 8), 144u);
  EXPECT_EQ(std::memcmp(c.data() + 12, "VRFXPPST", 8), 0);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(c.data() + 20), 221u);
  EXPECT_EQ(std::bit_cast<float>(base::LoadBE<std::uint32_t>(c.data() + 24 + 4 * 3)), 10.0f);
  EXPECT_EQ(std::bit_cast<float>(base::LoadBE<std::uint32_t>(c.data() + 24 + 4 * 4)), 0.0f);
  EXPECT_GE(u.RandomFactor(), 0.8f);
  EXPECT_LE(u.RandomFactor(), 0.9f);
}

TEST_F(VardelBase, ReadingRestoresValuesAndConvertsAStoredFrequency) {
  auto c = Chunk(u);
  Put(c, 3, 15.0f);
  Put(c, 99, 20000.0f);
  Put(c, 101, 2000.0f);
  EXPECT_EQ(u.ReadSettings(c.data(), 600), 1);
  EXPECT_NEAR(u.Slot(3)->GetValue(), 15.0f, 1e-3);
  EXPECT_NEAR(u.Slot(99)->GetValue(), 1.0f, 1e-3);
  EXPECT_NEAR(u.Slot(101)->GetValue(), 2000.0f, 10.0f);
  Put(c, 99, 0.25f);
  std::memcpy(c.data() + 16, "SAMP", 4);  // read like a preset chunk
  EXPECT_EQ(u.ReadSettings(c.data(), 600), 1);
  EXPECT_NEAR(u.Slot(99)->GetValue(), 0.25f, 1e-3);
}

TEST_F(VardelBase, ForeignShortAndOversizedChunksAreRefusedUntouched) {
  auto c = Chunk(u);
  Put(c, 3, 15.0f);
  auto other = c;
  base::StoreBE<std::uint32_t>(other.data() + 20, 188);  // the track oscillator's
  EXPECT_EQ(u.ReadSettings(other.data(), 600), 0);
  auto version = c;
  base::StoreBE<std::uint16_t>(version.data() + 4, 2);
  EXPECT_EQ(u.ReadSettings(version.data(), 600), 0);
  // A value count beyond the bytes given: refused before any value is read.
  EXPECT_EQ(u.ReadSettings(c.data(), 200), 0);
  auto huge = c;
  base::StoreBE<std::uint32_t>(huge.data() + 8, 0x40000000u);
  EXPECT_EQ(u.ReadSettings(huge.data(), 600), 0);
  EXPECT_EQ(u.ReadSettings(c.data(), 10), 0);
  EXPECT_EQ(u.ReadSettings(nullptr, 600), 0);
  EXPECT_EQ(u.Slot(3)->GetValue(), 10.0f);
}

TEST_F(VardelBase, AShortChunkHandsTheLaterSlotsToTheMissingParameterOperation) {
  auto c = Chunk(u);
  base::StoreBE<std::uint32_t>(c.data() + 8, 100);
  Put(c, 3, 12.0f);
  u.missing.clear();
  u.count = 144;  // a unit whose count covers the family's slots
  EXPECT_EQ(u.ReadSettings(c.data(), 24 + 4 * 100), 1);
  u.count = 0;
  EXPECT_EQ(u.missing, (std::vector<std::int32_t>{3, 4}));  // slots 101 and 120
  EXPECT_NEAR(u.Slot(3)->GetValue(), 12.0f, 1e-3);
}

TEST(VardelBaseSeed, AFixedSeedGivesTheSameRandomFactor) {
  CVardelPluginBase::SetSeedSource([]() -> unsigned { return 1234u; });
  TestVardel a, b;
  CVardelPluginBase::SetSeedSource(nullptr);
  EXPECT_EQ(a.RandomFactor(), b.RandomFactor());
  EXPECT_GE(a.RandomFactor(), 0.8f);
  EXPECT_LE(a.RandomFactor(), 0.9f);
}

}  // namespace
}  // namespace pdx::plugins
