// The driver's open: block sizes, ring length, the fixed streams, the
// memory it takes and gives back, and its failures.
#include <gtest/gtest.h>

#include "realtime_test_support.h"

namespace pdx {
namespace {

using testing::EngineTest;
using testing::OpenBareDriver;
using testing::ScopedDefaults;

class DriverOpenTest : public EngineTest {};

int CountStreams(const CAudioDriver& d, int kind) {
  int n = 0;
  for (MDStream* s = d.FirstStream(kind); s; s = s->next_of_kind) ++n;
  return n;
}

TEST_F(DriverOpenTest, BlockSizesAndRingLengthFollowBufferAndProcessRange) {
  struct Case {
    std::uint32_t buffer;
    std::uint8_t range;
    bool live;
    std::uint32_t block0, block6, ring;
  };
  const std::vector<Case> cases = {
      {256, 1, false, 1024, 1024, 65536},
      {256, 0, false, 512, 512, 65536},
      {64, 3, false, 4096, 4096, 65536},
      // 22 blocks of 3000 reach 65536; even already.
      {3000, 0, false, 3000, 3000, 66000},
      // 1025: 64 blocks (65600) reach 65536 and are even.
      {1025, 1, false, 1025, 1025, 65600},
      // 1023 x 65 = 66495 is odd: one block more.
      {1023, 0, false, 1023, 1023, 67518},
      // Live mode: slot 6 takes twice the buffer.
      {128, 0, true, 512, 256, 65536},
      {1024, 0, true, 1024, 1024, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.buffer << " range " << int(c.range) << " live " << c.live);
    RealtimeGlobals().ProcessBufferRange = c.range;
    auto d = std::make_unique<CAudioDriver>();
    d->device_buffer_size = c.buffer;
    d->settings[4] = c.live ? 1 : 0;
    ASSERT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->slots[0].block.load(), c.block0);
    EXPECT_EQ(d->slots[5].block.load(), c.block0);
    EXPECT_EQ(d->slots[6].block.load(), c.block6);
    EXPECT_EQ(d->slots[7].block.load(), c.buffer);
    EXPECT_EQ(d->ring_length, c.ring);
    EXPECT_EQ(d->ring_length % c.block0, 0u);
    EXPECT_EQ(d->pipeline_depth, c.live ? 6 : 7);
    EXPECT_GT(d->meter_step, 2047u);
    EXPECT_LE(d->meter_step, 2047u + c.buffer);
  }
}

TEST_F(DriverOpenTest, RingFactorScalesTheRingAndTheFileLayerHearsIt) {
  for (int factor : {1, 2, 4, 8, 9, 0}) {
    SCOPED_TRACE(factor);
    auto d = std::make_unique<CAudioDriver>();
    d->device_buffer_size = 512;
    ASSERT_EQ(d->Open(factor), 0);
    const std::uint32_t f = factor >= 2 && factor <= 8 ? static_cast<std::uint32_t>(factor) : 1;
    EXPECT_EQ(d->ring_length, 65536u * f);
    EXPECT_EQ(RealtimeGlobals().AudioFileAccessFrames, 65536u * f);
  }
}

TEST_F(DriverOpenTest, LiveBlockFactorComesFromTheUserDefault) {
  ScopedDefaults defaults;
  defaults.Set("MD_MulBelowIRQLevelBufferSize", 3);
  auto d = std::make_unique<CAudioDriver>();
  d->device_buffer_size = 128;
  d->settings[4] = 1;
  RealtimeGlobals().ProcessBufferRange = 1;  // slot 0: 1024
  ASSERT_EQ(d->Open(1), 0);
  EXPECT_EQ(d->slots[6].block.load(), 384u);
  // Never beyond slot 0's block.
  defaults.Set("MD_MulBelowIRQLevelBufferSize", 100);
  auto e = std::make_unique<CAudioDriver>();
  e->device_buffer_size = 128;
  e->settings[4] = 1;
  ASSERT_EQ(e->Open(1), 0);
  EXPECT_EQ(e->slots[6].block.load(), 1024u);
}

TEST_F(DriverOpenTest, CreatesTheFixedStreams) {
  std::int32_t status = 0;
  auto d = OpenBareDriver(256, 1, 6, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(CountStreams(*d, kStreamInput), 2);  // a mono device still has two
  EXPECT_EQ(d->count_words[1], 2);
  EXPECT_EQ(CountStreams(*d, kStreamOutput), 6);
  EXPECT_EQ(CountStreams(*d, kStreamMaster), 1);
  EXPECT_EQ(CountStreams(*d, kStreamBus), 32);
  EXPECT_EQ(CountStreams(*d, kStreamAux), 256);
  EXPECT_EQ(CountStreams(*d, kStreamInstrument), 256);
  EXPECT_EQ(CountStreams(*d, kStreamAudioTrack), 0);
  EXPECT_EQ(d->GetProperty(28), 256);
  EXPECT_EQ(d->GetProperty(1), 8);
  // Lists are ordered by index; rings have two nodes and cursors at the head.
  int expected = 0;
  for (MDStream* s = d->FirstStream(kStreamOutput); s; s = s->next_of_kind, ++expected) {
    EXPECT_EQ(s->index, expected);
    ASSERT_NE(s->ring, nullptr);
    EXPECT_EQ(s->ring->ring_next->ring_next, s->ring);
    EXPECT_NE(s->ring->ring_next, s->ring);
    EXPECT_EQ(s->ring->frames, d->ring_length);
    EXPECT_EQ(s->plane_mask, 1u);
    for (StreamBuffer* c : s->cursors) EXPECT_EQ(c, s->ring);
  }
  MDStream* bus = d->FindStream(kStreamBus, 31);
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->plane_mask, 3u);  // stereo in one block
  EXPECT_EQ(bus->ring->planes[1], bus->ring->planes[0] + d->ring_length);
  MDStream* instrument = d->FindStream(kStreamInstrument, 0);
  ASSERT_NE(instrument, nullptr);
  EXPECT_NE(instrument->timed_ring, nullptr);
  EXPECT_NE(instrument->live_ring, nullptr);
  EXPECT_EQ(instrument->live_ring->entries[0].time, kMidiRingEndMarker);
  EXPECT_EQ(d->FindStream(kStreamAux, 0)->ring, nullptr);
  EXPECT_EQ(d->main_input_stream, d->FindStream(kStreamInput, 0));
}

TEST_F(DriverOpenTest, ExtraInstrumentsGetBuffersAndTheSpecialStream) {
  auto d = std::make_unique<CAudioDriver>();
  d->device_buffer_size = 256;
  d->extra_instrument_count = 3;
  ASSERT_EQ(d->Open(1), 0);
  EXPECT_EQ(CountStreams(*d, kStreamInstrument), 259);
  ASSERT_NE(d->special_instrument_stream, nullptr);
  EXPECT_EQ(d->special_instrument_stream->index, 256);
  EXPECT_NE(d->FindStream(kStreamInstrument, 258)->ring, nullptr);
  EXPECT_EQ(d->FindStream(kStreamInstrument, 258)->timed_ring, nullptr);
}

TEST_F(DriverOpenTest, AMachineWithoutOutputsIsRefused) {
  std::int32_t status = 0;
  auto d = OpenBareDriver(256, 2, 0, &status);
  EXPECT_EQ(status, -10016);
  EXPECT_EQ(d->FirstStream(kStreamInput), nullptr);  // the close freed them
  EXPECT_EQ(RealtimeGlobals().AllocatedSampleMemory.load(), 0);
}

TEST_F(DriverOpenTest, CloseGivesBackEverySampleBlock) {
  auto d = OpenBareDriver(256, 8, 8);
  EXPECT_GT(RealtimeGlobals().AllocatedSampleMemory.load(), 8 * 2 * 65536 * 4);
  d->Close();
  EXPECT_EQ(RealtimeGlobals().AllocatedSampleMemory.load(), 0);
  EXPECT_EQ(d->FirstStream(kStreamOutput), nullptr);
  // Opening again works on the same object.
  d->device_buffer_size = 256;
  EXPECT_EQ(d->Open(1), 0);
  d.reset();
  EXPECT_EQ(RealtimeGlobals().AllocatedSampleMemory.load(), 0);
}

TEST_F(DriverOpenTest, ShortMemoryGivesFewerTracksAndTellsTheUser) {
  // Measure a whole open, then allow one track pool node less.
  std::int64_t full = 0;
  {
    auto d = OpenBareDriver(256);
    full = RealtimeGlobals().AllocatedSampleMemory.load();
  }
  RealtimeGlobals().SampleMemoryLimit = full - static_cast<std::int64_t>(sizeof(StreamBuffer));
  auto d = std::make_unique<CAudioDriver>();
  d->device_buffer_size = 256;
  d->driver_type = 1;
  EXPECT_EQ(d->Open(1), 0);
  EXPECT_EQ(d->GetProperty(1), 6);
  ASSERT_EQ(responder_.panels().size(), 1u);
  const AlertPanel& p = responder_.panels()[0];
  EXPECT_EQ(p.message_text, "Core Audio:");
  EXPECT_NE(p.informative_text.find("the required 8 audio tracks."), std::string::npos);
  EXPECT_NE(p.informative_text.find("Only 6 audio tracks are available."), std::string::npos);
  // (8 - 6) x 65536 x 16 bytes = 2 MiB.
  EXPECT_NE(p.informative_text.find("2.0 MB of additional"), std::string::npos);

  // With no room for the pools at all the open fails and frees everything.
  d.reset();
  RealtimeGlobals().SampleMemoryLimit = 100000;
  std::int32_t status = 0;
  auto e = OpenBareDriver(256, 2, 2, &status);
  EXPECT_EQ(status, -108);
  EXPECT_EQ(RealtimeGlobals().AllocatedSampleMemory.load(), 0);
}

TEST_F(DriverOpenTest, NoPlugInHostHandlesBeforeThePlugInHostExists) {
  // Nothing may pose as a handle; opening again and closing cope with none.
  for (int open = 0; open < 2; ++open) {
    auto d = OpenBareDriver(256);
    EXPECT_EQ(d->shared_plugin_host, nullptr);
    EXPECT_EQ(d->audio_unit_host_info, nullptr);
    EXPECT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->shared_plugin_host, nullptr);
    EXPECT_EQ(d->Close(), 0);
  }
}

TEST_F(DriverOpenTest, LatencyAndLargestRing) {
  RealtimeGlobals().ProcessBufferRange = 1;
  auto d = OpenBareDriver(256);
  // min(7 x 1024, 65536 - 1024) + 1024
  EXPECT_EQ(RealtimeGlobals().EngineLatency, 7 * 1024 + 1024);
  EXPECT_EQ(RealtimeGlobals().LargestRingLength, 65536u);
  EXPECT_EQ(d->GetSampleRate(), 44100);
}

}  // namespace
}  // namespace pdx
