// The audio cycle on a driver without a device: the test stands in for
// the device layer with its own channel cookies and transfer functions.
#include "realtime/audio_cycle.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "realtime_test_support.h"

namespace pdx {
namespace {

using testing::EngineTest;

// One device channel as the test's device layer keeps it.
struct TestChannel {
  std::vector<float> input;  // what the device delivers this cycle
  std::vector<float> output;
  int writes = 0;
  int clears = 0;

  static void In(float* destination, void* cookie, std::uint32_t frames, std::uint32_t) {
    auto* c = static_cast<TestChannel*>(cookie);
    for (std::uint32_t i = 0; i < frames; ++i)
      destination[i] = i < c->input.size() ? c->input[i] : 0;
  }
  static void Out(void* cookie, const float* source, std::uint32_t frames, std::uint32_t) {
    auto* c = static_cast<TestChannel*>(cookie);
    c->output.assign(source, source + frames);
    ++c->writes;
  }
  static void Clear(void* cookie, std::uint32_t bytes) {
    auto* c = static_cast<TestChannel*>(cookie);
    c->output.assign(bytes / 4, 0.0f);
    ++c->clears;
  }
};

class CycleTest : public EngineTest {
 protected:
  static constexpr std::uint32_t kFrames = 256;

  void SetUp() override {
    EngineTest::SetUp();
    d = testing::OpenBareDriver(kFrames);
    ASSERT_EQ(d->ring_length, 65536u);
    ASSERT_TRUE(AllocateCycleBuffers(&record, 2, 2, kFrames));
    for (int c = 0; c < 2; ++c) {
      record.input->channels[c].cookie = &in[c];
      record.output->channels[c].cookie = &out[c];
    }
    for (MDStream* s = d->FirstStream(kStreamInput); s; s = s->next_of_kind) {
      s->input_transfer = &TestChannel::In;
      s->bytes_per_sample = 4;
    }
    for (MDStream* s = d->FirstStream(kStreamOutput); s; s = s->next_of_kind) {
      s->output_transfer = &TestChannel::Out;
      s->output_clear = &TestChannel::Clear;
      s->bytes_per_sample = 4;
    }
    ASSERT_EQ(d->Activate(), 0);
    d->StartPlayback(0);
    d->SetPlayPositionFromSlots();  // real time from here on
    d->transport_state.store(-1);   // a background run: no disk work unless a test asks
  }
  void TearDown() override {
    FreeCycleBuffers(&record);
    d.reset();
    EngineTest::TearDown();
  }

  // Runs a cycle at `sample_time` with input channel c holding
  // 1000 * (c + 1) + the sample's position.
  std::int32_t Cycle(std::int64_t sample_time) {
    for (int c = 0; c < 2; ++c) {
      in[c].input.resize(kFrames);
      for (std::uint32_t i = 0; i < kFrames; ++i)
        in[c].input[i] = 1000.0f * static_cast<float>(c + 1) + static_cast<float>(sample_time + i);
    }
    record.input->sample_time = sample_time;
    record.output->sample_time = sample_time;
    return AudioCycleHandler(d.get(), &record);
  }

  std::unique_ptr<CAudioDriver> d;
  AudioCycleRecord record;
  TestChannel in[2], out[2];
};

// Writes a signal into the output streams when slot 7 renders them.
void RenderOutputs(CAudioDriver*, MDStream* s, int slot, std::uint32_t position,
                   std::uint32_t frames, std::uint32_t phase, void*) {
  if (s->kind != kStreamOutput || slot != kOutputStageSlot) return;
  StreamBuffer* b = s->cursors[slot];
  for (std::uint32_t i = 0; i < frames; ++i)
    b->planes[0][phase + i] =
        static_cast<float>(s->index + 1) * 0.001f * static_cast<float>(position + i);
  b->content[slot].store(1);
}

TEST_F(CycleTest, InputLandsInTheInputRingsAtItsPosition) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Cycle(i * kFrames), 0);
  EXPECT_EQ(d->input_position.load(), 5 * kFrames);
  for (int c = 0; c < 2; ++c) {
    MDStream* s = d->FindStream(kStreamInput, c);
    StreamBuffer* b = s->cursors[kCursorCycleInput];
    EXPECT_EQ(b, s->ring);  // the first ring pass fills the head
    EXPECT_EQ(b->start_position.load(), 0);
    EXPECT_EQ(b->valid_frames.load(), 5 * kFrames);
    EXPECT_EQ(b->content[7].load(), 1);
    for (std::uint32_t p : {0u, 255u, 256u, 1279u})
      EXPECT_EQ(b->planes[0][p], 1000.0f * static_cast<float>(c + 1) + static_cast<float>(p));
  }
}

