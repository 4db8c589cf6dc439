// Chunk placement in chunk files and CAF files: fillers and free space
// reused by best fit, compaction to the 4096-byte boundary.
#include <gtest/gtest.h>

#include <cstring>

#include "audiofiles/aiff_file.h"
#include "audiofiles/audio_file_converter.h"
#include "audiofiles/audio_file_interface.h"
#include "audiofiles/caf_file.h"
#include "audiofiles_test_support.h"
#include "base/endian.h"

namespace pdx {
namespace {

using testing::Pcm;
using testing::ScratchFolder;

struct Open {
  AudioFileRef* ref = nullptr;
  ~Open() {
    if (ref) AudioFileRefClose(ref);
  }
};

AiffFileObject* NewAiff(const std::string& path, Open* open) {
  const auto f = Pcm(44100, 2, 16, fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked);
  EXPECT_EQ(AudioFileRefCreateAtPath(path.c_str(), 0, 3, Fcc("AIFF"), &f, nullptr, &open->ref), 0);
  return static_cast<AiffFileObject*>(open->ref->converters[0]->file());
}

std::vector<std::uint32_t> Types(const std::vector<ChunkRecord>& chunks) {
  std::vector<std::uint32_t> t;
  for (const auto& c : chunks) t.push_back(c.type);
  return t;
}

TEST(ChunkLayoutTest, FillersAreReusedByBestFit) {
  ScratchFolder folder;
  struct Case {
    std::uint32_t data_size;
    bool in_place;  // takes the filler's record
    bool appended;  // goes behind the audio (then compaction)
  } cases[] = {
      {4034, true, false},   // same footprint as the filler
      {4028, false, true},   // 6 bytes of slack: too little for a filler of its own
      {100, false, false},   // split: the rest stays a filler
  };
  for (const auto& c : cases) {
    Open open;
    AiffFileObject* aiff = NewAiff(folder.File("f.aiff"), &open);
    ASSERT_NE(aiff, nullptr);
    std::vector<std::uint8_t> data(c.data_size, 7);
    ASSERT_EQ(aiff->AddChunk(Fcc("APPL"), c.data_size, data.data()), 0) << c.data_size;
    const auto& chunks = aiff->chunks();
    if (c.in_place) {
      EXPECT_EQ(Types(chunks), (std::vector<std::uint32_t>{Fcc("FORM"), Fcc("COMM"), Fcc("APPL"), Fcc("SSND")}));
      EXPECT_EQ(chunks[2].offset, 38u);
    } else if (c.appended) {
      // Compacted at once: the audio is still the last chunk, on 4096.
      EXPECT_EQ(chunks.back().type, Fcc("SSND"));
      EXPECT_EQ(aiff->data_offset() % 4096, 0);
      EXPECT_EQ(aiff->optimized(), 1u);
    } else {
      EXPECT_EQ(Types(chunks), (std::vector<std::uint32_t>{Fcc("FORM"), Fcc("COMM"), Fcc("APPL"), Fcc("FLLR"), Fcc("SSND")}));
      EXPECT_EQ(chunks[3].offset, 38u + 108);
      EXPECT_EQ(chunks[3].size, 4042u - 108);
    }
    std::uint32_t ids[8] = {};
    std::uint32_t size = sizeof ids;
    ASSERT_EQ(aiff->GetProperty(Fcc("chid"), &size, ids), 0);
    EXPECT_NE(ids[0], Fcc("FORM"));
  }
}

TEST(ChunkLayoutTest, CompactionPutsTheAudioOn4096) {
  ScratchFolder folder;
  struct Case {
    std::uint32_t data_size;  // of the added chunk
    std::uint64_t filler_size;
  } cases[] = {
      {4018, 16},  // header chunks of 4064 bytes: gap 16
      {4026, 8},   // 4072 bytes: gap 8, a filler with no data
  };
  for (const auto& c : cases) {
    Open open;
    AiffFileObject* aiff = NewAiff(folder.File("c.aiff"), &open);
    ASSERT_NE(aiff, nullptr);
    std::vector<std::uint8_t> data(c.data_size, 1);
    ASSERT_EQ(aiff->AddChunk(Fcc("APPL"), c.data_size, data.data()), 0);
    ASSERT_EQ(aiff->Optimize(), 0);
    const auto& chunks = aiff->chunks();
    ASSERT_EQ(Types(chunks), (std::vector<std::uint32_t>{Fcc("FORM"), Fcc("COMM"), Fcc("APPL"), Fcc("FLLR"), Fcc("SSND")}));
    EXPECT_EQ(chunks[3].size, c.filler_size) << c.data_size;
    EXPECT_EQ(chunks[4].offset, 4080u);
    EXPECT_EQ(aiff->data_offset(), 4096);
  }
}

TEST(ChunkLayoutTest, ReplacedChunksBecomeFillersThatMergeWithNeighbours) {
  ScratchFolder folder;
  Open open;
  AiffFileObject* aiff = NewAiff(folder.File("r.aiff"), &open);
  ASSERT_NE(aiff, nullptr);
  std::vector<std::uint8_t> a(40, 1), b(60, 2);
  ASSERT_EQ(aiff->SetChunk(Fcc("AAAA"), 40, a.data()), 0);
  ASSERT_EQ(aiff->SetChunk(Fcc("BBBB"), 60, b.data()), 0);
  // Same size: rewritten in place.
  const auto before = aiff->chunks()[2].offset;
  ASSERT_EQ(aiff->SetChunk(Fcc("AAAA"), 40, b.data()), 0);
  EXPECT_EQ(aiff->chunks()[2].offset, before);
  // A longer one: the old place becomes a filler joined with its free neighbour.
  std::vector<std::uint8_t> longer(80, 3);
  ASSERT_EQ(aiff->SetChunk(Fcc("BBBB"), 80, longer.data()), 0);
  std::uint32_t fillers = 0;
  for (std::size_t i = 1; i < aiff->chunks().size(); ++i) {
    EXPECT_FALSE(aiff->chunks()[i].type == kFillerChunk && aiff->chunks()[i - 1].type == kFillerChunk);
    fillers += aiff->chunks()[i].type == kFillerChunk;
  }
  EXPECT_GE(fillers, 1u);
  std::vector<std::uint8_t> back(80);
  std::uint32_t size = 80;
  ASSERT_EQ(aiff->GetUserData(Fcc("BBBB"), 0, &size, back.data()), 0);
  EXPECT_EQ(back, longer);
  EXPECT_EQ(aiff->GetUserData(Fcc("FORM"), 0, &size, back.data()), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(aiff->SetUserData(Fcc("FORM"), 0, 4, back.data()), afstatus::kInvalidChunk);
}

TEST(ChunkLayoutTest, CafFreeSpaceAndOptimize) {
  ScratchFolder folder;
  const auto f = Pcm(44100, 2, 16, fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked);
  struct Case {
    std::uint32_t data_size;  // of one added chunk
    std::int64_t data_at;     // where Optimize puts the data chunk
  } cases[] = {
      {4068 - 8 - 44 - 12, 4080},  // H = 4068: a 12-byte free chunk
      {4070 - 8 - 44 - 12, 8176},  // H = 4070: one more page
  };
  for (const auto& c : cases) {
    Open open;
    ASSERT_EQ(AudioFileRefCreateAtPath(folder.File("o.caf").c_str(), 0, 3, Fcc("caff"), &f, nullptr, &open.ref), 0);
    auto* caf = static_cast<CafFileObject*>(open.ref->converters[0]->file());
    std::vector<std::uint8_t> data(c.data_size, 9);
    ASSERT_EQ(caf->AddChunk(Fcc("uuid"), c.data_size, data.data()), 0);
    ASSERT_EQ(caf->Optimize(), 0);
    EXPECT_EQ(caf->chunks().back().type, Fcc("data"));
    EXPECT_EQ(caf->chunks().back().offset, c.data_at) << c.data_size;
    EXPECT_EQ(caf->data_offset() % 4096, 0);
    std::uint32_t size = 0;
    ASSERT_EQ(caf->GetChunkSize(Fcc("uuid"), 0, &size), 0);
    EXPECT_EQ(size, c.data_size + 12);
  }
}

}  // namespace
}  // namespace pdx
