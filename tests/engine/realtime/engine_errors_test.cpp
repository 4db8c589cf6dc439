// The engine's error codes, the driver's error ring and the servicing of
// posted codes (runs of equal codes, the overload reset, the missing
// interface alert, the ramp length and flag byte refresh).
#include "realtime/engine_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "base/system_log.h"
#include "realtime_test_support.h"

namespace pdx {
namespace {

using testing::EngineTest;

TEST(EngineErrorText, CodesHaveTheirTexts) {
  ResetEngineState();
  struct Case {
    std::int32_t code;
    const char* text;
  };
  const std::vector<Case> cases = {
      {-108, "Not enough memory"},
      {-10000, "Playlist is too dense."},
      {-10001, "Disk is too slow. (Prepare)"},
      {-10005, "Disk is too slow. (Record)"},
      {-10007, "Disk is too slow. (Bounce)"},
      {-10010, "Disk is too slow or System Overload."},
      {-10011,
       "System Overload.|The audio engine was not able to process all required data in time."},
      {-10016, "Device returned zero outputs."},
      {-10204, "Selected Driver not found."},
      {-10205, "Can't open the input device.|Recording is disabled."},
      {-10015, nullptr},
      {-10017, nullptr},
      {0, nullptr},
      {-10206, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto text = GetEngineErrorText(c.code);
    if (c.text) {
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(*text, c.text);
    } else {
      EXPECT_FALSE(text.has_value());
    }
  }
}

TEST(EngineErrorRing, HoldsFifteenCodesAndDropsTheRest) {
  EngineErrorRing ring;
  EXPECT_EQ(ring.Post(0), 0);
  EXPECT_TRUE(ring.Empty());
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(ring.Post(-10000 - i), -10000 - i);
  EXPECT_EQ(ring.Count(), 15);
  std::vector<std::int16_t> read;
  while (auto c = ring.Peek()) {
    read.push_back(*c);
    ring.Advance();
  }
  ASSERT_EQ(read.size(), 15u);
  EXPECT_EQ(read.front(), -10001);
  EXPECT_EQ(read.back(), -10015);  // the 16th was dropped
  // Indices wrap: the ring keeps working past its end.
  for (int i = 0; i < 40; ++i) {
    ring.Post(-1 - i);
    ASSERT_EQ(ring.Peek().value_or(0), -1 - i);
    ring.Advance();
  }
  EXPECT_EQ(ring.ReadIndex(), ring.WriteIndex());
}

TEST(EngineErrorRingThreads, ConcurrentPostsNeverShareOrLoseAStoredEntry) {
  EngineErrorRing ring;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 4000;
  std::atomic<bool> go{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      while (!go.load()) {
      }
      for (int i = 0; i < kPerThread; ++i) ring.Post(-(t * kPerThread + i + 1));
    });
  }
  std::vector<std::int16_t> read;
  go.store(true);
  std::atomic<bool> done{false};
  std::thread joiner([&] {
    for (auto& p : posters) p.join();
    done.store(true);
  });
  for (;;) {
    const bool finished = done.load();
    while (auto c = ring.Peek()) {
      read.push_back(*c);
      ring.Advance();
    }
    if (finished) break;
  }
  joiner.join();
  ASSERT_FALSE(read.empty());
  // Every code read was posted once; none came out twice, and each
  // poster's codes keep their order.
  std::set<std::int16_t> seen(read.begin(), read.end());
  EXPECT_EQ(seen.size(), read.size());
  std::vector<int> last(kThreads, 0);
  for (std::int16_t c : read) {
    const int v = -c - 1;
    ASSERT_GE(v, 0);
    const int t = v / kPerThread;
    ASSERT_LT(t, kThreads);
    EXPECT_GE(v % kPerThread, last[t]);
    last[t] = v % kPerThread;
  }
}

class ServiceErrorsTest : public EngineTest {
 protected:
  // A driver whose device operations are recorded.
  class RecordingDriver : public CAudioDriver {
   public:
    std::vector<std::string> calls;
    std::int32_t StopTransport(std::int32_t flag) override {
      calls.push_back("StopTransport(" + std::to_string(flag) + ")");
      return 0;
    }
    void SetDeviceRunning(std::int32_t on) override {
      calls.push_back("SetDeviceRunning(" + std::to_string(on) + ")");
      if (on) output_overruns.store(0);  // the restart primes the slots
    }
  };
  void SetUp() override {
    EngineTest::SetUp();
    driver_ = std::make_unique<RecordingDriver>();  // on the fresh engine
  }
  void TearDown() override {
    driver_.reset();
    EngineTest::TearDown();
  }
  std::unique_ptr<RecordingDriver> driver_;
};

TEST_F(ServiceErrorsTest, ARunOfEqualCodesIsHandledOnce) {
  RecordingDriver& d = *driver_;
  d.output_overruns.store(3);
  d.device_started.store(1);
  d.trace_overloads = 1;
  d.PostError(-10011);
  d.PostError(-10011);
  d.PostError(-10003);
  base::SystemLogCapture log;
  EXPECT_EQ(d.ServiceErrors(), -10011);
  EXPECT_EQ(d.calls, (std::vector<std::string>{"StopTransport(0)", "SetDeviceRunning(0)",
                                               "SetDeviceRunning(1)"}));
  EXPECT_EQ(log.Count("Audio engine overloaded, resetting"), 1);
  EXPECT_EQ(d.disk_overload_seen.load(), 0);
  d.calls.clear();
  EXPECT_EQ(d.ServiceErrors(), -10003);
  // A disk code stops the transport; with no overrun there is no reset.
  EXPECT_EQ(d.calls, std::vector<std::string>{"StopTransport(0)"});
  EXPECT_EQ(d.disk_overload_seen.load(), 1);
  EXPECT_EQ(d.ServiceErrors(), 0);
}

TEST_F(ServiceErrorsTest, OverloadResetNeedsAnOverrunAndAStartedDevice) {
  RecordingDriver& d = *driver_;
  struct Case {
    std::int32_t overruns, started;
    bool reset;
  };
  for (const Case& c : {Case{0, 1, false}, Case{2, 0, false}, Case{2, -1, true}}) {
    d.calls.clear();
    d.output_overruns.store(c.overruns);
    d.device_started.store(c.started);
    d.PostError(-10011);
    EXPECT_EQ(d.ServiceErrors(), -10011);
    const bool reset =
        std::find(d.calls.begin(), d.calls.end(), "SetDeviceRunning(1)") != d.calls.end();
    EXPECT_EQ(reset, c.reset) << c.overruns << " " << c.started;
  }
}

TEST_F(ServiceErrorsTest, MissingInterfaceIsShownAndTheNextCodeReturned) {
  RecordingDriver& d = *driver_;
  d.PostError(-10204);
  d.PostError(-10002);
  EXPECT_EQ(d.ServiceErrors(), -10002);
  ASSERT_EQ(responder_.panels().size(), 1u);
  EXPECT_EQ(responder_.panels()[0].message_text,
            "The previously selected audio interface is not available.");
  // Codes outside the disk and overload range are only returned.
  d.calls.clear();
  d.PostError(-10012);
  EXPECT_EQ(d.ServiceErrors(), -10012);
  EXPECT_TRUE(d.calls.empty());
  // Alone, the interface code is shown and 0 returned.
  d.PostError(-10204);
  EXPECT_EQ(d.ServiceErrors(), 0);
  EXPECT_EQ(responder_.panels().size(), 2u);
}

TEST_F(ServiceErrorsTest, RampLengthAndFlagByteFollowTheSettings) {
  RecordingDriver& d = *driver_;
  std::array<std::uint8_t, 8> engine_settings{};
  d.settings = engine_settings.data();
  d.SetSampleRate(44100);
  engine_settings[2] = 10;    // ms
  engine_settings[0] = 0x0F;  // bit 2 is replaced by the global option
  RealtimeGlobals().GlobalOptionFlags = 0;
  d.ServiceErrors();
  EXPECT_EQ(d.ramp_length, 440);  // 441 frames, down to a multiple of 4
  EXPECT_EQ(d.settings_bytes[2], 10);
  EXPECT_EQ(d.settings_bytes[0], 0x0B);
  RealtimeGlobals().GlobalOptionFlags = 0x04;
  engine_settings[2] = 3;
  d.SetSampleRate(48000);
  d.ServiceErrors();
  EXPECT_EQ(d.ramp_length, 144);
  EXPECT_EQ(d.settings_bytes[0], 0x0F);
}

}  // namespace
}  // namespace pdx
