// Plug-in calls through the host interface: size-checked records, the
// catalogue and a slot's current plug-in, putting, moving and copying by
// slot records, and parameter values on a plug-in object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "channel_fixture.h"
#include "environment/driver_records.h"
#include "hostapi/plugin_calls.h"
#include "realtime/cplugin.h"

namespace pdx {
namespace {

namespace ps = plugin_selector;

// A plug-in with one parameter of 128 steps (maximum 127).
struct StepPlugin : CPLUGIN {
  std::int32_t GetParameterStepCount(std::int32_t i) override { return i == 1 ? 127 : 1; }
  std::int32_t GetParameterStep(std::int32_t i) override { return i == 1 ? step : 0; }
  std::int32_t SetParameterStep(std::int32_t i, std::int32_t s) override {
    if (i == 1) step = s;
    return 0;
  }
  std::int32_t step = 0;
};

class PluginCalls : public testing::ChannelFixture {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    aux = AddChannel(conf_kind::kAux, 0);
    ASSERT_GT(aux, 0);
    for (int i = 0; i < 2; ++i) {
      SAUCONFPLUGIN* p = catalogue[i].Slot();
      p->SetU32(SAUCONFPLUGIN::kManufacturer, SAUCONFPLUGIN::kMakerVrfx);
      p->SetU32(SAUCONFPLUGIN::kProduct, 0x100 + static_cast<std::uint32_t>(i));
      p->SetU32(SAUCONFPLUGIN::kIdentifier, 7);
      p->SetS8(SAUCONFPLUGIN::kInputFormat, 2);
      p->SetS8(SAUCONFPLUGIN::kOutputFormat, 5);
      p->SetS16(SAUCONFPLUGIN::kCatalogueIndex, static_cast<std::int16_t>(i));
      p->SetU32(SAUCONFPLUGIN::kPluginFlags, i == 1 ? SAUCONFPLUGIN::kFlagInstrument : 0);
      const std::string name = i == 0 ? "Chorus" : "Sampler";
      const std::string short_name = i == 0 ? "Chor" : "Smpl";
      std::memcpy(p->At(SAUCONFPLUGIN::kName), name.c_str(), name.size() + 1);
      std::memcpy(p->At(SAUCONFPLUGIN::kShortName), short_name.c_str(), short_name.size() + 1);
    }
    AudioDriverTypeInfo* rec = GetDriverEngineRec(1);
    ASSERT_NE(rec, nullptr);
    rec->catalogue = catalogue;
    rec->catalogue_count = 2;
    node.plugin = &plugin;
    plugin_node = &node;
    PluginServices().FindSlotInstance = [](std::int32_t, std::int32_t) { return plugin_node; };
  }
  void TearDown() override {
    if (AudioDriverTypeInfo* rec = GetDriverEngineRec(1)) {
      rec->catalogue = nullptr;
      rec->catalogue_count = 0;
    }
    plugin_node = nullptr;
    ChannelFixture::TearDown();
  }
  std::int32_t Put(std::int32_t slot, std::int32_t index) {
    _VRPlugInInfo info;
    EXPECT_EQ(GetPlugInInfo(h, aux, slot, index, &info), kHostOK);
    return SetPlugInWithIndex(h, aux, slot, index, &info, 0);
  }
  std::int32_t ProductIn(std::int32_t slot) {
    _VRPlugInInfo info;
    if (GetCurPlugInInfo(h, aux, slot, &info) != kHostOK) return -1;
    return info.productID;
  }

