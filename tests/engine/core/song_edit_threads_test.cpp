// The edit bracket against a thread that plays the part of the sequencer:
// the two never work on the song at the same time, an edit waits for a
// running pass, and a pass that does not end lets the edit open after
// 5000 ms of the process clock, with a log line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "engine/song/song_fixture.h"

namespace pdx::testing {
namespace {

class SongEditThreads : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ASSERT_NE(MakeSequence(4), nullptr);
    ASSERT_NE(AppendEvents(song(), 4, {ShortEvent(1, 0xB0, 1), ShortEvent(2, 0xB0, 2)}), nullptr);
  }
};

// What the sequencer reads during a pass: the sequence's events through
// the song's tables, up to the end event.
int ReadSequence(CSong& song) {
  CSeq* seq = song.GetSeq(4);
  CEv* end = song.FindEndEvent(GetSeqEvents(seq));
  if (end == nullptr) return -1;
  int sum = 0;
  for (CEv* ev = GetSeqEvents(seq); ev < end; ++ev) sum += ev->GetData1();
  return sum;
}

TEST_F(SongEditThreads, SequencerNeverOverlapsAnEdit) {
  std::atomic<bool> stop{false};
  std::atomic<bool> in_pass{false};
  std::atomic<int> passes{0};
  std::atomic<int> bad_marks{0};
  std::atomic<int> bad_reads{0};
  std::thread sequencer([&] {
    while (!stop.load()) {
      if (SequencerTryBeginRun()) {
        in_pass.store(true);
        // With no edit open the song is never marked "hands off".
        if (song().EditMark() == -1) bad_marks.fetch_add(1);
        if (ReadSequence(song()) < 3) bad_reads.fetch_add(1);
        in_pass.store(false);
        SequencerEndRun();
        passes.fetch_add(1);
      }
      std::this_thread::yield();
    }
  });

  int overlaps = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < 300 && std::chrono::steady_clock::now() < deadline; ++i) {
    // Between edits the sequencer gets its chance.
    const int before = passes.load();
    const auto wait_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (passes.load() == before && std::chrono::steady_clock::now() < wait_until)
      std::this_thread::yield();
    SongEditScope edit;
    if (in_pass.load()) ++overlaps;
    // Insert an event in front of the others and take it out again.
    CEv* first = GetSeqEvents(song().GetSeq(4));
    ASSERT_EQ(InsertEvents(first->bytes, 1), 0);
    first = GetSeqEvents(song().GetSeq(4));
    first->SetPositionAndStatus(0, 0xB0);
    first->bytes[11] = 5;
    if (in_pass.load()) ++overlaps;
    ASSERT_EQ(SongMemRemove(first->bytes, 16), 0);
    if (in_pass.load()) ++overlaps;
  }
  // A starved sequencer thread gets its first pass in before the end.
  const auto first_pass = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (passes.load() == 0 && std::chrono::steady_clock::now() < first_pass)
    std::this_thread::yield();
  stop.store(true);
  sequencer.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(bad_marks.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  EXPECT_GT(passes.load(), 0);
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
  EXPECT_EQ(Engine().SequencerBusy.load(), -1);
}

TEST_F(SongEditThreads, EditWaitsForARunningPass) {
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  std::thread sequencer([&] {
    while (!SequencerTryBeginRun()) std::this_thread::yield();
    started.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished.store(true);
    SequencerEndRun();
  });
  while (!started.load()) std::this_thread::yield();
  base::SystemLogCapture log;
  BeginSongEdit();
  EXPECT_TRUE(finished.load()) << "the edit opened only after the pass";
  EXPECT_EQ(song().EditMark(), -1);
  EXPECT_FALSE(SequencerTryBeginRun()) << "no new pass while the edit is open";
  EXPECT_EQ(Engine().SequencerBusy.load(), -1);
  EndSongEdit();
  sequencer.join();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(SequencerTryBeginRun());
  SequencerEndRun();
}

TEST_F(SongEditThreads, StuckPassTimesOutOnTheProcessClock) {
  base::ManualClock clock;
  base::ScopedClock scoped(clock);
  // A pass that never ends.
  ASSERT_TRUE(SequencerTryBeginRun());
  std::atomic<bool> opened{false};
  base::SystemLogCapture log;
  std::thread editor([&] {
    BeginSongEdit();
    opened.store(true);
  });
  // Whenever the editor began to wait, 4999 ms later it is still waiting.
  clock.AdvanceMilliseconds(4999);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(opened.load()) << "still waiting before 5000 ms";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!opened.load() && std::chrono::steady_clock::now() < until) {
    clock.AdvanceMilliseconds(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  editor.join();
  EXPECT_TRUE(opened.load());
  EXPECT_EQ(log.Count("Song edit opened while the sequencer was still busy after 5000 ms"), 1);
  EXPECT_EQ(song().EditMark(), -1) << "the edit opened anyway";
  SequencerEndRun();
  EndSongEdit();
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);
}

}  // namespace
}  // namespace pdx::testing
