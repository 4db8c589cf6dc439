// Instrument MIDI delivery, the processing plan and its bank switch, patch
// fading and the driver's refusals of bad requests.
#include <gtest/gtest.h>

#include "channel_strip_fixture.h"
#include "foundation/property_list.h"
#include "foundation/user_defaults.h"
#include "realtime/instrument_midi.h"
#include "realtime/processing_plan.h"
#include "realtime/track_handle.h"

namespace pdx {
namespace {

using testing::ChannelStripTest;
using testing::ScopedDefaults;

TEST_F(ChannelStripTest, LiveInputReachesTheInstrumentInTheNextOutputStageBlock) {
  BuildStrip();
  Start();
  strip()->live_word = 0;
  d->live_instrument_changed = false;
  Live(0x90, 60, 100);
  EXPECT_EQ(strip()->live_word, 1);
  EXPECT_TRUE(d->live_instrument_changed);
  d->Idle(0);  // the plan change moves the strip into the output stage
  EXPECT_FALSE(d->live_instrument_changed);
  EXPECT_EQ(strip()->bank_slot[d->current_bank.load()].load(), d->pipeline_depth);
  Live(0x90, 64, 100);
  EXPECT_FALSE(d->live_instrument_changed);  // the live word was set once
  Cycles(1);
  ASSERT_EQ(instrument()->log.event_count, 2);
  EXPECT_EQ(instrument()->log.events[0].data1, 60);
  EXPECT_EQ(instrument()->log.events[0].word0, 1);  // from the live ring
  EXPECT_EQ(instrument()->HeldNotes(), 2);
  EXPECT_EQ(strip()->live_ring->held_notes[60].load(), 1);
  // A note-on of velocity 0 releases like a note-off.
  Live(0x90, 64, 0);
  Cycles(1);
  EXPECT_EQ(strip()->live_ring->held_notes[64].load(), 0);
  EXPECT_EQ(instrument()->HeldNotes(), 1);
}

TEST_F(ChannelStripTest, AnEventForAStreamDisabledInTheBankIsDropped) {
  BuildStrip();
  Start();
  MDStream* other = d->FindStream(kStreamInstrument, 5);  // not routed: not in the plan
  ASSERT_FALSE(other->StreamInUse());
  MidiRingEntry e;
  e.time = kMidiRingImmediate;
  e.status = 0x90;
  e.data1 = 60;
  e.data2 = 1;
  EXPECT_EQ(d->PutMidiEvent(kStreamInstrument, 5, &e, 4), 0);
  EXPECT_EQ(other->live_ring->write.load(), 0);
}

TEST_F(ChannelStripTest, TimedEventsKeepTheirOrderAndNeverGoBackInTime) {
  BuildStrip();
  Start();
  d->Idle(0);
  const std::int32_t base = static_cast<std::int32_t>(time) + 64;
  auto timed = [&](std::int32_t at, std::uint8_t note) {
    MidiRingEntry e;
    e.time = at;
    e.status = 0x90;
    e.data1 = note;
    e.data2 = 100;
    MDStreamPutEvent(*strip()->timed_ring, e);
  };
  timed(base + 30, 61);
  timed(base + 10, 62);
  timed(base + 30, 63);
  Cycles(3);
  ASSERT_EQ(instrument()->log.event_count, 3);
  EXPECT_EQ(instrument()->log.events[0].data1, 62);
  EXPECT_EQ(instrument()->log.events[1].data1, 61);
  EXPECT_EQ(instrument()->log.events[2].data1, 63);
  EXPECT_EQ(instrument()->log.events[0].time, 10);
  EXPECT_EQ(instrument()->log.events[2].time, 30);
}

TEST(FlushHeldNotesTest, OnlyTheNoteOffsOfHeldNotesStayAndPlayAtOnce) {
  struct Case {
    bool held;
    std::uint16_t mask;
    std::uint8_t off_status;
  };
  for (const Case& c : {Case{true, 1, 0x80}, Case{false, 0, 0x00}}) {
    StreamMidiRing ring;
    if (c.held) ring.held_notes[60].store(1);
    MDStreamPutEvent(ring, MidiRingEntry{100, 0x90, 60, 100, 0});
    MDStreamPutEvent(ring, MidiRingEntry{120, 0xB0, 7, 90, 0});
    MDStreamPutEvent(ring, MidiRingEntry{140, 0x80, 60, 0, 0});
    EXPECT_EQ(FlushHeldNotes(ring), c.mask);
    EXPECT_EQ(ring.entries[0].status, 0);
    EXPECT_EQ(ring.entries[1].status, 0);
    EXPECT_EQ(ring.entries[2].status, c.off_status);
    EXPECT_EQ(ring.entries[2].time, 0);
    EXPECT_EQ(ring.held_notes[60].load(), 0);
    EXPECT_EQ(ring.read.load(), 0);  // the pointers stay
  }
}

TEST_F(ChannelStripTest, AFlushRequestReleasesHeldNotesOnTheRenderingSlot) {
  BuildStrip();
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(1);
  ASSERT_EQ(instrument()->HeldNotes(), 1);
  Live(0x90, 62, 100);  // queued, then flushed away
  Live(0x80, 60, 0);    // stays
  RequestHeldNoteFlush(strip());
  Cycles(1);
  EXPECT_EQ(instrument()->HeldNotes(), 0);
  // The note-off, then the channel reset (all notes off, expression).
  const auto& ev = instrument()->log.events;
  ASSERT_GE(instrument()->log.event_count, 4);
  EXPECT_EQ(ev[1].status, 0xB0);
  EXPECT_EQ(ev[1].data1, 123);
  EXPECT_EQ(ev[2].data1, 11);
  EXPECT_EQ(ev[2].data2, 127);
  EXPECT_EQ(ev[3].status, 0x80);
}

TEST_F(ChannelStripTest, TwoMarksBeforeOneIdleGiveOneRebuild) {
  BuildStrip();
  Start();
  d->Idle(0);
  const std::int32_t before = d->rebuild_count;
  d->SetChannelSend(kStreamInstrument, 0, 1, kBus1, kBus1, 0);
  d->SetStreamOutput(kStreamBus, 1, 0, 1);
  d->Idle(0);
  d->Idle(0);
  EXPECT_EQ(d->rebuild_count, before + 1);
}

TEST_F(ChannelStripTest, ASendIntoABusProcessedBeforeItsSenderReadsOneBlockLate) {
  BuildStrip();
  // Bus 0 sends into bus 1, and bus 1 feeds bus 0 back: bus 0 comes first.
  d->SetChannelSend(kStreamBus, 1, 0, kBus0, kBus0, 0);
  d->SetChannelSendLevel(kStreamBus, 1, 0, 90, 90);
  d->SetChannelSend(kStreamBus, 0, 0, kBus1, kBus1, 0);
  Start();
  const int bank = d->current_bank.load();
  MDStream* bus0 = d->FindStream(kStreamBus, 0);
  MDStream* bus1 = d->FindStream(kStreamBus, 1);
  ASSERT_LT(bus0->order, bus1->order);
  EXPECT_EQ(bus0->read_offset[bank].load(), -static_cast<std::int32_t>(kFrames));
  EXPECT_EQ(bus1->read_offset[bank].load(), 0);
  // An output is numbered but the walk does not go on from it; every
  // routed stream sits in the output stage with one worker count of 0.
  for (MDStream* s = d->active_list; s; s = s->active_next)
    EXPECT_EQ(s->bank_slot[bank].load(), d->pipeline_depth) << s->kind << "/" << s->index;
}

TEST_F(ChannelStripTest, ASideChainReadsItsSourceStreamInTheSameBlock) {
  BuildStrip();
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  // Only a stream in use can be a side-chain source.
  EXPECT_EQ(insert()->SetSideChain(kStreamBus, 7, 0), 0);
  EXPECT_EQ(insert()->sideChainSource, nullptr);
  EXPECT_EQ(insert()->SetSideChain(kStreamBus, 1, 2), 0);
  EXPECT_EQ(insert()->sideChainSource, d->FindStream(kStreamBus, 1));
  EXPECT_EQ(insert()->sideChainMode, 2);
  d->Idle(0);
  Cycles(2);
  EXPECT_EQ(insert()->side_chain_renders.load(), 2);
}

TEST_F(ChannelStripTest, ARebuildWhileASlotStillWalksTheIdleBankIsPostponedNotForced) {
  BuildStrip();
  Start();
  const int c = d->current_bank.load();
  d->bank_use[1 - c][3].store(1);  // a slot that never leaves the idle bank
  d->SetStreamOutput(kStreamInstrument, 0, kBus1, kBus1);
  d->CommitChannelChanges(1);  // gives up after 30 ticks
  EXPECT_EQ(d->current_bank.load(), c);
  EXPECT_EQ(d->bank_use[1 - c][3].load(), 1);  // never forced to zero
  EXPECT_EQ(d->postponed_switches, 1);
  EXPECT_NE(d->plan_changed.load(), 0);  // the next idle tries again
  d->bank_use[1 - c][3].store(0);
  d->Idle(0);
  EXPECT_EQ(d->current_bank.load(), 1 - c);
  EXPECT_EQ(d->plan_changed.load(), 0);
}

TEST_F(ChannelStripTest, ALeftPatchKeepsRenderingAnEighthOfASecondThenFadesAndStops) {
  ScopedDefaults defaults;
  defaults.Set("fadeOutInactivePatches", 0);
  BuildStrip();
  Start();
  d->Idle(0);
  Cycles(2);
  MDStream* s = strip();
  ASSERT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 270, 1), 0);
  EXPECT_EQ(s->activity_state, 2);
  EXPECT_EQ(s->activity_position, 6000);  // 48000 / 8
  EXPECT_EQ(d->GetChannelProperty(kStreamInstrument, 0, 270), 1);
  // Deactivating twice changes nothing.
  ASSERT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 270, 1), 0);
  EXPECT_EQ(s->activity_position, 6000);
  const std::int32_t renders = instrument()->log.renders;
  int blocks = 0;
  while (s->activity_position >= 0 && blocks < 200) {
    Cycles(1);
    ++blocks;
  }
  EXPECT_EQ(blocks, 94);  // 6000 frames in blocks of 64: the last one fades
  EXPECT_EQ(s->activity_state, 1);
  EXPECT_EQ(instrument()->log.renders - renders, 94);
  Cycles(5);
  EXPECT_EQ(instrument()->log.renders - renders, 94);  // skipped
  // Activation primes it again and it renders.
  ASSERT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 270, 0), 0);
  EXPECT_EQ(s->activity_state, 0);
  Cycles(1);
  EXPECT_EQ(instrument()->log.renders - renders, 95);
  EXPECT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 264, 1), -1);
}

