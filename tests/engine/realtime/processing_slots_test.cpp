// The processing slots: the pre-roll of the look-ahead pipeline, one block
// of a slot, and the load meter that every run feeds.
#include "realtime/processing_slots.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "realtime_test_support.h"

namespace pdx {
namespace {

using testing::EngineTest;
using testing::ScopedDefaults;

class SlotsTest : public EngineTest {
 protected:
  void SetUp() override { EngineTest::SetUp(); }
  std::vector<std::uint32_t> PrimeAndReadDone(std::uint32_t buffer, std::uint8_t range,
                                              int worker_count, bool live) {
    RealtimeGlobals().ProcessBufferRange = range;
    auto d = std::make_unique<CAudioDriver>();
    d->device_buffer_size = buffer;
    d->settings[4] = live ? 1 : 0;
    EXPECT_EQ(d->Open(1), 0);
    RealtimeGlobals().WorkerCount.store(worker_count);
    PrimeProcessingSlots(d.get());
    std::vector<std::uint32_t> blocks;
    for (const ProcessingSlot& s : d->slots) blocks.push_back(s.done.load() / s.block.load());
    for (const ProcessingSlot& s : d->slots) EXPECT_EQ(s.target.load(), s.done.load());
    return blocks;
  }
};

TEST_F(SlotsTest, PreRollLooksAheadByTheWorkerCountAndBlockSize) {
  struct Case {
    std::uint32_t buffer;
    std::uint8_t range;
    int workers;
    bool live;
    std::vector<std::uint32_t> blocks;  // done positions in blocks, slots 0 to 7
  };
  const std::vector<Case> cases = {
      // Block 1024: 3, 2, 1 blocks, the rest start at the output.
      {256, 1, 0, false, {3, 2, 1, 0, 0, 0, 0, 0}},
      {256, 1, 4, false, {3, 2, 1, 0, 0, 0, 0, 0}},
      // Block 512: every factor doubles.
      {256, 0, 0, false, {6, 4, 2, 0, 0, 0, 0, 0}},
      // More than seven workers: 7 - s blocks, each bounded by the slot before.
      {256, 1, 8, false, {7, 6, 5, 4, 3, 2, 1, 0}},
      // Live mode: every slot up to 6 rolls at least one block.
      {256, 1, 0, true, {3, 2, 1, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.buffer << "/" << int(c.range) << " workers " << c.workers
                                      << " live " << c.live);
    EXPECT_EQ(PrimeAndReadDone(c.buffer, c.range, c.workers, c.live), c.blocks);
  }
}

TEST_F(SlotsTest, LiveLookAheadComesFromTheUserDefault) {
  ScopedDefaults defaults;
  defaults.Set("MD_MulBelowIRQLevelLookAhead", 0);  // not positive: the default 1
  EXPECT_EQ(PrimeAndReadDone(256, 1, 0, true)[6], 1u);
  // Slot 6 (block 512 in live mode with buffer 256) looks 4 blocks ahead,
  // limited by what slot 5 reached (1024 frames).
  defaults.Set("MD_MulBelowIRQLevelLookAhead", 4);
  EXPECT_EQ(PrimeAndReadDone(256, 1, 0, true)[6], 2u);
}

TEST_F(SlotsTest, ABlockAtANegativePositionOnlyAdvances) {
  auto d = testing::OpenBareDriver(256);
  int renders = 0;
  d->render_hook = [](CAudioDriver*, MDStream*, int, std::uint32_t, std::uint32_t, std::uint32_t,
                      void* ctx) { ++*static_cast<int*>(ctx); };
  d->render_context = &renders;
  d->FindStream(kStreamOutput, 0)->stage = 3;
  d->CommitChannelChanges(0);
  d->CommitChannelChanges(1);
  d->slots[3].done.store(static_cast<std::uint32_t>(-1024));
  ProcessSlotBlock(d.get(), 3);
  EXPECT_EQ(SignedPosition(d->slots[3].done.load()), -512);
  EXPECT_EQ(renders, 0);
  d->slots[3].done.store(0);
  ProcessSlotBlock(d.get(), 3);
  EXPECT_EQ(renders, 1);
  // The stream is not rendered twice for the same block.
  d->slots[3].done.store(0);
  ProcessSlotBlock(d.get(), 3);
  EXPECT_EQ(renders, 1);
}

TEST_F(SlotsTest, SlotZeroStartsEachRingPassWithAClearedBufferAndKeepsTails) {
  auto d = testing::OpenBareDriver(256);
  MDStream* bus = d->FindStream(kStreamBus, 0);
  StreamBuffer* next = bus->ring->ring_next;
  next->planes[0][5] = 1.0f;
  next->content[3].store(1);
  bus->peaks[0] = bus->peaks[1] = 0.5f;  // the renderer measured a peak before
  bus->tail_length = 4000;
  ProcessSlotBlock(d.get(), 0);  // at position 0: a ring boundary
  EXPECT_EQ(bus->cursors[0], next);
  EXPECT_EQ(next->planes[0][5], 0.0f);
  EXPECT_EQ(next->content[3].load(), 0);
  EXPECT_EQ(next->content[0].load(), 1);  // still sounding: the tail restarts
  EXPECT_EQ(bus->tail_countdown, 4000);
  EXPECT_EQ(next->start_position.load(), 0);
}

TEST_F(SlotsTest, APlaybackStreamWithoutABufferIsSilentAndReportedNotWaitedFor) {
  auto d = testing::OpenBareDriver(256);
  MDStream* track = d->FindStream(kStreamOutput, 1);  // stands in for a disk-fed stream
  track->cursors[0] = nullptr;                        // its buffers are gone
  d->read_list = track;
  d->transport_state.store(1);
  const std::uint32_t N = d->slots[0].block.load();
  struct Case {
    std::int32_t synchronous;
    std::uint32_t done;  // slot 0's done position after one call
  };
  // In real time the next call retries the block; in synchronous mode
  // (the reads run on this thread, nothing else could fill the stream)
  // the block goes on without the stream. Either way the disk error is
  // posted and counted.
  for (const Case& c : {Case{0, 0}, Case{2, N}}) {
    SCOPED_TRACE(c.synchronous);
    d->slots[0].done.store(0);
    d->playback_errors = 0;
    d->error_ring.Discard();
    d->synchronous_mode.store(c.synchronous);
    ProcessSlotBlock(d.get(), 0);
    EXPECT_EQ(d->slots[0].done.load(), c.done);
    EXPECT_EQ(d->playback_errors, 1);
    EXPECT_EQ(d->error_ring.Peek().value_or(0), engine_error::kPlaybackNotReady);
  }
  // The pre-roll that prepares play-back gets through.
  PrimeProcessingSlots(d.get());
  EXPECT_GT(d->slots[0].done.load(), 0u);
  d->read_list = nullptr;
}

TEST_F(SlotsTest, LoadMeterMeasuresBusyShareAndReadsOnce) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  RealtimeEngineState& g = RealtimeGlobals();
  LoadRecord& r = g.LoadRecords[2];
  g.CurrentOutputPosition.store(100000);
  // Runs of 3 ms every 10 ms: a load of 300 per mille.
  for (int i = 0; i < 3; ++i) {
    LoadMeterBegin(r, 2, 0);
    clock.AdvanceMilliseconds(3);
    LoadMeterEnd(r, 2);
    clock.AdvanceMilliseconds(7);
  }
  LoadMeterBegin(r, 2, 0);
  LoadMeterEnd(r, 2);
  EXPECT_EQ(r.maximum.load(), 300);
  EXPECT_EQ(r.worst.load(), 300);
  EXPECT_EQ(GetProcessorLoad(2, 0), 36);  // 300 x 120 / 1000
  EXPECT_EQ(GetProcessorLoad(2, 0), 0);   // read once
  EXPECT_EQ(GetProcessorLoad(2, 1), 36);  // the other peak has its own reader
  std::int32_t frames = 0;
  EXPECT_EQ(GetPeakLoad(&frames, 1), 0);  // the output stage's record is idle
  g.PeakLoadRecordIndex.store(2);
  g.CurrentOutputPosition.store(100500);
  EXPECT_EQ(GetPeakLoad(&frames, 1), 30);
  EXPECT_EQ(frames, 500);
  EXPECT_EQ(GetPeakLoad(&frames, 0), 0);  // reset by the read before
}

TEST_F(SlotsTest, ProcessorLoadAddsTheOutputStageToTheLastWorkerSlot) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  RealtimeEngineState& g = RealtimeGlobals();
  auto busy = [&](int record, int ms) {
    LoadMeterBegin(g.LoadRecords[record], record, 0);
    clock.AdvanceMilliseconds(ms);
    LoadMeterEnd(g.LoadRecords[record], record);
    clock.AdvanceMilliseconds(10 - ms);
    LoadMeterBegin(g.LoadRecords[record], record, 0);
    LoadMeterEnd(g.LoadRecords[record], record);
  };
  busy(0, 1);
  busy(7, 5);
  g.WorkerCount.store(0);
  EXPECT_EQ(GetProcessorLoad(0, 0), 12 + 60);
  busy(1, 2);
  busy(7, 5);
  g.WorkerCount.store(2);
  EXPECT_EQ(GetProcessorLoad(1, 0), 24 + 60);
  EXPECT_EQ(GetProcessorLoad(8, 0), 0);
}

}  // namespace
}  // namespace pdx
