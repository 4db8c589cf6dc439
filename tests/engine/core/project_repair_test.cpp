// The project check: structure warnings, sequence blocks, the walk over the
// folders' launches with its questions, unreachable sequences, trimming and
// the small checks around them.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <functional>

#include "core/new_song_contents.h"
#include "core/project_repair.h"
#include "engine/core/project_fixture.h"

namespace pdx::testing {
namespace {

using base::LoadBE16;
using base::StoreBE16;
using base::StoreBE32;

CEv MainPart(std::uint8_t status, std::int32_t tick = 38400) {
  CEv part;
  part.Init(1);
  part.SetPosition(MakeClock(tick, 0));
  part.SetStatus(status);
  return part;
}

CEv Ext(std::int32_t type) {
  CEv part;
  part.InitExtPart(type);
  return part;
}

std::vector<CEv> NoteParts(std::int32_t tick) {
  CEv note[2];
  note[0].InitNoteEvent();
  note[0].SetPosition(MakeClock(tick, 0));
  return {note[0], note[1]};
}

class ProjectRepairTest : public ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    document_ = NewDocument();
    song_ = CurrentSong();
    ASSERT_NE(song_, nullptr);
  }
  std::uint8_t* Block(std::int32_t ref) { return song_->GetEntryRaw(kTableSequences, ref); }
  bool Exists(std::int32_t ref) { return CheckSequenceRef(ref) < 2; }
  std::string Warning(int n) const {
    return "Song Warning number " + std::to_string(n) + ". Please report.";
  }

  DocStruct* document_ = nullptr;
  CSong* song_ = nullptr;
};

// --- the structure ---

struct StructureCase {
  const char* name;
  std::function<void(CSong&)> damage;
  std::int32_t odd_only;
  std::int32_t warning;
};
// Test names stay readable in the test listing.
void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

class SongStructureTest : public ProjectRepairTest,
                          public ::testing::WithParamInterface<StructureCase> {};

TEST_P(SongStructureTest, FindingIsRepairedAndLogged) {
  const StructureCase& c = GetParam();
  std::vector<std::uint8_t> saved(song_->Area(), song_->Area() + kFirstSlotOffset);
  c.damage(*song_);
  log_->Clear();
  EXPECT_EQ(CheckSongStructure(song_, c.odd_only), c.warning);
  if (c.warning == 0) {
    EXPECT_TRUE(log_->Lines().empty());
  } else {
    EXPECT_EQ(log_->Lines(), std::vector<std::string>{Warning(c.warning)});
  }
  // Put the header and boundaries back for the tear-down.
  std::memcpy(song_->Area(), saved.data(), saved.size());
}

std::uint8_t* SequenceSlot(CSong& song, std::int32_t ref) {
  return song.SlotAt(kTableSequences, ref);
}

