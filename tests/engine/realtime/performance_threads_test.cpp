// The routing thread plays while the main thread sets the performance object
// up again and again: every set-up is handed over whole, replaced set-ups
// are freed only when no routing uses them, and every note-off reaches
// where its note-on went.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/realtime/performance_fixture.h"

namespace pdx::testing {
namespace {

class PerformanceObjectThreads : public PerformanceFixture {};

TEST_F(PerformanceObjectThreads, RoutingDuringRepeatedSetUps) {
  PerformanceHostHooks& h = PerformanceCallbacks();
  h.InputActivity = nullptr;
  h.OutputActivity = nullptr;
  h.MappingActivity = nullptr;
  Engine().Hooks.SendSequencerCommand = [](std::int32_t) {};

  // Three patches that route the keyboard differently.
  auto patch = [&](int which) {
    std::vector<PartSpec> parts;
    switch (which) {
      case 0:
        parts = {PartSpec{.destination = dest[0], .transposition = 12}};
        break;
      case 1:
        parts = {PartSpec{.destination = dest[1], .high = 60},
                 PartSpec{.destination = dest[2], .low = 50, .transposition = -7}};
        break;
      default:
        parts = {PartSpec{.destination = dest[3], .low_smart = 4, .high_smart = 4},
                 PartSpec{.destination = dest[0]}, PartSpec{.destination = dest[1]}};
        break;
    }
    Patch(parts, {MappingSpec{.output_part = -1, .input_data = 20, .mode = 2}});
  };
  patch(0);

  struct Pair {
    std::vector<Delivery> on, off;
  };
  constexpr int kNotes = 3000;
  std::vector<Pair> pairs;
  pairs.reserve(kNotes);
  std::atomic<bool> done{false};
  std::atomic<int> setups{0};
  // The routing thread lets the main thread finish one more set-up every
  // 1,000 notes and before it ends, so set-ups change under it however the
  // two threads are scheduled.
  auto await_setups = [&](int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (setups.load() < count && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  };
  std::thread routing([&] {
    CInstCommon* object = Obj(perf);
    auto send = [&](std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
      Event e = Ev(status, d1, d2);
      Env().DispatchBudget = 400;
      PerformanceObjectProcessEvent(e.get(), object);
    };
    for (int i = 0; i < kNotes; ++i) {
      if (i % 1000 == 0) await_setups(i / 1000 + 1);
      const auto note = static_cast<std::uint8_t>(36 + i % 48);
      Pair p;
      send(0x90, note, 100);
      p.on.swap(deliveries);
      std::this_thread::yield();
      send(0xB0, 20, 127);
      send(0xB0, 74, 1);
      deliveries.clear();
      send(0x80, note, 0);
      p.off.swap(deliveries);
      pairs.push_back(std::move(p));
      if (i % 64 == 0) RunMappingValueReport();
    }
    await_setups(kNotes / 1000 + 1);
    done = true;
  });
  std::array<std::uint8_t, 64> splits{};
  while (!done) {
    patch(setups.load() % 3);
    PerformanceObjectInquireSmartSplits(perf, splits.data());
    PerformanceObjectIdle();
    setups.fetch_add(1);
  }
  routing.join();
  PerformanceObjectIdle();
  EXPECT_TRUE(PerformanceState().Retired.empty());
  EXPECT_GT(setups.load(), 3);

  // The releases reach the same destinations with the same notes (in the
  // order the note memory keeps them).
  auto key = [](std::vector<Delivery> v) {
    std::vector<std::pair<std::int32_t, int>> out;
    for (const Delivery& d : v) out.emplace_back(d.destination, d.data1);
    std::sort(out.begin(), out.end());
    return out;
  };
  int checked = 0;
  for (const Pair& p : pairs) {
    ASSERT_EQ(key(p.on), key(p.off));
    for (const Delivery& d : p.off) EXPECT_EQ(d.status, 0x80);
    checked += static_cast<int>(p.on.size());
  }
  EXPECT_GT(checked, kNotes);
}

}  // namespace
}  // namespace pdx::testing