TEST_F(ChannelStripTest, WithoutTheFadeDefaultALeftPatchRendersOnAndTheBaseListShipsTenSeconds) {
  ScopedDefaults defaults;
  foundation::UserDefaults::Standard().RemoveObject("fadeOutInactivePatches");
  BuildStrip();
  Start();
  ASSERT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 270, 1), 0);
  EXPECT_EQ(strip()->activity_position, 0x7FFFFFFF);
  ASSERT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 270, 0), 0);
  defaults.Set("fadeOutInactivePatches", 10);
  ASSERT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 270, 1), 0);
  EXPECT_EQ(strip()->activity_position, 480000);
  // The program's base preferences keep every left patch for ten seconds.
  auto list = foundation::ReadPropertyListFile(std::string(PDX_SOURCE_DIR) +
                                               "/data/BasePreferences.plist");
  ASSERT_TRUE(list.ok());
  const foundation::Value* fade = list->find("fadeOutInactivePatches");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->as_int(), 10);
}

TEST_F(ChannelStripTest, TheTempoReachesPlugInsThroughTheirMailboxOnTheRenderingThread) {
  BuildStrip();
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  d->SetTempo(96.5);
  EXPECT_EQ(insert()->log.tempo, 0.0f);  // not on the calling thread
  Cycles(1);
  EXPECT_FLOAT_EQ(insert()->log.tempo, 96.5f);
  EXPECT_FLOAT_EQ(instrument()->log.tempo, 96.5f);
}