INSTANTIATE_TEST_SUITE_P(
    Structure, SongStructureTest,
    ::testing::Values(
        StructureCase{"Sound", [](CSong&) {}, 0, 0},
        StructureCase{"RecordingVectorAtTheCapacityEnd",
                      [](CSong& s) { s.SetBoundaryWord(35, s.Word(song_header::kCapacityEnd)); }, 0,
                      1},
        StructureCase{"OddRecordingVector",
                      [](CSong& s) { s.SetBoundaryWord(35, s.BoundaryWord(35) + 1); }, 0, 1},
        // Boundary 35 on boundary 34 is found twice; the later finding (the
        // sentinel not below the recording vector) is the one logged.
        StructureCase{"RecordingVectorOnTheSentinel",
                      [](CSong& s) {
                        for (std::uint32_t off = kFirstSlotOffset;
                             off < s.BoundaryWord(34) - kAreaBase; off += 4) {
                          s.SetWord(static_cast<int>(off), s.BoundaryWord(34));
                        }
                        s.SetBoundaryWord(35, s.BoundaryWord(34));
                      },
                      0, 3},
        StructureCase{"MisalignedBoundary",
                      [](CSong& s) { s.SetBoundaryWord(23, s.BoundaryWord(23) + 2); }, 0, 2},
        StructureCase{"MisalignedButEvenBoundaryWithOddOnly",
                      [](CSong& s) { s.SetBoundaryWord(23, s.BoundaryWord(23) + 2); }, 1, 0},
        StructureCase{
            "OddSlot",
            [](CSong& s) { StoreBE32(SequenceSlot(s, 0), base::LoadBE32(SequenceSlot(s, 0)) + 1); },
            0, 4},
        // The slots are still checked after a finding in the boundaries.
        StructureCase{"RecordingVectorOnTheSentinelAndAnOddSlot",
                      [](CSong& s) {
                        s.SetBoundaryWord(35, s.BoundaryWord(34));
                        StoreBE32(SequenceSlot(s, 0), s.BoundaryWord(34) + 1);
                      },
                      0, 4},
        StructureCase{"RootReference", [](CSong& s) { s.SetWord(song_header::kRootFolderRef, 8); },
                      0, 5}),
    [](const ::testing::TestParamInfo<StructureCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ProjectRepairTest, StructureRepairEmptiesBadSlotsAndSetsTheRoot) {
  StoreBE32(SequenceSlot(*song_, 4), song_->SentinelWord() + 1);
  song_->SetWord(song_header::kRootFolderRef, 8);
  CheckSongStructure(song_, 0);
  EXPECT_EQ(base::LoadBE32(SequenceSlot(*song_, 4)), song_->SentinelWord());
  EXPECT_EQ(song_->RootFolderRef(), kRootFolderRef);
}

// --- sequence blocks ---

struct BlockCase {
  const char* name;
  std::function<void(std::uint8_t*)> damage;
  std::int32_t ask_before_repair;
  const char* alert;   // null: not asked
  const char* answer;  // null: the default button
  bool emptied;
};
// Test names stay readable in the test listing.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class SequenceBlockTest : public ProjectRepairTest,
                          public ::testing::WithParamInterface<BlockCase> {};

TEST_P(SequenceBlockTest, ProblemIsAskedAboutAndRepaired) {
  const BlockCase& c = GetParam();
  const std::int32_t ref = CreateSequenceRef();
  ASSERT_GE(ref, 8);
  Engine().AskBeforeRepair = c.ask_before_repair;
  c.damage(Block(ref));
  if (c.answer != nullptr) Answer(c.answer);
  EXPECT_EQ(CheckSequenceBlock(Block(ref)), 0);
  if (c.alert != nullptr) {
    EXPECT_EQ(AlertMessages(), std::vector<std::string>{c.alert});
    EXPECT_EQ(song_->Word(2688) & kRepairFlagSequenceProblem, kRepairFlagSequenceProblem);
  } else {
    EXPECT_TRUE(responder_.panels().empty());
  }
  EXPECT_EQ(!Exists(ref), c.emptied);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SequenceBlockTest,
    ::testing::Values(
        BlockCase{"ShortHeader", [](std::uint8_t* b) { base::StoreBES16(b, 800); }, 0,
                  "Illegal Sequence (1)", "Repair", true},
        BlockCase{"ShortHeaderQuit", [](std::uint8_t* b) { base::StoreBES16(b, 800); }, 0,
                  "Illegal Sequence (1)", nullptr, false},
        BlockCase{"OddTrackBytes",
                  [](std::uint8_t* b) { base::StoreBES16(b + CSeq::kTrackBytes16, 61); }, 0,
                  "Illegal Sequence (1)", "Repair", true},
        BlockCase{"NegativeTrackBytes",
                  [](std::uint8_t* b) { base::StoreBES16(b + CSeq::kTrackBytes16, -60); }, 0,
                  "Illegal Sequence (1)", "Repair", true},
        BlockCase{"TrackBytesPastTheSong",
                  [](std::uint8_t* b) {
                    base::StoreBES16(b + CSeq::kTrackBytes16, kSizeEscape);
                    StoreBE32(b + CSeq::kTrackBytes32, 60 * 30000);
                  },
                  0, "Illegal Sequence (1)", "Repair", true},
        BlockCase{"Word548TooLarge", [](std::uint8_t* b) { base::StoreBES16(b + 548, 8002); }, 0,
                  "Illegal Region (2)", "Repair", true},
        BlockCase{"Word548Odd", [](std::uint8_t* b) { base::StoreBES16(b + 548, 7); }, 0,
                  "Illegal Region (2)", "OK", false},
        BlockCase{"MarkerRepairedWithoutAsking", [](std::uint8_t* b) { StoreBE16(b + 550, 0); }, 0,
                  nullptr, nullptr, true},
        BlockCase{"MarkerAskedWhenSetTo", [](std::uint8_t* b) { StoreBE16(b + 550, 0); }, 1,
                  "Minor problem in data (3)", "Repair", true},
        BlockCase{"MarkerOfADiscardedBlock",
                  [](std::uint8_t* b) {
                    StoreBE16(b + 550, 0);
                    base::StoreBES32(b + 644, kDiscardMark644);
                    StoreBE32(b + 648, kDiscardMark648);
                  },
                  1, nullptr, nullptr, true}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_F(ProjectRepairTest, SoundBlocksAndTheSentinelPass) {
  const std::int32_t ref = CreateSequenceRef();
  EXPECT_EQ(CheckSequenceBlock(Block(ref)), 1);
  // Either form of the marker is accepted.
  Block(ref)[550] = kSequenceMarker;
  Block(ref)[551] = 0;
  EXPECT_EQ(CheckSequenceBlock(Block(ref)), 1);
  // The sentinel's marker is put back silently.
  StoreBE16(song_->Sentinel() + 550, 0);
  EXPECT_EQ(CheckSequenceBlock(song_->Sentinel()), 1);
  EXPECT_EQ(LoadBE16(song_->Sentinel() + 550), kSequenceMarker);
  EXPECT_TRUE(responder_.panels().empty());
}

TEST_F(ProjectRepairTest, BlockThatIsNoSequenceOfTheTableIsReported) {
  Answer("Repair");
  EXPECT_EQ(CheckSequenceBlock(nullptr), 0);
  EXPECT_EQ(AlertMessages(),
            (std::vector<std::string>{"Illegal Sequence (1)", "Couldn\u2019t find entry!"}));
}

TEST_F(ProjectRepairTest, OnlyFiveSequenceProblemsAreAskedInARunOfTheProgram) {
  std::vector<std::int32_t> refs;
  for (int i = 0; i < 6; ++i) {
    refs.push_back(CreateSequenceRef());
    base::StoreBES16(Block(refs.back()), 800);
    Answer("Repair");
  }
  for (std::int32_t ref : refs) EXPECT_EQ(CheckSequenceBlock(Block(ref)), 0);
  EXPECT_EQ(responder_.panels().size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Exists(refs[static_cast<std::size_t>(i)])) << i;
  // The sixth is neither asked nor repaired.
  EXPECT_TRUE(Exists(refs[5]));
  EXPECT_EQ(Engine().RepairQuestionsLeft, 0);
  base::StoreBES16(Block(refs[5]), 814);
}

// --- the walk over the folders ---

class RepairFolderTest : public ProjectRepairTest {
 protected:
  void SetUp() override {
    ProjectRepairTest::SetUp();
    a_ = CreateSequenceRef();
    b_ = CreateSequenceRef();
    AppendParts(a_, NoteParts(38400));
  }
  std::int32_t a_ = -1;
  std::int32_t b_ = -1;
};

TEST_F(RepairFolderTest, SecondLaunchOfASequenceAndBadLaunchesAreDeleted) {
  AppendParts(kRootFolderRef, MidiLaunch(a_, 38400));
  AppendParts(kRootFolderRef, MidiLaunch(a_, 40000));   // launched twice
  AppendParts(kRootFolderRef, MidiLaunch(400, 41000));  // no such sequence
  AppendParts(kRootFolderRef, MidiLaunch(6, 42000));    // not a reference
  std::vector<CEv> other = MidiLaunch(b_, 43000);
  other[0].SetStatus(0x21);  // another status of the launch family
  AppendParts(kRootFolderRef, other);
  std::vector<CEv> third = MidiLaunch(b_, 44000);
  third[0].SetStatus(0x28);  // the third launch kind is left alone
  AppendParts(kRootFolderRef, third);
  AppendParts(kRootFolderRef, MidiLaunch(b_, 45000));

  CheckAndRepairProject(0);
  EXPECT_EQ(Statuses(kRootFolderRef),
            (std::vector<std::uint8_t>{0x20, 0x00, 0x00, 0x00, 0x00, 0x28, 0x20}));
  EXPECT_TRUE(Exists(a_));
  EXPECT_TRUE(Exists(b_));
  EXPECT_TRUE(responder_.panels().empty());
}

TEST_F(RepairFolderTest, LaunchedFoldersAreWalkedToo) {
  const std::int32_t folder = CreateNamedFolder("Folder");
  AppendParts(kRootFolderRef, MidiLaunch(folder, 38400));
  AppendParts(folder, MidiLaunch(a_, 38400));
  AppendParts(folder, MidiLaunch(a_, 39000));
  CheckAndRepairProject(0);
  EXPECT_EQ(Statuses(folder), (std::vector<std::uint8_t>{0x20, 0x00}));
  EXPECT_TRUE(Exists(a_));
  EXPECT_TRUE(Exists(folder));
}

struct DamagedLaunchCase {
  const char* answer;
  std::vector<std::uint8_t> statuses;
};
// Test names stay readable in the test listing.
void PrintTo(const DamagedLaunchCase& c, std::ostream* os) { *os << c.answer; }

class DamagedLaunchTest : public RepairFolderTest,
                          public ::testing::WithParamInterface<DamagedLaunchCase> {};

TEST_P(DamagedLaunchTest, RepairMethodDecidesHowTheFolderGoesOn) {
  AppendParts(kRootFolderRef, MidiLaunch(a_, 38400));
  // A launch without its third part, then a note and a launch of nothing.
  AppendParts(kRootFolderRef, {MainPart(0x20, 39000), Ext(Type_LengthExtEv)});
  AppendParts(kRootFolderRef, NoteParts(39500));
  AppendParts(kRootFolderRef, MidiLaunch(400, 40000));
  // A second damaged launch elsewhere: the question is asked once a run.
  AppendParts(a_, {MainPart(0x20, 41000), Ext(Type_LengthExtEv)});
  AppendParts(kRootFolderRef, MidiLaunch(a_, 42000));  // never reached when encapsulated
  Answer(GetParam().answer);
  CheckAndRepairProject(0);
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Damaged project!"});
  EXPECT_EQ(Statuses(kRootFolderRef), GetParam().statuses);
}

INSTANTIATE_TEST_SUITE_P(Methods, DamagedLaunchTest,
                         ::testing::Values(
                             // The damaged launch becomes the end of the folder.
                             DamagedLaunchCase{"Encapsulate", {0x20}},
                             // The damaged launch is deleted and the walk goes on.
                             DamagedLaunchCase{"Repair", {0x20, 0x00, 0x90, 0x00, 0x00}}));

TEST_F(RepairFolderTest, LaunchOfAnIllegalSequenceIsDeletedWithItsSlot) {
  AppendParts(kRootFolderRef, MidiLaunch(b_, 38400));
  base::StoreBES16(Block(b_), 800);
  Answer("Repair");
  CheckAndRepairProject(0);
  EXPECT_EQ(AlertMessages(), std::vector<std::string>{"Illegal Sequence (1)"});
  EXPECT_EQ(Statuses(kRootFolderRef), std::vector<std::uint8_t>{0x00});
  EXPECT_FALSE(Exists(b_));
}

TEST_F(RepairFolderTest, UnreachableSequencesAreEmptiedOrRemoved) {
  AppendParts(kRootFolderRef, MidiLaunch(a_, 38400));
  const std::uint32_t used = song_->Word(song_header::kUsedEnd);
  const std::uint32_t size = GetBlockSize(song_, kTableSequences, Block(b_));
  CheckAndRepairProject(0);
  EXPECT_TRUE(Exists(a_));
  EXPECT_FALSE(Exists(b_));
  // Its block is reclaimed by the trimming that follows.
  EXPECT_EQ(song_->Word(song_header::kUsedEnd), used - size);

  const std::int32_t c = CreateSequenceRef();
  const std::uint32_t before = song_->Word(song_header::kUsedEnd);
  const std::uint32_t c_size = GetBlockSize(song_, kTableSequences, Block(c));
  CheckAndRepairProject(1);
  EXPECT_FALSE(Exists(c));
  EXPECT_EQ(song_->Word(song_header::kUsedEnd), before - c_size);
  // The trash and the root are never unreachable.
  EXPECT_TRUE(Exists(0));
  EXPECT_TRUE(Exists(kRootFolderRef));
}

TEST_F(RepairFolderTest, OldAudioLaunchesGetTheCrossfadeLayout) {
  // An audio file with one region for the launches to play.
  std::uint8_t* file =
      song_->GetOrCreateEntry(kTableAudioFiles, 0, kAudioFileFirstRegion + kAudioRegionSize);
  ASSERT_NE(file, nullptr);
  base::StoreBES32(file + kAudioFileRegionCount, 1);
  auto old_launch = [](std::int32_t tick) {
    std::vector<CEv> parts{MainPart(0x24, tick), Ext(Type_LengthExtEv), Ext(Type_RealsExtEv)};
    base::StoreBES32(parts[2].bytes + 4, -1);  // no sequence
    base::StoreBES32(parts[2].bytes + 8, 0);   // audio file 0
    base::StoreBES32(parts[2].bytes + 12, 0);  // region 0
    return parts;
  };
  AppendParts(kRootFolderRef, old_launch(38400));
  AppendParts(kRootFolderRef, NoteParts(39000));
  AppendParts(kRootFolderRef, old_launch(40000));
  std::vector<CEv> no_region = old_launch(41000);
  base::StoreBES32(no_region[2].bytes + 12, 5);
  AppendParts(kRootFolderRef, no_region);

  CheckAndRepairProject(0);
  EXPECT_EQ(AlertMessages(),
            std::vector<std::string>{"Converting Audio Regions for crossfade format."});
  EXPECT_EQ(Statuses(kRootFolderRef), (std::vector<std::uint8_t>{0x24, 0x90, 0x24, 0x00}));
  CEv* ev = GetSeqEvents(song_->GetSeq(kRootFolderRef));
  EXPECT_EQ(ev->CountParts(), 5);
  EXPECT_EQ(ev[2].GetExtType(), Type_AudioLaunch);
  EXPECT_EQ(ev[4].GetExtType(), Type_LengthExtEv);
  // The note behind it was not overwritten.
  EXPECT_EQ(ev[5].GetStatus(), 0x90);
  EXPECT_EQ(ev[5].GetPosition(), MakeClock(39000, 0));
  EXPECT_TRUE(ev[6].IsExt());
}

// --- trimming ---

TEST_F(RepairFolderTest, TrimmingGivesBlocksTheLengthOfTheirContents) {
  AppendParts(kRootFolderRef, MidiLaunch(a_, 38400));
  AppendParts(kRootFolderRef, MidiLaunch(b_, 38400));
  // The note of a_ becomes its end: 32 bytes behind it are slack.
  CEv* note = GetSeqEvents(song_->GetSeq(a_));
  note->InitEndMarker();
  std::uint8_t* block = Block(a_);
  ASSERT_EQ(GetStoredBlockSize(song_, block) - GetBlockSize(song_, kTableSequences, block), 32u);
  const std::uint32_t used = song_->Word(song_header::kUsedEnd);

  // Outside a trimming run nothing is trimmed.
  Engine().TrimOnce = 0;
  TrimTableBlocks(kTableSequences);
  EXPECT_EQ(song_->Word(song_header::kUsedEnd), used);

  TrimAllTables();
  block = Block(a_);
  EXPECT_EQ(GetStoredBlockSize(song_, block), GetBlockSize(song_, kTableSequences, block));
  EXPECT_EQ(song_->Word(song_header::kUsedEnd), used - 32);
  EXPECT_EQ(Engine().TrimOnce, 1);
  EXPECT_EQ(CheckSequenceBlock(Block(b_)), 1);
}

// --- region repair and small checks ---

TEST_F(ProjectRepairTest, RegionRepairReplacesADamagedSequence) {
  std::vector<std::int32_t> prepared;
  Engine().Hooks.Project.PrepareSequenceDelete = [&](std::int32_t ref, std::int32_t a,
                                                     std::int32_t b, std::int32_t c) {
    prepared.push_back(ref);
    EXPECT_EQ(a + b + c, 3);
  };
  const std::int32_t ref = CreateSequenceRef();
  EXPECT_EQ(TryRepairRegion(ref).result, 1);

  base::StoreBES16(Block(ref), 800);
  Answer("Quit");    // the block question
  Answer("Cancel");  // the region question
  RegionRepairResult kept = TryRepairRegion(ref);
  EXPECT_EQ(kept.result, 1);
  EXPECT_EQ(kept.sequence, nullptr);
  EXPECT_TRUE(Exists(ref));

  Answer("Quit");
  Answer("Repair");
  RegionRepairResult repaired = TryRepairRegion(ref);
  EXPECT_EQ(repaired.result, 2);
  ASSERT_NE(repaired.sequence, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(repaired.sequence), Block(ref));
  EXPECT_EQ(CheckSequenceBlock(Block(ref)), 1);
  EXPECT_EQ(prepared, std::vector<std::int32_t>{ref});

  // The trash folder is rebuilt rather than replaced by a plain sequence.
  base::StoreBES16(Block(0), 800);
  Answer("Quit");
  Answer("Repair");
  RegionRepairResult trash = TryRepairRegion(0);
  ASSERT_NE(trash.sequence, nullptr);
  EXPECT_TRUE(trash.sequence->IsFolder());
  EXPECT_EQ(std::string(trash.sequence->GetNamePtr()).find("TRASH"), 0u);
}

TEST_F(ProjectRepairTest, SmallChecks) {
  for (auto [ref, result] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{8, 0}, {0, 0}, {-4, 1}, {6, 1}}) {
    EXPECT_EQ(CheckRegionNumber(ref), result) << ref;
  }
  EXPECT_EQ(AlertMessages(),
            (std::vector<std::string>{"Illegal Region number -4", "Illegal Region number 6"}));

  const std::int32_t ref = CreateSequenceRef();
  EXPECT_EQ(DeleteSequenceIfPresent(ref), 1);
  EXPECT_EQ(DeleteSequenceIfPresent(ref), 0);

  ASSERT_NE(song_->GetOrCreateEntry(kTableEnvObjects, 0, 200), nullptr);
  ASSERT_NE(song_->GetOrCreateEntry(kTableEnvObjects, 8, 200), nullptr);
  // Slot 4 was made with the table's growth and names entry 0's object.
  StoreBE32(song_->SlotAt(kTableEnvObjects, 4), base::LoadBE32(song_->SlotAt(kTableEnvObjects, 0)));
  EXPECT_EQ(CheckEnvSlot(0), 2);
  EXPECT_EQ(CheckEnvSlot(4), 2);
  EXPECT_EQ(CheckEnvSlot(8), 0);
  EXPECT_EQ(CheckEnvSlot(song_->TableByteSize(kTableEnvObjects)), 3);
  EXPECT_EQ(CheckEnvSlot(-4), 3);

  CEv ev = MainPart(0x90);
  EraseEventChecked(&ev);
  EXPECT_TRUE(ev.IsDeleted());
  EraseEventChecked(nullptr);
}

}  // namespace
}  // namespace pdx::testing
