// Event iterators and the linear searches over event lists.
#include <gtest/gtest.h>

#include "engine/song/launch_fixture.h"
#include "song/event_refs.h"
#include "song/song_object_table.h"

namespace pdx::testing {
namespace {

class EventSearchTest : public LaunchFixture {};

TEST_F(EventSearchTest, IteratorRestsOnMainPartsAndTheEndMarker) {
  CEv parts[5];
  parts[0] = ExtPart(Type_PrivateExtEv);
  parts[1] = ExtPart(Type_RealsExtEv);
  parts[2] = ShortEvent(100, 0x90);
  parts[3] = ExtPart(Type_LengthExtEv);
  parts[4].InitEndMarker();

  CEvIter it(parts);
  EXPECT_EQ(it.Get(), &parts[2]) << "leading extension parts are skipped";
  it.Next();
  EXPECT_EQ(it.Get(), &parts[4]) << "the note's own extension part is stepped over";
  it.Next();
  EXPECT_EQ(it.Get(), &parts[4]) << "Next at the end marker does not move past it";
  EXPECT_TRUE(it.AtEnd());

  CEvIter2 on_end(&parts[4]);
  EXPECT_EQ(on_end.Get(), &parts[4]);
  CEvIter none(nullptr);
  none.Next();
  EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(EventSearchTest, NextLaunchAndAdvanceToNextLaunch) {
  MakeSequence(8);
  AppendEvents(song(), 8,
               Cat({MidiLaunch(40000, 12, 1),
                    {ShortEvent(40100, 0x90)},
                    AudioLaunch(40200, 2),
                    {ShortEvent(40300, 0xB0)}}));
  const auto mains = Mains(8);
  CEv* p = mains[0];
  AdvanceToNextLaunch(&p);
  EXPECT_EQ(p, mains[2]);
  AdvanceToNextLaunch(&p);
  EXPECT_TRUE(p->IsEnd());
  AdvanceToNextLaunch(&p);
  EXPECT_TRUE(p->IsEnd()) << "stays on the end marker";
}

TEST_F(EventSearchTest, SearchesByStatusTrackAndObject) {
  MakeSequence(8);
  CEv selected_note = ShortEvent(40050, 0x91, 60);
  selected_note.SetSelected(true);
  auto selected_midi = MidiLaunch(40400, 16, 3, 3840, 20);
  selected_midi[0].SetSelected(true);
  AppendEvents(song(), 8,
               Cat({{ShortEvent(40000, 0x90, 60)},    // 0
                    {selected_note},                  // 1
                    MidiLaunch(40100, -1, 2),         // 2: no launched sequence
                    AudioLaunch(40200, 3),            // 3
                    MidiLaunch(40300, 12, 3),         // 4
                    selected_midi,                    // 5
                    {ShortEvent(40500, 0xB0, 7)}}));  // 6
  const auto m = Mains(8);
  CEv* list = Events(8);
  struct Case {
    const char* what;
    CEv* got;
    CEv* want;
  };
  const Case cases[] = {
      {"status", FindEvByStatus(list, 0xB0), m[6]},
      {"status absent", FindEvByStatus(list, 0xE0), nullptr},
      {"family", FindEvByStatusType(list, 0x90), m[0]},
      {"MIDI launch", FindMidiLaunch(list), m[2]},
      {"audio launch", FindAudioLaunch(list), m[3]},
      {"launch with a sequence", FindLaunchWithSeq(list), m[4]},
      {"track, negated", FindLaunchByTrackRef(list, -3), m[3]},
      {"track, positive never matches", FindLaunchByTrackRef(list, 3), nullptr},
      {"selected on track", FindSelectedLaunchOnTrack(list, -3), m[5]},
      {"selected MIDI on track", FindSelectedMidiLaunchOnTrack(list, -3), m[5]},
      {"object word", FindLaunchWithObject(list, 20), m[5]},
      {"launch of sequence", FindLaunchOfSeqIn(list, 12), m[4]},
      {"negative sequence", FindLaunchOfSeqIn(list, -1), nullptr},
      {"MIDI launch of sequence", FindMidiLaunchOfSeqIn(list, 16), m[5]},
      {"first selected MIDI launch", FindFirstSelectedMidiLaunch(list), m[5]},
      {"last selected", LastSelectedEv(list), m[5]},
      {"null list", FindEvByStatus(nullptr, 0x90), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(FirstSelectedClock(list), m[1]->GetClockWord());
}

TEST_F(EventSearchTest, MidiLaunchOnAnEnvironmentObject) {
  std::uint8_t* slot = CreateSongObject(kTableEnvObjects, 256);
  ASSERT_NE(slot, nullptr);
  const auto ref = static_cast<std::int32_t>(slot - song().Boundary(kTableEnvObjects));
  MakeSequence(8);
  AppendEvents(song(), 8,
               Cat({MidiLaunch(40000, 12, 1, 3840, -1), AudioLaunch(40100, 1),
                    MidiLaunch(40200, 16, 1, 3840, ref)}));
  CInstCommon* object = song().GetEnvObject(ref);
  ASSERT_NE(object, nullptr);
  // A launch without an object (-1) does not name entry 0, even when the
  // object sought is entry 0.
  EXPECT_EQ(FindMidiLaunchOnObject(Events(8), object), Mains(8)[2]);
  EXPECT_EQ(FindLaunchWithObject(Events(8), -1), Mains(8)[0]);
}

TEST_F(EventSearchTest, FirstSelectedClockWithoutSelectionIsTheSongStart) {
  MakeSequence(8);
  AppendEvents(song(), 8, {ShortEvent(40000, 0x90)});
  EXPECT_EQ(FirstSelectedClock(Events(8)), MakeClock(38400, 0));
  EXPECT_EQ(LastSelectedEv(Events(8)), nullptr);
}

TEST_F(EventSearchTest, FindEvBeforeOnlyLooksBeforeTheClock) {
  MakeSequence(8);
  AppendEvents(
      song(), 8,
      {ShortEvent(100, 0xB0, 7, 1), ShortEvent(200, 0xB1, 10, 2), ShortEvent(300, 0xB0, 10, 3)});
  const auto m = Mains(8);
  CEv* list = Events(8);
  struct Case {
    std::int64_t clock;
    std::int32_t status, mask, d1, d2;
    CEv* want;
  };
  const Case cases[] = {
      {0, 0xB0, 0xFF, -1, -1, nullptr},                     // nothing lies before 0
      {MakeClock(1000, 0), 0xB0, 0xF0, 10, -1, m[1]},       // mask and data 1
      {MakeClock(1000, 0), 0xB0, 0xFF, 10, -1, m[2]},       // exact status
      {MakeClock(300, 0), 0xB0, 0xFF, 10, -1, nullptr},     // the event at the clock ends it
      {MakeClock(1000, 0), 0xB0, 0xF0, -1, 3, m[2]},        // data 2
      {MakeClock(0x7FFF0000, 0), 0xB0, 0xF0, 10, 3, m[2]},  // beyond the end: the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindEvBefore(list, c.clock, c.status, c.mask, c.d1, c.d2), c.want)
        << std::hex << c.clock << " " << c.status;
  }
}

TEST_F(EventSearchTest, FindInsertPointAndTheCallersClock) {
  MakeSequence(8);
  AppendEvents(song(), 8,
               {ShortEvent(1000, 0x90), ShortEvent(2000, 0x90), ShortEvent(2000, 0xB0),
                ShortEvent(3000, 0x90)});
  const auto m = Mains(8);
  CEv* list = Events(8);
  struct Case {
    std::int64_t clock;
    CEv* want;
    std::int64_t clock_after;
  };
  const Case cases[] = {
      {MakeClock(500, 0), m[0], MakeClock(500, 0xFFFF)},           // before the first: the first
      {MakeClock(1000, 0), m[0], MakeClock(1000, 0xFFFF)},         // at an event: that event
      {MakeClock(2000, 0), m[2], MakeClock(2000, 0xFFFF)},         // the last event at the position
      {MakeClock(2500, 0), m[2], MakeClock(2500, 0xFFFF)},         // between
      {MakeClock(0x3FFFFFFF, 0), m[3], MakeClock(0x3FFFFFFE, 0)},  // beyond the end
      {MakeClock(0, 0x00FE0000), list, MakeClock(0, 0x00FEFFFF)},  // below tick 1: list start
      {-MakeClock(5, 0), list, -MakeClock(5, 0) | 0xFFFF},         // negative: list start
  };
  for (const Case& c : cases) {
    std::int64_t clock = c.clock;
    EXPECT_EQ(FindInsertPoint(list, &clock), c.want) << std::hex << c.clock;
    EXPECT_EQ(clock, c.clock_after) << std::hex << c.clock;
  }
}

TEST_F(EventSearchTest, TwinEventStopsOnceTheClockIsPassed) {
  MakeSequence(8);
  AppendEvents(song(), 8,
               {ShortEvent(1000, 0x90, 60, 100), ShortEvent(1000, 0x90, 62, 100),
                ShortEvent(2000, 0x90, 64, 90)});
  CEv probe = ShortEvent(1000, 0x90, 62, 100);
  EXPECT_EQ(FindTwinEvent(Events(8), &probe), Mains(8)[1]);
  probe = ShortEvent(1000, 0x90, 64, 90);  // such an event exists, but later
  EXPECT_EQ(FindTwinEvent(Events(8), &probe), nullptr);
  probe.InitEndMarker();
  EXPECT_EQ(FindTwinEvent(Events(8), &probe), nullptr);
}

TEST_F(EventSearchTest, MagicIdentifiers) {
  MakeSequence(8);
  CEv magic = ExtPart(Type_Magic);
  base::StoreBES16(magic.bytes + 2, -2);
  base::StoreBE16(magic.bytes + 8, 0x1234);
  AppendEvents(song(), 8,
               {ShortEvent(1000, 0x90), ExtPart(Type_LengthExtEv), ShortEvent(1100, 0x90),
                ExtPart(Type_LengthExtEv), magic});
  const std::int32_t id = static_cast<std::int32_t>(0xFFFE1234u);
  EXPECT_EQ(GetMagicId(Mains(8)[1]), id);
  EXPECT_EQ(FindEvByMagic(Events(8), id), Mains(8)[1]);
  EXPECT_EQ(FindEvByMagic(Events(8), 0), nullptr) << "an event without the part names nothing";
}

TEST_F(EventSearchTest, LaunchCoveringASongPosition) {
  MakeSequence(8);
  AppendEvents(song(), 8,
               Cat({MidiLaunch(38400, 12, 1, 3840), MidiLaunch(38400, 20, 2, 960),
                    MidiLaunch(38400 + 7680, 16, 1, 3840)}));
  const auto m = Mains(8);
  CEv* list = Events(8);
  struct Case {
    std::int32_t track;
    std::int32_t tick;
    CEv* want;
  };
  const Case cases[] = {
      {-1, 38400, m[0]},           {-1, 38400 + 3839, m[0]},  {-1, 38400 + 3840, nullptr},
      {-1, 38400 + 8000, m[2]},    {-1, 38400 - 1, nullptr},  {-2, 38400 + 500, m[1]},
      {-2, 38400 + 2000, nullptr}, {-1, 0x3FFFFFFF, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLaunchCovering(list, c.track, MakeClock(c.tick, 0)), c.want)
        << c.track << " " << c.tick;
  }
}

TEST_F(EventSearchTest, ParentsAndTheLaunchOfASequence) {
  MakeFolder(4, 1);  // root
  MakeFolder(8, 1);  // a folder inside the root
  MakeSequence(12);  // a region inside the folder
  AppendEvents(song(), 4, MidiLaunch(38400, 8, 1));
  AppendEvents(song(), 8, Cat({AudioLaunch(38400, 1), MidiLaunch(40000, 12, 1)}));
  EXPECT_EQ(GetParentSequence(8), 4);
  EXPECT_EQ(GetParentSequence(12), 8);
  EXPECT_EQ(GetParentSequence(4), -1);
  EXPECT_EQ(FindLaunchOfSeq(12), Mains(8)[1]);
  EXPECT_EQ(Engine().LastParentSeqRef, 8);
  EXPECT_EQ(FindLaunchOfSeqRef(8), Mains(4)[0]);
  EXPECT_EQ(FindLaunchOfSeq(40), nullptr) << "a reference the song rejects";
  EXPECT_EQ(FindLaunchOfSeq(4), nullptr) << "no parent";
}

TEST_F(EventSearchTest, SelectedEventsInsideTakeFolders) {
  // A take folder with two counted tracks and one excluded (flag 2) track.
  MakeFolder(12, 3, CSeq::kKindMidiTakeFolder);
  song().GetSeq(12)->GetTrackEntry(2)->SetFlag2(true);
  song().GetSeq(12)->SetFlagWord544(0x20);
  auto inner = MidiLaunch(38400, -1, 3);
  inner[0].SetSelected(true);
  AppendEvents(song(), 12, inner);
  MakeFolder(8, 1);
  AppendEvents(song(), 8, Cat({{ShortEvent(38000, 0x90)}, MidiLaunch(38400, 12, 1)}));
  CSeq* take = song().GetSeq(12);
  CEv* list = Events(8);
  CEv* folder_launch = Mains(8)[1];
  CEv* inner_launch = Mains(12)[0];

  EXPECT_EQ(FindSelectedEv(list, -1, 0), nullptr);
  // Count mode 0 counts the tracks without flag 2 (two): track 3 is out.
  EXPECT_EQ(FindSelectedEv(list, -1, kFindSelInFolder), nullptr);
  EXPECT_EQ(FindSelectedEv(list, -1, kFindSelInFolder | kFindSelCountMode), inner_launch);
  EXPECT_EQ(FindSelectedEv(list, 0x90, kFindSelInFolder | kFindSelCountMode), nullptr);
  EXPECT_EQ(FindSelectedEv(list, -1, kFindSelFolderLaunch), folder_launch);
  EXPECT_TRUE(take->HasSelectedEvents());
  EXPECT_FALSE(song().GetSeq(8)->HasSelectedEvents()) << "not a take folder";

  EXPECT_EQ(FindSelectedMidiLaunchDeep(list), inner_launch);
  EXPECT_EQ(FindSelectedFamilyDeep(list, 0x20, false), nullptr);
  take->SetFlagWord544(0);
  EXPECT_EQ(FindSelectedEvInFolder(folder_launch, -1, 1), nullptr) << "flag word bit 5 required";

  folder_launch->SetSelected(true);
  EXPECT_EQ(FindNextSelectedLaunchWithSeq(list, false), nullptr) << "plays a take folder";
  EXPECT_EQ(FindNextSelectedLaunchWithSeq(list, true), folder_launch);
  EXPECT_EQ(FindNextSelectedAudioLaunch(list), nullptr);
}

TEST_F(EventSearchTest, FindOrAddEventInsertsInTimeOrder) {
  MakeSequence(8);
  AppendEvents(song(), 8, {ShortEvent(1000, 0x90), ShortEvent(3000, 0x90)});
  CEv* later = Mains(8)[1];
  CEvRef hold(&later);

  CEv* added = FindOrAddEvent(song().GetSeq(8), MakeClock(2000, 0), 0x1B2, 0, 5, -1, 2);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetPosition(), MakeClock(2000, 0));
  EXPECT_EQ(added->GetStatus(), 0xB2) << "status & 255";
  EXPECT_EQ(added->GetMB1(), 5);
  EXPECT_EQ(added->GetData2(), 0) << "a negative data 2 stores 0";
  EXPECT_EQ(added[1].GetExtType(), Type_PrivateExtEv);
  EXPECT_EQ(added[2].GetExtType(), Type_PrivateExtEv);
  EXPECT_FALSE(added[3].IsExt());
  EXPECT_EQ(Mains(8).size(), 3u);
  EXPECT_EQ(Mains(8)[1], added);
  EXPECT_EQ(later, Mains(8)[2]) << "a registered pointer moved along";

  // With a mask an existing event is found and nothing is inserted.
  EXPECT_EQ(FindOrAddEvent(song().GetSeq(8), MakeClock(9000, 0), 0xB0, 0xF0, 5, -1, 0), added);
  EXPECT_EQ(Mains(8).size(), 3u);
}

}  // namespace
}  // namespace pdx::testing
