#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "core/plugin_core.h"
#include "plugins/framework/test_plugin.h"

namespace pdx::plugins {
namespace {

using testing::RecordingHost;
using testing::TestPlugin;

class ChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plug.SetHost(&host);
    ASSERT_EQ(plug.Initialize(), 0);
  }
  std::vector<std::uint8_t> Chunk() {
    std::vector<std::uint8_t> c(static_cast<std::size_t>(plug.GetSettingsChunk(nullptr)));
    plug.GetSettingsChunk(c.data());
    return c;
  }
  static std::vector<std::uint8_t> ToLittleEndian(std::vector<std::uint8_t> c) {
    auto swap32 = [&](std::size_t at) { std::reverse(c.begin() + at, c.begin() + at + 4); };
    swap32(0);
    std::swap(c[4], c[5]);
    c[6] = 0;
    for (std::size_t at = 8; at + 4 <= c.size(); at += 4) swap32(at);
    return c;
  }
  static void SetValue(std::vector<std::uint8_t>& c, int i, float v) {
    base::StoreBE<std::uint32_t>(c.data() + 24 + 4 * i, std::bit_cast<std::uint32_t>(v));
  }
  RecordingHost host;
  TestPlugin plug{4, 5};
};

TEST_F(ChunkTest, WritesTheHeaderAndValues) {
  EXPECT_EQ(plug.GetSettingsChunk(nullptr), 40);
  const std::vector<std::uint8_t> c = Chunk();
  const std::uint8_t head[] = {0,   0,   0,   0x28, 0,   1,   1,   5,   0, 0, 0, 4,
                               'V', 'R', 'F', 'X',  'P', 'P', 'S', 'T', 0, 0, 0, 139};
  EXPECT_EQ(std::memcmp(c.data(), head, sizeof head), 0);
  EXPECT_EQ(base::LoadBE<std::uint32_t>(c.data() + 24), 0u);  // value 0
  EXPECT_EQ(std::bit_cast<float>(base::LoadBE<std::uint32_t>(c.data() + 28)), 50.0f);
  EXPECT_EQ(plug.IsOwnSettingsChunk(c.data(), 40), 1);
}

TEST_F(ChunkTest, LittleEndianChunkAppliesLikeItsTwin) {
  std::vector<std::uint8_t> c = Chunk();
  SetValue(c, 1, 20.0f);
  SetValue(c, 3, 70.0f);
  const std::vector<std::uint8_t> le = ToLittleEndian(c);
  const std::vector<std::uint8_t> copy = le;
  EXPECT_EQ(plug.IsOwnSettingsChunk(le.data(), 40), 1);
  EXPECT_NE(plug.RestoreSettings(le.data(), 40, 0), 0);
  EXPECT_EQ(le, copy);  // the caller's buffer is not changed
  EXPECT_EQ(plug.GetParameterStep(1), 20);
  EXPECT_EQ(plug.GetParameterStep(3), 70);
  EXPECT_TRUE(plug.SettingsRestored());
}

