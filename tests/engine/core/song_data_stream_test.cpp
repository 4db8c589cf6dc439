// Song data: saving and reading back, the other byte order, the format
// gates, fragments, damaged streams, the top song and the end of a load.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <set>

#include "core/song_data_swap.h"
#include "engine/core/project_fixture.h"
#include "song/tempo.h"
#include "song/tuning.h"

namespace pdx::testing {
namespace {

using base::LoadBE32;
using base::StoreBE16;
using base::StoreBE32;

constexpr int kCapacityEnd = song_header::kCapacityEnd;

// Offset in the data of the block a slot names (-1 when none).
long BlockOffset(const std::vector<std::uint8_t>& d, std::int32_t table, std::int32_t ref) {
  const std::uint32_t boundary = LoadBE32(d.data() + kFirstBoundaryOffset + 4 * table);
  const std::uint32_t slot = boundary - kAreaBase + static_cast<std::uint32_t>(ref);
  if (slot + 4 > d.size()) return -1;
  return static_cast<long>(LoadBE32(d.data() + slot) - kAreaBase);
}

// Offsets at which two saves differ.
std::set<std::size_t> Differences(const std::vector<std::uint8_t>& a,
                                  const std::vector<std::uint8_t>& b) {
  std::set<std::size_t> out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.insert(i);
  }
  return out;
}

class SongDataStreamTest : public ProjectFixture {
 protected:
  // The song data of a document whose root launches "Region A" and a second
  // sequence; the document is dropped again, so only the data remains.
  std::vector<std::uint8_t> RegionsData() {
    DocStruct* document = DocumentWithRegions();
    std::vector<std::uint8_t> data = Save(document);
    DestroyEngineDocument(document);
    return data;
  }
  // Whether the current song is the one RegionsData saved (and not a new
  // song that replaced a refused stream).
  bool HoldsRegions() {
    CSong* song = CurrentSong();
    if (song == nullptr) return false;
    CSeq* a = song->GetSeqOrNull(seq_a_);
    return a != nullptr && std::strcmp(a->GetNamePtr(), "Region A") == 0 &&
           Statuses(kRootFolderRef) == std::vector<std::uint8_t>{0x20, 0x20};
  }
  bool Logged(std::string_view text) const { return log_->Contains(text); }
  std::string Informative(std::string_view message) const {
    for (const AlertPanel& p : responder_.panels()) {
      if (p.message_text == message) return p.informative_text;
    }
    return {};
  }
};

TEST_F(SongDataStreamTest, SavedSongReadsBackAsItWasSaved) {
  const std::vector<std::uint8_t> first = RegionsData();
  ASSERT_GT(first.size(), kSongDataMinSize);
  EXPECT_EQ(LoadBE32(first.data()), kSongIdent);

  DocStruct* loaded = OpenDocument(first);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(HoldsRegions());
  EXPECT_EQ(CurrentSong()->Half(song_data::kFormatVersion), 1424);
  const std::vector<std::uint8_t> second = Save(loaded);
  DestroyEngineDocument(loaded);
  DocStruct* again = OpenDocument(second);
  ASSERT_NE(again, nullptr);
  const std::vector<std::uint8_t> third = Save(again);

  // Saving what was read gives the same data; only the capacity end, which
  // follows the memory the budget gave the song, may differ.
  const std::set<std::size_t> stable{kCapacityEnd, kCapacityEnd + 1, kCapacityEnd + 2,
                                     kCapacityEnd + 3};
  for (std::size_t offset : Differences(second, third)) EXPECT_TRUE(stable.count(offset)) << offset;

  // Against the first save, a load changes only what it normalises: the
  // copy of the run-time bytes at 1014 and the check's visit marks in the
  // sequences' flag words.
  std::set<std::size_t> normalised = stable;
  for (std::size_t i = song_data::kRunTimeCopy;
       i < song_data::kRunTimeCopy + song_data::kRunTimeCopySize; ++i) {
    normalised.insert(i);
  }
  for (std::int32_t ref : {0, kRootFolderRef, seq_a_, seq_b_}) {
    const long block = BlockOffset(second, kTableSequences, ref);
    ASSERT_GT(block, 0);
    normalised.insert(static_cast<std::size_t>(block) + CSeq::kFlagWord544 + 1);
  }
  for (std::size_t offset : Differences(first, second))
    EXPECT_TRUE(normalised.count(offset)) << offset;

  EXPECT_TRUE(responder_.panels().empty());
  EXPECT_FALSE(Logged("Damaged"));
  EXPECT_FALSE(Logged("Warning"));
}

TEST_F(SongDataStreamTest, ConversionToTheOtherOrderAndBackRestoresEveryByte) {
  const std::vector<std::uint8_t> data = RegionsData();
  std::vector<std::uint8_t> other = data;
  ASSERT_EQ(SwapSongData(other, SongDataOrder::kToOtherOrder), 0);
  EXPECT_EQ(LoadBE32(other.data()), kSongIdentSwapped);
  // Boundary words, slots, block sizes and events are all turned.
  EXPECT_GT(Differences(data, other).size(), 1000u);
  ASSERT_EQ(SwapSongData(other, SongDataOrder::kFromOtherOrder), 0);
  EXPECT_EQ(other, data);
}

TEST_F(SongDataStreamTest, OtherByteOrderIsRecognisedAndConverted) {
  DocStruct* document = DocumentWithRegions();
  // A tuning that only a read in the stream's byte order gives back.
  SongTuning(CurrentSong()).mUserRootKeyNr = 5;
  const std::vector<std::uint8_t> other = CopySongDataInOtherOrder(document);
  ASSERT_FALSE(other.empty());
  EXPECT_EQ(LoadBE32(other.data()), kSongIdentSwapped);
  const std::vector<std::uint8_t> native = Save(document);
  DestroyEngineDocument(document);

  DocStruct* from_native = OpenDocument(native);
  const std::vector<std::uint8_t> native_save = Save(from_native);
  DestroyEngineDocument(from_native);
  DocStruct* from_other = OpenDocument(other);
  ASSERT_NE(from_other, nullptr);
  EXPECT_TRUE(HoldsRegions());
  const std::vector<std::uint8_t> other_save = Save(from_other);
  for (std::size_t offset : Differences(native_save, other_save))
    EXPECT_TRUE(offset >= kCapacityEnd && offset < kCapacityEnd + 4) << offset;
  EXPECT_TRUE(responder_.panels().empty());
  // The song objects were read in the stream's order.
  EXPECT_FALSE(Logged("SongObjects"));
  EXPECT_EQ(SongTuning(CurrentSong()).mUserRootKeyNr, 5);
}

TEST_F(SongDataStreamTest, OtherByteOrderThatCannotBeConvertedIsRefused) {
  std::vector<std::uint8_t> other = RegionsData();
  ASSERT_EQ(SwapSongData(other, SongDataOrder::kToOtherOrder), 0);
  // Boundary 20 (written in the other order) now points far outside the data.
  StoreBE32(other.data() + kFirstBoundaryOffset + 4 * 20, 0xFFFFFF7F);
  OpenDocument(other);
  EXPECT_TRUE(AlertShown(
      "This project seems to be damaged. Please open a backup version of this project."));
  EXPECT_FALSE(HoldsRegions());
  EXPECT_TRUE(CurrentSong()->HasValidIdent());
}

struct VersionCase {
  std::int16_t version;
  bool other_order;
  std::vector<std::string> alerts;  // message lines, in order
  std::string informative;          // of the last alert, when it matters
  const char* log;
  bool loaded;
};
// Test names stay readable in the test listing.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.version << (c.other_order ? " swapped" : ""); }

class SongDataVersionTest : public SongDataStreamTest,
                            public ::testing::WithParamInterface<VersionCase> {};

constexpr const char* kNotCompatible =
    "The format of this file is not compatible with this Pendralux version.";

TEST_P(SongDataVersionTest, GateRefusesConvertsWarnsOrAccepts) {
  const VersionCase& c = GetParam();
  std::vector<std::int32_t> old_layout_calls;
  std::vector<std::int32_t> take_folder_upgrades;
  ProjectServiceHooks& hooks = Engine().Hooks.Project;
  hooks.ConvertOldProject = [&](CSong*, std::int32_t flag) { old_layout_calls.push_back(flag); };
  hooks.UpgradeTakeFolders = [&](std::int32_t root) { take_folder_upgrades.push_back(root); };

  std::vector<std::uint8_t> data = RegionsData();
  base::StoreBES16(data.data() + song_data::kFormatVersion, c.version);
  if (c.other_order) {
    ASSERT_EQ(SwapSongData(data, SongDataOrder::kToOtherOrder), 0);
  }
  OpenDocument(data);

  EXPECT_EQ(AlertMessages(), c.alerts);
  if (!c.informative.empty()) {
    ASSERT_FALSE(c.alerts.empty());
    EXPECT_NE(Informative(c.alerts.back()).find(c.informative), std::string::npos);
  }
  if (c.log != nullptr) {
    EXPECT_TRUE(Logged(c.log));
  }
  EXPECT_EQ(HoldsRegions(), c.loaded);
  if (c.loaded) {
    EXPECT_EQ(CurrentSong()->Half(song_data::kFormatVersion), 1424);
    EXPECT_EQ(old_layout_calls.size(), c.version <= 1399 ? 1u : 0u);
    EXPECT_EQ(take_folder_upgrades.size(), c.version <= 1421 ? 1u : 0u);
  }
}

const char* const kIntermediate = kIntermediateVersionLog;
const std::string kNewer =
    "Sorry, can\u2019t load this project because it is created by a newer Pendralux version.";

INSTANTIATE_TEST_SUITE_P(
    Versions, SongDataVersionTest,
    ::testing::Values(
        VersionCase{600, false, {"Sorry, too old project format!"}, "", nullptr, false},
        VersionCase{602,
                    false,
                    {"This project has been converted to new 2.0 Format.", kNotCompatible},
                    "7.2.1 or earlier",
                    nullptr,
                    false},
        VersionCase{1000,
                    false,
                    {"This project has been converted to new 2.0 Format.", kNotCompatible},
                    "7.2.1",
                    nullptr,
                    false},
        VersionCase{1299, false, {kNotCompatible}, "7.2.1 or earlier", nullptr, false},
        VersionCase{1302, false, {kNotCompatible}, "version 7.2 or earlier", nullptr, false},
        VersionCase{1350, false, {}, "", nullptr, true},
        VersionCase{1410, false, {}, "", kIntermediate, false},
        VersionCase{1420, false, {}, "", kIntermediate, false},
        VersionCase{1421, false, {}, "", nullptr, true},
        VersionCase{1423, false, {}, "", nullptr, true},
        VersionCase{1499,
                    false,
                    {"Warning! This project was created by a newer Pendralux version."},
                    "Please update Pendralux.",
                    nullptr,
                    true},
        VersionCase{1500, false, {kNewer}, "", nullptr, false},
        VersionCase{1500, true, {kNewer}, "", nullptr, false},
        VersionCase{1299, true, {kNotCompatible}, "7.2.1", nullptr, false},
        VersionCase{1410, true, {}, "", kIntermediate, false},
        VersionCase{1350, true, {}, "", nullptr, true},
        VersionCase{1499,
                    true,
                    {"Warning! This project was created by a newer Pendralux version."},
                    "",
                    nullptr,
                    true},
        VersionCase{1424, true, {}, "", nullptr, true}));

TEST_F(SongDataStreamTest, Version602IsRaisedAndConvertedTo2Format) {
  DocStruct* document = NewDocument();
  CSong* song = document->songMemory->get();
  song->SetHalf(song_data::kFormatVersion, 602);
  // A marker in the bytes that the conversion moves up by 1002.
  song->SetWord(2000, 0x12345678);
  song->SetByte(song_data::kFormat2Insert, 0x55);
  const std::uint32_t base = song->Word(song_header::kRelocationBase);

  EXPECT_EQ(CheckSongDataVersion(song), SongDataVersionGate::kRefused);
  EXPECT_EQ(song->Byte(song_data::kRaised603), 1);
  EXPECT_EQ(song->Half(song_data::kFormatVersion), kVersionFormat2);
  EXPECT_EQ(song->Word(2000 + 1002), 0x12345678u);
  EXPECT_EQ(song->Byte(song_data::kFormat2Insert), 0);
  EXPECT_EQ(song->Byte(song_data::kFormat2Insert + 1002), 0x55);
  EXPECT_EQ(song->Word(song_header::kRelocationBase), base - 1002);
  // Restore the song for tear-down.
  song->SetWord(song_header::kRelocationBase, base);
}

TEST_F(SongDataStreamTest, IntermediateVersionIsRefusedEvenWithADamagedIdentification) {
  std::vector<std::uint8_t> data = RegionsData();
  StoreBE32(data.data(), 0x12345678);
  base::StoreBES16(data.data() + song_data::kFormatVersion, 1410);
  OpenDocument(data);
  EXPECT_TRUE(Logged(kIntermediateVersionLog));
  EXPECT_TRUE(responder_.panels().empty());  // no fragment question
  EXPECT_FALSE(HoldsRegions());
}

TEST_F(SongDataStreamTest, FragmentsAreSearchedOnlyWhenTheUserAsks) {
  const std::vector<std::uint8_t> data = RegionsData();
  std::vector<std::uint8_t> damaged(100 + data.size(), 0x5A);
  std::copy(data.begin(), data.end(), damaged.begin() + 100);

  Answer("Search");
  OpenDocument(damaged);
  EXPECT_EQ(
      AlertMessages(),
      (std::vector<std::string>{"Damaged project or not a Pendralux project! Search for fragments?",
                                "Fragments found!"}));
  EXPECT_NE(std::find(waits_.begin(), waits_.end(), 50u), waits_.end());
  EXPECT_TRUE(HoldsRegions());

  DestroyAllEngineDocuments();
  Answer("Cancel");
  OpenDocument(damaged);
  EXPECT_TRUE(AlertShown("Read Error!"));
  EXPECT_FALSE(HoldsRegions());
  EXPECT_TRUE(CurrentSong()->HasValidIdent());
}

TEST_F(SongDataStreamTest, StreamOfTheSmallestSizeIsRefused) {
  const std::vector<std::uint8_t> data = RegionsData();
  for (std::size_t size : {kSongDataMinSize, kSongDataMinSize + 1}) {
    SongMemory memory;
    ASSERT_TRUE(memory.Resize(size));
    std::memcpy(memory.data(), data.data(), size);
    const std::size_t shown = responder_.panels().size();
    EXPECT_EQ(OpenProjectData(&memory, size, 0), 0);
    const bool refused = responder_.panels().size() > shown &&
                         responder_.panels()[shown].message_text == "Read error!";
    EXPECT_EQ(refused, size == kSongDataMinSize) << size;
    SetCurrentSong(nullptr);
  }
}

// The new song that replaces a refused stream gets the memory a new song
// needs, not the refused stream's few bytes: it is built without a single
// further alert or damage line and takes new sequences.
TEST_F(SongDataStreamTest, ASmallRefusedStreamIsReplacedByACleanNewSong) {
  const std::vector<std::uint8_t> data = RegionsData();
  const std::size_t shown = responder_.panels().size();
  const auto alerts_since = [&] {
    std::vector<std::string> out;
    for (std::size_t i = shown; i < responder_.panels().size(); ++i)
      out.push_back(responder_.panels()[i].message_text);
    return out;
  };
  log_->Clear();
  SongMemory memory;
  ASSERT_TRUE(memory.Resize(kSongDataMinSize));
  std::memcpy(memory.data(), data.data(), kSongDataMinSize);

  EXPECT_EQ(OpenProjectData(&memory, kSongDataMinSize, 0), 0);
  EXPECT_EQ(alerts_since(), std::vector<std::string>{"Read error!"});
  EXPECT_FALSE(Logged("Damaged project!"));
  EXPECT_FALSE(Logged(kIllegalAddressLog));
  EXPECT_GE(memory.size(), kNewProjectMemory);
  CSong* song = CurrentSong();
  ASSERT_EQ(song, memory.get());
  EXPECT_TRUE(song->HasValidIdent());
  EXPECT_EQ(song->CapacityEnd(), song->Area() + memory.size() - kAllocationTail);
  CSeq* root = song->GetSeqOrNull(kRootFolderRef);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->IsFolder());
  EXPECT_GT(CreateSequenceRef(), 0);
  EXPECT_EQ(alerts_since(), std::vector<std::string>{"Read error!"});
  SetCurrentSong(nullptr);
}

