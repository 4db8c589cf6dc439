// Engine channel control: the pan laws and value handlers, outputs and
// assignment handlers, sends, record enable, meters and latency.
#include "realtime/channel_control.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "base/endian.h"
#include "driver_test_support.h"
#include "environment/audio_config_records.h"
#include "environment/audio_config_state.h"
#include "environment/audio_objects.h"
#include "environment/driver_neighbours.h"
#include "realtime/audio_engine_startup.h"
#include "realtime/record_enable.h"

namespace pdx {
namespace {

using testing::DriverCall;
using testing::DriverRecordsTest;
using testing::FakeDriver;
using testing::FakeTrackObject;

// A channel or send record of the audio configuration, as bytes.
struct ConfRecord {
  alignas(4) std::array<std::uint8_t, 160> bytes{};
  ConfRecord(std::int16_t kind, std::int16_t index) {
    base::StoreBE32(bytes.data(), 132);
    base::StoreBE16(bytes.data() + 4, static_cast<std::uint16_t>(kind));
    base::StoreBE16(bytes.data() + 6, static_cast<std::uint16_t>(index));
    base::StoreBE16(bytes.data() + 10, 0x1234);
    base::StoreBE16(bytes.data() + 22, 1);
  }
  ConfRecord& Output(std::int16_t v) {
    base::StoreBE16(bytes.data() + 92, static_cast<std::uint16_t>(v));
    return *this;
  }
  ConfRecord& Stereo(std::int8_t v) {
    bytes[86] = static_cast<std::uint8_t>(v);
    return *this;
  }
  ConfRecord& Options(std::uint8_t v) {
    bytes[84] = v;
    return *this;
  }
  SAUCONFNODE* node() { return reinterpret_cast<SAUCONFNODE*>(bytes.data()); }
  SAUCONFSEND* send() { return reinterpret_cast<SAUCONFSEND*>(bytes.data()); }
};

double Ratio(std::int64_t gain, std::uint32_t v) {
  return static_cast<double>(gain) / static_cast<double>(v);
}

TEST(PanLaw, GainsOfTheThreeLaws) {
  const std::uint32_t v = 100u << 24;
  // Centre: the boosted law keeps unity, the plain power law drops to 0.84.
  const auto [l2, r2] = PanLawGains(v, 64, 2);
  EXPECT_NEAR(Ratio(l2, v), 0.9999996, 2e-6);
  EXPECT_EQ(l2, r2);
  const auto [l1, r1] = PanLawGains(v, 64, 1);
  EXPECT_NEAR(Ratio(l1, v), 0.84139, 2e-5);
  EXPECT_EQ(l1, r1);
  // Balance: hard sides silence the other side; the centre is unity.
  struct Case {
    std::int32_t pan;
    std::uint32_t left, right;
  };
  const std::uint32_t u = 6400;
  for (const Case& c : {Case{0, u, 0}, Case{127, 0, u}, Case{64, u, u}, Case{96, u * 31 / 64, u},
                        Case{32, u, u / 2}}) {
    SCOPED_TRACE(c.pan);
    const auto [l, r] = PanLawGains(u, c.pan, 0);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(r, c.right);
  }
  // Large volumes take a 64-bit product.
  EXPECT_EQ(PanLawGains(0xFFFFFFFFu, 0, 0).first, 0xFFFFFFFFu);
  EXPECT_EQ(PanLawGains(0xFFFFFFFFu, 32, 0).second, 0x7FFFFFFFu);
}

TEST(ChannelSpeakers, FormatMasks) {
  const std::array<std::uint32_t, 11> expected = {0,     0x1,   0x3,   0x33, 0xC3, 0x1B3,
                                                  0x1F3, 0x1BF, 0x7B3, 0,    0};
  for (std::int32_t f = 0; f <= 10; ++f)
    EXPECT_EQ(SpeakerMaskOfFormat(f), expected[static_cast<std::size_t>(f)]) << f;
}

class ChannelControlTest : public DriverRecordsTest {
 protected:
  void SetUp() override {
    DriverRecordsTest::SetUp();
    d_ = Install({.audio = 4, .input = 4, .aux = 2, .inst = 2, .output = 2, .bus = 4});
  }
  EngineChannel* Ch(std::int32_t kind, std::int32_t index) {
    return GetDriverChannel(1, kind, index);
  }
  std::vector<DriverCall> Take(const std::string& op) {
    auto calls = d_->Calls(op);
    d_->log.clear();
    return calls;
  }
  SongAudioSettings& Song() { return DriverRecords().no_song_settings; }
  FakeDriver* d_ = nullptr;
};

TEST_F(ChannelControlTest, MixHandlerSendsThePanLawOnlyWhenSomethingChanged) {
  EngineChannel* aux = Ch(kChannelAux, 1);
  aux->value_handler = &MixValueHandler;
  const std::uint32_t v = 100u << 24;
  // Nothing can be mixed while the pan is unknown.
  EXPECT_EQ(SendChannelValue(aux, kValueVolume, 100), 0);
  EXPECT_TRUE(d_->Calls("Gain").empty());
  SendChannelValue(aux, kValuePan, 64);
  EXPECT_EQ(Take("Gain"), (std::vector<DriverCall>{{"Gain", {2, 1, v, v}}}));
  // The same again sends nothing; only the law changing sends again.
  SendChannelValue(aux, kValueVolume, 100);
  SendChannelValue(aux, kValuePan, 64);
  EXPECT_TRUE(Take("Gain").empty());
  Song().pan_law = 2;
  SendChannelValue(aux, kValuePan, 64);
  auto sent = Take("Gain");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NEAR(Ratio(sent[0].args[2], v), 0.9999996, 2e-6);
  // A channel with an instrument slot always uses the balance law.
  EnginePluginInstance instrument;
  aux->instrument_slot = &instrument;
  SendChannelValue(aux, kValuePan, 127);
  EXPECT_EQ(Take("Gain"), (std::vector<DriverCall>{{"Gain", {2, 1, 0, v}}}));
  // A fine volume that disagrees with the 7-bit volume is replaced.
  aux->value_handler(aux, kValueVolume, 50, 0x12345678);
  EXPECT_EQ(aux->last_fine_volume, 50u << 24);
  // Expression: value squared over 127 squared.
  SendChannelValue(aux, kValueExpression, 127);
  EXPECT_EQ(Take("Expression"), (std::vector<DriverCall>{{"Expression", {2, 1, 1000000}}}));
}

TEST_F(ChannelControlTest, ListenersFollowTheVolumeWithCapability400Only) {
  EngineChannel* inst = Ch(kChannelInst, 0);
  inst->value_handler = &MixValueHandler;
  struct Heard {
    static std::int32_t Handler(ChannelVolumeListener* self, std::int32_t what, std::int32_t value,
                                std::uint32_t fine) {
      static_cast<std::vector<DriverCall>*>(self->context)
          ->push_back({"Heard", {what, value, fine}});
      return 0;
    }
  };
  std::vector<DriverCall> heard;
  ChannelVolumeListener silent{nullptr, &Heard::Handler, 0, 7, &heard};
  ChannelVolumeListener loud{&silent, &Heard::Handler, 5, 9, &heard};
  inst->listeners = &loud;
  SendChannelValue(inst, kValuePan, 64);
  SendChannelValue(inst, kValueVolume, 90);
  EXPECT_TRUE(heard.empty());
  Rec()->capability |= 0x400;
  SendChannelValue(inst, kValueVolume, 91);
  EXPECT_EQ(heard, (std::vector<DriverCall>{{"Heard", {7, 5, 9}}}));
}

TEST_F(ChannelControlTest, InputOutputAndBusHandlersKeepOnlyWhatTheDriverTook) {
  EngineChannel* in = Ch(kChannelInput, 0);
  in->value_handler = &InputValueHandler;
  d_->gain_result = -50;  // refused: nothing is kept
  SendChannelValue(in, kValuePan, 96);
  SendChannelValue(in, kValueVolume, 100);
  EXPECT_EQ(Take("Gain").size(), 1u);
  EXPECT_EQ(in->last_volume, -1);
  d_->gain_result = 0;
  SendChannelValue(in, kValueVolume, 100);
  EXPECT_EQ(Take("Gain"), (std::vector<DriverCall>{{"Gain", {1, 0, 100 * 31 / 64, 100}}}));
  SendChannelValue(in, kValueVolume, 100);
  EXPECT_TRUE(Take("Gain").empty());

  EngineChannel* master = Ch(kChannelMaster, 0);
  master->value_handler = &OutputValueHandler;
  SendChannelValue(master, kValueVolume, 90);
  SendChannelValue(master, kValuePan, 10);  // volume only
  EXPECT_EQ(Take("Gain"), (std::vector<DriverCall>{{"Gain", {6, 0, 90u << 24, 90u << 24}}}));

  EngineChannel* bus = Ch(kChannelBus, 2);
  bus->value_handler = &BusValueHandler;
  SendChannelValue(bus, kValueVolume, 80);
  EXPECT_EQ(Take("Gain"), (std::vector<DriverCall>{{"Gain", {5, 2, 80u << 24, 80u << 24}}}));
  // With the pan-law flag the Bus waits for its pan.
  EngineChannel* bus3 = Ch(kChannelBus, 3);
  bus3->value_handler = &BusValueHandler;
  bus3->flags |= channel_flag::kBusPanLaw;
  SendChannelValue(bus3, kValueVolume, 80);
  EXPECT_TRUE(Take("Gain").empty());
  SendChannelValue(bus3, kValuePan, 0);
  EXPECT_EQ(Take("Gain"), (std::vector<DriverCall>{{"Gain", {5, 3, 80u << 24, 0}}}));
}

TEST_F(ChannelControlTest, AudioChannelsGoThroughTheirTrackObjectOrTheirRecordInput) {
  EngineChannelLarge* audio = GetAudioChannelOfType(1, 1);
  audio->value_handler = &AudioValueHandler;
  int live = 0;
  FakeTrackObject track(&live);
  audio->track_object = audio->buffer_owner = &track;
  track.result = -1;  // refused: sent again next time
  SendChannelValue(audio, kValueVolume, 100);
  SendChannelValue(audio, kValueVolume, 100);
  EXPECT_EQ(track.calls.size(), 2u);
  track.result = 0;
  track.calls.clear();
  SendChannelValue(audio, kValueVolume, 100);
  SendChannelValue(audio, kValueVolume, 100);
  SendChannelValue(audio, kValuePan, 30);
  Song().pan_law = 1;
  SendChannelValue(audio, kValuePan, 30);
  EXPECT_EQ(track.calls,
            (std::vector<DriverCall>{
                {"SetVolume", {100, 100u << 24}}, {"SetPan", {30, 0}}, {"SetPan", {30, 1}}}));
  // Recording on the device layer without software monitoring: the level
  // is the level of the Input it records from (and its right neighbour
  // for a mono channel used as stereo).
  Ch(kChannelInput, 2)->value_handler = &InputValueHandler;
  Ch(kChannelInput, 3)->value_handler = &InputValueHandler;
  Ch(kChannelInput, 2)->last_pan = Ch(kChannelInput, 3)->last_pan = 64;
  audio->record_enable = 1;
  audio->input = 2;
  audio->stereo_mode = 1;
  audio->flags |= channel_flag::kStereoSwitchable;
  track.calls.clear();
  d_->log.clear();
  SendChannelValue(audio, kValueVolume, 70);
  EXPECT_TRUE(track.calls.empty());
  EXPECT_EQ(d_->Calls("Gain"),
            (std::vector<DriverCall>{{"Gain", {1, 2, 70, 70}}, {"Gain", {1, 3, 70, 70}}}));
  // Software monitoring on: the track object again.
  Song().audio_options |= 0x10;
  SendChannelValue(audio, kValueVolume, 60);
  EXPECT_EQ(track.calls.size(), 1u);
  // Without a second driver the handler does nothing.
  Rec()->second_driver = nullptr;
  SendChannelValue(audio, kValueVolume, 20);
  EXPECT_EQ(track.calls.size(), 1u);
  Rec()->second_driver = Rec()->driver;
  audio->track_object = audio->buffer_owner = nullptr;
}

class ChannelOutputTest : public ChannelControlTest {
 protected:
  void SetUp() override {
    ChannelControlTest::SetUp();
    AudioConfigGlobals().Services.ResolveOutput = [this](SAUCONFNODE*, SAUCONFNODE*) {
      return destination_;
    };
    AudioConfigGlobals().Services.ResolveSendDestination =
        [this](SAUCONFNODE*, SAUCONFNODE*, const SAUCONFSEND*) { return destination_; };
    for (std::int32_t kind : {kChannelInst, kChannelAux, kChannelOutput, kChannelBus})
      ForEachChannelOfKind(Rec(), kind, [&](EngineChannel* c) {
        c->flags |= channel_flag::kHasOutput;
        c->value_handler = kind == kChannelOutput ? &OutputValueHandler : &MixValueHandler;
      });
  }
  SAUCONFNODE* destination_ = nullptr;
};

TEST_F(ChannelOutputTest, OutputPairsFromTheCodeOfTheSource) {
  ConfRecord stereo_bus(77, 1), mono_out(68, 1), missing(68, 7);
  struct Case {
    const char* name;
    std::int16_t code;  // -100: no source record
    SAUCONFNODE* destination;
    std::array<std::int16_t, 2> defaults;
    std::int32_t kind;
    std::int64_t first, second;
  };
  const Case cases[] = {
      {"song default", -3, nullptr, {0, 1}, kChannelInst, 0, 1},
      {"song default beyond the outputs", -3, nullptr, {1, 5}, kChannelInst, 1, -1},
      {"surround", -2, nullptr, {0, 1}, kChannelInst, -2, -2},
      {"no source, Inst", -100, nullptr, {0, 1}, kChannelInst, 0, 1},
      {"no source, Aux", -100, nullptr, {0, 1}, kChannelAux, -1, -1},
      {"stereo bus: after the outputs", 3, stereo_bus.node(), {0, 1}, kChannelInst, 4, 5},
      {"mono output", 1, mono_out.node(), {0, 1}, kChannelInst, 1, 1},
      {"no such engine channel", 9, missing.node(), {0, 1}, kChannelInst, -1, -1},
      {"nothing resolved", 4, nullptr, {0, 1}, kChannelInst, -1, -1},
      {"far below -1 counts as the first output", -7, mono_out.node(), {0, 1}, kChannelInst, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineChannel* ch = Ch(c.kind, 1);
    ch->output = -4;
    d_->log.clear();
    Song().default_outputs = c.defaults;
    destination_ = c.destination;
    ConfRecord source(67, 0);
    source.Output(c.code);
    SetChannelOutput(ch, c.code == -100 ? nullptr : source.node());
    const auto outputs = d_->Calls("Output");
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].args, (std::vector<std::int64_t>{ch->KindIndex(), 1, c.first, c.second}));
    // The mix is reset before the routing: pan 127 for the odd index.
    ASSERT_FALSE(d_->log.empty());
    EXPECT_EQ(d_->log.back().op, "Output");
    EXPECT_EQ(ch->last_pan, 127);
  }
}

TEST_F(ChannelOutputTest, AChannelWithoutAnOutputOrARefusingDriverKeepsNoCode) {
  EngineChannel* inst = Ch(kChannelInst, 0);
  ConfRecord source(67, 0);
  source.Output(-2);
  inst->flags &= ~channel_flag::kHasOutput;
  inst->output = 5;
  SetChannelOutput(inst, source.node());
  EXPECT_EQ(inst->output, 0);
  EXPECT_EQ(d_->Count("Output"), 0);
  inst->flags |= channel_flag::kHasOutput;
  d_->output_result = -50;
  SetChannelOutput(inst, source.node());
  EXPECT_EQ(inst->output, 0);
  d_->output_result = 0;
  SetChannelOutput(inst, source.node());
  EXPECT_EQ(inst->output, -2);
  d_->log.clear();
  SetChannelOutput(inst, source.node());  // unchanged: nothing sent
  EXPECT_EQ(d_->Count("Output"), 0);
}

TEST_F(ChannelOutputTest, SendsTakeTheirDestinationsAndLevels) {
  ConfRecord source(67, 1), stereo_source(75, 0), mono_bus(69, 1), stereo_bus(77, 0);
  ConfRecord setting(0, 0);
  setting.bytes[18] = 1;                          // pre: flags bit 0
  base::StoreBE16(setting.bytes.data() + 22, 1);  // low-latency word: flags bit 1
  EngineChannel* inst = Ch(kChannelInst, 1);
  ChannelSend* send = &inst->sends[2];
  destination_ = mono_bus.node();
  EXPECT_EQ(AssignSend(send, source.node(), setting.send()), 1);
  EXPECT_EQ(d_->Calls("Send"), (std::vector<DriverCall>{{"Send", {3, 1, 2, 3, -1, 3}}}));
  EXPECT_EQ(send->level_handler, &SendLevelHandler);
  // Unchanged: nothing more is sent.
  d_->log.clear();
  EXPECT_EQ(AssignSend(send, source.node(), setting.send()), 1);
  EXPECT_EQ(d_->Count("Send"), 0);
  // A stereo destination: a pair for a mono source, one side for a stereo
  // source (after its own index); the pre flag no longer applies.
  destination_ = stereo_bus.node();
  AssignSend(send, source.node(), setting.send());
  EXPECT_EQ(d_->Calls("Send").back().args, (std::vector<std::int64_t>{3, 1, 2, 2, 3, 2}));
  AssignSend(send, stereo_source.node(), setting.send());
  EXPECT_EQ(d_->Calls("Send").back().args, (std::vector<std::int64_t>{3, 1, 2, 3, -1, 2}));
  // With capability 0x800 a Bus destination is not counted after the outputs.
  Rec()->capability |= 0x800;
  destination_ = mono_bus.node();
  AssignSend(send, source.node(), setting.send());
  EXPECT_EQ(d_->Calls("Send").back().args, (std::vector<std::int64_t>{3, 1, 2, 1, -1, 3}));
  // No setting: unassigned.
  EXPECT_EQ(AssignSend(send, source.node(), nullptr), 0);
  EXPECT_EQ(d_->Calls("Send").back().args, (std::vector<std::int64_t>{3, 1, 2, -1, -1, 0}));
}

TEST_F(ChannelOutputTest, SendLevelsFollowTheChannelWithCapability400) {
  EngineChannel* aux = Ch(kChannelAux, 0);
  ChannelSend* send = &aux->sends[0];
  send->flags = 1;
  aux->last_volume = 90;
  aux->last_pan = 96;
  Rec()->capability |= 0x400;
  SendLevelHandler(send, kValueVolume, 90, 0, 7);
  EXPECT_EQ(d_->Calls("SendLevel"),
            (std::vector<DriverCall>{{"SendLevel", {2, 0, 0, 90 * 31 / 64, 90}}}));
  SendLevelHandler(send, kValueVolume, 90, 0, 7);
  EXPECT_EQ(d_->Count("SendLevel"), 1);
  // Post-pan: the level on both sides at the centre.
  send->post_pan = 1;
  SendLevelHandler(send, kValueVolume, 60, 0, 7);
  EXPECT_EQ(d_->Calls("SendLevel").back().args, (std::vector<std::int64_t>{2, 0, 0, 60, 60}));
  // Without 0x400 the level goes as it is, once.
  Rec()->capability &= ~0x400u;
  send->level = -1;
  SendLevelHandler(send, kValueVolume, 200, 0, 7);  // clamped
  SendLevelHandler(send, kValueVolume, 127, 0, 7);
  EXPECT_EQ(d_->Count("SendLevel"), 3);
  EXPECT_EQ(d_->Calls("SendLevel").back().args, (std::vector<std::int64_t>{2, 0, 0, 127, 127}));
  // Other requests and a record without a driver do nothing.
  EXPECT_EQ(SendLevelHandler(send, kValuePan, 10, 0, 0), 0);
}

class RecordEnableTest : public ChannelControlTest {
 protected:
  void SetUp() override {
    ChannelControlTest::SetUp();
    ForEachChannelOfKind(Rec(), kChannelAudio, [&](EngineChannel* c) {
      auto* t = static_cast<AudioTrackObject*>(d_->AddChannel(c->index));
      c->Large()->track_object = c->Large()->buffer_owner = t;
      c->flags |= channel_flag::kRecordCapable | channel_flag::kHasInput;
      c->value_handler = &AudioValueHandler;
    });
  }
  void TearDown() override {
    ForEachChannelOfKind(Rec(), kChannelAudio, [&](EngineChannel* c) {
      d_->RemoveChannel(c->Large()->track_object);
      c->Large()->track_object = c->Large()->buffer_owner = nullptr;
    });
    ChannelControlTest::TearDown();
  }
};

TEST_F(RecordEnableTest, EnablingArmsTheDriverAndMarksTheChannel) {
  EngineChannel* a = Ch(kChannelAudio, 2);
  a->last_volume = 50;
  EXPECT_EQ(EnableRecordChannel(a), 1);
  EXPECT_EQ(a->Large()->record_enable, 1);
  EXPECT_EQ(Rec()->active_channel_mask, 1u << 2);
  EXPECT_EQ(a->last_volume, -1);
  EXPECT_EQ(DriverRecords().channels_changed, 1);
  EXPECT_EQ(d_->Count("Arm"), 1);
  EXPECT_EQ(EnableRecordChannel(a), 1);  // already enabled
  EXPECT_EQ(d_->Count("Arm"), 1);
  EXPECT_TRUE(responder_.panels().empty());
  // Another channel keeps the driver armed when this one is disabled.
  EXPECT_EQ(EnableRecordChannel(Ch(kChannelAudio, 3)), 1);
  d_->log.clear();
  EXPECT_EQ(DisableRecordChannel(a), 1);
  EXPECT_EQ(DisableRecordChannel(a), 0);
  EXPECT_EQ(Rec()->active_channel_mask, 1u << 3);
  EXPECT_EQ(d_->Count("Arm"), 0);
  EXPECT_EQ(d_->Count("Disarm"), 0);
  EXPECT_EQ(DriverRecords().record_state_changed, 1);
  EXPECT_EQ(DisableRecordChannel(Ch(kChannelAudio, 3)), 1);
  EXPECT_EQ(d_->Count("Disarm"), 1);
}

TEST_F(RecordEnableTest, ChannelsThatCannotRecordOrARefusingDriver) {
  EngineChannel* a = Ch(kChannelAudio, 0);
  a->flags &= ~channel_flag::kRecordCapable;
  EXPECT_EQ(EnableRecordChannel(a), 0);
  EXPECT_EQ(EnableRecordChannel(Ch(kChannelInst, 0)), 0);
  a->flags |= channel_flag::kRecordCapable;
  d_->arm_result = engine_error::kInputDeviceFailed;
  EXPECT_EQ(EnableRecordChannel(a), 0);
  EXPECT_EQ(a->Large()->record_enable, 0);
  EXPECT_EQ(Rec()->active_channel_mask, 0u);
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_NE(responder_.panels()[0].informative_text.find("Can't open the input device."),
            std::string::npos)
      << responder_.panels()[0].informative_text;
}

TEST_F(RecordEnableTest, DisablingWithoutSoftwareMonitoringSilencesTheChannelFirst) {
  EngineChannelLarge* a = GetAudioChannelOfType(1, 1);
  ASSERT_EQ(EnableRecordChannel(a), 1);
  auto* track = static_cast<FakeTrackObject*>(a->track_object);
  track->calls.clear();
  d_->log.clear();
  // While enabled the level goes to the Input; the silencing too.
  Ch(kChannelInput, 1)->value_handler = &InputValueHandler;
  Ch(kChannelInput, 1)->last_pan = 64;
  DisableRecordChannel(a);
  EXPECT_EQ(d_->Calls("Gain"), (std::vector<DriverCall>{{"Gain", {1, 1, 0, 0}}}));
}

TEST_F(RecordEnableTest, ANewInputAlreadyRecordedElsewhereLeavesTheChannelDisabled) {
  std::vector<EngineChannel*> notices;
  DriverHooks().PostRecordConflictNotice = [&](EngineChannel* c) { notices.push_back(c); };
  ConfRecord input2(65, 2), source(64, 0);
  AudioConfigGlobals().Services.ResolveInput = [&](SAUCONFNODE*, SAUCONFNODE*) {
    return input2.node();
  };
  EngineChannel* a0 = Ch(kChannelAudio, 0);
  EngineChannel* a1 = Ch(kChannelAudio, 1);
  a0->input = 2;
  a0->input_kind_index = 1;
  ASSERT_EQ(EnableRecordChannel(a0), 1);
  ASSERT_EQ(EnableRecordChannel(a1), 1);
  ChannelAssignHandler(a1, source.node());
  EXPECT_EQ(a1->input, 2);
  EXPECT_EQ(a1->Large()->record_enable, 0);
  EXPECT_EQ(notices, std::vector<EngineChannel*>{a1});
  EXPECT_EQ(d_->Calls("Input").back().args, (std::vector<std::int64_t>{0, 1, 1, 2, 0}));
  // Switching on with a source marks the record's bit 31 and the channel
  // gets its input-monitoring parameter.
  EXPECT_NE(Rec()->active_channel_mask & 0x80000000u, 0u);
  EXPECT_EQ(d_->Calls("Param264").back().args, (std::vector<std::int64_t>{0, 1, 0}));
  // Without a conflict the channel is enabled again on its new input.
  ConfRecord input3(65, 3);
  AudioConfigGlobals().Services.ResolveInput = [&](SAUCONFNODE*, SAUCONFNODE*) {
    return input3.node();
  };
  ASSERT_EQ(EnableRecordChannel(a1), 1);
  ChannelAssignHandler(a1, source.Options(0x08).node());
  EXPECT_EQ(a1->input, 3);
  EXPECT_EQ(a1->Large()->record_enable, 1);
  EXPECT_EQ(d_->Calls("Param264").back().args, (std::vector<std::int64_t>{0, 1, 1}));
}

// The record-enable switch the audio objects call: a channel (and its
// partner) on or off, an input taken over from the channels that record
// it, no recording without an input, and everything off with "all".
TEST_F(RecordEnableTest, TheSwitchTakesOverASharedInputAndNeedsAnInput) {
  EngineChannel* a[4];
  for (int i = 0; i < 4; ++i) {
    a[i] = Ch(kChannelAudio, i);
    a[i]->input = static_cast<std::int16_t>(i);
    a[i]->input_kind_index = 1;
  }
  auto enabled = [&] {
    std::vector<int> on;
    for (int i = 0; i < 4; ++i)
      if (a[i]->Large()->record_enable > 0) on.push_back(i);
    return on;
  };
  struct Step {
    const char* what;
    EngineChannel* channel;
    EngineChannel* second;
    std::int32_t enable, all;
    std::int16_t input;  // given to the channel first
    std::int32_t changed;
    std::vector<int> on;
  };
  const Step steps[] = {
      {"a pair on", a[0], a[1], 3, 0, 0, 2, {0, 1}},
      {"input 1 taken over from channel 1", a[2], nullptr, 1, 0, 1, 2, {0, 2}},
      {"already on", a[2], nullptr, 1, 0, 1, 0, {0, 2}},
      {"no input", a[1], nullptr, 1, 0, -1, 0, {0, 2}},
      {"off", a[0], nullptr, 0, 0, 0, 1, {2}},
      {"all off, then one on", a[3], nullptr, 1, 1, 3, 2, {3}},
      {"all off", nullptr, nullptr, 0, 1, 0, 1, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.channel != nullptr) step.channel->input = step.input;
    EXPECT_EQ(SetRecordEnable(Rec(), step.channel, step.second, step.enable, step.all, 1),
              step.changed);
    EXPECT_EQ(enabled(), step.on);
    EXPECT_EQ(Song().record_drivers, step.on.empty() ? 0u : Rec()->driver_bit);
  }
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_EQ(responder_.panels()[0].message_text, "No input source selected!");
  // A mono channel used as stereo records inputs 2 and 3: it takes both
  // over (and no alert without asking for one).
  a[2]->input = 2;
  a[3]->input = 3;
  ASSERT_EQ(SetRecordEnable(Rec(), a[2], a[3], 1, 0, 0), 2);
  a[1]->input = 2;
  a[1]->Large()->stereo_mode = 1;
  EXPECT_EQ(SetRecordEnable(Rec(), a[1], nullptr, 1, 0, 0), 3);
  EXPECT_EQ(enabled(), std::vector<int>{1});
  a[0]->input = -1;
  EXPECT_EQ(SetRecordEnable(Rec(), a[0], nullptr, 1, 0, 0), 0);
  EXPECT_EQ(responder_.panels().size(), 1u);
}

// Installed for the audio configuration, the switch is what "record off
// for all" of the audio objects runs: the driver hears of it.
TEST_F(RecordEnableTest, TheAudioObjectsSwitchThroughTheDriverSide) {
  InstallAudioEngineHooks();
  AudioConfigServices& services = AudioConfigGlobals().Services;
  ASSERT_TRUE(services.SetRecordEnable);
  ASSERT_TRUE(services.IsAudioDriverAvailable);
  ASSERT_TRUE(services.StopAudioDrivers);
  EXPECT_TRUE(services.IsAudioDriverAvailable(1));
  ASSERT_EQ(EnableRecordChannel(Ch(kChannelAudio, 1)), 1);
  d_->log.clear();
  EXPECT_EQ(DisableAllRecordChannels(), 1);
  EXPECT_EQ(Ch(kChannelAudio, 1)->Large()->record_enable, 0);
  EXPECT_EQ(d_->Count("Disarm"), 1);
  EXPECT_EQ(Rec()->active_channel_mask & 0x2u, 0u);
}

TEST_F(ChannelControlTest, OnOffIsSentOnlyWhenTheActiveStateChanges) {
  EngineChannel* in = Ch(kChannelInput, 0);
  ConfRecord source(65, 0);
  InputAssignHandler(in, source.node());
  InputAssignHandler(in, source.node());
  InputAssignHandler(in, nullptr);
  EXPECT_EQ(d_->Calls("OnOff"),
            (std::vector<DriverCall>{{"OnOff", {1, 0, 1}}, {"OnOff", {1, 0, 0}}}));
  // The Bus is given its kind code; its stereo mode takes effect at the
  // next start (the drivers stay suspended until the monitor's pass).
  EngineChannel* bus = Ch(kChannelBus, 0);
  bus->flags |= channel_flag::kStereoSwitchable;
  d_->running = true;
  Rec()->active_channel_mask = 1;
  BusAssignHandler(bus, source.Stereo(1).node());
  EXPECT_EQ(d_->Calls("OnOff").back().args, (std::vector<std::int64_t>{5, 0, 1}));
  EXPECT_EQ(d_->Calls("Param").back().args, (std::vector<std::int64_t>{5, 0, 1}));
  EXPECT_NE(Rec()->service_flags & 0x80, 0u);
  EXPECT_FALSE(d_->running);
  EXPECT_NE(DriverRecords().bus_suspend_mask, 0u);
}

TEST_F(ChannelControlTest, AuxInputsFromTheSourceOrUnassigned) {
  ConfRecord input1(65, 1), source(74, 0);
  AudioConfigGlobals().Services.ResolveInput = [&](SAUCONFNODE*, SAUCONFNODE*) {
    return input1.node();
  };
  EngineChannel* aux1 = Ch(kChannelAux, 1);
  aux1->flags |= channel_flag::kStereoSwitchable;
  AuxAssignHandler(aux1, source.Stereo(1).node());
  // A stereo source feeds the odd Aux from the next input.
  EXPECT_EQ(d_->Calls("Input").back().args, (std::vector<std::int64_t>{2, 1, 1, 2, 0}));
  EXPECT_EQ(d_->Calls("Param").back().args, (std::vector<std::int64_t>{2, 1, 1}));
  d_->log.clear();
  AuxAssignHandler(aux1, source.node());
  EXPECT_EQ(d_->Count("Input"), 0);
  AuxAssignHandler(aux1, nullptr);
  EXPECT_EQ(d_->Calls("Input").back().args, (std::vector<std::int64_t>{2, 1, 1, -1, -1}));
  d_->log.clear();
  AuxAssignHandler(aux1, nullptr);
  EXPECT_EQ(d_->Count("Input"), 0);
}

TEST_F(ChannelControlTest, MetersAnswerOnlyForMeteringDriversAndFollowTheRecordSource) {
  ConfRecord audio_record(64, 1), out_record(68, 1);
  EXPECT_EQ(QueryChannelSpeakers(Rec(), out_record.node(), 0), 0);
  DriverRecords().metering_mask = Rec()->driver_bit;
  EXPECT_EQ(QueryChannelSpeakers(Rec(), out_record.node(), 1), 411);
  EngineChannelLarge* a1 = GetAudioChannelOfType(1, 1);
  EXPECT_EQ(QueryChannelSpeakers(Rec(), audio_record.node(), 0), 10);
  a1->record_enable = 1;
  a1->input = 3;
  a1->input_kind_index = 1;
  EXPECT_EQ(QueryChannelSpeakers(Rec(), audio_record.node(), 1), 130);
  a1->stereo_mode = 1;  // a mono channel used as stereo: the next input
  EXPECT_EQ(QueryChannelSpeakers(Rec(), audio_record.node(), 1), 140);
  a1->input_kind_index = 5;  // recording a Bus
  EXPECT_EQ(QueryChannelSpeakers(Rec(), audio_record.node(), 1), 531);
  // A channel that records for another in a punch answers nothing.
  a1->records_for = GetAudioChannelOfType(1, 0);
  EXPECT_EQ(QueryChannelSpeakers(Rec(), audio_record.node(), 0), 0);
  a1->records_for = nullptr;
}

TEST_F(ChannelControlTest, LatencyCompensationCountsActivePlugInsCappedAtOneSecond) {
  Song().latency_compensation = true;
  Rec()->sample_rate = 44100;
  auto plugin = [](std::int32_t latency, std::int32_t bypass) {
    EnginePluginInstance p;
    p.query = [=](std::int32_t sel) { return sel == 524 ? latency : sel == 557 ? bypass : 0; };
    return p;
  };
  EnginePluginInstance a = plugin(100, 0), b = plugin(50, 8), c = plugin(100000, 0),
                       e = plugin(-20, 0);
  a.next = &b;
  b.next = &c;
  c.next = &e;
  EngineChannel* inst = Ch(kChannelInst, 0);
  inst->insert_lists[1] = &a;  // the stereo list serves when the mono one is empty
  ComputeChannelLatency(Rec(), inst);
  EXPECT_EQ(inst->compensation, -(100 + 44100));
  EXPECT_EQ(inst->total_delay, -(100 + 50 + 44100));
  EXPECT_EQ(inst->Large()->state, 1);
  EXPECT_EQ(d_->Calls("Param268"), (std::vector<DriverCall>{{"Param268", {3, 0, 44200}}}));
  inst->Large()->state = 0;
  ComputeChannelLatency(Rec(), inst);
  EXPECT_EQ(d_->Count("Param268"), 1);
  EXPECT_EQ(inst->Large()->state, 0);
  UpdateLatencyCompensation();
  EXPECT_EQ(DriverRecords().latency_ms, -44200 * 1000 / 44100);
  // A channel streaming a file of the driver leaves its plug-ins out; the
  // odd half of a linked pair takes its even partner's figures.
  AudioFileEntry file;
  inst->file_items[0] = &file;
  inst->streaming = 1;
  Ch(kChannelInst, 1)->pair_link = 0;
  inst->pair_link = 1;
  ComputeChannelLatency(Rec(), Ch(kChannelInst, 1));
  EXPECT_EQ(inst->compensation, 0);
  EXPECT_EQ(Ch(kChannelInst, 1)->compensation, 0);
  inst->file_items[0] = nullptr;
  inst->insert_lists[1] = nullptr;
}

TEST_F(ChannelControlTest, ReleasingAFileWaitsForTheDriverAtMostFiveSeconds) {
  int waits = 0;
  EngineChannelLarge* a = GetAudioChannelOfType(1, 0);
  AudioFileEntry file;
  DriverRecords().wait_one_millisecond = [&] { ++waits; };
  d_->playing = true;
  d_->playing_file = true;
  a->file_items[0] = &file;
  a->freeze_data = 7;
  ReleaseChannelFile(Rec(), a);
  EXPECT_EQ(waits, 5000);
  EXPECT_EQ(a->file_items[0], nullptr);
  EXPECT_EQ(a->freeze_data, 0u);
  EXPECT_EQ(d_->Calls("Param263"), (std::vector<DriverCall>{{"Param263", {0, 0, 0}}}));
  EXPECT_EQ(DriverRecords().latency_changed, 1);
  // The driver takes the change up after three waits.
  waits = 0;
  DriverRecords().wait_one_millisecond = [&] {
    if (++waits == 3) a->state = 0;
  };
  ReleaseChannelFile(Rec(), a);
  EXPECT_EQ(waits, 3);
}

TEST_F(ChannelControlTest, ResettingChannelStatesReachesAudioAndInstOnly) {
  ResetChannelStates();
  ForEachChannelOfKind(Rec(), kChannelAudio,
                       [](EngineChannel* c) { EXPECT_EQ(c->Large()->state, -1); });
  ForEachChannelOfKind(Rec(), kChannelInst,
                       [](EngineChannel* c) { EXPECT_EQ(c->Large()->state, -1); });
  EXPECT_EQ(DriverRecords().transport.start_position, -(std::int64_t{1} << 32));
}

}  // namespace
}  // namespace pdx