TEST_F(ChannelStripTest, AFadingStripGoesToSilenceInItsLastBlock) {
  ScopedDefaults defaults;
  defaults.Set("fadeOutInactivePatches", 0);
  BuildStrip();
  Start();
  d->Idle(0);
  Cycles(1);
  MDStream* s = strip();
  d->SetChannelParameter(kStreamInstrument, 0, 270, 1);
  // A position inside the next block: the block fades from 1 to 0.
  s->activity_position = 10;
  Live(0x90, 60, 100);  // the fade applies to a silent chain only
  Live(0x80, 60, 0);
  Cycles(1);
  EXPECT_LT(s->activity_position, 0);
  Cycles(3);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.0f);
}

TEST_F(ChannelStripTest, BadRequestsAreRefusedAndHandOutNothing) {
  // No configuration of the gain effect has 3 inputs and 3 outputs.
  CPLUGIN* p = reinterpret_cast<CPLUGIN*>(1);
  EXPECT_EQ(d->PreparePlugIn(&p, 17, 3, 3, -1), -1);
  EXPECT_EQ(p, nullptr);
  // A plug-in with unequal formats is refused by an output.
  CPLUGIN* widen = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&widen, 16, 1, 1, -1), 0);
  widen->SetChannelConfiguration(1, 2, -1);
  EXPECT_EQ(d->InsertPlugIn(kStreamOutput, 0, widen, 0), -1);
  EXPECT_EQ(d->InsertPlugIn(kStreamInput, 0, widen, 0), -1);
  d->UnloadPlugIn(widen);
  EXPECT_EQ(d->leaked_plugins, 0);
  EXPECT_EQ(d->PreparePlugIn(&p, 99, 1, 1, -1), -1);
}