TEST_F(SongDataStreamTest, ANoMemoryLoadIsRefused) {
  EXPECT_EQ(LoadProjectData(nullptr, 1 << 20, false, 0), -128);
  EXPECT_TRUE(AlertShown("Error while making project."));
  SongMemory empty;
  EXPECT_EQ(OpenProjectData(&empty, 1 << 20, 0), -128);
}

TEST_F(SongDataStreamTest, SaveStoresTheSongStartWhileTheTransportRuns) {
  DocStruct* document = NewDocument();
  CSong* song = document->songMemory->get();
  const std::int64_t position = MakeClock(50000, 0x12345678);
  song->SetClock(song_header::kPlaybackPosition, position);

  song->SetByte(song_data::kTransportRunning, 1);
  std::vector<std::uint8_t> data = Save(document);
  EXPECT_EQ(base::LoadBES64(data.data() + song_data::kStoredPosition), kSongStartClock);

  song->SetByte(song_data::kTransportRunning, 0);
  data = Save(document);
  EXPECT_EQ(base::LoadBES64(data.data() + song_data::kStoredPosition),
            static_cast<std::int64_t>(TPureClock(position)));
  // Saving marks the song saved and stores the recording record.
  EXPECT_EQ(song->Byte(song_data::kSongChangeFlags) & kSongUnsaved, 0);
}

