// Audio files in the driver: which driver takes which file, tick tables,
// reads through the driver, re-registering and purging.
#include "realtime/driver_audio_files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "driver_test_support.h"
#include "environment/driver_neighbours.h"
#include "song/song.h"

namespace pdx {
namespace {

using testing::DriverRecordsTest;
using testing::FakeDriver;

std::array<std::uint8_t, 70> Spec(const char* name, std::int16_t volume = -1) {
  std::array<std::uint8_t, 70> s{};
  std::memcpy(s.data(), &volume, sizeof volume);
  const std::size_t n = std::strlen(name);
  s[6] = static_cast<std::uint8_t>(n);
  std::memcpy(s.data() + 7, name, n);
  return s;
}

class DriverAudioFilesTest : public DriverRecordsTest {
 protected:
  void SetUp() override {
    DriverRecordsTest::SetUp();
    d_ = Install({}, 0x400000);  // items can be linked
  }
  AudioBinFile File(const char* name, std::uint32_t type, std::int16_t bits,
                    std::int16_t channels = 1) {
    AudioBinFile f;
    f.file_type = type;
    f.bits = bits;
    f.channels = channels;
    f.spec = Spec(name);
    f.name = name;
    return f;
  }
  int Held() const { return d_->CountAudioFiles(); }
  FakeDriver* d_ = nullptr;
};

TEST_F(DriverAudioFilesTest, WhichDriverTakesWhichFile) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::int16_t bits, channels;
    std::uint32_t features;
    bool taken;
  };
  const Case cases[] = {
      {"8-bit AIFF", kFileTypeAIFF, 8, 1, 0xF0C, false},
      {"16-bit AIFF", kFileTypeAIFF, 16, 1, 0xF0C, true},
      {"24-bit WAVE", kFileTypeWAVE, 24, 1, 0xA00, true},
      {"24-bit WAVE without WAVE support", kFileTypeWAVE, 24, 1, 0x200, false},
      {"24-bit AIFF without 24-bit files", kFileTypeAIFF, 24, 1, 0x100, false},
      {"16-bit only where 24 is supported without 16", kFileTypeAIFF, 16, 1, 0x200, false},
      {"16-bit without the 24-bit feature", kFileTypeAIFF, 16, 1, 0, true},
      {"stereo without feature 0x4", kFileTypeAIFF, 16, 2, 0xF08, false},
      {"stereo with feature 0x4", kFileTypeAIFF, 16, 2, 0xF0C, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rec()->features = c.features;
    AudioBinFile f = File(c.name, c.type, c.bits, c.channels);
    const std::uint32_t mask = RegisterFileWithDrivers(&f, f.spec);
    EXPECT_EQ(mask, c.taken ? 2u : 0u);
    EXPECT_EQ(f.core_audio_item != nullptr, c.taken);
    EXPECT_EQ(GetCoreAudioFileItem(1, 0, &f), f.core_audio_item);
    EXPECT_EQ(GetCoreAudioFileItem(0x8001, 0, &f), f.core_audio_item);
    EXPECT_EQ(GetCoreAudioFileItem(0, 0, &f), nullptr);
    EXPECT_EQ(GetCoreAudioFileMask(&f), c.taken ? 2u : 0u);
  }
  EXPECT_TRUE(responder_.panels().empty());
  // A driver that cannot work with the file's volume is no candidate.
  d_->accepts_volume = false;
  Rec()->features = 0xF0C;
  AudioBinFile f = File("elsewhere", kFileTypeAIFF, 16);
  EXPECT_EQ(RegisterFileWithDrivers(&f, f.spec), 0u);
}

TEST_F(DriverAudioFilesTest, RegisteringTwiceFindsTheItemAndRemovingForgetsIt) {
  AudioBinFile f = File("take 1", kFileTypeAIFF, 16);
  RegisterFileWithDrivers(&f, f.spec);
  DriverFileItem item = f.core_audio_item;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(AddFileToDriverFresh(Rec(), f.spec, nullptr, 1), item);
  EXPECT_EQ(Held(), 1);
  EXPECT_EQ(FindDriverFileItem(Rec(), f.spec), item);
  EXPECT_EQ(DriverRecords().last_found_item, item);
  // A channel that plays the file lets go of it first.
  EngineChannel* a = GetDriverChannel(1, kChannelAudio, 0);
  a->file_items[0] = item;
  EXPECT_EQ(ApplyToActiveDrivers(&f, f.spec, 0), 2u);
  EXPECT_EQ(a->file_items[0], nullptr);
  EXPECT_EQ(f.core_audio_item, nullptr);
  EXPECT_EQ(Held(), 0);
  EXPECT_EQ(d_->Calls("Link").back().args, (std::vector<std::int64_t>{1, 0}));
  // A file the driver does not hold: -43 and nothing shown.
  EXPECT_EQ(RemoveFileFromDriver(Rec(), f.spec, 0), -43);
  EXPECT_TRUE(responder_.panels().empty());
}

TEST_F(DriverAudioFilesTest, RefusedFilesAreReportedWithTheirName) {
  AudioBinFile f = File("gone.aif", kFileTypeAIFF, 16);
  d_->add_file_result = -43;
  EXPECT_EQ(RegisterFileWithDrivers(&f, f.spec), 0u);
  ASSERT_EQ(responder_.panels().size(), 1u);
  const AlertPanel& p = responder_.panels()[0];
  EXPECT_NE((p.message_text + p.informative_text).find("gone.aif"), std::string::npos)
      << p.message_text << "|" << p.informative_text;
  d_->add_file_result = -108;
  RegisterFileWithDrivers(&f, f.spec);
  ASSERT_EQ(responder_.panels().size(), 2u);
  EXPECT_NE(responder_.panels()[1].informative_text.find("Not enough memory"), std::string::npos);
}

TEST_F(DriverAudioFilesTest, TickTableOfATempoFollowingFile) {
  // Two 4/4 bars at 120 beats a minute: 7680 ticks, four seconds.
  AudioBinFile f = File("loop", kFileTypeAIFF, 16);
  f.length = 4 * 44100;
  f.tempo = 1200000;
  f.state = file_state::kFollowsTempo;
  // At the song's own tempo there is nothing to stretch...
  EXPECT_EQ(BuildFileTickTable(&f), nullptr);
  // ...unless the file is marked for a rebuild.
  f.state |= file_state::kRebuildTable;
  auto table = BuildFileTickTable(&f);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->bytes.size(), 144u);
  EXPECT_EQ(table->Count(), 32);
  EXPECT_EQ(table->Marker(), 16.0f);
  EXPECT_EQ(table->State(), 0);
  EXPECT_EQ(table->Entry(0), 0);
  EXPECT_EQ(table->Entry(1), 5513);  // a sixteenth: 5512.5 samples
  EXPECT_EQ(table->Entry(16), 88200);
  EXPECT_EQ(table->Entry(32), 4 * 44100);
  EXPECT_EQ(f.table_marker, 16.0f);
  EXPECT_NE(f.state & file_state::kTableGiven, 0);
  EXPECT_EQ(DriverRecords().audio_files_changed, 1);
  // Built once: a table is given now.
  EXPECT_EQ(BuildFileTickTable(&f), nullptr);
  // Files without tempo, not following it, or shorter than a sixteenth.
  AudioBinFile g = File("short", kFileTypeAIFF, 16);
  g.state = file_state::kFollowsTempo | file_state::kRebuildTable;
  g.length = 5000;
  g.tempo = 1200000;
  EXPECT_EQ(BuildFileTickTable(&g), nullptr);
  g.length = 44100;
  g.tempo = 0;
  EXPECT_EQ(BuildFileTickTable(&g), nullptr);
  g.tempo = 1200000;
  g.state = file_state::kRebuildTable;
  EXPECT_EQ(BuildFileTickTable(&g), nullptr);
}