TEST_F(ChannelStripTest, UnloadingARenderedPlugInFreesItOnlyAfterTheBankSwitch) {
  BuildStrip();
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(2);
  ASSERT_EQ(insert()->PostParameterMessage(1, 10, static_cast<std::int32_t>(time) + 100000), 0);
  const int free_before = CountFreeAutomationNodes(d.get());
  d->UnloadPlugIn(insert_plugin);  // out of the chain, bank switched, freed
  insert_plugin = nullptr;
  EXPECT_EQ(d->leaked_plugins, 0);
  EXPECT_EQ(CountFreeAutomationNodes(d.get()), free_before + 1);
  Cycles(2);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.5f);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

using testing::ChannelStripTest;

TEST_F(ChannelStripTest, ASummingStreamWithoutInputRingsOutForItsTailThenStops) {
  CPLUGIN* effect = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&effect, 17, 2, 2, -1), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamAux, 4, effect, 0), 0);
  MDStream* aux = d->FindStream(kStreamAux, 4);
  EXPECT_EQ(aux->tail_length, 2 * 48000);  // two seconds, set by the first insert
  aux->tail_length = 640;
  aux->stage = kOutputStageSlot;  // in the plan without a source
  d->SetStreamOutput(kStreamAux, 4, 0, 1);
  Start();
  auto* gain = static_cast<testing::TestGain*>(effect);
  aux->peaks[0] = aux->peaks[1] = 1.0f;  // it had signal up to now
  Cycles(40);
  // The last block with signal restarts the tail: 640 frames, ten blocks.
  EXPECT_EQ(gain->log.renders, 10);
  EXPECT_LE(aux->tail_countdown, 0);
}

TEST_F(ChannelStripTest, AudioTrackHandlesTurnPanAndVolumeIntoTheGainPair) {
  auto* object = static_cast<AudioTrackObject*>(d->AddChannel(3));
  ASSERT_NE(object, nullptr);
  auto* handle = static_cast<AudioTrackHandle*>(object);
  MDStream* s = d->FindStream(kStreamAudioTrack, 3);
  ASSERT_EQ(s, handle->stream());
  EXPECT_EQ(s->gains[0].first_target, 0);
  EXPECT_EQ(s->gains[0].second_target, 1);
  struct Case {
    std::int32_t pan, mode;
    float left, right;
  };
  for (const Case& c : {Case{64, 2, 1.0f, 1.0f}, Case{64, 1, 0.8414f, 0.8414f},
                        Case{64, 0, 1.0f, 1.0f}, Case{127, 0, 0.0f, 1.0f},
                        Case{0, 0, 1.0f, 0.0f}}) {
    handle->SetPan(c.pan, c.mode);
    EXPECT_NEAR(handle->left_gain(), c.left, 1e-3) << c.pan << "/" << c.mode;
    EXPECT_NEAR(handle->right_gain(), c.right, 1e-3) << c.pan << "/" << c.mode;
  }
  handle->SetPan(64, 0);
  handle->SetVolume(90, 0);
  EXPECT_EQ(s->gains[0].raw_left, 90 << 24);
  EXPECT_FLOAT_EQ(s->gains[0].target[0].load(), 1.0f);
  EXPECT_EQ(d->RemoveChannel(object), 0);
  EXPECT_EQ(d->FindStream(kStreamAudioTrack, 3), nullptr);
  EXPECT_EQ(d->RemoveChannel(nullptr), -1);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

using testing::ChannelStripTest;
using testing::CapturedChannel;

// A device input channel that delivers 0.001 x its sample position.
struct RampInput {
  std::int64_t time = 0;
  static void In(float* destination, void* cookie, std::uint32_t frames, std::uint32_t) {
    auto* self = static_cast<RampInput*>(cookie);
    for (std::uint32_t i = 0; i < frames; ++i)
      destination[i] = 0.001f * static_cast<float>(self->time + i);
  }
};

TEST_F(ChannelStripTest, AnOfflinePlanRendersOnlyInstrumentsAndWhatTheirSideChainsRead) {
  BuildStrip();
  CPLUGIN* bus_effect = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&bus_effect, 17, 2, 2, -1), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamBus, 0, bus_effect, 0), 0);
  Start();
  ASSERT_EQ(insert()->SetSideChain(kStreamBus, 1, 0), 0);
  d->SetPreRoll(2);
  d->CommitChannelChanges(1);
  const int bank = d->current_bank.load();
  EXPECT_EQ(strip()->bank_enable[bank].load(), 1);
  EXPECT_EQ(d->FindStream(kStreamBus, 1)->bank_enable[bank].load(), 1);  // a side-chain source
  EXPECT_EQ(d->FindStream(kStreamBus, 0)->bank_enable[bank].load(), 0);
  EXPECT_EQ(insert()->hostFlags.load() & 2, 0);
  EXPECT_EQ(bus_effect->hostFlags.load() & 2, 2);  // not needed offline
  d->SetPreRoll(0);
  d->CommitChannelChanges(1);
  EXPECT_EQ(d->FindStream(kStreamBus, 0)->bank_enable[d->current_bank.load()].load(), 1);
  EXPECT_EQ(bus_effect->hostFlags.load() & 2, 0);
}