TEST_F(CycleTest, ACycleAcrossTheRingEndIsSplitIntoTwoPieces) {
  const std::uint32_t B = d->ring_length;
  // Exactly at the end: one piece, no advance yet.
  ASSERT_EQ(Cycle(B - kFrames), 0);
  MDStream* s = d->FindStream(kStreamInput, 1);
  EXPECT_EQ(s->cursors[kCursorCycleInput], s->ring);
  EXPECT_EQ(s->ring->valid_frames.load(), B);
  // One frame more than the room left: two pieces, the second in the next buffer.
  d->input_position.store(B - 100);
  ASSERT_EQ(Cycle(B - 100), 0);
  StreamBuffer* next = s->ring->ring_next;
  EXPECT_EQ(s->cursors[kCursorCycleInput], next);
  EXPECT_EQ(s->ring->planes[0][B - 1], 2000.0f + static_cast<float>(B - 1));
  EXPECT_EQ(next->planes[0][0], 2000.0f + static_cast<float>(B));
  EXPECT_EQ(next->planes[0][kFrames - 101], 2000.0f + static_cast<float>(B - 100 + kFrames - 1));
  EXPECT_EQ(next->start_position.load(), static_cast<std::int32_t>(B));
  EXPECT_EQ(next->valid_frames.load(), kFrames - 100);
  EXPECT_EQ(d->input_position.load(), B - 100 + kFrames);
}

TEST_F(CycleTest, RenderedOutputReachesTheDeviceAndSilenceIsHeldThenLeft) {
  d->render_hook = &RenderOutputs;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Cycle(i * kFrames), 0);
  ASSERT_EQ(out[1].output.size(), kFrames);
  EXPECT_EQ(out[0].writes, 4);
  EXPECT_FLOAT_EQ(out[0].output[10], 0.001f * (3 * kFrames + 10));
  EXPECT_FLOAT_EQ(out[1].output[10], 0.002f * (3 * kFrames + 10));
  EXPECT_EQ(d->output_position.load(), 4 * kFrames);
  EXPECT_EQ(RealtimeGlobals().CurrentOutputPosition.load(), 4 * kFrames);

  // The renderer falls silent: the stream's buffer holds content from
  // before, so mark the rest of the ring empty the way slot 0 would.
  d->render_hook = nullptr;
  for (MDStream* s = d->FirstStream(kStreamOutput); s; s = s->next_of_kind)
    s->cursors[kCursorCycleOutput]->ClearContent();
  for (int i = 4; i < 8; ++i) ASSERT_EQ(Cycle(i * kFrames), 0);
  EXPECT_EQ(out[0].writes, 4);
  EXPECT_EQ(out[0].clears, 2);  // the hold count
  EXPECT_EQ(d->FindStream(kStreamOutput, 0)->gains[0].level.load(), -1.0f);
}

TEST_F(CycleTest, PreRollModeOnlyClearsTheDeviceOutputs) {
  d->preroll_mode.store(1);
  ASSERT_EQ(Cycle(0), 0);
  EXPECT_EQ(out[0].clears, 1);
  EXPECT_EQ(out[1].clears, 1);
  EXPECT_EQ(d->output_position.load(), 0u);
  EXPECT_EQ(d->input_position.load(), 0u);
}

TEST_F(CycleTest, WithoutOutputStreamsNothingIsScheduledAndThePositionStays) {
  while (MDStream* s = d->FirstStream(kStreamOutput)) {
    d->RemoveStreamEntry(s);
    delete s;
  }
  const std::uint32_t target0 = d->slots[0].target.load();
  ASSERT_EQ(Cycle(1024), 0);
  EXPECT_EQ(d->output_position.load(), 1024u);
  ASSERT_EQ(Cycle(1280), 0);
  EXPECT_EQ(d->output_position.load(), 1024u);
  EXPECT_EQ(d->slots[0].target.load(), target0);
}

TEST_F(CycleTest, ANegativeOutputPositionIsReturnedNotPostedAndTheOutputIsSilent) {
  EXPECT_EQ(Cycle(-5000), -10015);
  EXPECT_TRUE(d->error_ring.Empty());
  EXPECT_EQ(out[0].clears, 1);
  EXPECT_EQ(out[0].writes, 0);
}

