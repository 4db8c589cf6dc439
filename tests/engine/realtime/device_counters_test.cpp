// The device-layer driver's sample counters and positions over long runs:
// 32-bit positions pass 2^31 after half a day at 48 kHz and wrap at 2^32;
// the engine keeps its sound and a steady position across both, and the
// position query never mixes the counter of one cycle with the time of
// another.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "realtime/core_audio_driver.h"
#include "realtime_test_support.h"

namespace pdx {
namespace {

using testing::ScopedAudioSystem;

// Counts the output frames that reached the device and the samples that
// were not the output stage's constant. The manual device runs on the
// test's thread.
struct SoundTap {
  std::uint64_t frames = 0;
  std::uint64_t wrong = 0;
  static void Tap(const float* const* out, std::uint32_t count, std::uint32_t frames, std::int64_t,
                  void* ctx) {
    auto* self = static_cast<SoundTap*>(ctx);
    for (std::uint32_t c = 0; c < count; ++c)
      self->wrong += static_cast<std::uint64_t>(
          std::count_if(out[c], out[c] + frames, [](float v) { return v != 0.25f; }));
    self->frames += frames;
  }
};

class DeviceCountersTest : public testing::EngineTest {
 protected:
  // Opens a device-layer driver on the audio system's default device,
  // starting its run at `first` (the test seam), and starts the transport
  // with the constant output stage.
  std::unique_ptr<CCoreAudioDriver> StartRun(std::uint32_t first) {
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    d->first_position = first;
    EXPECT_EQ(d->Open(1), 0);
    EXPECT_EQ(d->Activate(), 0);
    d->StartPlayback(0);
    d->render_hook = &testing::ConstantOutputStage;
    EXPECT_EQ(d->StartTransport(), 0);
    return d;
  }
};

TEST_F(DeviceCountersTest, SoundAndPositionGoOnAcrossTheWrapsOfTheCounters) {
  RealtimeGlobals().Preferences.BufferSizeExponent = -1;  // 256 frames
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  constexpr std::uint32_t kFrames = 256;
  constexpr int kCycles = 128;
  // Half the cycles before the wrap, half after it.
  for (const std::uint32_t first : {0x80000000u - kFrames * kCycles / 2,  // 2^31
                                    0u - kFrames * kCycles / 2}) {        // 2^32
    SCOPED_TRACE(::testing::Message() << "run from " << first);
    ScopedAudioSystem audio;
    SoundTap tap;
    audio.null()->SetOutputTap(&SoundTap::Tap, &tap);
    std::unique_ptr<CCoreAudioDriver> d = StartRun(first);
    ASSERT_EQ(d->output_counter.load(), first);
    for (int i = 0; i < kCycles; ++i) {
      // A cycle period of host time (256 frames at 44.1 kHz: 5804 us).
      clock.Advance(base::MicrosecondsToHostTime(5804));
      ASSERT_EQ(audio.null()->RunCycles(1), 1);
      d->task_service.WaitIdle();
      const std::uint32_t done = first + kFrames * static_cast<std::uint32_t>(i + 1);
      EXPECT_EQ(d->output_counter.load(), done) << "cycle " << i;
      EXPECT_EQ(d->output_position.load(), done) << "cycle " << i;
      EXPECT_EQ(d->input_position.load(), done) << "cycle " << i;
      // The position lags one buffer behind the counter, and moves on by
      // a buffer each cycle.
      EXPECT_EQ(static_cast<std::uint32_t>(d->GetDevicePosition()), done - kFrames)
          << "cycle " << i;
      EXPECT_EQ(static_cast<std::uint32_t>(d->GetPosition()), done - kFrames) << "cycle " << i;
    }
    EXPECT_EQ(tap.frames, std::uint64_t{kFrames} * kCycles);
    EXPECT_EQ(tap.wrong, 0u) << "samples that were not the output stage's";
    EXPECT_EQ(d->output_overruns.load(), 0);
    EXPECT_TRUE(d->error_ring.Empty()) << "first error " << d->error_ring.Peek().value_or(0);
    EXPECT_EQ(d->StopTransport(0), 0);
  }
}

// What the output stage renders: each frame's distance from the run's
// first position.
void RenderDistance(CAudioDriver* d, MDStream* s, int slot, std::uint32_t position,
                    std::uint32_t frames, std::uint32_t phase, void*) {
  if (s->kind != kStreamOutput || slot != kOutputStageSlot) return;
  StreamBuffer* b = s->cursors[slot];
  for (std::uint32_t i = 0; i < frames; ++i)
    b->planes[0][phase + i] = static_cast<float>(position + i - d->first_position);
  b->content[slot].store(1);
}

// The device output of channel 0, as the test's own device layer.
struct OutputRecorder {
  std::vector<float> samples;
  static void Out(void* cookie, const float* source, std::uint32_t frames, std::uint32_t) {
    auto* self = static_cast<OutputRecorder*>(cookie);
    self->samples.insert(self->samples.end(), source, source + frames);
  }
  static void Clear(void* cookie, std::uint32_t bytes) {
    auto* self = static_cast<OutputRecorder*>(cookie);
    self->samples.insert(self->samples.end(), bytes / 4, -1.0f);
  }
};

// A cycle of 3000 frames makes a ring of 66000, which does not divide
// 2^32: ring phases count from the run's origin, so they go on without a
// jump where the positions wrap.
TEST_F(DeviceCountersTest, RingPhasesGoOnAcrossTheWrapWhenTheRingDoesNotDivideIt) {
  constexpr std::uint32_t kFrames = 3000;
  constexpr int kCycles = 40;
  constexpr std::uint32_t kFirst = 0u - kFrames * kCycles / 2;
  auto d = std::make_unique<CAudioDriver>();
  d->device_buffer_size = kFrames;
  d->first_position = kFirst;
  ASSERT_EQ(d->Open(1), 0);
  ASSERT_EQ(d->ring_length, 66000u);
  AudioCycleRecord record;
  ASSERT_TRUE(AllocateCycleBuffers(&record, 1, 0, kFrames));
  OutputRecorder out;
  record.output->channels[0].cookie = &out;
  MDStream* stream = d->FindStream(kStreamOutput, 0);
  stream->output_transfer = &OutputRecorder::Out;
  stream->output_clear = &OutputRecorder::Clear;
  stream->bytes_per_sample = 4;
  ASSERT_EQ(d->Activate(), 0);
  d->StartPlayback(0);
  d->SetPlayPositionFromSlots();
  d->transport_state.store(-1);  // a background run: no disk work
  d->render_hook = &RenderDistance;
  for (int i = 0; i < kCycles; ++i) {
    record.output->sample_time = kFirst + kFrames * static_cast<std::uint32_t>(i);
    ASSERT_EQ(AudioCycleHandler(d.get(), &record), 0) << "cycle " << i;
  }
  ASSERT_EQ(out.samples.size(), std::size_t{kFrames} * kCycles);
  std::size_t jumps = 0;
  for (std::size_t i = 0; i < out.samples.size(); ++i)
    if (out.samples[i] != static_cast<float>(i) && ++jumps <= 3)
      ADD_FAILURE() << "frame " << i << " is " << out.samples[i];
  EXPECT_EQ(jumps, 0u);
  EXPECT_TRUE(d->error_ring.Empty());
  FreeCycleBuffers(&record);
}

// The whole run from zero past 2^31 frames (half a minute in an optimised
// build), only with PDX_LONG_TESTS=1.
TEST_F(DeviceCountersTest, ARunFromZeroPastTwoToTheThirtyFirstFramesKeepsItsSound) {
  const char* long_tests = std::getenv("PDX_LONG_TESTS");
  if (!long_tests || std::string(long_tests) != "1") GTEST_SKIP() << "set PDX_LONG_TESTS=1";
  RealtimeGlobals().Preferences.BufferSizeExponent = 4;  // 4096 frames
  ScopedAudioSystem audio(testing::ManualNullConfig(4096));
  SoundTap tap;
  audio.null()->SetOutputTap(&SoundTap::Tap, &tap);
  std::unique_ptr<CCoreAudioDriver> d = StartRun(0);
  ASSERT_EQ(d->device_buffer_size, 4096u);
  constexpr std::uint64_t kPast = 64;  // cycles beyond 2^31 frames
  const std::uint64_t cycles = (std::uint64_t{1} << 31) / 4096 + kPast;
  std::uint64_t wrong_before = 0;
  for (std::uint64_t i = 0; i < cycles; ++i) {
    if (audio.null()->RunCycles(1) != 1) FAIL() << "the device stopped at cycle " << i;
    d->task_service.WaitIdle();
    if (i + kPast == cycles) wrong_before = tap.wrong;
  }
  EXPECT_EQ(d->output_position.load(), static_cast<std::uint32_t>(cycles * 4096));
  EXPECT_EQ(wrong_before, 0u);
  EXPECT_EQ(tap.wrong, 0u) << "silence after 2^31 frames";
  EXPECT_EQ(d->output_overruns.load(), 0);
  EXPECT_TRUE(d->error_ring.Empty()) << "first error " << d->error_ring.Peek().value_or(0);
  d->StopTransport(0);
}

// The cycles run on one thread while another reads the device position:
// every reading lies between the positions the clock gave just before and
// just after it, so it never goes back and never pairs one cycle's counter
// with another cycle's time. The run crosses 2^32 on the way.
TEST(DevicePositionThreads, AReaderSeesOneCycleStampNeverAPairFromTwo) {
  testing::ThreadsEngine engine(1);
  // 256 frames at 32 kHz: 8 ms, a whole number of microseconds.
  audio::NullDeviceConfig config = testing::ManualNullConfig(256, 32000);
  config.sample_rates = {32000};
  constexpr std::uint64_t kPeriodUs = 8000;
  constexpr int kCycles = 20000;
  constexpr std::uint32_t kFirst = 0u - 256u * (kCycles / 2);
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  {
    ScopedAudioSystem audio(config);
    std::unique_ptr<CCoreAudioDriver> d(NewCoreAudioDriver());
    d->first_position = kFirst;
    ASSERT_EQ(d->Open(1), 0);
    ASSERT_EQ(d->nominal_sample_rate, 32000);
    ASSERT_EQ(d->Activate(), 0);
    d->StartPlayback(0);
    ASSERT_EQ(d->StartTransport(), 0);
    // Before the first cycle the position is the run's start; cycle k runs
    // at start + (k + 1) periods: the position is the frames of the time
    // since start + 1 period.
    const std::uint64_t start_us = base::MicrosecondsNow() + kPeriodUs;
    auto expected = [&](std::uint64_t now_us) {
      const std::uint64_t us = now_us > start_us ? now_us - start_us : 0;
      return kFirst + static_cast<std::uint32_t>(us * 32000 / 1'000'000);
    };
    std::atomic<bool> done{false};
    std::thread cycles([&] {
      for (int k = 0; k < kCycles; ++k) {
        clock.Advance(base::MicrosecondsToHostTime(kPeriodUs));
        audio.null()->RunCycles(1);
      }
      done.store(true);
    });
    std::uint32_t last = kFirst;
    int readings = 0;
    int wrong = 0;
    while (!done.load()) {
      const std::uint64_t before = base::MicrosecondsNow();
      const auto position = static_cast<std::uint32_t>(d->GetDevicePosition());
      const std::uint64_t after = base::MicrosecondsNow();
      ++readings;
      if (SignedPosition(position - expected(before)) < 0 ||
          SignedPosition(expected(after) - position) < 0 || SignedPosition(position - last) < 0) {
        if (++wrong <= 5)
          ADD_FAILURE() << "position " << position << " outside " << expected(before) << " to "
                        << expected(after) << " (last " << last << ")";
      }
      last = position;
    }
    cycles.join();
    EXPECT_EQ(wrong, 0) << "of " << readings << " readings";
    EXPECT_EQ(static_cast<std::uint32_t>(d->GetDevicePosition()),
              kFirst + 256u * (kCycles - 1));  // past 2^32
    d->StopTransport(0);
  }
}

}  // namespace
}  // namespace pdx
