// Side chains through summing streams, the audio-track handle's planes and
// the numbering of send targets.
#include <gtest/gtest.h>

#include "channel_strip_fixture.h"
#include "realtime/engine_errors.h"
#include "realtime/engine_neighbours.h"
#include "realtime/stream_processing.h"
#include "realtime/track_handle.h"

namespace pdx {
namespace {

using testing::ChannelStripTest;
using testing::TestGain;

constexpr std::int32_t kSideChainGain = 19;

TEST_F(ChannelStripTest, APlugInWithASideChainBusGetsOneClearedBlockPerSideChainChannel) {
  CPLUGIN* p = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&p, kSideChainGain, 2, 2, -1), 0);
  ASSERT_NE(p, nullptr);
  // Stereo main input, mono side chain: input channel 2 only.
  EXPECT_EQ(p->inputBusCount, 2);
  EXPECT_EQ(p->sideChainFirst, 2);
  EXPECT_EQ(p->sideChainEnd, 3);
  EXPECT_EQ(p->sideChainBuffers[0], nullptr);
  EXPECT_EQ(p->sideChainBuffers[1], nullptr);
  StreamBuffer* b = p->sideChainBuffers[2];
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->frames, d->slots[0].block.load());
  ASSERT_NE(b->planes[0], nullptr);
  EXPECT_EQ(b->planes[1], nullptr);
  for (std::uint32_t i = 0; i < b->frames; ++i) ASSERT_EQ(b->planes[0][i], 0.0f);

  // A plug-in without a side-chain bus gets none.
  CPLUGIN* plain = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&plain, 17, 2, 2, -1), 0);
  EXPECT_EQ(plain->sideChainEnd, 0);
  // ... and cannot be the input of a summing stream.
  ChannelInputSource source{kStreamBus, 1, plain, 0};
  EXPECT_EQ(d->SetChannelInput(kStreamAux, 0, &source), -1);
  d->UnloadPlugIn(plain);
  d->UnloadPlugIn(p);
  EXPECT_EQ(d->leaked_plugins, 0);
}

// Instrument 0 (DC 0.5) plays into bus 1, which no output hears; aux 0
// takes bus 1 as its input and feeds the side chain of a gain insert on
// instrument 1, whose own signal is muted (gain 0). Outputs 1-2 hear the
// side chain only.
TEST_F(ChannelStripTest, ASummingStreamFeedsAPlugInsSideChainUntilThePlugInIsUnloaded) {
  CPLUGIN* source_instrument = nullptr;
  CPLUGIN* silent_instrument = nullptr;
  CPLUGIN* side = nullptr;
  ASSERT_EQ(d->PreparePlugIn(&source_instrument, 14, 0, 2, -1), 0);
  ASSERT_EQ(d->PreparePlugIn(&silent_instrument, 14, 0, 2, -1), 0);
  ASSERT_EQ(d->PreparePlugIn(&side, kSideChainGain, 2, 2, -1), 0);
  side->SetParameterStep(1, 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, source_instrument, 0), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 1, silent_instrument, 0), 0);
  ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 1, side, 1), 0);
  for (std::int32_t i = 0; i < 2; ++i) {
    d->SetStreamActiveFlag(kStreamInstrument, i, 1);
    d->SetChannelParameter(kStreamInstrument, i, 270, 0);
  }
  d->SetStreamOutput(kStreamInstrument, 0, kBus1, kBus1);
  d->SetStreamOutput(kStreamInstrument, 1, 0, 1);
  d->SetChannelParameter(kStreamInstrument, 1, 269, 1);  // plays without notes
  d->SetStreamActiveFlag(kStreamBus, 1, 1);
  d->SetStreamActiveFlag(kStreamAux, 0, 1);

  ChannelInputSource source{kStreamBus, 1, side, 0};
  ASSERT_EQ(d->SetChannelInput(kStreamAux, 0, &source), 0);
  MDStream* aux = d->FindStream(kStreamAux, 0);
  ASSERT_NE(aux, nullptr);
  EXPECT_EQ(aux->ring, side->sideChainBuffers[2]);
  EXPECT_EQ(aux->side_chain_plugin, side);
  for (StreamBuffer* c : aux->cursors) EXPECT_EQ(c, side->sideChainBuffers[2]);

  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(8);
  ASSERT_EQ(out[0].output.size(), kFrames);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1].output[kFrames - 1], 0.5f);
  EXPECT_GT(static_cast<TestGain*>(side)->side_chain_renders.load(), 0);
  EXPECT_FLOAT_EQ(static_cast<TestGain*>(side)->last_side_chain.load(), 0.5f);

  // Unloading the plug-in takes its buffer from the summing stream.
  d->RemovePlugIn(kStreamInstrument, 1, side);
  d->UnloadPlugIn(side);
  EXPECT_EQ(d->leaked_plugins, 0);
  EXPECT_EQ(aux->ring, nullptr);
  EXPECT_EQ(aux->side_chain_plugin, nullptr);
  EXPECT_FALSE(aux->ring_borrowed);
  for (StreamBuffer* c : aux->cursors) EXPECT_EQ(c, nullptr);
  d->Idle(0);
  Cycles(4);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.0f);
}