struct DamageCase {
  const char* name;
  void (*damage)(std::vector<std::uint8_t>& data, std::int32_t seq_b);
  const char* alert;  // null: loaded
  const char* log;
};
// Test names stay readable in the test listing.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class SongDataDamageTest : public SongDataStreamTest,
                           public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SongDataDamageTest, DamagedStreamIsRefusedOrRepaired) {
  const DamageCase& c = GetParam();
  std::vector<std::uint8_t> data = RegionsData();
  c.damage(data, seq_b_);
  std::int32_t status = -1;
  OpenDocument(data, "Damaged", &status);
  EXPECT_EQ(status, 0);
  ASSERT_NE(CurrentSong(), nullptr);
  if (c.alert != nullptr) {
    EXPECT_TRUE(AlertShown(c.alert));
    EXPECT_FALSE(HoldsRegions());
  } else {
    CSeq* a = CurrentSong()->GetSeqOrNull(seq_a_);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetNamePtr(), "Region A");
  }
  if (c.log != nullptr) {
    EXPECT_TRUE(Logged(c.log)) << c.log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SongDataDamageTest,
    ::testing::Values(
        DamageCase{"BoundaryOutsideData",
                   [](std::vector<std::uint8_t>& d, std::int32_t) {
                     StoreBE32(d.data() + kFirstBoundaryOffset + 4 * 12, 0x7FFFFF00);
                   },
                   "Error!", kOutOfBoundsStructureLog},
        DamageCase{"RecordingVectorAtTheEnd",
                   [](std::vector<std::uint8_t>& d, std::int32_t) {
                     StoreBE32(d.data() + kBoundary35Offset,
                               kAreaBase + static_cast<std::uint32_t>(d.size()) - 100);
                   },
                   "Error!", kOutOfBoundsStructureLog},
        DamageCase{"BoundaryCount",
                   [](std::vector<std::uint8_t>& d, std::int32_t) {
                     base::StoreBES16(d.data() + song_header::kBoundaryCountField, 35);
                   },
                   "Error!", nullptr},
        DamageCase{"RootReference",
                   [](std::vector<std::uint8_t>& d, std::int32_t) {
                     StoreBE32(d.data() + song_header::kRootFolderRef, 8);
                   },
                   "Error!", nullptr},
        DamageCase{"EscapedBlockSizePastTheEnd",
                   [](std::vector<std::uint8_t>& d, std::int32_t seq_b) {
                     const long block = BlockOffset(d, kTableSequences, seq_b);
                     base::StoreBES16(d.data() + block, kSizeEscape);
                     StoreBE32(d.data() + block + 4, 0x7FFFFFF0);
                   },
                   nullptr, kOutOfBoundsBlockLog},
        DamageCase{"TrackListPastTheEnd",
                   [](std::vector<std::uint8_t>& d, std::int32_t seq_b) {
                     const long block = BlockOffset(d, kTableSequences, seq_b);
                     base::StoreBES16(d.data() + block + CSeq::kTrackBytes16, kSizeEscape);
                     StoreBE32(d.data() + block + CSeq::kTrackBytes32, 60 * 30000);
                   },
                   nullptr, kOutOfBoundsBlockLog},
        DamageCase{"SlotBeyondTheData",
                   [](std::vector<std::uint8_t>& d, std::int32_t seq_b) {
                     const std::uint32_t b23 = LoadBE32(d.data() + kFirstBoundaryOffset + 4 * 23);
                     StoreBE32(d.data() + (b23 - kAreaBase) + seq_b, 0x7FFFFFF0);
                   },
                   nullptr, kOutOfBoundsBlockLog},
        DamageCase{"SlotIntoTheHeader",
                   [](std::vector<std::uint8_t>& d, std::int32_t seq_b) {
                     const std::uint32_t b23 = LoadBE32(d.data() + kFirstBoundaryOffset + 4 * 23);
                     StoreBE32(d.data() + (b23 - kAreaBase) + seq_b, kAreaBase + 100);
                   },
                   nullptr, "Song Warning number 4. Please report."},
        DamageCase{"Truncated",
                   [](std::vector<std::uint8_t>& d, std::int32_t) { d.resize(d.size() / 2); },
                   "Error!", kOutOfBoundsStructureLog}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(SongDataStreamTest, MakeTopSongSwitchesTheSequencerSong) {
  DocStruct* first = NewDocument("one");
  CSong* one = first->songMemory->get();
  EXPECT_EQ(FrontSong(), one);
  EXPECT_EQ(Engine().PlayingSong, one);
  EXPECT_EQ(one->Byte(song_data::kTopFlag), 1);
  EXPECT_EQ(Engine().SongStateWord & 1, 1);
  EXPECT_EQ(Engine().SongTimeRangeStart, PositionToSmpteUnits(one, TicksToClock(3840)));

  std::vector<std::string> calls;
  ProjectServiceHooks& hooks = Engine().Hooks.Project;
  hooks.ReleaseTopPerformance = [&](CSong* s) { calls.push_back(s == one ? "release one" : "?"); };
  hooks.TopSongAudioRelease = [&](CSong* s) { calls.push_back(s == one ? "audio one" : "?"); };
  hooks.TopSongAudioAttach = [&](CSong* s) {
    calls.push_back(s == nullptr ? "attach none" : "attach");
  };
  MakeTopSong(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"release one", "audio one", "attach none"}));
  EXPECT_EQ(FrontSong(), nullptr);
  EXPECT_EQ(Engine().PlayingSong, nullptr);
  EXPECT_EQ(Engine().SongSwitchByte, 1);
  EXPECT_EQ(Engine().SongEditNesting.load(), 0);

  // An area that holds no song is never made top.
  one->SetWord(song_header::kIdent, 0x12345678);
  MakeTopSong(one);
  EXPECT_TRUE(AlertShown("Can\u2019t top this illegal project"));
  EXPECT_EQ(FrontSong(), nullptr);
  one->SetWord(song_header::kIdent, kSongIdent);
}