TEST_F(CycleTest, ABusyRecordBufferEndsTheCycleWithSilenceAndACode) {
  d->transport_state.store(1);
  d->read_window_end.store(0x7FFFFFFF);  // no read-ahead due in this test
  MDStream* s = d->FindStream(kStreamInput, 0);
  s->record_enabled = true;
  DiskRequest pending;
  s->ring->ring_next->requests = &pending;
  const std::uint32_t B = d->ring_length;
  std::int32_t status = 0;
  std::uint32_t t = 0;
  for (; t < B && status == 0; t += kFrames) status = Cycle(t);
  EXPECT_EQ(status, 0);
  out[0] = {};
  EXPECT_EQ(Cycle(B), -10004);
  EXPECT_EQ(d->error_ring.Peek().value_or(0), -10004);
  EXPECT_EQ(out[0].clears, 1);             // written, as silence
  EXPECT_EQ(d->input_position.load(), B);  // not advanced
  s->ring->ring_next->requests = nullptr;
}

// The read task runs on the deferred-task service's thread.
class CycleThreads : public CycleTest {};

TEST_F(CycleThreads, ReadAheadIsPostedAndReportedWhenItCannotBe) {
  d->transport_state.store(1);
  ASSERT_EQ(Cycle(0), 0);
  EXPECT_EQ(d->read_window_end.load(), d->ring_length);
  d->task_service.WaitIdle();
  EXPECT_EQ(d->read_task.parameter.load(), nullptr);  // ran and finished
  // A read still outstanding when the next is due.
  d->reads_issued.store(1);
  d->output_position.store(d->ring_length);
  EXPECT_EQ(Cycle(d->ring_length), -10008);
  d->reads_completed.store(1);
  // The read task cannot be posted.
  d->task_service.Stop();
  d->output_position.store(2 * d->ring_length);
  EXPECT_EQ(Cycle(2 * d->ring_length), -10009);
  // In background run there is no disk work at all.
  d->transport_state.store(-1);
  d->output_position.store(3 * d->ring_length);
  EXPECT_EQ(Cycle(3 * d->ring_length), 0);
}

TEST_F(CycleTest, OfflineRenderRunsTheWholeCycleInChunks) {
  struct Calls {
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    static std::int32_t Proc(std::int32_t position, std::int32_t frames, void* ctx) {
      static_cast<Calls*>(ctx)->calls.emplace_back(position, frames);
      return 0;
    }
  } calls;
  d->preroll_mode.store(2);  // cuts the device's callbacks, not the render
  d->PrepareBackgroundRun();
  ASSERT_EQ(d->RenderOffline(&Calls::Proc, &calls, 40000), 0);
  EXPECT_EQ(d->output_position.load(), 65536u);
  ASSERT_FALSE(calls.calls.empty());
  EXPECT_EQ(calls.calls.front(), std::make_pair(0, 2048));
  EXPECT_EQ(calls.calls.back().second, 0);  // the closing call
  EXPECT_EQ(calls.calls.size(), 65536u / 2048 + 1);
  EXPECT_EQ(d->transport_state.load(), 0);
  EXPECT_EQ(d->synchronous_mode.load(), 0);
  EXPECT_EQ(d->offline_record.output, nullptr);
}

TEST_F(CycleTest, OfflineChunksGrowWithTheRateAndAStatusEndsTheRender) {
  d->nominal_sample_rate = 44100;
  d->sample_rate = 88200;
  struct Stop {
    int calls = 0;
    std::vector<std::int32_t> frames;
    static std::int32_t Proc(std::int32_t, std::int32_t f, void* ctx) {
      auto* s = static_cast<Stop*>(ctx);
      s->frames.push_back(f);
      return ++s->calls == 3 ? -36 : 0;
    }
  } stop;
  d->PrepareBackgroundRun();
  EXPECT_EQ(d->RenderOffline(&Stop::Proc, &stop, 1 << 20), -36);
  ASSERT_EQ(stop.frames.size(), 4u);
  EXPECT_EQ(stop.frames[0], 4096);
  EXPECT_EQ(stop.frames[3], 0);
  EXPECT_LT(d->output_position.load(), 3u * 4096u);
}

}  // namespace
}  // namespace pdx
