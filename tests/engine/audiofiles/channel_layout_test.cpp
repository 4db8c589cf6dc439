#include "audiofiles/channel_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "audiofiles_test_support.h"

namespace pdx {
namespace {

using testing::Pcm;

std::string Printed(const AudioStreamBasicDescription& d) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&text, &size);
  PrintStreamDescription(d, f, "", "");
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

TEST(ChannelLayoutTest, CountsAndStandardTags) {
  AudioChannelLayout bitmap{};
  bitmap.mChannelLayoutTag = kChannelLayoutTagUseBitmap;
  bitmap.mChannelBitmap = 0x3F;
  EXPECT_EQ(ChannelCount(&bitmap), 6u);
  AudioChannelLayout tagged{};
  tagged.mChannelLayoutTag = 0x00650002;
  EXPECT_EQ(ChannelCount(&tagged), 2u);

  ChannelLayoutHolder three(3, false);
  EXPECT_EQ(three.layout()->mChannelLayoutTag, 0u);
  ASSERT_EQ(three.layout()->mNumberChannelDescriptions, 3u);
  EXPECT_EQ(three.layout()->mChannelDescriptions[2].mChannelLabel, kChannelLabelUnknown);
  EXPECT_EQ(ChannelLayoutHolder(2, false).layout()->mChannelLayoutTag, 0x00650002u);
  EXPECT_EQ(ChannelLayoutHolder(2, true).layout()->mChannelLayoutTag, 0x006A0002u);
  ChannelLayoutHolder shared;
  shared.AssignShared(three);
  EXPECT_TRUE(shared == three);
  EXPECT_TRUE(ChannelLayoutHolder().empty());
}

TEST(ChannelLayoutTest, EquivalentFormatsIgnoreWhatDoesNotMatter) {
  const auto a = Pcm(44100, 2, 16, fmtflag::kSignedInteger | fmtflag::kPacked);
  auto b = a;
  b.mFormatFlags |= fmtflag::kAlignedHigh;
  EXPECT_TRUE(FormatsEquivalent(a, b));
  auto mono = Pcm(44100, 1, 16, fmtflag::kSignedInteger | fmtflag::kPacked);
  auto mono_planar = mono;
  mono_planar.mFormatFlags |= fmtflag::kNonInterleaved;
  EXPECT_TRUE(FormatsEquivalent(mono, mono_planar));
  auto planar = a;
  planar.mFormatFlags |= fmtflag::kNonInterleaved;
  EXPECT_FALSE(FormatsEquivalent(a, planar));
  auto no_rate = a;
  no_rate.mSampleRate = 0;
  EXPECT_TRUE(FormatsEquivalent(a, no_rate));
}

TEST(ChannelLayoutTest, StringCopiesStopInside) {
  const std::string six = "abcdef";
  char out[8];
  std::uint32_t size = 4;
  CopyStringToCString(&six, out, &size);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(size, 4u);
  size = 8;
  CopyStringToCString(nullptr, out, &size);
  EXPECT_EQ(size, 1u);
}

TEST(ChannelLayoutTest, NamesAndDumps) {
  char name[128];
  const auto be16 = Pcm(44100, 2, 16, fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked);
  FormatDescriptionName(be16, name, true);
  EXPECT_STREQ(name, "Mixable 2 Ch SInt16");
  const auto le24 = Pcm(44100, 2, 24, fmtflag::kSignedInteger | fmtflag::kAlignedHigh, 4);
  FormatDescriptionName(le24, name, false);
  EXPECT_STREQ(name, "Mixable 2 Channel 24 Bit Little Endian Signed Integer Aligned High in 32 Bits");
  const std::string line = Printed(be16);
  EXPECT_NE(line.find("16-bit big-endian signed integer\n"), std::string::npos) << line;
  const std::string mono8 = Printed(Pcm(8000, 1, 8, fmtflag::kSignedInteger | fmtflag::kPacked));
  EXPECT_EQ(mono8.find("endian"), std::string::npos) << mono8;
}

}  // namespace
}  // namespace pdx