TEST_F(SongDataStreamTest, LoadFinishesWithTheSavedTransportAndLoadOptions) {
  std::vector<std::pair<std::int32_t, std::int64_t>> starts;
  std::vector<std::string> actions;
  ProjectServiceHooks& hooks = Engine().Hooks.Project;
  hooks.StartTransportAt = [&](std::int32_t high, std::uint32_t low) {
    starts.emplace_back(high, low);
  };
  hooks.LoadOption2Action = [&](std::int32_t flag) {
    actions.push_back("2:" + std::to_string(flag));
  };
  hooks.LoadOption4Action = [&](std::int32_t flag) {
    actions.push_back("4:" + std::to_string(flag));
  };

  DocStruct* document = NewDocument();
  CSong* song = document->songMemory->get();
  song->SetByte(song_data::kTransportRunning, 1);
  song->SetByte(song_data::kRecordMode, 7);
  song->SetByte(song_data::kLoadOptions, 0x06);
  song->SetClock(song_header::kPlaybackPosition, MakeClock(40000, 0));
  const std::vector<std::uint8_t> data = Save(document);
  DestroyEngineDocument(document);
  waits_.clear();

  OpenDocument(data);
  CSong* loaded = CurrentSong();
  EXPECT_EQ(waits_, (std::vector<std::uint32_t>{20, 30, 20}));
  EXPECT_EQ(actions, (std::vector<std::string>{"2:1", "4:0"}));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].first, 40000);
  EXPECT_EQ(loaded->Byte(song_data::kTransportRunning), 1);
  EXPECT_EQ(loaded->Byte(song_data::kRecordMode), 7);
  // The run-time copy was made with the transport byte already cleared.
  EXPECT_EQ(loaded->Byte(song_data::kRunTimeCopy), 0);

  // With byte 232 set the transport stays, and byte 231 is set instead.
  loaded->SetByte(song_data::kRunTime232, 1);
  const std::vector<std::uint8_t> second = Save(CurrentEngineDocument());
  starts.clear();
  OpenDocument(second);
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(CurrentSong()->Byte(song_data::kRunTime231), 1);
}

TEST_F(SongDataStreamTest, FirstLoadWaitsThreeTicksOnce) {
  NewDocument();
  NewDocument();
  EXPECT_EQ(std::count(waits_.begin(), waits_.end(), 3u), 1);
}

TEST_F(SongDataStreamTest, AfterProjectLoadWithoutSongReportsTheError) {
  SetCurrentSong(nullptr);
  EXPECT_EQ(AfterProjectLoad(), 1);
  EXPECT_TRUE(AlertShown("Error when loading project"));
}

}  // namespace
}  // namespace pdx::testing