TEST_F(DriverAudioFilesTest, DroppingATableHandsTheDriverAnEmptyOne) {
  AudioBinFile f = File("loop", kFileTypeAIFF, 16);
  f.length = 4 * 44100;
  f.tempo = 1000000;
  f.state = file_state::kFollowsTempo;
  ASSERT_NE(RegisterFileWithDrivers(&f, f.spec), 0u);
  ASSERT_EQ(d_->tables.size(), 1u);  // the table went with the file
  // Still following the tempo: the table stays.
  DropFileTickTable(&f);
  EXPECT_EQ(d_->tables.size(), 1u);
  f.state &= static_cast<std::uint8_t>(~file_state::kFollowsTempo);
  DriverRecords().audio_files_changed = 0;
  DropFileTickTable(&f);
  EXPECT_EQ(f.state & file_state::kTableGiven, 0);
  EXPECT_EQ(f.table_marker, 0.0f);
  EXPECT_EQ(DriverRecords().audio_files_changed, 1);
  ASSERT_EQ(d_->tables.size(), 2u);
  EXPECT_EQ(d_->tables[1], std::vector<std::uint8_t>(16, 0));
}

TEST_F(DriverAudioFilesTest, ReadingThroughTheDriverOrTheMemoryCopy) {
  Rec()->features |= driver_feature::kReadFiles;
  AudioBinFile f = File("take", kFileTypeAIFF, 16);
  RegisterFileWithDrivers(&f, f.spec);
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(ReadFileThroughDriver(&f, buffer.data(), 0, 0, 8), 0);
  EXPECT_EQ(buffer[7], 0x5A);
  // The driver fails; the engine's memory copy serves.
  d_->read_result = -36;
  f.in_memory = true;
  f.memory = {1, 2, 3, 4, 5, 6};
  buffer.fill(0xEE);
  EXPECT_EQ(ReadFileThroughDriver(&f, buffer.data(), 0, 2, 4), 0);
  EXPECT_EQ((std::array<std::uint8_t, 4>{buffer[0], buffer[1], buffer[2], buffer[3]}),
            (std::array<std::uint8_t, 4>{3, 4, 5, 6}));
  EXPECT_EQ(ReadFileThroughDriver(&f, buffer.data(), 0, 4, 4), -39);
  EXPECT_EQ(buffer[2], 0);
  // A compressed file at its end: the driver's -39 counts as success.
  f.file_type = kFileTypeCOMP;
  d_->read_result = -39;
  buffer.fill(0xEE);
  EXPECT_EQ(ReadFileThroughDriver(&f, buffer.data(), 0, 0, 8), 0);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{}));
  // Without a driver able to read and without a memory copy: -38, cleared.
  Rec()->features &= ~driver_feature::kReadFiles;
  f.file_type = kFileTypeAIFF;
  f.in_memory = false;
  buffer.fill(0xEE);
  EXPECT_EQ(ReadFileThroughDriver(&f, buffer.data(), 0, 0, 8), -38);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{}));
}

