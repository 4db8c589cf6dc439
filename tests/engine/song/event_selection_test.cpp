// Selecting and deselecting events and the batched selection-change message.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/song/launch_fixture.h"

namespace pdx::testing {
namespace {

class EventSelectionTest : public LaunchFixture {
 protected:
  void SetUp() override {
    LaunchFixture::SetUp();
    Engine().Hooks.GetCurrentEditorWindow = [this](EditorWindowInfo* out) {
      if (!has_window_) return false;
      *out = window_;
      return true;
    };
    window_.window = &window_object_;
    window_.shownSeqRef = 8;
  }
  // Four notes at ticks 1000, 2000, 3000, 4000 in sequence 8.
  std::vector<CEv*> FourNotes() {
    MakeSequence(8);
    AppendEvents(song(), 8,
                 {ShortEvent(1000, 0x90), ShortEvent(2000, 0x90), ShortEvent(3000, 0x90),
                  ShortEvent(4000, 0x90)});
    return Mains(8);
  }
  std::vector<bool> SelectedFlags(std::int32_t ref) {
    std::vector<bool> out;
    for (CEv* p : Mains(ref)) out.push_back(p->IsSelected());
    return out;
  }

  int window_object_ = 0;
  bool has_window_ = true;
  EditorWindowInfo window_;
};

TEST_F(EventSelectionTest, SelectionMemoryKeepsTwoChangesThenSeveral) {
  CEv e[3];
  for (CEv& ev : e) ev = ShortEvent(10, 0x90);
  NoteSelectionChange(&e[0]);
  EXPECT_EQ(Selection().LastChangedEv, &e[0]);
  EXPECT_EQ(Selection().PrevChangedEv, nullptr);
  NoteSelectionChange(&e[1]);
  EXPECT_EQ(Selection().LastChangedEv, &e[1]);
  EXPECT_EQ(Selection().PrevChangedEv, &e[0]);
  NoteSelectionChange(&e[2]);
  EXPECT_EQ(Selection().LastChangedEv, nullptr) << "several events changed";
  EXPECT_EQ(Selection().PrevChangedEv, &e[0]);

  FlushSelectionNotify();
  const auto posted = PendingMessages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].code, 258u);
  EXPECT_EQ(posted[0].target, W(&window_object_));
  EXPECT_EQ(posted[0].value, 8u) << "the window's sequence";
  EXPECT_EQ(posted[0].further1, 0u);
  EXPECT_EQ(posted[0].further2, W(&e[0]));
  EXPECT_FALSE(SelectionChangePending());
  FlushSelectionNotify();
  EXPECT_EQ(PendingMessages().size(), 1u) << "nothing pending: nothing posted";

  NoteSelectionChange(&e[1]);
  NoteSelectionChange(nullptr);
  EXPECT_FALSE(SelectionChangePending()) << "null resets";
}

TEST_F(EventSelectionTest, InstalledPostersTakeTheMessages) {
  std::vector<std::string> calls;
  Engine().Hooks.PostWindowCmd2 = [&](std::uint32_t code, UMsgWord a, UMsgWord b) {
    calls.push_back(fmt::format("cmd2 {} {} {}", code, a.value != 0, b.value != 0));
  };
  Engine().Hooks.PostUMessageTo2 = [&](std::uint32_t code, UMsgWord target, std::int32_t value,
                                       UMsgWord a, UMsgWord b) -> UMESSAGE* {
    calls.push_back(fmt::format("to2 {} {} {} {} {}", code, target.value != 0, value, a.value != 0,
                                b.value != 0));
    return nullptr;
  };
  CEv e = ShortEvent(10, 0x90);
  NoteSelectionChange(&e);
  FlushSelectionNotify();
  NoteSelectionChange(&e);
  FlushSelectionNotifyTo(12);
  EXPECT_EQ(calls, (std::vector<std::string>{"cmd2 258 true false", "to2 258 true 12 true false"}));
  EXPECT_TRUE(PendingMessages().empty());
}

TEST_F(EventSelectionTest, ChangedLaunchesAreMarkedTouched) {
  auto launch = MidiLaunch(100, 12, 1);
  NoteSelectionChange(&launch[0]);
  EXPECT_NE(launch[0].GetFlagByte() & kEvFlagSelectionTouched, 0);
  CEv note = ShortEvent(10, 0x90);
  NoteSelectionChange(&note);
  EXPECT_EQ(note.GetFlagByte() & kEvFlagSelectionTouched, 0);
}

