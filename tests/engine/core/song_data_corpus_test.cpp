// The song-data corpus (tests/fixtures/song_data): small streams written by
// this engine, valid and damaged, replayed through the whole load path -
// and several thousand deterministic mutations of them (truncations, bit
// flips, words overwritten with telling values), so that a crash or an
// access outside the song is caught under the sanitizers. The fuzz target
// uses the same files as its seed corpus.
//
// The fixtures are written by the disabled-by-default writer below:
//   PDX_WRITE_SONG_DATA_CORPUS=1 pdx_engine_core_tests --gtest_filter='SongDataCorpusWriter.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/song_data_fuzzing.h"
#include "core/song_data_swap.h"
#include "engine/core/project_fixture.h"

namespace pdx::testing {
namespace {

namespace fs = std::filesystem;

fs::path CorpusFolder() {
  return fs::path(PDX_SOURCE_DIR) / "tests" / "fixtures" / "song_data";
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(CorpusFolder(), ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".songdata")
      out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SongDataCorpus, HoldsValidAndDamagedStreams) {
  int valid = 0;
  int damaged = 0;
  for (const fs::path& path : CorpusFiles()) {
    const std::string name = path.filename().string();
    if (name.rfind("valid_", 0) == 0) ++valid;
    if (name.rfind("damaged_", 0) == 0) ++damaged;
  }
  EXPECT_GE(valid, 4);
  EXPECT_GE(damaged, 4);
}

TEST(SongDataCorpus, EveryFileRunsThroughTheLoad) {
  for (const fs::path& path : CorpusFiles()) {
    SCOPED_TRACE(path.filename().string());
    LoadSongDataForFuzzing(ReadBytes(path));
  }
}

// Words that make sizes, counts and addresses go wrong in telling ways.
constexpr std::uint32_t kTellingWords[] = {0,
                                           1,
                                           0xFFFFFFFF,
                                           0x7FFFFFFF,
                                           0x80000000,
                                           0xED990000,
                                           0x0000ED99,
                                           0xFFFF8000,
                                           kAreaBase,
                                           kAreaBase + 3860,
                                           kAreaBase + 0x7FFFFFF,
                                           0x3FFFFFFF,
                                           0xABC04713,
                                           0x1347C0AB,
                                           0x00000330,
                                           0x0000FFFF};

// One mutation of the data, chosen by the generator.
std::vector<std::uint8_t> Mutate(const std::vector<std::uint8_t>& data, std::mt19937& rng) {
  std::vector<std::uint8_t> out = data;
  if (out.empty()) return out;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  switch (rng() % 5) {
    case 0:  // truncation
      out.resize(pick(out.size()));
      break;
    case 1:  // a few bit flips anywhere
      for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i)
        out[pick(out.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      break;
    case 2:    // a telling word in the header, the boundaries or the slots
    case 3: {  // ... or anywhere, aligned as the song's words are
      const std::size_t limit =
          (rng() % 4 == 2) ? std::min<std::size_t>(out.size(), 6000) : out.size();
      if (limit < 4) break;
      const std::size_t at = pick(limit - 3) & ~std::size_t{1};
      base::StoreBE32(out.data() + at, kTellingWords[rng() % std::size(kTellingWords)]);
      break;
    }
    default: {  // a run of bytes copied over another place
      const std::size_t from = pick(out.size());
      const std::size_t to = pick(out.size());
      const std::size_t n = std::min({out.size() - from, out.size() - to, pick(64) + 1});
      std::memmove(out.data() + to, out.data() + from, n);
      break;
    }
  }
  return out;
}

TEST(SongDataCorpus, MutationsRunThroughTheLoad) {
  const std::vector<fs::path> files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  std::mt19937 rng(0x5EED1234);
  constexpr int kVariants = 2400;
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const fs::path& path : files) seeds.push_back(ReadBytes(path));
  for (int i = 0; i < kVariants; ++i) {
    const std::vector<std::uint8_t>& seed = seeds[static_cast<std::size_t>(i) % seeds.size()];
    std::vector<std::uint8_t> variant = Mutate(seed, rng);
    // Some variants carry a second mutation.
    if (rng() % 3 == 0) variant = Mutate(variant, rng);
    SCOPED_TRACE(::testing::Message() << "variant " << i);
    LoadSongDataForFuzzing(variant);
  }
}

class SongDataCorpusFiles : public ProjectFixture {};

TEST_F(SongDataCorpusFiles, ValidFilesReadBackWithoutRepair) {
  int read = 0;
  for (const fs::path& path : CorpusFiles()) {
    if (path.filename().string().rfind("valid_", 0) != 0) continue;
    SCOPED_TRACE(path.filename().string());
    const std::vector<std::uint8_t> data = ReadBytes(path);
    std::int32_t status = -1;
    DocStruct* document = OpenDocument(data, "Fixture", &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(IsValidSong(CurrentSong()));
    EXPECT_GT(CurrentSong()->SlotCount(kTableSequences), 1);
    DestroyEngineDocument(document);
    ++read;
  }
  EXPECT_GE(read, 4);
  for (const AlertPanel& panel : responder_.panels()) ADD_FAILURE() << panel.message_text;
  EXPECT_FALSE(log_->Contains("Damaged"));
  EXPECT_FALSE(log_->Contains("Song Warning"));
}

// --- the writer of the fixtures ---

class SongDataCorpusWriter : public ProjectFixture {
 protected:
  void Write(const std::string& name, const std::vector<std::uint8_t>& data) {
    ASSERT_FALSE(data.empty()) << name;
    std::ofstream out(CorpusFolder() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << name;
  }
  // The offset in the data of the block a sequence slot names.
  static std::size_t SequenceBlock(const std::vector<std::uint8_t>& d, std::int32_t ref) {
    const std::uint32_t b23 = base::LoadBE32(d.data() + kFirstBoundaryOffset + 4 * kTableSequences);
    return base::LoadBE32(d.data() + (b23 - kAreaBase) + ref) - kAreaBase;
  }
};

TEST_F(SongDataCorpusWriter, WriteFixtures) {
  if (std::getenv("PDX_WRITE_SONG_DATA_CORPUS") == nullptr)
    GTEST_SKIP() << "set PDX_WRITE_SONG_DATA_CORPUS=1 to write the fixtures";
  fs::create_directories(CorpusFolder());

  DocStruct* fresh = NewDocument("New");
  Write("valid_new_song.songdata", Save(fresh));

  DocStruct* regions = DocumentWithRegions("Regions");
  const std::int32_t folder = CreateNamedFolder("Folder");
  AppendParts(kRootFolderRef, MidiLaunch(folder, 46080));
  AppendParts(folder, MidiLaunch(seq_b_, 38400));
  InsertTrackRecord(folder, -1, 0);
  const std::vector<std::uint8_t> data = Save(regions);
  Write("valid_regions.songdata", data);
  Write("valid_regions_other_order.songdata", CopySongDataInOtherOrder(regions));

  std::vector<std::uint8_t> older = data;
  base::StoreBES16(older.data() + song_data::kFormatVersion, 1421);
  Write("valid_version_1421.songdata", older);
  base::StoreBES16(older.data() + song_data::kFormatVersion, 1350);
  Write("valid_version_1350_old_layout.songdata", older);

  std::vector<std::uint8_t> newer = data;
  base::StoreBES16(newer.data() + song_data::kFormatVersion, 1500);
  Write("damaged_version_1500.songdata", newer);

  std::vector<std::uint8_t> boundaries = data;
  base::StoreBE32(boundaries.data() + kFirstBoundaryOffset + 4 * 12, 0x7FFFFF00);
  Write("damaged_boundaries.songdata", boundaries);

  std::vector<std::uint8_t> sizes = data;
  const std::size_t b = SequenceBlock(sizes, seq_b_);
  base::StoreBES16(sizes.data() + b, kSizeEscape);
  base::StoreBE32(sizes.data() + b + 4, 0x7FFFFFF0);
  base::StoreBES16(sizes.data() + SequenceBlock(sizes, seq_a_), 800);
  Write("damaged_sequence_sizes.songdata", sizes);

  // Launches: one without its third part, one of a missing sequence, a
  // sequence launched twice.
  SelectEngineDocument(regions);
  CEv broken[2];
  broken[0].Init(1);
  broken[0].SetPosition(MakeClock(50000, 0));
  broken[0].SetStatus(0x20);
  broken[1].InitExtPart(Type_LengthExtEv);
  AppendParts(kRootFolderRef, MidiLaunch(seq_a_, 48000));
  AppendParts(kRootFolderRef, MidiLaunch(4000, 49000));
  AppendParts(kRootFolderRef, {broken[0], broken[1]});
  Write("damaged_launches.songdata", Save(regions));

  std::vector<std::uint8_t> fragment(100 + data.size(), 0x5A);
  std::copy(data.begin(), data.end(), fragment.begin() + 100);
  Write("damaged_fragment.songdata", fragment);

  std::vector<std::uint8_t> truncated(data.begin(), data.begin() + data.size() * 6 / 10);
  Write("damaged_truncated.songdata", truncated);
}

}  // namespace
}  // namespace pdx::testing
