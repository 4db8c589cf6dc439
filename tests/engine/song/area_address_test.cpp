// Area addresses: a pointer outside its area is refused, never cut to 32
// bits, and a stored word outside the area never becomes a pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "engine/song/song_fixture.h"

namespace pdx::testing {
namespace {

// A pointer `offset` bytes from the area's start (computed as an integer:
// most of these lie outside every object).
const void* At(const CSong& song, std::int64_t offset) {
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(song.Area()) +
                                       static_cast<std::uintptr_t>(offset));
}

class AreaAddressTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    log_.emplace();
  }
  void TearDown() override {
    log_.reset();
    SongFixture::TearDown();
  }
  std::optional<base::SystemLogCapture> log_;
};

TEST_F(AreaAddressTest, PointersInsideOrOnePastTheEndConvertOthersAreRefused) {
  const auto size = static_cast<std::int64_t>(song().AllocationSize());
  struct Case {
    std::int64_t offset;
    bool accepted;
  };
  const Case cases[] = {
      {0, true},
      {kFirstSlotOffset, true},
      {size - 1, true},
      {size, true},  // one past the end: the end of a range
      {size + 1, false},
      {-1, false},
      {-16, false},
      // A difference that only fits after cutting it to 32 bits.
      {(std::int64_t{1} << 32) + 16, false},
      {(std::int64_t{1} << 32), false},
  };
  std::uint32_t refused = 0;
  for (const Case& c : cases) {
    const void* p = At(song(), c.offset);
    std::uint32_t a = 0x12345678;
    EXPECT_EQ(song().TryAreaAddress(p, &a), c.accepted) << c.offset;
    if (c.accepted) {
      EXPECT_EQ(a, kAreaBase + static_cast<std::uint32_t>(c.offset)) << c.offset;
      EXPECT_EQ(song().ToAreaAddress(p), a) << c.offset;
    } else {
      EXPECT_EQ(a, 0x12345678u) << c.offset;  // untouched
      EXPECT_EQ(song().ToAreaAddress(p), kNoAreaAddress) << c.offset;
      ++refused;
    }
  }
  EXPECT_EQ(song().RefusedAreaAddresses(), refused);
  // The refusal is an error line, written once for the area.
  EXPECT_EQ(log_->Count(kAreaAddressRefusedLog), 1);
  // The stored null converts back to no pointer.
  EXPECT_EQ(song().FromAreaAddress(kNoAreaAddress), nullptr);
}

TEST_F(AreaAddressTest, OtherThreadsOnlyCountRefusalsTheMainThreadTellsThem) {
  // The sequencer and the audio engine never write a log line; the count
  // is told by the main thread's next refusal (or when the area goes).
  const void* outside = At(song(), -16);
  std::thread([&] { EXPECT_EQ(song().ToAreaAddress(outside), kNoAreaAddress); }).join();
  EXPECT_EQ(song().RefusedAreaAddresses(), 1u);
  EXPECT_EQ(log_->Count(kAreaAddressRefusedLog), 0);
  EXPECT_EQ(song().ToAreaAddress(outside), kNoAreaAddress);
  EXPECT_EQ(song().ToAreaAddress(outside), kNoAreaAddress);
  EXPECT_EQ(song().RefusedAreaAddresses(), 3u);
  EXPECT_EQ(log_->Count(kAreaAddressRefusedLog), 1);
}

TEST_F(AreaAddressTest, StoredWordsConvertOnlyInsideTheArea) {
  const auto size = static_cast<std::uint32_t>(song().AllocationSize());
  struct Case {
    std::uint32_t word;
    bool address;  // FromAreaAddress gives a pointer
    bool limit;    // FromAreaLimit gives a pointer
  };
  const Case cases[] = {
      {kAreaBase, true, true},         {kAreaBase + size - 1, true, true},
      {kAreaBase + size, false, true}, {kAreaBase + size + 1, false, false},
      {kAreaBase - 1, false, false},   {0, false, false},
      {0xFFFFFFFFu, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(song().FromAreaAddress(c.word) != nullptr, c.address) << std::hex << c.word;
    EXPECT_EQ(song().FromAreaLimit(c.word) != nullptr, c.limit) << std::hex << c.word;
  }
}

// A used end or capacity end stored outside the area is refused by the
// memory primitive instead of moving bytes beyond the area.
TEST_F(AreaAddressTest, InsertRefusesStoredEndsOutsideTheArea) {
  const auto size = static_cast<std::uint32_t>(song().AllocationSize());
  std::uint8_t* at = song().UsedEnd();
  ASSERT_NE(at, nullptr);
  const std::uint32_t used = song().Word(song_header::kUsedEnd);
  const std::uint32_t capacity = song().Word(song_header::kCapacityEnd);
  struct Case {
    std::uint32_t used;
    std::uint32_t capacity;
    std::int32_t count;
  };
  const Case cases[] = {
      {kAreaBase + size + 4096, kAreaBase + size + (1u << 20), -16},
      {kAreaBase + size + 4096, kAreaBase + size + (1u << 20), 16},
      {used, kAreaBase + size + (1u << 20), 16},
      {kAreaBase + size - 8, kAreaBase + size, -16},  // the carried bytes leave the area
  };
  for (const Case& c : cases) {
    log_->Clear();
    song().SetWord(song_header::kUsedEnd, c.used);
    song().SetWord(song_header::kCapacityEnd, c.capacity);
    EXPECT_EQ(ins(at - 64, c.count), -1) << std::hex << c.used << " " << c.capacity;
    EXPECT_TRUE(log_->Contains(kIllegalAddressLog)) << std::hex << c.used;
  }
  song().SetWord(song_header::kUsedEnd, used);
  song().SetWord(song_header::kCapacityEnd, capacity);
  EXPECT_EQ(ins(at, 16), 0);
}

// Walks over the boundary words and slots end at the area's end when the
// stored sentinel and used end lie beyond it.
TEST_F(AreaAddressTest, BlockWalksStopAtTheAreaEnd) {
  const auto size = static_cast<std::uint32_t>(song().AllocationSize());
  CSeq* seq = MakeSequence(8);
  ASSERT_NE(seq, nullptr);
  std::uint8_t* block = seq->bytes;
  for (int k = 30; k <= 34; ++k) song().SetBoundaryWord(k, kAreaBase + size + 4096);
  song().SetWord(song_header::kUsedEnd, kAreaBase + size + (1u << 20));
  const std::uint8_t* above = song().NextBlockAbove(block);
  EXPECT_TRUE(above == nullptr || song().Contains(above));
  const std::uint8_t* containing = FindContainingBlock(&song(), block + 4);
  EXPECT_TRUE(containing == nullptr || song().Contains(containing));
  EXPECT_EQ(song().NextBlockAbove(static_cast<const std::uint8_t*>(At(song(), -64))), nullptr);
  EXPECT_EQ(FindContainingBlock(&song(), static_cast<const std::uint8_t*>(At(song(), -64))),
            nullptr);
}

}  // namespace
}  // namespace pdx::testing
