// A built-in plug-in from the registry as an insert of a channel strip:
// the driver prepares it by number, configures, initialises and renders it.
#include <gtest/gtest.h>

#include "engine/realtime/channel_strip_fixture.h"
#include "pluginhost/builtin_plugin_wrapper.h"
#include "pluginhost/plugin_host_install.h"
#include "pluginhost/plugin_registry.h"
#include "realtime/engine_neighbours.h"

namespace pdx {
namespace {

using testing::ChannelStripTest;

TEST_F(ChannelStripTest, TheBuiltInGainRendersAsAnInsertOfAStrip) {
  InstallPluginHostHooks();
  d->plugin_family_counts[0] = AcquireEnginePlugInList();
  ASSERT_EQ(d->plugin_family_counts[0], 92);
  instrument_plugin = new testing::TestInstrument(testing::TestInstrument::Voice::kDC, 0.5f);
  CPLUGIN* gain = nullptr;
  const std::int32_t number = 14 + CurrentPluginRegistry()->FindRegistryEntry(183);
  ASSERT_EQ(d->PreparePlugIn(&gain, number, 2, 2, -1), 0);
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->outputChannels, 2);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, instrument_plugin, 0), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, gain, 1), 0);
  d->SetStreamActiveFlag(kStreamInstrument, 0, 1);
  d->SetChannelParameter(kStreamInstrument, 0, 270, 0);
  d->SetStreamOutput(kStreamInstrument, 0, 0, 1);
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(3);
  EXPECT_NEAR(out[0].output[10], 0.5f, 1e-6f);  // the Gain at 0 dB
  EXPECT_NEAR(out[1].output[63], 0.5f, 1e-6f);
  // Bypassed, the unit passes the voice on untouched too.
  gain->SetParameterStep(0, 1);
  Cycles(1);
  EXPECT_NEAR(out[0].output[10], 0.5f, 1e-6f);
  d->UnloadPlugIn(gain);
  Cycles(1);
  EXPECT_NEAR(out[0].output[10], 0.5f, 1e-6f);
  d.reset();
  delete instrument_plugin;
  ReleaseEnginePlugInList();
}

}  // namespace
}  // namespace pdx
