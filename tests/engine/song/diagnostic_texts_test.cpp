// Positions and lengths as diagnostic texts, made in the right song.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "base/engine_hooks.h"
#include "engine/song/song_fixture.h"
#include "song/diagnostic_texts.h"

namespace pdx::testing {
namespace {

class DiagnosticTextsTest : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    other_ = CSong::Allocate(kTestSongSize);
    ASSERT_NE(other_, nullptr);
    Engine().Hooks.FormatEventPosition =
        [this](char* buffer, const CEv* event, std::int32_t length_high, std::uint32_t length_low) {
          seen_song_ = CurrentSong();
          seen_status_ = event->GetStatus();
          seen_length_ = MakeClock(length_high, length_low);
          if (throw_) throw std::runtime_error("formatter");
          std::snprintf(buffer, kFormatBufferSize, "pos %d", ClockHigh(event->GetPosition()));
        };
    Engine().Hooks.FormatLength = [this](char* buffer, std::int32_t ticks, std::uint32_t fraction) {
      seen_song_ = CurrentSong();
      seen_fraction_ = fraction;
      if (throw_) throw std::runtime_error("formatter");
      std::snprintf(buffer, kFormatBufferSize, "len %d", ticks);
    };
  }
  std::unique_ptr<CSong> other_;
  CSong* seen_song_ = nullptr;
  std::uint8_t seen_status_ = 0xFF;
  std::int64_t seen_length_ = -1;
  std::uint32_t seen_fraction_ = 99;
  bool throw_ = false;
};

TEST_F(DiagnosticTextsTest, TextsAreMadeInTheGivenSong) {
  std::string text;
  PositionToString(&text, MakeClock(40000, 0x8000), other_.get());
  EXPECT_EQ(text, "pos 40000");
  EXPECT_EQ(seen_song_, other_.get());
  EXPECT_EQ(seen_status_, 0);
  EXPECT_EQ(seen_length_, 0) << "the position formatter is given the length 0";
  EXPECT_EQ(CurrentSong(), &song());

  LengthToString(&text, -1, other_.get());
  EXPECT_EQ(text, "len -1") << "the low word reaches the formatter with its sign";
  EXPECT_EQ(seen_fraction_, 0u);
  EXPECT_EQ(CurrentSong(), &song());
}

TEST_F(DiagnosticTextsTest, TheCurrentSongComesBackWhenAFormatterThrows) {
  throw_ = true;
  std::string text = "unchanged";
  EXPECT_THROW(PositionToString(&text, 0, other_.get()), std::runtime_error);
  EXPECT_EQ(CurrentSong(), &song());
  EXPECT_THROW(LengthDescription(&text, 5, other_.get()), std::runtime_error);
  EXPECT_EQ(CurrentSong(), &song());
  EXPECT_EQ(text, "unchanged");
}

TEST_F(DiagnosticTextsTest, LengthDescriptions) {
  struct Case {
    std::int64_t value;
    const char* want;
  };
  const Case cases[] = {
      {0, "len 0 = 0x0 = 0"},
      {-1, "len -1 = 0xffffffffffffffff = -1"},
      {960, "len 960 = 0x3c0 = 960"},
      {MakeClock(1, 5), "len 5 = 0x100000005 = 4294967301"},
  };
  for (const Case& c : cases) {
    std::string text;
    LengthDescription(&text, c.value, &song());
    EXPECT_EQ(text, c.want);
  }
}

TEST_F(DiagnosticTextsTest, DefaultFormattersCountFromTheSongStart) {
  Engine().Hooks.FormatEventPosition = nullptr;
  Engine().Hooks.FormatLength = nullptr;
  std::string text;
  PositionToString(&text, song().SongStart(), &song());
  EXPECT_EQ(text, "1 1 1 1");
  PositionToString(&text, ClockAdd(song().SongStart(), MakeClock(3840 + 960 + 240 + 5, 0)),
                   &song());
  EXPECT_EQ(text, "2 2 2 6");
  LengthToString(&text, 3840 + 1, &song());
  EXPECT_EQ(text, "1 0 0 1");
}

}  // namespace
}  // namespace pdx::testing
