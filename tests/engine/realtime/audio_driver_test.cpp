// The audio driver object itself: its initial state, the stream tables and
// lists, the settings operations and the channel operations.
#include "realtime/audio_driver.h"

#include <gtest/gtest.h>

#include "realtime/audio_files.h"
#include "realtime/engine_neighbours.h"
#include "realtime_test_support.h"

namespace pdx {
namespace {

using testing::EngineTest;

class AudioDriverTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    d = std::make_unique<CAudioDriver>();  // on the fresh engine
  }
  void TearDown() override {
    d.reset();
    EngineTest::TearDown();
  }
  // The driver owns inserted streams; a test keeps pointers only.
  MDStream* Add(int kind, int index) {
    auto* s = new MDStream(d.get(), index, kind, false);
    d->InsertStream(s);
    return s;
  }
  std::unique_ptr<CAudioDriver> d;
};

TEST_F(AudioDriverTest, ConstructionGivesTheInitialValues) {
  struct Case {
    std::int32_t selector, value;
  };
  const std::vector<Case> cases = {
      {1, 8},  {2, 2},  {3, 2},   {4, 0},   {5, 0},  {6, 1},  {7, 1},  {8, 16},
      {9, 1},  {10, 1}, {12, 17}, {13, 15}, {14, 0}, {18, 1}, {27, 0}, {28, 0},
      {32, 0}, {35, 1}, {36, 0},  {40, 5},  {15, 0}, {17, 0}, {99, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(d->GetProperty(c.selector), c.value) << c.selector;
  EXPECT_EQ(d->GetSampleRate(), 44100);
  EXPECT_EQ(d->device_buffer_size, 1024u);
  EXPECT_EQ(d->hold_count, 2);
  EXPECT_EQ(d->tempo, 120.0f);
  EXPECT_EQ(d->CanRecord(), 1);
  EXPECT_FALSE(d->IsActive());
  EXPECT_FALSE(d->IsRunning());
  EXPECT_EQ(d->settings, d->settings_bytes.data());
  EXPECT_EQ(d->channel_masks[3], 0x33u);
  EXPECT_EQ(d->channel_masks[8], 0x7B3u);
  EXPECT_TRUE(d->error_ring.Empty());
  // The base class's own answers where the driver keeps them.
  EXPECT_EQ(d->Reserved43(), 0);
  EXPECT_EQ(d->Reserved70(), -1);
  EXPECT_EQ(d->Reserved77(), -1);
  EXPECT_EQ(d->GetDevicePosition(), 0);
  EXPECT_EQ(d->StartTransport(), -1);
}

TEST_F(AudioDriverTest, TheAutomationPoolHasNineSentinelsAndTheFreeNodesOnListSeven) {
  int free_nodes = 0;
  for (int i = 0; i < kAutomationLists; ++i) {
    EXPECT_EQ(d->automation_heads[i], &d->automation_nodes[i]);
    if (i != 7) {
      EXPECT_EQ(d->automation_tails[i], &d->automation_nodes[i]);
    }
  }
  const AutomationNode* previous = nullptr;
  for (const AutomationNode* n = d->automation_heads[7]->next.load(); n; n = n->next.load()) {
    if (previous) {
      EXPECT_EQ(n, previous + 1);  // address order
    }
    previous = n;
    ++free_nodes;
  }
  EXPECT_EQ(free_nodes, 1991);
  EXPECT_EQ(d->automation_tails[7], &d->automation_nodes[kAutomationNodes - 1]);
}

TEST_F(AudioDriverTest, FindStreamUsesTheTableForSmallKindsAndIndicesAndTheListsOtherwise) {
  MDStream* a = Add(kStreamAux, 5);
  MDStream* b = Add(kStreamAux, 5);  // same kind and index, inserted later
  MDStream* m1 = Add(kStreamMaster, 3);
  MDStream* m2 = Add(kStreamMaster, 3);
  MDStream* big = Add(kStreamBus, 300);
  Add(kStreamBus, 2);
  // The table holds the later one; the list keeps both, later behind.
  EXPECT_EQ(d->FindStream(kStreamAux, 5), b);
  EXPECT_EQ(d->FirstStream(kStreamAux), a);
  EXPECT_EQ(a->next_of_kind, b);
  // Kind 6 and indices from 256 walk the list: the first wins.
  EXPECT_EQ(d->FindStream(kStreamMaster, 3), m1);
  EXPECT_EQ(m1->next_of_kind, m2);
  EXPECT_EQ(d->FindStream(kStreamBus, 300), big);
  EXPECT_EQ(d->FindStream(kStreamBus, 2)->next_of_kind, big);  // ordered by index
  // Kinds of 8 and more wrap to their low three bits.
  EXPECT_EQ(d->FindStream(8 + kStreamMaster, 3), m1);
  EXPECT_EQ(d->FindStream(kStreamAux, 6), nullptr);
  EXPECT_EQ(d->FindStream(kStreamAux, -1), nullptr);
  d->RemoveStreamEntry(b);
  EXPECT_EQ(d->FindStream(kStreamAux, 5), nullptr);  // the table entry went with it
  EXPECT_EQ(d->FirstStream(kStreamAux), a);
  EXPECT_EQ(a->next_of_kind, nullptr);
  delete b;
}

TEST_F(AudioDriverTest, SampleRatesAndTheirOffset) {
  EXPECT_EQ(d->GetSupportedSampleRate(0), 44100);
  EXPECT_EQ(d->GetSupportedSampleRate(3), 96000);
  EXPECT_EQ(d->GetSupportedSampleRate(4), 0);
  EXPECT_EQ(d->GetSupportedSampleRate(-1), 0);
  AddSupportedSampleRate(d.get(), 32000);
  EXPECT_EQ(d->GetProperty(14), 1);
  EXPECT_EQ(d->GetSupportedSampleRate(0), 32000);
  EXPECT_EQ(d->GetSupportedSampleRate(2), 88200);  // beyond the list: the table
  for (int i = 0; i < 40; ++i) AddSupportedSampleRate(d.get(), 1000 + i);
  EXPECT_EQ(d->GetProperty(14), 32);

  d->SetSampleRate(48000);
  EXPECT_EQ(d->effective_sample_rate, 48000);
  d->SetSampleRateOffset(-45000);
  EXPECT_EQ(d->effective_sample_rate, 5000);
  d->SetSampleRateOffset(200000);
  EXPECT_EQ(d->effective_sample_rate, 192000);
  d->SetSampleRateOffset(-480);
  EXPECT_EQ(d->effective_sample_rate, 47520);
  d->SetBidirectionalMode(1);
  EXPECT_EQ(d->bidirectional_rate, 48000);
  d->SetSampleRateOffset(-45000);  // not limited in bidirectional mode
  EXPECT_EQ(d->bidirectional_rate, 3000);
  EXPECT_EQ(d->effective_sample_rate, 47520);
}

TEST_F(AudioDriverTest, PropertiesThatCanBeSet) {
  EXPECT_EQ(d->SetProperty(27, 4), 0);
  EXPECT_EQ(d->GetProperty(27), 4);
  EXPECT_EQ(d->GetProperty(10), 0);
  EXPECT_EQ(d->SetProperty(40, 8), 0);
  EXPECT_EQ(d->GetProperty(40), 8);
  EXPECT_EQ(d->SetProperty(40, 9), 0);  // out of range: kept
  EXPECT_EQ(d->GetProperty(40), 8);
  EXPECT_EQ(d->SetProperty(41, 1), -50);
  // 12345 recomputes the output stage's start block and answers -50.
  d->pipeline_depth = 7;
  d->slots[7].block.store(256);
  d->play_position.store(1000);
  EXPECT_EQ(d->SetProperty(12345, 0), -50);
  EXPECT_EQ(d->slots[7].start_block, 1000 / 256 + 1);
}

TEST_F(AudioDriverTest, PositionFollowsTransportOffsetAndBidirectionalRate) {
  EXPECT_EQ(d->GetPosition(), 0);
  d->SetPositionOffset(100);
  EXPECT_EQ(d->GetPosition(), 100);  // transport stopped: the offset alone
  d->transport_state.store(1);
  d->synchronous_mode.store(2);
  d->output_position.store(5000);
  EXPECT_EQ(d->GetPosition(), 5100);
  EXPECT_EQ(d->last_position, 5000);
  d->SetSampleRate(44100);
  d->SetBidirectionalMode(1);
  d->bidirectional_rate = 22050;
  d->bidirectional_base = 1000;
  d->bidirectional_origin = 3000;
  // base + (5000 - 3000) x 22050 / 44100 - 2, plus the offset.
  EXPECT_EQ(d->GetPosition(), 1000 + 1000 - 2 + 100);
}

TEST_F(AudioDriverTest, ChannelOperationsOnMissingAndPresentStreams) {
  MDStream* track = Add(kStreamAudioTrack, 1);
  MDStream* input = Add(kStreamInput, 0);
  MDStream* instrument = Add(kStreamInstrument, 4);
  MDStream* partner = Add(kStreamInstrument, 5);
  // Missing streams change nothing.
  EXPECT_EQ(d->SetStreamActiveFlag(kStreamBus, 9, 1), -50);
  EXPECT_EQ(d->SetChannelWord(kStreamBus, 9, 1), 0);
  EXPECT_EQ(d->GetChannelProperty(kStreamBus, 9, 262), 0);
  EXPECT_EQ(d->SetChannelInput(kStreamBus, 9, nullptr), -1);
  EXPECT_EQ(d->plan_changed.load(), 0);

  EXPECT_EQ(d->SetStreamActiveFlag(kStreamAudioTrack, 1, 0x10000), 0);  // low 16 bits only
  EXPECT_EQ(track->monitor_word, 0);
  EXPECT_EQ(d->SetStreamActiveFlag(kStreamAudioTrack, 1, 0x10001), 0);
  EXPECT_EQ(track->monitor_word, 1);
  EXPECT_EQ(d->GetChannelProperty(kStreamAudioTrack, 1, 264), 1);
  EXPECT_EQ(d->plan_changed.load(), 1);
  d->SetChannelWord(kStreamAudioTrack, 1, 77);
  EXPECT_EQ(track->region_query_key, 77);
  d->SetChannelGainFactor(kStreamAudioTrack, 1, 0.5);
  EXPECT_EQ(track->gain_factor, 0.5f);
  d->SetChannelParameter(kStreamAudioTrack, 1, 268, 12);
  EXPECT_EQ(d->GetChannelProperty(kStreamAudioTrack, 1, 268), 12);

  // Instruments below the instrument stream count are live-capable.
  d->count_words[4] = 256;
  EXPECT_EQ(d->GetChannelProperty(kStreamInstrument, 4, 258), 4 | 0x20000);
  EXPECT_EQ(d->GetChannelProperty(kStreamInstrument, 4, 257), 1);
  EXPECT_EQ(d->GetChannelProperty(kStreamAudioTrack, 1, 257), 0);

  // Partners of the same kind; none for tracks, aux and busses with property 27.
  EXPECT_EQ(d->SetChannelDestination(kStreamInstrument, 4, 5), 0);
  EXPECT_EQ(instrument->partner, partner);
  d->SetProperty(27, 1);
  d->SetChannelDestination(kStreamAudioTrack, 1, 1);
  EXPECT_EQ(track->partner, nullptr);
  EXPECT_EQ(d->SetStreamFormatMode(kStreamAudioTrack, 1, 3), 0);
  EXPECT_EQ(track->format_mode, 3);
  d->SetProperty(27, 0);
  EXPECT_EQ(d->SetStreamFormatMode(kStreamAudioTrack, 1, 2), -1);

  // Monitoring needs an input.
  EXPECT_EQ(d->SetChannelInputMonitor(9, 1), -50);
  EXPECT_EQ(d->SetChannelInputMonitor(1, 1), -10021);
  ChannelInputSource source{kStreamInput, 0};
  EXPECT_EQ(d->SetChannelInput(kStreamAudioTrack, 1, &source), 0);
  EXPECT_EQ(track->input_source, input);
  EXPECT_EQ(d->SetChannelInputMonitor(1, 1), 0);
  EXPECT_EQ(input->monitoring_track, 1);
  ChannelInputSource from_instrument{kStreamInstrument, 4};
  d->SetChannelInput(kStreamAudioTrack, 1, &from_instrument);
  EXPECT_EQ(track->input_source, nullptr);  // an instrument is no input

  EXPECT_EQ(d->SetSoloChannel(kStreamBus, 0, 1), -50);
  EXPECT_EQ(d->SetSoloChannel(kStreamAudioTrack, 1, 1), 0);
  EXPECT_EQ(d->solo_track, 1);
  EXPECT_EQ(d->SetSoloChannel(kStreamAudioTrack, 1, 0), 0);
  EXPECT_EQ(d->solo_track, -1);
}

TEST_F(AudioDriverTest, ChannelLevelIsTheMeterValueInFullRange) {
  MDStream* out = Add(kStreamOutput, 1);
  MDStream* bus = Add(kStreamBus, 0);
  out->meter_values = {0.5f, 0.25f};
  bus->meter_values = {1.0f, -0.5f};
  EXPECT_EQ(d->GetChannelLevel(kStreamBus, 0, 0), 0u);  // transport stopped
  d->transport_state.store(1);
  EXPECT_EQ(d->GetChannelLevel(kStreamBus, 0, 0), 0x7FFFFFFFu);  // 1.0 stays below 2^31
  EXPECT_EQ(d->GetChannelLevel(kStreamBus, 0, 1), 0u);
  EXPECT_EQ(d->GetChannelLevel(kStreamMaster, 0, 1), 0x40000000u);  // output 1, channel 0
  EXPECT_EQ(d->GetChannelLevel(kStreamOutput, 1, 1), 0x20000000u);
  EXPECT_EQ(d->GetChannelLevel(kStreamOutput, 7, 0), 0u);
}

TEST_F(AudioDriverTest, PlugInObjectsAreNotMadeYetAndAudioFilesAreListed) {
  EXPECT_EQ(d->CreatePlugInObject(0), nullptr);
  EXPECT_EQ(d->CreatePlugInObject(10014), nullptr);
  CPLUGIN* out = reinterpret_cast<CPLUGIN*>(d.get());
  EXPECT_EQ(d->PreparePlugIn(&out, 20, 2, 2, -1), -1);
  EXPECT_EQ(out, nullptr);

  auto* f = new AudioFileEntry;
  f->channels = 2;
  RealtimeGlobals().OpenAudioFiles = f;
  EXPECT_EQ(d->CountAudioFiles(), 1);
  EXPECT_EQ(d->GetAudioFile(0), f);
  EXPECT_EQ(d->GetAudioFile(1), nullptr);
  EXPECT_EQ(d->GetFileFormatByte(f), 2);
  d->SetFileUserWord(f, 0xABCD);
  EXPECT_EQ(d->GetFileUserWord(f), 0xABCDu);
  EXPECT_EQ(d->CloseAudioFile(f), 0);
  EXPECT_EQ(d->CloseAudioFile(f), -43);  // no longer open
  EXPECT_EQ(d->CountAudioFiles(), 0);
  EXPECT_EQ(RealtimeGlobals().ClosedAudioFiles, f);
  d->Activate();  // frees the closed files
  EXPECT_EQ(RealtimeGlobals().ClosedAudioFiles, nullptr);
  f = new AudioFileEntry;
  f->compressed = 1;
  EXPECT_EQ(d->OpenAudioFileForRecording(f), -61);
  EXPECT_EQ(d->error_ring.Peek().value_or(0), -61);
  delete f;
}

TEST_F(AudioDriverTest, PreRollSavesAndRestoresTheLatencyAdjustment) {
  RealtimeGlobals().EngineLatency = 1000;
  d->latency_adjustment = 64;
  d->SetPreRoll(2);
  EXPECT_EQ(d->GetProperty(36), 2);
  EXPECT_EQ(RealtimeGlobals().EngineLatency, 1064);
  EXPECT_EQ(d->latency_adjustment, 0);
  d->device_started.store(1);
  d->SetPreRoll(0);
  EXPECT_EQ(d->device_started.load(), 0);
  EXPECT_EQ(d->latency_adjustment, 64);
  EXPECT_EQ(RealtimeGlobals().EngineLatency, 1000);
}

TEST_F(AudioDriverTest, ChangesMarkThePlanAndOneRebuildSwitchesTheBank) {
  auto open = testing::OpenBareDriver(256);
  CAudioDriver& e = *open;
  EXPECT_EQ(e.plan_changed.load(), 0);
  const int bank = e.current_bank.load();
  e.SetRecordArmed();
  e.ClearRecordArmed();
  EXPECT_EQ(e.plan_changed.load(), 1);
  e.CommitChannelChanges(1);
  EXPECT_EQ(e.plan_changed.load(), 0);
  EXPECT_EQ(e.current_bank.load(), 1 - bank);
  // Two changes in a row give one rebuild; a clean plan is left alone.
  e.CommitChannelChanges(1);
  EXPECT_EQ(e.current_bank.load(), 1 - bank);
  // Inputs and outputs are processed by the output stage.
  MDStream* out = e.FindStream(kStreamOutput, 0);
  EXPECT_EQ(out->bank_enable[e.current_bank.load()].load(), 1);
  EXPECT_EQ(out->bank_slot[e.current_bank.load()].load(), 7);
  EXPECT_EQ(e.GetChannelProperty(kStreamOutput, 0, 269), 1);
  EXPECT_EQ(e.FindStream(kStreamAux, 0)->bank_enable[e.current_bank.load()].load(), 0);
  // A stage of its own puts a stream in that slot's chain, in plan order.
  e.FindStream(kStreamAux, 3)->stage = 2;
  e.FindStream(kStreamInstrument, 1)->stage = 2;
  e.CommitChannelChanges(0);
  e.CommitChannelChanges(1);
  const int now = e.current_bank.load();
  MDStream* head = e.bank_chains[now][2].load();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->kind, kStreamInstrument);  // instruments come before aux streams
  EXPECT_EQ(head->chain_link[now].load(), e.FindStream(kStreamAux, 3));
  EXPECT_EQ(e.GetChannelProperty(kStreamAux, 3, 269), 0);
}

}  // namespace
}  // namespace pdx
