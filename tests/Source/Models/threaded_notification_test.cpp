#include "Models/threaded_notification.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Models/model_services.h"
#include "base/clock.h"

namespace pdx::models {
namespace {

using foundation::NotificationCenter;
using foundation::RunLoop;

TEST(NanoTimer, DescriptionsPickTheUnitBeforeRounding) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  for (const Case& c : {Case{499, "499ns"}, Case{500, "0.5us"}, Case{499999, "500.0us"},
                        Case{500000, "0.5ms"}, Case{2'000'000'000, "2.0s"}}) {
    EXPECT_EQ(HvNanoTimer::DescribeNanoseconds(c.n), c.text);
  }
}

TEST(NanoTimer, MeasuresAveragesAndNeverGoesNegative) {
  std::uint64_t now = 1000;
  HvNanoTimer timer([&] { return now; });
  EXPECT_EQ(timer.nanoseconds(), HvNanoTimer::kNoMeasurement);
  timer.start();
  now += 300;
  EXPECT_EQ(timer.nanoseconds(), 300u);
  timer.setLoopcounter(5);  // ignored while running
  timer.stop();
  timer.start();
  now += 100;
  timer.stop();
  EXPECT_EQ(timer.nanoseconds(), 200u);
  EXPECT_EQ(timer.description(), "200ns");
  timer.reset();
  EXPECT_EQ(timer.nanoseconds(), HvNanoTimer::kNoMeasurement);

  HvNanoTimer real;  // calibrated against the monotonic clock
  real.start();
  real.stop();
  EXPECT_LT(real.nanoseconds(), HvNanoTimer::kNoMeasurement);
}

TEST(ThreadedNotification, PostsOnTheRegisteredThreadArriveAtOnce) {
  HvThreadedNotificationObject relay;
  relay.registerThread();
  int sender_a = 0;
  int sender_b = 0;
  std::vector<const void*> any;
  std::vector<const void*> filtered;
  relay.addObserver(
      &any, [&](const foundation::Notification& n) { any.push_back(n.object); },
      "Panic Notification");
  relay.addObserver(
      &filtered, [&](const foundation::Notification& n) { filtered.push_back(n.object); },
      "Panic Notification", &sender_a);
  NotificationCenter::Default().Post("Panic Notification", &sender_a);
  NotificationCenter::Default().Post("Panic Notification", &sender_b);
  EXPECT_EQ(any, (std::vector<const void*>{&sender_a, &sender_b}));
  EXPECT_EQ(filtered, std::vector<const void*>{&sender_a});
  relay.removeObserver(&any);
  NotificationCenter::Default().Post("Panic Notification", &sender_b);
  EXPECT_EQ(any.size(), 2u);
  relay.unregisterThread();
}

TEST(ThreadedNotification, MisuseIsAFatalInternalError) {
  std::vector<std::string> stops;
  SetFatalHandler([&](std::string_view text) { stops.emplace_back(text); });
  {
    HvThreadedNotificationObject relay;
    relay.unregisterThread();
    relay.registerThread();
    relay.registerThread();
  }
  SetFatalHandler(nullptr);
  EXPECT_EQ(stops,
            (std::vector<std::string>{"Threaded notification never registered.",
                                      "Threaded notification already registered.",
                                      "Threaded notification not unregistered before dealloc."}));
}

TEST(ThreadedNotificationThreads, PostsFromAnotherThreadArriveInOrderOnTheRelaysThread) {
  HvThreadedNotificationObject relay;
  std::vector<int> received;
  std::vector<std::thread::id> threads;
  std::mutex received_lock;
  std::atomic<bool> registered{false};
  std::atomic<bool> done{false};
  std::thread::id relay_thread;
  std::thread receiver([&] {
    relay_thread = std::this_thread::get_id();
    relay.addObserver(
        &received,
        [&](const foundation::Notification& n) {
          std::lock_guard lock(received_lock);
          received.push_back(static_cast<int>(n.user_info.at("n").as_int()));
          threads.push_back(std::this_thread::get_id());
        },
        "Relay Test Notification");
    relay.registerThread();
    registered = true;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < give_up) {
      RunLoop::Current().RunOnce(foundation::kDefaultRunLoopMode, base::HostTimeNow() + 50'000'000);
      std::lock_guard lock(received_lock);
      if (received.size() == 3) break;
    }
    relay.unregisterThread();
  });
  while (!registered) std::this_thread::yield();
  for (int i = 1; i <= 3; ++i)
    NotificationCenter::Default().Post("Relay Test Notification", nullptr,
                                       {{"n", foundation::Value(i)}});
  receiver.join();
  done = true;
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));
  for (std::thread::id t : threads) EXPECT_EQ(t, relay_thread);
}

}  // namespace
}  // namespace pdx::models