TEST_F(DriverAudioFilesTest, MovingAFileUndoesAPartialMoveWhenAsked) {
  AudioBinFile f = File("old", kFileTypeAIFF, 16);
  const auto moved = Spec("new");
  RegisterFileWithDrivers(&f, f.spec);
  EXPECT_EQ(ReRegisterFile(&f, moved, f.spec, 1), 1);
  EXPECT_EQ(FindDriverFileItem(Rec(), moved), f.core_audio_item);
  EXPECT_EQ(FindDriverFileItem(Rec(), f.spec), nullptr);
  // The new place cannot be registered: the old registration comes back.
  const auto broken = Spec("broken");
  d_->add_file_result = -50;
  std::array<std::uint8_t, 70> current = moved;
  EXPECT_EQ(ReRegisterFile(&f, broken, current, 1), 0 - 1);
  d_->add_file_result = 0;
  // (The re-registration of the old place failed with the same refusal.)
  EXPECT_EQ(FindDriverFileItem(Rec(), broken), nullptr);
  // No driver accepts the volume at all.
  d_->accepts_volume = false;
  EXPECT_EQ(ReRegisterFile(&f, broken, current, 1), 0);
}

TEST_F(DriverAudioFilesTest, PurgingKeepsFilesInUseAndRemovesTheRest) {
  AudioBinFile used = File("used", kFileTypeAIFF, 16);
  AudioBinFile held = File("held", kFileTypeAIFF, 16);
  AudioBinFile idle1 = File("idle 1", kFileTypeAIFF, 16);
  AudioBinFile idle2 = File("idle 2", kFileTypeAIFF, 16);
  for (AudioBinFile* f : {&used, &held, &idle1, &idle2}) RegisterFileWithDrivers(f, f->spec);
  AudioBinFiles() = {&used, &held, &idle1, &idle2};
  DriverHooks().SongsUseFile = [&](std::span<const std::uint8_t> spec) {
    return FileSpecName(spec) == "used";
  };
  GetDriverChannel(1, kChannelInst, 1)->file_items[1] = held.core_audio_item;
  int tempo_rebuilds = 0;
  DriverHooks().RebuildTempoMap = [&] { ++tempo_rebuilds; };
  EXPECT_EQ(PurgeUnusedDriverFiles(), 2);
  EXPECT_EQ(Held(), 2);
  EXPECT_NE(FindDriverFileItem(Rec(), used.spec), nullptr);
  EXPECT_NE(FindDriverFileItem(Rec(), held.spec), nullptr);
  EXPECT_EQ(idle1.core_audio_item, nullptr);
  EXPECT_EQ(tempo_rebuilds, 1);
  // A driver in preload mode is left alone.
  GetDriverChannel(1, kChannelInst, 1)->file_items[1] = nullptr;
  d_->answers[36] = 1;
  EXPECT_EQ(PurgeUnusedDriverFiles(), 0);
  EXPECT_EQ(Held(), 2);
  // Resetting the driver files purges and forgets every streaming state.
  d_->answers[36] = 0;
  EngineChannelLarge* a = GetAudioChannelOfType(1, 1);
  a->streaming_handle = new ChannelStreamingState;
  a->streaming_count = 3;
  a->streaming_words = {1, 2};
  ResetDriverFiles();
  EXPECT_EQ(Held(), 1);
  EXPECT_EQ(a->streaming_handle, nullptr);
  EXPECT_EQ(a->streaming_count, 0);
  EXPECT_EQ(a->streaming_words, (std::array<std::uint32_t, 2>{0, 0}));
  AudioBinFiles().clear();
}

