// Switching and freeing songs against a thread that plays the part of the
// sequencer: a pass reads the playing song only inside its run, and the
// main thread never changes the playing song under a pass nor frees the
// song a pass is reading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "project_fixture.h"

namespace pdx::testing {
namespace {

using namespace std::chrono_literals;

class SongSwitchThreads : public ProjectFixture {
 protected:
  static CSong* SongOf(DocStruct* document) { return document->songMemory->get(); }

  // A pass that takes its song, signals, waits a while and reads the song
  // again: it reports whether the song was still the playing one and still
  // whole when the pass ended.
  struct SlowPass {
    std::atomic<bool> started{false};
    std::atomic<bool> same_song{false};
    std::atomic<bool> song_whole{false};
    std::thread thread;
    void Run(std::chrono::milliseconds hold) {
      thread = std::thread([this, hold] {
        while (!SequencerTryBeginRun()) std::this_thread::yield();
        CSong* song = ActivePlayingSong();
        started.store(true);
        std::this_thread::sleep_for(hold);
        same_song.store(ActivePlayingSong() == song);
        song_whole.store(song != nullptr && song->HasValidIdent());
        SequencerEndRun();
      });
    }
    void Join() { thread.join(); }
    void WaitStarted() const {
      while (!started.load()) std::this_thread::yield();
    }
  };
  static CSong* ActivePlayingSong() { return Engine().PlayingSong.load(); }
};

TEST_F(SongSwitchThreads, ClosingOrFreeingThePlayingSongWaitsForThePassReadingIt) {
  // Closing the document of the top song (its song is torn down and freed)
  // and destroying a song that is still published without closing it.
  for (const bool close : {true, false}) {
    SCOPED_TRACE(close ? "close" : "destroy");
    DocStruct* document = NewDocument();
    ASSERT_NE(document, nullptr);
    CSong* song = SongOf(document);
    ASSERT_EQ(ActivePlayingSong(), song);
    SlowPass pass;
    pass.Run(50ms);
    pass.WaitStarted();
    if (close) {
      CloseEngineDocument(document);
    } else {
      DestroyEngineDocument(document);
    }
    pass.Join();
    EXPECT_TRUE(pass.same_song.load());
    EXPECT_TRUE(pass.song_whole.load()) << "the song went while a pass read it";
    EXPECT_EQ(ActivePlayingSong(), nullptr);
    EXPECT_EQ(Engine().TopSong.load(), nullptr);
    EXPECT_EQ(Engine().SongEditNesting.load(), 0);
    EXPECT_EQ(Engine().SequencerBusy.load(), -1);
  }
}

TEST_F(SongSwitchThreads, APassSeesOnePlayingSongWhileTheTopSongSwitches) {
  DocStruct* a = NewDocument("A");
  DocStruct* b = NewDocument("B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<bool> in_pass{false};
  std::atomic<int> passes{0};
  std::atomic<int> changed_under_pass{0};
  std::thread sequencer([&] {
    while (!stop.load()) {
      if (SequencerTryBeginRun()) {
        CSong* song = ActivePlayingSong();
        in_pass.store(true);
        std::this_thread::sleep_for(1ms);
        if (ActivePlayingSong() != song) changed_under_pass.fetch_add(1);
        in_pass.store(false);
        SequencerEndRun();
        passes.fetch_add(1);
      }
      std::this_thread::yield();
    }
  });
  // Each switch starts while a pass is in progress (with or without a song).
  auto during_a_pass = [&] {
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (!in_pass.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  };
  for (int i = 0; i < 60; ++i) {
    CSong* next = SongOf(i % 2 == 0 ? a : b);
    during_a_pass();
    MakeTopSong(next);
    ASSERT_EQ(ActivePlayingSong(), next);
    during_a_pass();
    MakeTopSong(nullptr);
  }
  // A starved sequencer thread gets its first pass in before the end.
  const auto first_pass = std::chrono::steady_clock::now() + 30s;
  while (passes.load() == 0 && std::chrono::steady_clock::now() < first_pass)
    std::this_thread::yield();
  stop.store(true);
  sequencer.join();
  EXPECT_GT(passes.load(), 0);
  EXPECT_EQ(changed_under_pass.load(), 0);
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
  EXPECT_EQ(Engine().SequencerBusy.load(), -1);
  // The switch ends with the new song no longer marked hands off.
  MakeTopSong(SongOf(a));
  EXPECT_GE(SongOf(a)->EditMark(), 0);
}

}  // namespace
}  // namespace pdx::testing