TEST_F(ChannelStripTest, SendTargetsNameOutputsThenBusesOnlyWhileProperty10IsOn) {
  ASSERT_EQ(d->GetProperty(10), 1);
  d->SetChannelSend(kStreamInstrument, 0, 0, 1, kBus1, 0);
  GainRecord& g = d->FindStream(kStreamInstrument, 0)->gains[1];
  EXPECT_EQ(g.first_target.load(), 1);
  EXPECT_EQ(g.second_target.load(), kBus1);
  // With the format reduction on, every number names a bus.
  d->SetProperty(27, 1);
  ASSERT_EQ(d->GetProperty(10), 0);
  d->SetChannelSend(kStreamInstrument, 0, 0, 1, -1, 1);
  EXPECT_EQ(g.first_target.load(), kOutputs + 1);
  EXPECT_EQ(g.second_target.load(), -1);
  EXPECT_EQ(g.post_fader.load(), 1);
  MDStream* first = nullptr;
  MDStream* second = nullptr;
  ResolveTargets(d.get(), g, &first, &second);
  EXPECT_EQ(first, d->FindStream(kStreamBus, 1));
  // Send 16 changes nothing.
  d->SetChannelSend(kStreamInstrument, 0, 16, 0, 0, 0);
  EXPECT_EQ(g.first_target.load(), kOutputs + 1);
}