TEST_F(DriverAudioFilesTest, LinkingRegionsAndTheFileCache) {
  AudioBinFile left = File("left", kFileTypeAIFF, 16);
  AudioBinFile right = File("right", kFileTypeAIFF, 16);
  RegisterFileWithDrivers(&right, right.spec);
  left.linked_file = &right;
  d_->log.clear();
  // Registering a file of an audio object links it with its partner.
  RegisterFileWithDrivers(&left, left.spec);
  EXPECT_EQ(d_->Calls("Link"), (std::vector<testing::DriverCall>{{"Link", {1, 1}}}));
  LinkFileItems(0, &left, &right);
  EXPECT_EQ(d_->Count("Link"), 3);
  // Only drivers with capability 0x400000 link items.
  Rec()->capability = 0;
  LinkFileItems(1, &left, &right);
  EXPECT_EQ(d_->Count("Link"), 3);
  // The file cache is flushed with an empty table.
  const std::size_t tables = d_->tables.size();
  FlushFileCache(&left);
  ASSERT_EQ(d_->tables.size(), tables + 1);
  EXPECT_TRUE(d_->tables.back().empty());
  // A play region reaches the driver, the take layer and the audio bin.
  std::vector<std::int64_t> regions, takes;
  int handed = 0;
  DriverHooks().SetDriverFileRegion = [&](AudioDriverTypeInfo*, DriverFileItem item, std::int64_t a,
                                          std::int64_t b) {
    EXPECT_EQ(item, left.core_audio_item);
    regions = {a, b};
  };
  DriverHooks().SetTakeFileRegion = [&](std::int32_t, std::int64_t a, std::int64_t b) {
    takes = {a, b};
  };
  DriverHooks().HandFileToAudioBin = [&](void*) { ++handed; };
  SetFileRegion(&left, 10, 20);
  EXPECT_EQ(regions, (std::vector<std::int64_t>{10, 20}));
  EXPECT_EQ(takes, (std::vector<std::int64_t>{10, 20}));
  EXPECT_EQ(handed, 1);
  left.flag_byte = 1;  // the take layer is left out
  SetFileRegion(&left, 30, 40);
  EXPECT_EQ(takes, (std::vector<std::int64_t>{10, 20}));
  AudioBinFile copy;
  CopyCoreAudioFileItem(&copy, &left);
  EXPECT_EQ(copy.core_audio_item, left.core_audio_item);
}

