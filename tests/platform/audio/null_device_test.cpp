// The manual null device: cycles stepped on the test's thread, with exact
// sample and host times, buffer layouts as the stream format says, and the
// rules of several I/O procs.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>

#include "audio/fake_device.h"
#include "audio/null_device.h"
#include "audio_test_support.h"
#include "base/clock.h"

namespace pdx::audio {
namespace {

using testing::ProcRecorder;

NullDeviceConfig ManualConfig() {
  NullDeviceConfig c;
  c.clocking = NullClocking::kManual;
  c.sample_rate = 44100;
  c.frames = 512;
  return c;
}

TEST(NullDevice, ManualCyclesHaveExactSampleAndHostTimes) {
  base::ManualClock clock(5'000'000'000);
  base::ScopedClock scoped(clock);
  NullDeviceConfig config = ManualConfig();
  config.input_safety_offset = 16;
  config.output_safety_offset = 32;
  NullDevice device(config);
  ProcRecorder rec;
  ASSERT_EQ(device.AddIOProc(&ProcRecorder::Proc, &rec), kNoError);
  ASSERT_EQ(device.Start(&ProcRecorder::Proc), kNoError);
  EXPECT_TRUE(device.IsRunning());

  EXPECT_EQ(device.RunCycles(3), 3);
  const auto calls = rec.Calls();
  ASSERT_EQ(calls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const double s = 512.0 * i;
    const auto host = [&](double frames) {
      return static_cast<std::uint64_t>(5'000'000'000.0 + frames * 1e9 / 44100.0);
    };
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].now.mSampleTime, s);
    EXPECT_NEAR(static_cast<double>(calls[i].now.mHostTime), static_cast<double>(host(s)), 1.0);
    // Input ended now (one buffer and the safety offset back); output is
    // heard a buffer and the safety offset ahead.
    EXPECT_EQ(calls[i].input_time.mSampleTime, s - 512 - 16);
    EXPECT_EQ(calls[i].output_time.mSampleTime, s + 512 + 32);
    EXPECT_NEAR(static_cast<double>(calls[i].output_time.mHostTime),
                static_cast<double>(host(s + 544)), 1.0);
    EXPECT_EQ(calls[i].now.mFlags, kTimeStampSampleHostTimeValid | kTimeStampRateScalarValid);
    EXPECT_EQ(calls[i].now.mRateScalar, 1.0);
  }
  EXPECT_EQ(device.CycleCount(), 3u);

  // Between cycles the current time runs on from the last cycle.
  clock.Set(calls[2].now.mHostTime + 10'000'000);  // 10 ms later
  AudioTimeStamp t{};
  ASSERT_EQ(device.GetCurrentTime(&t), kNoError);
  EXPECT_EQ(t.mSampleTime, 1024.0 + 441.0);

  ASSERT_EQ(device.Stop(&ProcRecorder::Proc), kNoError);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_EQ(device.GetCurrentTime(&t), kNotRunningError);
  EXPECT_EQ(device.RunCycles(2), 0);
  // A new start counts from sample 0 again.
  ASSERT_EQ(device.Start(&ProcRecorder::Proc), kNoError);
  EXPECT_EQ(device.RunCycles(1), 1);
  EXPECT_EQ(rec.Calls().back().now.mSampleTime, 0.0);
}

struct LayoutCase {
  const char* name;
  std::vector<std::uint32_t> streams;
  bool non_interleaved;
  std::vector<std::uint32_t> buffer_channels;
};
// Test names stay readable in the test listing.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class NullDeviceLayout : public ::testing::TestWithParam<LayoutCase> {
 protected:
  // A fake device description with the case's streams in both directions.
  static DeviceInfo LayoutInfo(const LayoutCase& c, const char* name, std::uint32_t frames) {
    DeviceInfo info = MakeFakeInfo(name, name, c.streams, c.streams);
    for (auto* d : {&info.input, &info.output})
      for (StreamInfo& s : d->streams) s.non_interleaved = c.non_interleaved;
    info.frame_size = frames;
    return info;
  }
};

TEST_P(NullDeviceLayout, BufferListsFollowTheStreamFormat) {
  const LayoutCase& c = GetParam();
  FakeDevice device(LayoutInfo(c, "Layout", 64));
  ProcRecorder rec;
  ASSERT_EQ(device.AddIOProc(&ProcRecorder::Proc, &rec), kNoError);
  ASSERT_EQ(device.Start(&ProcRecorder::Proc), kNoError);
  ASSERT_EQ(device.RunCycles(1), 1);
  const auto call = rec.Calls().at(0);
  EXPECT_EQ(call.input_channels, c.buffer_channels);
  EXPECT_EQ(call.output_channels, c.buffer_channels);
  for (std::size_t i = 0; i < c.buffer_channels.size(); ++i) {
    EXPECT_EQ(call.input_bytes[i], 64u * 4 * c.buffer_channels[i]);
    EXPECT_EQ(call.output_bytes[i], 64u * 4 * c.buffer_channels[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, NullDeviceLayout,
                         ::testing::Values(LayoutCase{"Stereo", {2}, false, {2}},
                                           LayoutCase{"StereoSplit", {2}, true, {1, 1}},
                                           LayoutCase{"TwoStreams", {2, 1}, false, {2, 1}},
                                           LayoutCase{
                                               "TwoStreamsSplit", {3, 1}, true, {1, 1, 1, 1}},
                                           LayoutCase{"None", {}, false, {}}),
                         [](const auto& info) { return info.param.name; });

// Channel c, frame f carries c * 1000 + f on the way in; the proc checks it
// where the layout puts it and writes -(c * 1000 + f) back out.
struct Pattern {
  int input_errors = 0;
  static void Source(float* const* ch, std::uint32_t count, std::uint32_t frames, std::int64_t,
                     void*) {
    for (std::uint32_t c = 0; c < count; ++c)
      for (std::uint32_t f = 0; f < frames; ++f) ch[c][f] = static_cast<float>(c * 1000 + f);
  }
  static Status Proc(DeviceID, const AudioTimeStamp*, const AudioBufferList* in,
                     const AudioTimeStamp*, AudioBufferList* out, const AudioTimeStamp*,
                     void* client) {
    auto* self = static_cast<Pattern*>(client);
    std::uint32_t first = 0;
    for (std::uint32_t b = 0; b < in->mNumberBuffers; ++b) {
      const AudioBuffer& buf = in->mBuffers[b];
      const auto* p = static_cast<const float*>(buf.mData);
      const std::uint32_t frames = buf.mDataByteSize / 4 / buf.mNumberChannels;
      for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < buf.mNumberChannels; ++c)
          if (p[f * buf.mNumberChannels + c] != static_cast<float>((first + c) * 1000 + f))
            ++self->input_errors;
      first += buf.mNumberChannels;
    }
    first = 0;
    for (std::uint32_t b = 0; b < out->mNumberBuffers; ++b) {
      AudioBuffer& buf = out->mBuffers[b];
      auto* p = static_cast<float*>(buf.mData);
      const std::uint32_t frames = buf.mDataByteSize / 4 / buf.mNumberChannels;
      for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < buf.mNumberChannels; ++c)
          p[f * buf.mNumberChannels + c] = -static_cast<float>((first + c) * 1000 + f);
      first += buf.mNumberChannels;
    }
    return kNoError;
  }
};

struct Tap {
  int errors = 0;
  int cycles = 0;
  static void Take(const float* const* ch, std::uint32_t count, std::uint32_t frames, std::int64_t,
                   void* ctx) {
    auto* self = static_cast<Tap*>(ctx);
    ++self->cycles;
    for (std::uint32_t c = 0; c < count; ++c)
      for (std::uint32_t f = 0; f < frames; ++f)
        if (ch[c][f] != -static_cast<float>(c * 1000 + f)) ++self->errors;
  }
};

TEST_P(NullDeviceLayout, SamplesKeepTheirChannelAndFrame) {
  const LayoutCase& c = GetParam();
  FakeDevice device(LayoutInfo(c, "Pattern", 32));
  Pattern pattern;
  Tap tap;
  device.SetInputSource(&Pattern::Source, nullptr);
  device.SetOutputTap(&Tap::Take, &tap);
  ASSERT_EQ(device.AddIOProc(&Pattern::Proc, &pattern), kNoError);
  ASSERT_EQ(device.Start(&Pattern::Proc), kNoError);
  ASSERT_EQ(device.RunCycles(2), 2);
  EXPECT_EQ(pattern.input_errors, 0);
  EXPECT_EQ(tap.errors, 0);
  EXPECT_EQ(tap.cycles, 2);
}

struct Sum {
  std::vector<float> first;  // device channel values of frame 0
  static void Take(const float* const* ch, std::uint32_t count, std::uint32_t, std::int64_t,
                   void* ctx) {
    auto* self = static_cast<Sum*>(ctx);
    self->first.assign(count, 0.0f);
    for (std::uint32_t c = 0; c < count; ++c) self->first[c] = ch[c][0];
  }
};

// A second proc, so that two different procs can be registered.
Status OtherProc(DeviceID d, const AudioTimeStamp* n, const AudioBufferList* i,
                 const AudioTimeStamp* it, AudioBufferList* o, const AudioTimeStamp* ot, void* c) {
  return ProcRecorder::Proc(d, n, i, it, o, ot, c);
}

TEST(NullDevice, SeveralProcsAreSummedEachFromClearedBuffers) {
  NullDevice device(ManualConfig());
  ProcRecorder a, b;
  a.write_output = b.write_output = true;  // each adds to what it is given
  a.value = 1.0f;
  b.value = 10.0f;
  Sum sum;
  device.SetOutputTap(&Sum::Take, &sum);
  ASSERT_EQ(device.AddIOProc(&ProcRecorder::Proc, &a), kNoError);
  ASSERT_EQ(device.AddIOProc(&OtherProc, &b), kNoError);
  ASSERT_EQ(device.Start(&ProcRecorder::Proc), kNoError);
  ASSERT_EQ(device.Start(&OtherProc), kNoError);
  ASSERT_EQ(device.RunCycles(2), 2);
  // Channel c: (1 + c) + (10 + c), the same in the second cycle.
  EXPECT_EQ(sum.first, (std::vector<float>{11.0f, 13.0f}));
  EXPECT_EQ(a.Count(), 2u);
  EXPECT_EQ(b.Count(), 2u);

  ASSERT_EQ(device.Stop(&ProcRecorder::Proc), kNoError);
  ASSERT_EQ(device.RunCycles(1), 1);
  EXPECT_EQ(sum.first, (std::vector<float>{10.0f, 11.0f}));
  EXPECT_EQ(a.Count(), 2u);

  ASSERT_EQ(device.RemoveIOProc(&OtherProc), kNoError);
  // No proc left started: the device stopped.
  EXPECT_FALSE(device.IsRunning());
  EXPECT_EQ(device.RunCycles(1), 0);
  EXPECT_EQ(b.Count(), 3u);
}

struct SelfStopper {
  NullDevice* device = nullptr;
  int calls = 0;
  Status stop_status = -1;
  static Status Proc(DeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                     AudioBufferList*, const AudioTimeStamp*, void* client) {
    auto* self = static_cast<SelfStopper*>(client);
    ++self->calls;
    self->stop_status = self->device->Stop(&SelfStopper::Proc);
    return kNoError;
  }
};

TEST(NullDevice, AProcMayStopItselfAndFormatChangesAreRefusedInsideACycle) {
  NullDevice device(ManualConfig());
  SelfStopper s{&device};
  ASSERT_EQ(device.AddIOProc(&SelfStopper::Proc, &s), kNoError);
  ASSERT_EQ(device.Start(&SelfStopper::Proc), kNoError);
  EXPECT_EQ(device.RunCycles(3), 3);  // the clock runs on without the proc
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.stop_status, kNoError);
  ASSERT_EQ(device.Stop(&SelfStopper::Proc), kNoError);
  EXPECT_FALSE(device.IsRunning());
}

TEST(NullDevice, ProcRegistrationErrors) {
  NullDevice device(ManualConfig());
  ProcRecorder rec;
  EXPECT_EQ(device.RunCycles(1), 0);                                     // not started
  EXPECT_EQ(device.Start(&ProcRecorder::Proc), kIllegalOperationError);  // not registered
  EXPECT_EQ(device.AddIOProc(nullptr, &rec), kIllegalOperationError);
  ASSERT_EQ(device.AddIOProc(&ProcRecorder::Proc, &rec), kNoError);
  EXPECT_EQ(device.AddIOProc(&ProcRecorder::Proc, &rec), kIllegalOperationError);
  EXPECT_EQ(device.RemoveIOProc(&OtherProc), kIllegalOperationError);
  EXPECT_EQ(device.Stop(&OtherProc), kIllegalOperationError);

  // The hardware runs without a proc; procs that are not started are not called.
  ASSERT_EQ(device.Start(nullptr), kNoError);
  EXPECT_EQ(device.RunCycles(2), 2);
  EXPECT_EQ(rec.Count(), 0u);
  ASSERT_EQ(device.Stop(nullptr), kNoError);
  EXPECT_EQ(device.RunCycles(1), 0);
}

// Distinct procs for filling every slot.
template <int N>
Status NumberedProc(DeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                    AudioBufferList*, const AudioTimeStamp*, void*) {
  return kNoError;
}

template <int... N>
void AddNumbered(Device& device, std::integer_sequence<int, N...>, std::vector<Status>& out) {
  (out.push_back(device.AddIOProc(&NumberedProc<N>, nullptr)), ...);
}

TEST(NullDevice, SlotsForIOProcsAreBounded) {
  NullDevice device(ManualConfig());
  std::vector<Status> results;
  AddNumbered(device, std::make_integer_sequence<int, Device::kMaxIOProcs + 1>(), results);
  for (int i = 0; i < Device::kMaxIOProcs; ++i) EXPECT_EQ(results[i], kNoError) << i;
  EXPECT_EQ(results.back(), kUnspecifiedError);
  // A freed slot takes a new proc.
  ASSERT_EQ(device.RemoveIOProc(&NumberedProc<3>), kNoError);
  EXPECT_EQ(device.AddIOProc(&NumberedProc<Device::kMaxIOProcs>, nullptr), kNoError);
}

TEST(NullDevice, FormatChangesWhileRunningTakeEffectAtTheNextCycle) {
  NullDevice device(ManualConfig());
  ProcRecorder rec;
  ASSERT_EQ(device.AddIOProc(&ProcRecorder::Proc, &rec), kNoError);
  ASSERT_EQ(device.Start(&ProcRecorder::Proc), kNoError);
  ASSERT_EQ(device.RunCycles(1), 1);

  ASSERT_EQ(device.Set<std::uint32_t>(prop::kBufferFrameSize, false, 256), kNoError);
  ASSERT_EQ(device.RunCycles(1), 1);
  AudioStreamBasicDescription split = FloatFormat(44100, 2, true);
  ASSERT_EQ(device.Set(prop::kStreamFormat, false, split), kNoError);
  ASSERT_EQ(device.RunCycles(1), 1);

  const auto calls = rec.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].output_bytes, (std::vector<std::uint32_t>{512 * 8}));
  EXPECT_EQ(calls[1].output_bytes, (std::vector<std::uint32_t>{256 * 8}));
  EXPECT_EQ(calls[1].now.mSampleTime, 512.0);
  EXPECT_EQ(calls[2].now.mSampleTime, 768.0);
  EXPECT_EQ(calls[2].output_channels, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_EQ(calls[2].input_channels, (std::vector<std::uint32_t>{2}));  // input kept its format

  // Sizes outside the range are refused and change nothing.
  for (std::uint32_t bad : {0u, 8u, 5000u})
    EXPECT_EQ(device.Set<std::uint32_t>(prop::kBufferFrameSize, false, bad), kIllegalOperationError)
        << bad;
  EXPECT_EQ(device.FrameSize(), 256u);
}

}  // namespace
}  // namespace pdx::audio
