// The concert document's performance-object and transport bridge: the
// forwarding reaches the engine's object, play sets up the long cycle once,
// panic keeps the master's mute state and is announced, and nothing
// happens without an engine handle.
#include <gtest/gtest.h>

#include <array>

#include "document_fixture.h"
#include "environment/env_objects.h"
#include "foundation/notification_center.h"
#include "hostapi/host_state.h"
#include "hostapi/transport_calls.h"
#include "realtime/performance_object.h"

namespace pdx::models {
namespace {

class DocumentSong : public testing::DocumentFixture {
 protected:
  int Panics() const { return panics_; }
  void SetUp() override {
    DocumentFixture::SetUp();
    auto& center = foundation::NotificationCenter::Default();
    observer_ = foundation::ScopedObserver(
        center, center.AddObserver(kPanicNotification, nullptr,
                                   [this](const foundation::Notification& n) {
                                     if (n.object == doc.get()) ++panics_;
                                   }));
  }
  void TearDown() override {
    observer_ = {};
    DocumentFixture::TearDown();
  }
  SAUCONFNODE* Master() { return Record(conf_kind::kMaster, 0); }

  int panics_ = 0;
  foundation::ScopedObserver observer_;
};

TEST_F(DocumentSong, PanicKeepsTheMastersMuteStateAndIsAnnounced) {
  static int note_offs = 0;
  note_offs = 0;
  HostGlobals().SendDiscreteNoteOffs = [] { ++note_offs; };
  Master()->SetU8(SAUCONFNODE::kMute, 0x00);
  doc->panic();
  EXPECT_EQ(note_offs, 1);
  EXPECT_EQ(Master()->U8(SAUCONFNODE::kMute) & 1, 0);
  ASSERT_EQ(events.size(), 2u);  // muted, then unmuted around the note-offs
  EXPECT_EQ(events[0].value, 0x7F000000u);
  EXPECT_EQ(events[1].value, 0u);
  EXPECT_EQ(Panics(), 1);

  events.clear();
  Master()->SetU8(SAUCONFNODE::kMute, 0x01);
  doc->panic();
  EXPECT_EQ(Master()->U8(SAUCONFNODE::kMute) & 1, 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Panics(), 2);
  EXPECT_EQ(note_offs, 2);
}

TEST_F(DocumentSong, PlaySetsUpTheLongCycleOnce) {
  doc->play();
  EXPECT_TRUE(doc->isPlaying());
  EXPECT_EQ(IsCycleOn(h), 1);
  const std::int64_t end = ClockAdd(kSongStartClock, 9998 * kOneBarClock);
  EXPECT_EQ(GetSongEndPosition(h), end);
  auto& t = HostGlobals().Transports.front().second;
  EXPECT_EQ(t.leftLocator, kSongStartClock);
  EXPECT_EQ(t.rightLocator, end);
  SetLeftLocator(h, kSongStartClock + kOneBarClock);
  doc->play();  // the cycle is on: the locators stay
  EXPECT_EQ(t.leftLocator, kSongStartClock + kOneBarClock);

  doc->playstop();
  EXPECT_FALSE(doc->isPlaying());
  EXPECT_EQ(GetPlaybackPosition(h), kSongStartClock);
  doc->playstop();
  EXPECT_TRUE(doc->isPlaying());
}

TEST_F(DocumentSong, ResetTimingPlaysOnWhenItWasPlaying) {
  doc->play();
  GoToPosition(h, ClockAdd(kSongStartClock, 4 * kOneBarClock));
  doc->resetTiming();
  EXPECT_TRUE(doc->isPlaying());
  EXPECT_EQ(GetPlaybackPosition(h), kSongStartClock);
  doc->stop();
  doc->resetTiming();
  EXPECT_FALSE(doc->isPlaying());
  EXPECT_EQ(Master()->U8(SAUCONFNODE::kMute) & 1, 0);
}

TEST_F(DocumentSong, ForwardsToThePerformanceObject) {
  std::uint8_t* slot = CreateEnvObject(kEnvPerformance, -1, -1, -1);
  ASSERT_NE(slot, nullptr);
  const auto perf =
      static_cast<std::int32_t>(Song()->ToAreaAddress(slot) - Song()->BoundaryWord(kEnvObjectTable));
  doc->resetPendraluxObjectWithIndex(perf, 0);
  doc->setPendraluxObjectWithIndex(perf, 0, 0x1'0000'0007ull, master, 0, 0, 0, 0, 36, 72, 0, 0,
                                   0, 127, 0, 0, 0, 0, 64);
  doc->activatePendraluxObjectWithIndex(perf);
  std::array<_VRSMARTPAIR, kSmartPairCount> pairs{};
  EXPECT_TRUE(doc->inquireSmartSplitsWithIndex(perf, pairs.data()));
  EXPECT_EQ(pairs[0].low, 36);
  EXPECT_EQ(pairs[0].high, 72);
  EXPECT_FALSE(doc->inquireSmartSplitsWithIndex(perf, pairs.data()));
  const CInstCommon* o = Song()->GetEnvObject(perf);
  EXPECT_EQ(o->S32(perf_offset::kParts + perf_part::kReference), 7);
  EXPECT_EQ(doc->pendraluxObjectGInstID(), -1);
}

TEST_F(DocumentSong, WithoutAnEngineHandleNothingHappens) {
  doc->setDocumentValid(false);
  EXPECT_EQ(doc->corloDocument(), nullptr);
  doc->play();
  EXPECT_FALSE(doc->isPlaying());
  doc->setDocumentValid(true);
  EXPECT_FALSE(doc->isPlaying());
  EXPECT_EQ(IsCycleOn(h), 0);
  doc->setDocumentValid(false);
  doc->panic();
  EXPECT_EQ(Panics(), 0);
  EXPECT_EQ(doc->pendraluxObjectGInstID(), -1);
  EXPECT_FALSE(doc->inquireSmartSplitsWithIndex(0, nullptr));
}

TEST_F(DocumentSong, ShellStartsWithAnEmptyCurrentConcertAndPostsNotifications) {
  EXPECT_NE(doc->concert(), nullptr);
  EXPECT_EQ(doc->currentNode(), doc->concert());
  EXPECT_TRUE(doc->willPostNotifications());
  EXPECT_NE(doc->undoManager(), nullptr);
  EXPECT_EQ(doc->plugInProxy().size(), 0u);
  EXPECT_FALSE(doc->isDirty());
  doc->setDirty();
  EXPECT_TRUE(doc->isDirty());
  doc->setFollowMIDITempo(false);
  EXPECT_FLOAT_EQ(doc->tempo(), 120.0f);
  doc->setTempo(90.5f);
  EXPECT_EQ(GetTempo(h), 905000);
}

}  // namespace
}  // namespace pdx::models