TEST_F(ChunkTest, RefusesDamagedChunksWithoutChangingAnything) {
  const std::vector<std::uint8_t> good = Chunk();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> chunk;
    std::int32_t size;
  };
  std::vector<Case> cases;
  {
    std::vector<std::uint8_t> big(1048577, 0);
    std::memcpy(big.data(), good.data(), 24);
    base::StoreBE<std::uint32_t>(big.data(), 1048577);
    cases.push_back({"too large", big, 1048577});
    cases.push_back({"too large, little-endian", ToLittleEndian(big), 1048577});
  }
  {
    std::vector<std::uint8_t> c = good;
    base::StoreBE<std::uint32_t>(c.data() + 8, 5);  // claims 5 values in a 4-value chunk
    cases.push_back({"count beyond the chunk", c, 40});
    cases.push_back({"count beyond, little-endian", ToLittleEndian(c), 40});
  }
  {
    std::vector<std::uint8_t> c = good;
    base::StoreBE<std::uint32_t>(c.data() + 8, 0x7FFFFFFF);
    cases.push_back({"huge count", c, 40});
  }
  cases.push_back({"size differs", good, 36});
  cases.push_back(
      {"truncated header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), 20});
  {
    std::vector<std::uint8_t> c = good;
    c[12] = 'W';
    cases.push_back({"maker", c, 40});
  }
  {
    std::vector<std::uint8_t> c = good;
    c[23] = 140;
    cases.push_back({"other plug-in", c, 40});
  }
  {
    std::vector<std::uint8_t> c = good;
    c[7] = 6;
    cases.push_back({"other variant", c, 40});
  }
  for (Case& c : cases) {
    // Only the bytes the size claims are handed over (ASan sees any overrun).
    std::vector<std::uint8_t> exact(
        c.chunk.begin(),
        c.chunk.begin() + std::min<std::size_t>(c.chunk.size(), static_cast<std::size_t>(c.size)));
    if (c.size > 24) SetValue(exact, 1, 10.0f);
    EXPECT_EQ(plug.RestoreSettings(exact.data(), c.size, 0), 0) << c.what;
    EXPECT_EQ(plug.GetParameterStep(1), 50) << c.what;
  }
}

TEST_F(ChunkTest, FixedValuesCompareWithTolerance) {
  plug.GetParameter(2)->AddFlags(kParamFixed);
  struct Case {
    float stored;
    std::int32_t applied;
  };
  for (const Case c : {Case{50.0f, 1}, Case{50.2f, 1}, Case{50.5f, 0}}) {
    std::vector<std::uint8_t> chunk = Chunk();
    SetValue(chunk, 2, c.stored);
    EXPECT_EQ(plug.RestoreSettings(chunk.data(), 40, 0) != 0, c.applied != 0) << c.stored;
  }
  // The figures of the tolerance itself, on values near 1.
  struct Near : TestPlugin {
    Near() : TestPlugin(2, 1) {}
    std::int32_t BuildParameters() override {
      auto* p = new CPluginParameter("Fix", "F", "", 2000, this, 0, "%.3f", 0);
      struct Milli : CPluginParameter {
        using CPluginParameter::CPluginParameter;
        std::int32_t ValueForStep(std::int32_t s, float* v) override {
          *v = static_cast<float>(s) / 1000.0f;
          return 1;
        }
        std::int32_t StepForValue(float v, std::int32_t* s) override {
          *s = static_cast<std::int32_t>(v * 1000.0f + 0.5f);
          return 1;
        }
      };
      delete p;
      p = new Milli("Fix", "F", "", 2000, this, 0, "%.3f", 0);
      AppendParameter(p);
      p->SetStep(1000, 0, nullptr);
      p->AddFlags(kParamFixed);
      return 0;
    }
  } near;
  near.SetHost(&host);
  ASSERT_EQ(near.Initialize(), 0);
  for (const auto& [stored, ok] : {std::pair{1.004f, true}, std::pair{1.01f, false}}) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(near.GetSettingsChunk(nullptr)));
    near.GetSettingsChunk(chunk.data());
    SetValue(chunk, 1, stored);
    EXPECT_EQ(near.RestoreSettings(chunk.data(), static_cast<std::int32_t>(chunk.size()), 0) != 0,
              ok)
        << stored;
  }
}

TEST_F(ChunkTest, FewerValuesResetTheRestAndSubIdZeroAcceptsAnyVariant) {
  plug.SetParameterStep(2, 10, 3);
  plug.SetParameterStep(3, 10, 3);
  std::vector<std::uint8_t> c = Chunk();
  c.resize(28);
  base::StoreBE<std::uint32_t>(c.data(), 28);
  base::StoreBE<std::uint32_t>(c.data() + 8, 1);
  EXPECT_NE(plug.RestoreSettings(c.data(), 28, 0), 0);
  EXPECT_EQ(plug.GetParameterStep(2), 50);
  EXPECT_EQ(plug.GetParameterStep(3), 50);

  TestPlugin any(4, 0);
  any.SetHost(&host);
  ASSERT_EQ(any.Initialize(), 0);
  std::vector<std::uint8_t> other(40);
  any.GetSettingsChunk(other.data());
  other[7] = 9;
  EXPECT_NE(any.RestoreSettings(other.data(), 40, 0), 0);
}

}  // namespace
}  // namespace pdx::plugins