TEST_F(ChannelStripTest, TheTrackHandleAddsAStereoPairOfPlanesToEveryBufferOfItsRing) {
  auto* object = static_cast<AudioTrackObject*>(d->AddChannel(2));
  ASSERT_NE(object, nullptr);
  auto* handle = static_cast<AudioTrackHandle*>(object);
  MDStream* s = handle->stream();
  ASSERT_NE(s->ring, nullptr);
  d->plan_changed.store(0);
  EXPECT_EQ(handle->SetChannelPlanes(3), 0);
  EXPECT_EQ(s->plane_request, 3u);
  int buffers = 0;
  StreamBuffer* b = s->ring;
  do {
    EXPECT_NE(b->planes[0], nullptr);
    EXPECT_NE(b->planes[1], nullptr);
    ++buffers;
    b = b->ring_next;
  } while (b != s->ring);
  EXPECT_EQ(buffers, 2);
  EXPECT_EQ(s->plane_mask & 3u, 3u);
  EXPECT_EQ(d->plan_changed.load(), 1);
  // The same request again adds nothing; mask 0 clears the request.
  d->plan_changed.store(0);
  EXPECT_EQ(handle->SetChannelPlanes(7), 0);
  EXPECT_EQ(d->plan_changed.load(), 0);
  EXPECT_EQ(handle->SetChannelPlanes(0), 0);
  EXPECT_EQ(s->plane_request, 0u);
  EXPECT_EQ(d->RemoveChannel(object), 0);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

using testing::ChannelStripTest;

TEST_F(ChannelStripTest, ASlotsResetFlagHandsTheResetValueToThePlugInsOfItsNextBlockOnly) {
  BuildStrip();
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(2);
  EXPECT_EQ(instrument()->log.reset_renders, 0);
  const int slot = d->FindStream(kStreamInstrument, 0)->bank_slot[d->current_bank.load()].load();
  d->globals->PlugInResetValue.store(7);
  d->globals->SlotResetFlags[static_cast<std::size_t>(slot)].store(1);
  Cycles(3);
  EXPECT_EQ(instrument()->log.reset_renders, 1);
  EXPECT_EQ(instrument()->log.reset_value, 7);
  EXPECT_EQ(d->globals->SlotResetFlags[static_cast<std::size_t>(slot)].load(), 0);
}

// Instrument 0 (DC 0.5) plays into bus 1, which no output hears; aux 0
// takes bus 1 as its input and goes to outputs 1-2 at its gain factor.
class SummingGainTest : public ChannelStripTest {
 protected:
  void BuildAux() {
    ASSERT_EQ(d->PreparePlugIn(&instrument_plugin, 14, 0, 2, -1), 0);
    ASSERT_EQ(d->InsertPlugIn(kStreamInstrument, 0, instrument_plugin, 0), 0);
    d->SetStreamActiveFlag(kStreamInstrument, 0, 1);
    d->SetChannelParameter(kStreamInstrument, 0, 270, 0);
    d->SetStreamOutput(kStreamInstrument, 0, kBus1, kBus1);
    d->SetStreamActiveFlag(kStreamBus, 1, 1);
    d->SetStreamActiveFlag(kStreamAux, 0, 1);
    ChannelInputSource source{kStreamBus, 1, nullptr, 0};
    ASSERT_EQ(d->SetChannelInput(kStreamAux, 0, &source), 0);
    d->SetStreamOutput(kStreamAux, 0, 0, 1);
    // The instrument and its bus render in the first stage, the summing
    // stream in the output stage, after them.
    strip()->stage = 0;
    d->FindStream(kStreamBus, 1)->stage = 0;
    d->FindStream(kStreamAux, 0)->stage = kOutputStageSlot;
    Start();
    Live(0x90, 60, 100);
    d->Idle(0);
  }
};

TEST_F(SummingGainTest, ASummingStreamRampsItsInputToItsGainFactorOverOneBlock) {
  BuildAux();
  // The first stage renders ahead of the output stage: let its first
  // blocks reach the summing stream.
  Cycles(64);
  ASSERT_EQ(out[0].output.size(), kFrames);
  EXPECT_FLOAT_EQ(out[0].output[10], 0.5f);  // factor 1.0: a plain copy
  d->SetChannelGainFactor(kStreamAux, 0, 0.5);
  Cycle();
  // A linear ramp from 1.0 to 0.5 that ends on the block's last sample.
  for (std::uint32_t i : {0u, 31u, 63u}) {
    const float gain = 1.0f + (0.5f - 1.0f) * static_cast<float>(i + 1) / kFrames;
    EXPECT_NEAR(out[0].output[i], 0.5f * gain, 1e-6) << i;
    EXPECT_NEAR(out[1].output[i], 0.5f * gain, 1e-6) << i;
  }
  Cycles(2);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1].output[kFrames - 1], 0.25f);
}