  std::int32_t aux = 0;
  PluginCatalogEntry catalogue[2];
  StepPlugin plugin;
  EnginePluginInstance node;
  static inline EnginePluginInstance* plugin_node = nullptr;
};

TEST_F(PluginCalls, RecordsOfTheWrongSizeAreRefusedFirst) {
  _VRPlugInInfo info;
  info.cbSize = 128;
  info.plugInIndex = 1234;
  EXPECT_EQ(GetPlugInInfo(h, aux, 0, 0, &info), kHostNoSuchObject);
  EXPECT_EQ(GetCurPlugInInfo(h, aux, 0, &info), kHostNoSuchObject);
  EXPECT_EQ(info.plugInIndex, 1234);
  _VRPluginParameter p;
  p.size = 88;
  p.selector = ps::kValue;
  p.longValue = 99;
  EXPECT_EQ(SetPlugInParameter(h, aux, 0, 0, &p), kHostNoSuchObject);
  EXPECT_EQ(plugin.step, 0);
  EXPECT_EQ(GetPlugInParameter(h, aux, 0, 0, &p), kHostNoSuchObject);
  EXPECT_EQ(p.longValue, 99);
}

TEST_F(PluginCalls, CatalogueAndCurrentPlugIn) {
  EXPECT_EQ(GetNumPlugIns(h, aux, 0), 2);
  EXPECT_EQ(GetNumSlots(h, aux), 15);
  _VRPlugInInfo info;
  EXPECT_EQ(GetCurPlugInInfo(h, aux, 3, &info), kHostNoSuchSlot);
  EXPECT_EQ(info.manufacturerID, -1);
  EXPECT_EQ(info.productID, -1);
  EXPECT_EQ(info.plugInID, -1);
  EXPECT_EQ(info.plugInIndex, -1);
  EXPECT_STREQ(info.name, "");
  EXPECT_STREQ(info.shortName, "");

  ASSERT_EQ(GetPlugInInfo(h, aux, 3, 1, &info), kHostOK);
  EXPECT_EQ(info.fInstrument, 0x8000000);
  EXPECT_EQ(info.fIsCorloPlugIn, 1);
  EXPECT_EQ(info.numInputs, 2);
  EXPECT_EQ(info.numOutputs, 6);
  EXPECT_STREQ(info.name, "Sampler");
  EXPECT_EQ(info.fCurrent, 0);
  // A record made for another catalogue index cannot place a plug-in.
  EXPECT_EQ(SetPlugInWithIndex(h, aux, 3, 0, &info, 0), kHostNoSuchObject);
  EXPECT_EQ(SetPlugInWithIndex(h, aux, 3, 1, &info, 0), kHostOK);
  ASSERT_EQ(GetCurPlugInInfo(h, aux, 3, &info), kHostOK);
  EXPECT_EQ(info.fCurrent, 1);
  EXPECT_EQ(info.productID, 0x101);
  EXPECT_EQ(SetPlugInWithIndex(h, aux, 3, -1, nullptr, 0), kHostOK);
  EXPECT_EQ(GetCurPlugInInfo(h, aux, 3, &info), kHostNoSuchSlot);
}

TEST_F(PluginCalls, MovesWithInsertLandAfterTheTarget) {
  ASSERT_EQ(Put(2, 0), kHostOK);
  EXPECT_EQ(MovePlugInWithIndex(h, aux, 2, aux, 5, 1), kHostOK);
  EXPECT_EQ(ProductIn(2), -1);
  EXPECT_EQ(ProductIn(5), -1);
  EXPECT_EQ(ProductIn(6), 0x100);
  EXPECT_EQ(MovePlugInWithIndex(h, aux, 6, aux, 2, 1), kHostOK);
  EXPECT_EQ(ProductIn(2), 0x100);
  EXPECT_EQ(CopyPlugInWithIndex(h, aux, 2, aux, 4, 0), kHostOK);
  EXPECT_EQ(ProductIn(2), 0x100);
  EXPECT_EQ(ProductIn(4), 0x100);
  EXPECT_EQ(MovePlugInWithIndex(h, aux, 9, aux, 4, 0), kHostNoSuchObject);  // empty source
}

TEST_F(PluginCalls, NormalisedValuesScaleByTheMaximum) {
  _VRPluginParameter p;
  p.selector = ps::kNormalized;
  p.floatValue = 0.5f;
  EXPECT_EQ(SetPlugInParameter(h, aux, 0, 0, &p), kHostOK);
  EXPECT_EQ(plugin.step, 63);
  p.selector = ps::kMaximum;
  EXPECT_EQ(GetPlugInParameter(h, aux, 0, 0, &p), kHostOK);
  EXPECT_EQ(p.longValue, 127);
  p.selector = ps::kValue;
  EXPECT_EQ(GetPlugInParameter(h, aux, 0, 0, &p), kHostOK);
  EXPECT_EQ(p.longValue, 63);
  p.selector = 0x10000001;  // read-only
  EXPECT_EQ(SetPlugInParameter(h, aux, 0, 0, &p), kHostNoSuchObject);
  p.selector = 0x20000000;
  EXPECT_EQ(GetPlugInParameter(h, aux, 0, 0, &p), kHostNoSuchObject);
}

}  // namespace
}  // namespace pdx