TEST_F(EventSelectionTest, FlushVariantsPostTheirValues) {
  CEv a = ShortEvent(10, 0x90);
  int other_window = 0;
  struct Case {
    const char* what;
    std::function<void()> flush;
    PostedMessage want;
  };
  const Case cases[] = {
      {"to sequence", [] { FlushSelectionNotifyTo(16); }, {258, W(&window_object_), 16, W(&a), 0}},
      {"window",
       [&] { FlushSelectionNotifyWin(&other_window, 7); },
       {258, W(&other_window), 7, W(&a), 0}},
      {"message", [&] { FlushSelectionNotifyMsg(300, nullptr, 9); }, {300, 0, 9, W(&a), 0}},
      {"code", [] { FlushSelectionNotifyCode(301, 5); }, {301, W(&window_object_), 5, W(&a), 0}},
  };
  for (const Case& c : cases) {
    DiscardUMessages();
    NoteSelectionChange(&a);
    c.flush();
    const auto posted = PendingMessages();
    ASSERT_EQ(posted.size(), 1u) << c.what;
    EXPECT_EQ(posted[0].code, c.want.code) << c.what;
    EXPECT_EQ(posted[0].target, c.want.target) << c.what;
    EXPECT_EQ(posted[0].value, c.want.value) << c.what;
    EXPECT_EQ(posted[0].further1, c.want.further1) << c.what;
    EXPECT_EQ(posted[0].further2, c.want.further2) << c.what;
  }
  EXPECT_EQ(FlushSelectionNotifyCode(301, 5), 301) << "nothing pending: the code";
}

TEST_F(EventSelectionTest, SelectAndUnselectWholeLists) {
  const auto m = FourNotes();
  m[1]->SetSelected(true);
  EXPECT_EQ(SelectEvents(Events(8)), 3);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{true, true, true, true}));
  NoteSelectionChange(nullptr);
  EXPECT_EQ(UnselectEvents(Events(8)), 4);
  EXPECT_EQ(Selection().LastChangedEv, nullptr);
  EXPECT_EQ(Selection().PrevChangedEv, m[0]);
  EXPECT_EQ(UnselectEvents(nullptr), 0);

  SelectEvents(Events(8));
  NoteSelectionChange(nullptr);
  DeselectEventsFrom(Events(8));
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(SelectionChangePending()) << "no notification";
}

TEST_F(EventSelectionTest, UnselectRecursesIntoTakeFolders) {
  MakeFolder(12, 1, CSeq::kKindMidiTakeFolder);
  auto take = MidiLaunch(38400, -1, 1);
  take[0].SetSelected(true);
  AppendEvents(song(), 12, take);
  MakeFolder(8, 1);
  auto outer = MidiLaunch(38400, 12, 1);
  outer[0].SetSelected(true);
  AppendEvents(song(), 8, outer);
  EXPECT_EQ(UnselectEvents(Events(8)), 2);
  EXPECT_FALSE(Mains(12)[0]->IsSelected());
}

TEST_F(EventSelectionTest, SingleEventSelectionModes) {
  const auto m = FourNotes();
  m[0]->SetSelected(true);
  // Exclusive: the others are deselected, the count includes the new one.
  EXPECT_EQ(song().SelectEvent(kTableSequences, 8, m[2], 0, false), 2);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, false, true, false}));
  // Exclusive on an already selected event without force changes nothing.
  m[3]->SetSelected(true);
  NoteSelectionChange(nullptr);
  EXPECT_EQ(song().SelectEvent(kTableSequences, 8, m[2], 0, false), 0);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, false, true, true}));
  EXPECT_FALSE(SelectionChangePending());
  // With force it is selected alone.
  EXPECT_EQ(song().SelectEvent(kTableSequences, 8, m[2], 0, true), 3);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, false, true, false}));
  // Toggle: bit 0 without bit 3.
  EXPECT_EQ(song().SelectEvent(kTableSequences, 8, m[1], kSelectToggle, false), 1);
  EXPECT_EQ(song().SelectEvent(kTableSequences, 8, m[2], kSelectToggle, false), 1);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(song().SelectEvent(kTableSequences, 8, nullptr, kSelectToggle, false), 0);
  // Bit 3 makes bit 0 exclusive again.
  EXPECT_EQ(song().SelectEvent(kTableSequences, 8, m[0], kSelectToggle | kSelectExtend, false), 2);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{true, false, false, false}));
}

