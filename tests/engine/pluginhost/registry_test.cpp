#include "pluginhost/plugin_registry.h"

#include <gtest/gtest.h>

#include <array>

#include "pluginhost/builtin_plugin_wrapper.h"
#include "pluginhost/plugin_host_install.h"
#include "realtime/engine_neighbours.h"

namespace pdx {
namespace {

TEST(PluginRegistry, TableReversedAndLookups) {
  PluginRegistry r;
  EXPECT_EQ(r.GetRegistryCount(), 92);
  EXPECT_EQ(r.GetRegistryID(0), 173);
  EXPECT_EQ(r.GetRegistryID(91), 248);
  struct Case {
    std::int32_t number;
    std::int32_t tablePosition;  // -1: none
  };
  const Case cases[] = {{214, 38}, {72, 32}, {0, 0}, {200, -1}, {183, 58}, {34, 1}, {253, 13}};
  for (const Case& c : cases) {
    const std::int32_t index = r.FindRegistryEntry(c.number);
    EXPECT_EQ(index, c.tablePosition < 0 ? -1 : 91 - c.tablePosition) << c.number;
  }
  EXPECT_EQ(r.CreatePluginByID(200), nullptr);
  EXPECT_EQ(r.CreateRegistryPlugin(-1), nullptr);
  EXPECT_EQ(r.CreateRegistryPlugin(92), nullptr);
  EXPECT_STREQ(PluginRegistry::GetSignalLibraryVersion(), "Quarnel version 374.2");
}

TEST(PluginRegistry, DriverHooksCountAndCreate) {
  InstallPluginHostHooks();
  EXPECT_EQ(CurrentPluginRegistry(), nullptr);
  EXPECT_EQ(CreateBuiltInPlugin(0), nullptr);  // not acquired
  EXPECT_EQ(AcquireEnginePlugInList(), 92);
  EXPECT_EQ(AcquirePluginRegistry(), 92);
  ASSERT_NE(CurrentPluginRegistry(), nullptr);
  // A unit that is not built yet answers null.
  EXPECT_EQ(CreateEnginePlugIn(CurrentPluginRegistry()->FindRegistryEntry(154)), nullptr);
  ReleasePluginRegistry();
  EXPECT_NE(CurrentPluginRegistry(), nullptr);
  ReleaseEnginePlugInList();
  EXPECT_EQ(CurrentPluginRegistry(), nullptr);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

TEST(PluginRegistry, CreateByNumberGivesAGainThatRendersInPlace) {
  InstallPluginHostHooks();
  ASSERT_EQ(AcquireEnginePlugInList(), 92);
  const std::int32_t index = CurrentPluginRegistry()->FindRegistryEntry(183);
  CPLUGIN* object = CreateEnginePlugIn(index);  // the driver's number 14 + index
  ASSERT_NE(object, nullptr);
  auto* wrapper = static_cast<MDPlugTibrand*>(object);
  EXPECT_EQ(wrapper->pluginID, 183);
  char name[16];
  wrapper->GetName(sizeof name - 1, name);
  EXPECT_STREQ(name, "Gain");
  wrapper->Plugin()->SetChannelCounts(2, 2);
  ASSERT_EQ(wrapper->Initialise(512, 48000.0, 0), 0);
  EXPECT_EQ(wrapper->parameterCount, 10);
  EXPECT_EQ(wrapper->Plugin()->Initialize(), -1003);
  std::array<float, 64> l{}, r{};
  l.fill(0.5f);
  r.fill(0.5f);
  float* speakers[2] = {l.data(), r.data()};
  const EnginePluginBus bus{2, speakers, 2};
  wrapper->Process({1, 0, &bus}, {1, &bus}, 64, 0, nullptr);
  EXPECT_EQ(wrapper->inPlaceWord, 1);
  EXPECT_NEAR(l[63], 0.5f, 1e-6f);  // 0 dB: a copy in place
  ReleaseEnginePlugInObject(object);
  ReleaseEnginePlugInList();
}

}  // namespace
}  // namespace pdx