TEST_F(DriverAudioFilesTest, MemoryLoadAndTempoPreparation) {
  AudioBinFile loop = File("loop", kFileTypeAIFF, 16);
  loop.length = 4 * 44100;
  loop.tempo = 1000000;
  loop.state = file_state::kFollowsTempo;
  // Registered first, so the item exists; then the table is dropped and
  // loaded again into memory.
  RegisterFileWithDrivers(&loop, loop.spec);
  loop.state &= static_cast<std::uint8_t>(~file_state::kTableGiven);
  loop.table_marker = 0;
  AudioBinFiles() = {&loop};
  DriverRecords().memory_load_time = 99;
  std::vector<std::string> status;
  DriverHooks().SetStatusText = [&](const std::string& t) { status.push_back(t); };
  const std::size_t tables = d_->tables.size();
  LoadAudioFilesIntoMemory();
  EXPECT_EQ(d_->tables.size(), tables + 1);
  EXPECT_EQ(status, std::vector<std::string>{"Loading audio file into memory loop"});
  EXPECT_EQ(DriverRecords().memory_load_time, 0u);
  // A cancel while the progress shows ends the iteration's result.
  loop.state &= static_cast<std::uint8_t>(~file_state::kTableGiven);
  loop.table_marker = 0;
  DriverHooks().ProgressShowing = [] { return true; };
  DriverHooks().IsCancelRequested = [] { return true; };
  FileLoadIterator it;
  LoadFileIntoMemory(&loop, &it);
  EXPECT_EQ(it.result, -1);
  EXPECT_EQ(it.count, 1);
  // Files without a tempo that the arrangement uses take the song's; a
  // length that is not whole quarter notes counts once more.
  AudioBinFile whole = File("whole", kFileTypeAIFF, 16);
  whole.length = 44100;  // two quarter notes at 120
  whole.use_count = 1;
  AudioBinFile odd = File("odd", kFileTypeAIFF, 16);
  odd.length = 30000;
  odd.use_count = 2;
  AudioBinFile unused = File("unused", kFileTypeAIFF, 16);
  unused.length = 30000;
  AudioBinFiles() = {&whole, &odd, &unused};
  EXPECT_EQ(CountFilesNeedingTempo(), 3);
  EXPECT_EQ(whole.tempo, 1200000u);
  EXPECT_EQ(odd.tempo, 1200000u);
  EXPECT_EQ(unused.tempo, 0u);
  AudioBinFiles().clear();
}

}  // namespace
}  // namespace pdx