TEST_F(EventSelectionTest, ExtensionPartOrNoEventDeselectsAll) {
  MakeSequence(8);
  AppendEvents(song(), 8,
               {ShortEvent(1000, 0x90), LengthPart(240), ShortEvent(2000, 0x90), LengthPart(240)});
  const auto m = Mains(8);
  m[0]->SetSelected(true);
  m[1]->SetSelected(true);
  NoteSelectionChange(nullptr);
  Selection().GlobalEditMode = 1;
  EXPECT_EQ(song().SelectEvent(kTableSequences, 8, m[0] + 1, 0, false), 2);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, false}));
  EXPECT_EQ(Selection().SelectionCount, 2) << "kept while the global edit mode is 1";
  // The deselection is what is reported.
  EXPECT_TRUE(SelectionChangePending());
  EXPECT_EQ(Selection().PrevChangedEv, m[0]);
  EXPECT_EQ(Selection().LastChangedEv, m[1]);
}

TEST_F(EventSelectionTest, SelectingInTheCurrentWindowPostsOnce) {
  const auto m = FourNotes();
  EXPECT_EQ(SelectEventInCurrentSeq(m[1], 0), 1);
  auto posted = PendingMessages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].code, 258u);
  EXPECT_EQ(posted[0].further1, W(m[1]));

  DiscardUMessages();
  window_.windowKind = kSelectionWindowKind156;
  EXPECT_EQ(SelectEventInWindow(m[2], 0, false), 2);
  posted = PendingMessages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].code, 294u) << "kind 156 windows get message 294";
  EXPECT_EQ(posted[0].target, W(&window_object_));
  EXPECT_EQ(posted[0].value, 8u) << "the window's sequence";
  EXPECT_EQ(posted[0].further1, W(m[2]));
  EXPECT_EQ(posted[0].further2, W(m[1]));
  EXPECT_FALSE(SelectionChangePending());

  DiscardUMessages();
  Selection().NoTargetFlag = true;
  window_.windowKind = 0;
  EXPECT_EQ(SelectEventInWindow(m[3], 0, false), 2);
  EXPECT_EQ(PendingMessages().at(0).target, 0u) << "no target";

  has_window_ = false;
  EXPECT_EQ(SelectEventInCurrentSeq(m[0], 0), 0);
  EXPECT_EQ(SelectEventInWindow(m[0], 0, false), 0);
}

TEST_F(EventSelectionTest, ExtendingSelectsEverythingBetween) {
  const auto m = FourNotes();
  int refreshed = 0;
  Engine().Hooks.RefreshWindowSelection = [&] { return ++refreshed; };
  m[1]->SetSelected(true);
  EXPECT_EQ(SelectEventInWindow(m[3], kSelectExtend, true), 1);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(refreshed, 1);
  DeselectEventsFrom(Events(8));
  m[2]->SetSelected(true);
  EXPECT_EQ(SelectEventInWindow(m[0], kSelectExtend, true), 1);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{true, true, true, false})) << "backwards too";
  // Without a selected event the extension falls back to a plain selection.
  DeselectEventsFrom(Events(8));
  EXPECT_EQ(SelectEventInWindow(m[3], kSelectExtend, true), 1);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, false, false, true}));
}

TEST_F(EventSelectionTest, RangeSelectionWithAndWithoutToggle) {
  const auto m = FourNotes();
  m[0]->SetSelected(true);
  m[2]->SetSelected(true);
  // Without toggle: the inside is selected, the outside deselected.
  EXPECT_EQ(SelectEventsInClockRange(kTableSequences, 8, MakeClock(2000, 0), MakeClock(4000, 0), 0,
                                     false, false, false),
            2);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(Selection().RangeChangedCount, 2);
  // Toggle: the inside is inverted, the outside left alone.
  m[0]->SetSelected(true);
  EXPECT_EQ(SelectEventsInClockRange(kTableSequences, 8, MakeClock(1500, 0), MakeClock(3500, 0), 0,
                                     true, false, false),
            1);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{true, false, false, false}));
  // Keeping the selection in a range deselects outside and keeps the inside.
  for (CEv* p : m) p->SetSelected(true);
  m[2]->SetSelected(false);
  EXPECT_EQ(
      KeepSelectionInRange(kTableSequences, 8, MakeClock(2000, 0), MakeClock(4000, 0), 0, false),
      1);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, true, false, false}));
  EXPECT_FALSE(Selection().KeepRangeFlag);
}