TEST_F(ChannelStripTest, ABusWithoutSignalOfItsOwnPlaysItsSendSourcesBuffer) {
  BuildStrip();
  Start();
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(3);
  // Bus 1 (the aux of send 0) hears nothing while the send is at level 0;
  // its send source is the strip. With the strip's own buffer holding
  // signal, the bus plays that.
  MDStream* bus = d->FindStream(kStreamBus, 1);
  MDStream* strip_stream = strip();
  ASSERT_EQ(bus->send_source, strip_stream);
  // Give the strip a ring of its own that holds a steady 0.25.
  StreamBuffer* b = StreamBuffer::Create(d->ring_length);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->AllocatePlane(0, false));
  for (std::uint32_t i = 0; i < b->frames; ++i) b->planes[0][i] = 0.25f;
  for (auto& c : b->content) c.store(1);
  strip_stream->AdoptRing(b);
  d->SetChannelVolume(kStreamInstrument, 0, 0, 0);  // the strip's own output falls silent
  d->ramp_length = 0;
  Cycles(2);
  // The bus's own buffer was marked by earlier blocks: start it empty.
  StreamBuffer* own = bus->ring;
  do {
    own->ClearContent();
    own = own->ring_next;
  } while (own != bus->ring);
  Cycles(2);
  EXPECT_FLOAT_EQ(out[0].output[5], 0.25f);
  EXPECT_FLOAT_EQ(out[1].output[5], 0.25f);
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

using testing::ChannelStripTest;

TEST_F(ChannelStripTest, AnOutputWithoutSignalOfItsOwnPlaysItsSendSourcesBuffer) {
  BuildStrip();
  // Send 1 of the silent strip goes to output 1 at level 0: the strip is
  // the output's send source. Each block plays its buffer again (the
  // output's own mark is the fallback's, not a signal of its own).
  d->SetChannelSend(kStreamInstrument, 0, 1, 0, 0, 0);
  Start();
  d->Idle(0);
  // The strip's own ring (after the start, which primes rings) holds 0.25.
  StreamBuffer* b = StreamBuffer::Create(d->ring_length);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->AllocatePlane(0, false));
  for (std::uint32_t i = 0; i < b->frames; ++i) b->planes[0][i] = 0.25f;
  for (auto& c : b->content) c.store(1);
  strip()->AdoptRing(b);
  ASSERT_EQ(d->FindStream(kStreamOutput, 0)->send_source, strip());
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Cycle(), 0);
    ASSERT_EQ(out[0].output.size(), kFrames);
    EXPECT_FLOAT_EQ(out[0].output[5], 0.25f) << i;
  }
}

}  // namespace
}  // namespace pdx

namespace pdx {
namespace {

using testing::ChannelStripTest;

TEST_F(ChannelStripTest, AnInstrumentInRingPlaybackPlaysItsRingAndItsInstrumentGetsNoMidi) {
  BuildStrip();
  d->SetChannelSend(kStreamInstrument, 0, 0, -1, -1, 0);  // bus 1 hears nothing of it
  MDStream* st = strip();
  ASSERT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 263, 1), 0);
  ASSERT_NE(st->ring, nullptr);
  EXPECT_EQ(d->read_list, st);
  EXPECT_EQ(st->read_next, nullptr);
  Start();
  // The ring holds what the disk reader would have put there: 0.125.
  StreamBuffer* b = st->ring;
  do {
    for (int c = 0; c < 2; ++c)
      for (std::uint32_t i = 0; i < b->frames; ++i) b->planes[static_cast<std::size_t>(c)][i] = 0.125f;
    for (auto& flag : b->content) flag.store(1);
    b = b->ring_next;
  } while (b != st->ring);
  Live(0x90, 60, 100);
  d->Idle(0);
  Cycles(4);
  ASSERT_EQ(out[0].output.size(), kFrames);
  EXPECT_FLOAT_EQ(out[0].output[0], 0.125f);
  EXPECT_FLOAT_EQ(out[1].output[kFrames - 1], 0.125f);
  EXPECT_EQ(instrument()->log.event_count, 0);
  EXPECT_EQ(instrument()->log.renders, 0);
  EXPECT_GT(insert()->log.renders, 0);

  // Off: the instrument plays its MIDI again (not the note that came
  // during ring playback) and leaves the read list.
  ASSERT_EQ(d->SetChannelParameter(kStreamInstrument, 0, 263, 0), 0);
  EXPECT_EQ(d->read_list, nullptr);
  d->Idle(0);
  Live(0x90, 60, 100);
  Cycles(4);
  EXPECT_GT(instrument()->log.renders, 0);
  EXPECT_EQ(instrument()->log.event_count, 1);
}

}  // namespace
}  // namespace pdx
