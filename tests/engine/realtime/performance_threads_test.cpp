// The routing thread plays while the main thread sets the performance object
// up again and again: every set-up is handed over whole, replaced set-ups
// are freed only when no routing uses them, and every note-off reaches
// where its note-on went.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "song/song_memory.h"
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

// Real-time threads reach only the playing song: while none plays, an
// event routed on another thread reaches nothing, even though the main
// thread has a current song; on the main thread it still reaches the
// current song's objects (immediate sends before a song plays).
TEST_F(PerformanceObjectThreads, OnlyThePlayingSongIsReachedOffTheMainThread) {
  Patch({PartSpec{.destination = dest[0]}});
  ASSERT_EQ(CurrentSong(), song_.get());
  auto route_on_thread = [&] {
    std::thread routing([&] { NoteOn(60); });
    routing.join();
    return TakeDeliveries();
  };
  SetPlayingAndTopSong(nullptr);
  EXPECT_TRUE(route_on_thread().empty());
  NoteOn(61);
  EXPECT_EQ(TakeDeliveries(), (std::vector<Delivery>{{dest[0], 0x90, 61, 100}}));
  SetPlayingAndTopSong(song_.get());
  EXPECT_EQ(route_on_thread(), (std::vector<Delivery>{{dest[0], 0x90, 60, 100}}));
}

// The main thread swaps the current song and switches the playing song off
// and on (under the sequencer hold) while a routing thread plays inside
// sequencer runs: the routing never reads the current song (ThreadSanitizer
// holds it to that) and reaches the performance object only while its
// song plays.
TEST_F(PerformanceObjectThreads, RoutingWhileTheMainThreadSwapsTheCurrentSong) {
  PerformanceHostHooks& h = PerformanceCallbacks();
  h.InputActivity = nullptr;
  h.OutputActivity = nullptr;
  h.MappingActivity = nullptr;
  Patch({PartSpec{.destination = dest[0]}});
  std::unique_ptr<CSong> other = CSong::Allocate(kTestSongSize);
  ASSERT_NE(other, nullptr);

  // Both sides go on until each has done its share: on a loaded machine
  // either thread may be held off for the other's whole share.
  constexpr int kRuns = 2000;
  constexpr int kSwaps = 200;
  std::atomic<int> runs{0};
  std::atomic<bool> stop{false};
  std::size_t delivered = 0;
  std::thread routing([&] {
    CInstCommon* object = Obj(perf);
    while (!stop.load()) {
      if (!SequencerTryBeginRun()) {
        std::this_thread::yield();
        continue;
      }
      Event on = Ev(0x90, 60, 100);
      Event off = Ev(0x80, 60, 0);
      Env().DispatchBudget = 400;
      PerformanceObjectProcessEvent(on.get(), object);
      PerformanceObjectProcessEvent(off.get(), object);
      SequencerEndRun();
      delivered += deliveries.size();
      deliveries.clear();
      runs.fetch_add(1);
    }
  });
  int swaps = 0;
  while (runs.load() < kRuns || swaps < kSwaps) {
    {
      CurrentSongScope scope(other.get());
      SetPlayingAndTopSong((swaps & 1) != 0 ? nullptr : song_.get());
    }
    SetCurrentSong(song_.get());
    ++swaps;
    std::this_thread::yield();
  }
  stop = true;
  routing.join();
  SetPlayingAndTopSong(song_.get());
  EXPECT_GE(swaps, kSwaps);
  EXPECT_EQ(delivered % 2, 0u);  // every note-on went with its note-off
  EXPECT_LE(delivered, 2u * static_cast<std::size_t>(runs.load()));
}

}  // namespace
}  // namespace pdx::testing