TEST_F(EventSelectionTest, RangeSelectionNotifiesOnceForTheBatch) {
  FourNotes();
  SelectEventsInClockRange(kTableSequences, 8, 0, kEndClock, 0, false, true, false);
  const auto posted = PendingMessages();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].code, 258u);
  EXPECT_EQ(posted[0].further1, 0u) << "several events";
  EXPECT_EQ(posted[0].further2, W(Mains(8)[0]));
}

TEST_F(EventSelectionTest, RangeSelectionOfLaunchesByTrack) {
  MakeFolder(8, 2);
  AppendEvents(song(), 8,
               Cat({MidiLaunch(38400, 12, 1, 3840), MidiLaunch(38400, 16, 2, 3840),
                    MidiLaunch(38400 + 7680, 20, 1, 3840)}));
  const auto m = Mains(8);
  m[1]->SetSelected(true);
  // Track 1 only: the launch on track 2 is outside unless the group test
  // keeps it.
  EXPECT_EQ(SelectEventsInClockRange(kTableSequences, 8, MakeClock(38400, 0),
                                     MakeClock(38400 + 3840, 0), 1, false, false, false),
            1);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{true, false, false}));
  m[1]->SetSelected(true);
  Engine().Hooks.LaunchGroupTest = [](std::int32_t, const CEv*) { return 0x10000; };
  EXPECT_EQ(SelectEventsInClockRange(kTableSequences, 8, MakeClock(38400, 0),
                                     MakeClock(38400 + 3840, 0), 1, false, false, false),
            2);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{true, true, false})) << "left alone";
  // A region reaching into the range from before counts as inside.
  EXPECT_EQ(SelectEventsInClockRange(kTableSequences, 8, MakeClock(38400 + 8000, 0),
                                     MakeClock(38400 + 9000, 0), 1, false, false, false),
            2);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, true, true}));
}

TEST_F(EventSelectionTest, TheFlatTrackFormSelectsTheTracksLaunches) {
  MakeFolder(8, 2);
  AppendEvents(song(), 8, Cat({MidiLaunch(38400, 12, 1), MidiLaunch(38400, 16, 2)}));
  EXPECT_EQ(SelectEventsInClockRange(8, 2, kSongStartClock, kEndClock), 1);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, true}));
}

TEST_F(EventSelectionTest, DeselectInRangeByTrack) {
  MakeFolder(8, 2);
  AppendEvents(song(), 8,
               Cat({MidiLaunch(38400, 12, 1), MidiLaunch(40000, 16, 2), MidiLaunch(42000, 20, 2),
                    MidiLaunch(44000, 24, 2)}));
  for (CEv* p : Mains(8)) p->SetSelected(true);
  EXPECT_EQ(DeselectEventsInRange(kTableSequences, 8, MakeClock(39000, 0), MakeClock(44000, 0), 2),
            2);
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(DeselectEventsInRange(kTableSequences, 8, 0, MakeClock(0x7FFFFFFF, 0), 0), 4)
      << "every event in the range counts; the end is limited to the end position";
  EXPECT_EQ(SelectedFlags(8), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(SelectionChangePending());
}

TEST_F(EventSelectionTest, TrackExactlySelected) {
  MakeFolder(8, 2);
  AppendEvents(song(), 8,
               Cat({MidiLaunch(38400, 12, 1), MidiLaunch(40000, 16, 2), MidiLaunch(42000, 20, 1)}));
  const auto m = Mains(8);
  m[0]->SetSelected(true);
  EXPECT_FALSE(IsTrackExactlySelected(8, 1)) << "one launch of the track is not selected";
  m[2]->SetSelected(true);
  EXPECT_TRUE(IsTrackExactlySelected(8, 1));
  m[1]->SetSelected(true);
  EXPECT_FALSE(IsTrackExactlySelected(8, 1)) << "another track's launch is selected too";
  MakeSequence(12);
  EXPECT_FALSE(IsTrackExactlySelected(12, 1)) << "not a folder";
}

}  // namespace
}  // namespace pdx::testing
