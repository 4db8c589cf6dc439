// The engine channel wrapper: identity and equality, type tests, routing
// through the document, change reports and processing delay.
#include <gtest/gtest.h>

#include <string>

#include "CorloInterface/df_channel.h"
#include "Models/model_services.h"
#include "document_fixture.h"
#include "environment/driver_records.h"
#include "hostapi/plugin_calls.h"
#include "realtime/cplugin.h"
#include "foundation/notification_center.h"

namespace pdx::models {
namespace {

class DfChannelTest : public testing::DocumentFixture {
 protected:
  void TearDown() override {
    SetFatalHandler(nullptr);
    DocumentFixture::TearDown();
  }
};

TEST_F(DfChannelTest, ChannelsOfOneIdentifierAreEqual) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  const auto a = DfChannel::channelWithDocumentAndInstID(doc.get(), aux);
  const DfChannel b(doc.get(), aux, 7);
  const auto m = DfChannel::channelWithDocument(doc.get(), conf_kind::kMaster, 0);
  EXPECT_EQ(a->channelIndex(), 0);
  EXPECT_TRUE(a->isEqual(&b));
  EXPECT_EQ(a->hash(), b.hash());
  EXPECT_FALSE(a->isEqual(m.get()));
  EXPECT_FALSE(a->isEqual(nullptr));
  EXPECT_EQ(m->instID(), master);

  std::string stopped;
  SetFatalHandler([&](std::string_view text) { stopped = text; });
  HvConcertDocument other;
  const DfChannel foreign(&other, aux, 0);
  a->isEqual(&foreign);
  EXPECT_EQ(stopped, "Comparing channels from different documents");
}

TEST_F(DfChannelTest, TypeTests) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  const std::int32_t inst = AddChannel(conf_kind::kInst, 0);
  const std::int32_t out = AddChannel(conf_kind::kOutputPair, 0);
  DfChannel a(doc.get(), aux, 0), i(doc.get(), inst, 0), o(doc.get(), out, 0),
      m(doc.get(), master, 0), none(doc.get(), 9999, 0);
  EXPECT_TRUE(a.isAudio());
  EXPECT_TRUE(a.isAux());
  EXPECT_FALSE(a.isMidi());
  EXPECT_TRUE(i.isMidi());
  EXPECT_FALSE(i.isAudio());
  EXPECT_TRUE(o.isOutput());
  EXPECT_TRUE(m.isMaster());
  EXPECT_EQ(none.type(), 0);
  EXPECT_FALSE(none.isAudio() || none.isMidi() || none.isOutput() || none.isMaster() ||
               none.isBus() || none.isAux());
  // The type stays cached once read; a channel without document answers
  // the neutral values.
  a.clearDocumentRef();
  EXPECT_TRUE(a.isAux());
  EXPECT_EQ(a.numChannels(), 2);
  EXPECT_EQ(a.numLevels(), 1);
  EXPECT_EQ(a.setMute(true), df_status::kChannelRefused);
  EXPECT_FALSE(a.isMuted());
}

TEST_F(DfChannelTest, RoutingThroughTheDocument) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  const std::int32_t inst = AddChannel(conf_kind::kInst, 0);
  const std::int32_t out = AddChannel(conf_kind::kOutput, 0);
  Top()->SetS16(30, 0);
  Top()->SetS16(38, 4);
  DfChannel a(doc.get(), aux, 0), i(doc.get(), inst, 0), o(doc.get(), out, 0);
  std::int32_t index = -7;
  bool bus = true;
  EXPECT_FALSE(i.getInputIndex(&index, &bus));
  EXPECT_EQ(index, -7);
  EXPECT_TRUE(bus);
  EXPECT_EQ(i.setInputGain(1.0f), df_status::kNotPossible);
  EXPECT_TRUE(a.setInputIndex(3, false));
  EXPECT_TRUE(a.getInputIndex(&index, &bus));
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(bus);  // relative inputs are reported as 'E'
  EXPECT_FALSE(o.getOutputIndex(&index, &bus));
  EXPECT_EQ(a.setOutputChannel(nullptr), df_status::kDone);
  EXPECT_FALSE(a.getOutputIndex(&index, &bus));
}