TEST_F(ChannelStripTest, FormatReductionPicksABussesChannelsByItsFormatMode) {
  // A voice of 0.5 on the left only: the instrument is mono into the
  // bus's left channel (outputs 1-2 as separate targets).
  ASSERT_EQ(d->PreparePlugIn(&instrument_plugin, 14, 0, 2, -1), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, instrument_plugin, 0), 0);
  d->SetStreamActiveFlag(kStreamInstrument, 0, 1);
  d->SetChannelParameter(kStreamInstrument, 0, 270, 0);
  d->SetStreamOutput(kStreamInstrument, 0, kBus0, kBus0);
  d->SetStreamActiveFlag(kStreamBus, 0, 1);
  d->SetStreamOutput(kStreamBus, 0, 0, 1);
  d->property27 = 1;
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  struct Case {
    std::int32_t mode;
    float left, right;
  };
  // The bus carries 0.5 on both channels; mode 2 keeps the first, and a
  // mono set goes to both outputs.
  for (const Case& c : {Case{1, 0.5f, 0.5f}, Case{2, 0.5f, 0.5f}, Case{0, 0.5f, 0.5f}}) {
    ASSERT_EQ(d->SetStreamFormatMode(kStreamBus, 0, c.mode), 0);
    d->Idle(0);
    Cycles(2);
    EXPECT_FLOAT_EQ(out[0].output[3], c.left) << c.mode;
    EXPECT_FLOAT_EQ(out[1].output[3], c.right) << c.mode;
    EXPECT_EQ(d->FindStream(kStreamBus, 0)->format_channels, c.mode == 1 ? 2 : 1) << c.mode;
  }
}

TEST_F(ChannelStripTest, ARoutedInputPlaysThroughItsGainInsertToAnOutput) {
  AudioCycleRecord io;
  ASSERT_TRUE(AllocateCycleBuffers(&io, kOutputs, 2, kFrames));
  RampInput ramp;
  CapturedChannel outs[2];
  for (int c = 0; c < 2; ++c) {
    io.input->channels[c].cookie = &ramp;
    io.output->channels[c].cookie = &outs[c];
  }
  for (MDStream* s = d->FirstStream(kStreamInput); s; s = s->next_of_kind) {
    s->input_transfer = &RampInput::In;
    s->bytes_per_sample = 4;
  }
  CPLUGIN* half = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&half, 16, 1, 1, -1), 0);
  half->SetParameterStep(1, 500);
  ASSERT_EQ(d->InsertPlugIn(kStreamInput, 0, half, 0), 0);
  d->SetStreamOutput(kStreamInput, 0, 1, 1);  // input 1 to output 2
  Start();
  for (int i = 0; i < 6; ++i) {
    ramp.time = i * static_cast<std::int64_t>(kFrames);
    io.input->sample_time = io.output->sample_time = ramp.time;
    ASSERT_EQ(AudioCycleHandler(d.get(), &io), 0);
  }
  // The same cycle's input, halved, on output 2; output 1 stays silent.
  ASSERT_EQ(outs[1].output.size(), kFrames);
  EXPECT_FLOAT_EQ(outs[1].output[5], 0.5f * 0.001f * static_cast<float>(5 * kFrames + 5));
  EXPECT_TRUE(outs[0].output.empty() || outs[0].output[5] == 0.0f);
  FreeCycleBuffers(&io);
}

}  // namespace
}  // namespace pdx