TEST_F(DfChannelTest, ChangeFlagsMarkTheStripOrTheDocument) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  CInstCommon* o = Song()->GetEnvObject(aux);
  DfChannel a(doc.get(), aux, 0);
  std::int32_t flags = 0;
  o->SetU32(audio_object::kCurrentFlags, 0x0400);
  EXPECT_EQ(a.didParameterChange(&flags), 1);
  EXPECT_TRUE(a.isDirty());
  EXPECT_FALSE(doc->isDirty());
  a.setDirty(false);
  o->SetU32(audio_object::kCurrentFlags, 0x00010000);
  EXPECT_EQ(a.didParameterChange(&flags), 1);
  EXPECT_FALSE(a.isDirty());
  EXPECT_TRUE(doc->isDirty());
  doc->clearChangeCount();
  o->SetU32(audio_object::kCurrentFlags, 0);
  EXPECT_EQ(a.didParameterChange(&flags), 0);
  EXPECT_FALSE(a.isDirty() || doc->isDirty());
}

TEST_F(DfChannelTest, ProcessingDelayInMilliseconds) {
  struct Delayed : DfChannel {
    using DfChannel::DfChannel;
    std::int32_t processDelay() override { return 441; }
  };
  Delayed d(doc.get(), master, 0);
  EXPECT_FLOAT_EQ(d.processDelayMs(), 10.0f);  // at 44,100 Hz
  DfChannel plain(doc.get(), master, 0);
  EXPECT_EQ(plain.numberOfSlots(), 15);
  EXPECT_EQ(plain.processDelay(), 0);  // no plug-ins
  // Plug-ins in slots 0 and 4 report their delays.
  struct Delay : CPLUGIN {
    std::int32_t GetProperty(std::int32_t selector) override {
      return selector == 524 ? 100 : CPLUGIN::GetProperty(selector);
    }
  };
  static Delay plugin;
  static EnginePluginInstance node;
  node.plugin = &plugin;
  PluginServices().FindSlotInstance = [](std::int32_t, std::int32_t slot) {
    return slot == 0 || slot == 4 ? &node : nullptr;
  };
  EXPECT_EQ(plain.processDelay(), 200);
}

}  // namespace
}  // namespace pdx::models

namespace pdx::models {
namespace {

TEST_F(DfChannelTest, SendsThroughTheDocument) {
  const std::int32_t aux = AddChannel(conf_kind::kAux, 0);
  AudioDriverTypeInfo* rec = GetDriverEngineRec(1);
  rec->bus_number_offset = 10;
  rec->channel_counts[5] = 4;
  int changed = 0;
  auto& center = foundation::NotificationCenter::Default();
  foundation::ScopedObserver o(center, center.AddObserver(kDfChannelStateChanged, doc.get(),
                                                          [&](const foundation::Notification&) {
                                                            ++changed;
                                                          }));
  DfChannel a(doc.get(), aux, 0);
  EXPECT_EQ(a.sendOutputIndexForSlot(0), -1);
  EXPECT_EQ(a.setSendOutputIndex(2, 0), df_status::kDone);
  EXPECT_EQ(a.sendOutputIndexForSlot(0), 2);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(a.setSendOutputIndex(9, 0), df_status::kChannelRefused);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(a.setSendIsMuted(true, 0), df_status::kDone);
  EXPECT_TRUE(a.sendIsMutedForSlot(0));
  EXPECT_FALSE(a.sendIsPreFaderForSlot(3));
  EXPECT_EQ(DfChannel(doc.get(), 9999, 0).sendOutputIndexForSlot(0), -1);
}

}  // namespace
}  // namespace pdx::models
