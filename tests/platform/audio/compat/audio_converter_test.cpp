#include "audio/compat/audio_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace pdx {
namespace {

constexpr std::uint32_t kLPCM = 0x6C70636D;
constexpr std::uint32_t kFloat = 1, kBig = 2, kSigned = 4, kPacked = 8, kHigh = 16, kNonInter = 32;

AudioStreamBasicDescription Pcm(double rate, std::uint32_t ch, std::uint32_t bits,
                                std::uint32_t flags, std::uint32_t container = 0) {
  AudioStreamBasicDescription d{};
  d.mSampleRate = rate;
  d.mFormatID = kLPCM;
  d.mFormatFlags = flags;
  d.mChannelsPerFrame = ch;
  d.mBitsPerChannel = bits;
  d.mFramesPerPacket = 1;
  const std::uint32_t c = container ? container : (bits + 7) / 8;
  d.mBytesPerFrame = c * ((flags & kNonInter) ? 1 : ch);
  d.mBytesPerPacket = d.mBytesPerFrame;
  return d;
}

struct Source {
  std::vector<std::uint8_t> bytes;
  std::uint32_t frame_bytes;
  std::uint32_t buffers = 1;
  bool given = false;
};

OSStatus Supply(AudioConverterRef, std::uint32_t* packets, AudioBufferList* data,
                AudioStreamPacketDescription**, void* user) {
  auto* s = static_cast<Source*>(user);
  if (s->given) {
    *packets = 0;
    return 0;
  }
  s->given = true;
  const std::uint32_t plane = static_cast<std::uint32_t>(s->bytes.size()) / s->buffers;
  for (std::uint32_t b = 0; b < s->buffers; ++b) {
    data->mBuffers[b].mData = s->bytes.data() + b * plane;
    data->mBuffers[b].mDataByteSize = plane;
  }
  *packets = plane / s->frame_bytes;
  return 0;
}

std::vector<float> ToFloat(const AudioStreamBasicDescription& in, std::vector<std::uint8_t> bytes,
                           std::uint32_t out_channels, std::uint32_t frames) {
  const auto out = Pcm(in.mSampleRate, out_channels, 32, kFloat | kPacked);
  AudioConverterRef c = nullptr;
  EXPECT_EQ(AudioConverterNew(&in, &out, &c), 0);
  Source s{std::move(bytes), in.mBytesPerFrame, (in.mFormatFlags & kNonInter) ? in.mChannelsPerFrame : 1u};
  std::vector<float> result(frames * out_channels + 8);
  AudioBufferList list{1, {{out_channels, static_cast<std::uint32_t>(result.size() * 4), result.data()}}};
  std::uint32_t n = frames + 2;
  EXPECT_EQ(AudioConverterFillComplexBuffer(c, &Supply, &s, &n, &list, nullptr), 0);
  EXPECT_EQ(n, frames);
  AudioConverterDispose(c);
  result.resize(frames * out_channels);
  return result;
}

TEST(AudioConverterTest, EveryIntegerLayoutDecodesToTheSameValues) {
  // -0.5 and +0.25 in each layout.
  struct Case {
    const char* name;
    AudioStreamBasicDescription format;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"s16be", Pcm(44100, 1, 16, kSigned | kBig | kPacked), {0xC0, 0x00, 0x20, 0x00}},
      {"s16le", Pcm(44100, 1, 16, kSigned | kPacked), {0x00, 0xC0, 0x00, 0x20}},
      {"u8", Pcm(44100, 1, 8, kPacked), {0x40, 0xA0}},
      {"s8", Pcm(44100, 1, 8, kSigned | kPacked), {0xC0, 0x20}},
      {"s24le", Pcm(44100, 1, 24, kSigned | kPacked), {0, 0, 0xC0, 0, 0, 0x20}},
      {"s24 in 32 high", Pcm(44100, 1, 24, kSigned | kHigh, 4), {0, 0, 0, 0xC0, 0, 0, 0, 0x20}},
      {"s24 in 32 low", Pcm(44100, 1, 24, kSigned, 4), {0, 0, 0xC0, 0xFF, 0, 0, 0x20, 0}},
      {"s32be", Pcm(44100, 1, 32, kSigned | kBig | kPacked), {0xC0, 0, 0, 0, 0x20, 0, 0, 0}},
      {"f64be", Pcm(44100, 1, 64, kFloat | kBig | kPacked),
       {0xBF, 0xE0, 0, 0, 0, 0, 0, 0, 0x3F, 0xD0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const auto f = ToFloat(c.format, c.bytes, 1, 2);
    EXPECT_FLOAT_EQ(f[0], -0.5f) << c.name;
    EXPECT_FLOAT_EQ(f[1], 0.25f) << c.name;
  }
}

TEST(AudioConverterTest, ChannelsAreMappedAndPlanesInterleaved) {
  // Two planes of two frames: left 0.5, 0.25; right -0.5, -0.25 (16-bit BE).
  auto planar = Pcm(48000, 2, 16, kSigned | kBig | kPacked | kNonInter);
  const auto f = ToFloat(planar, {0x40, 0, 0x20, 0, 0xC0, 0, 0xE0, 0}, 2, 2);
  EXPECT_EQ(f, (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}));
  // Mono to stereo duplicates; stereo to mono mixes.
  const auto up = ToFloat(Pcm(48000, 1, 16, kSigned | kBig | kPacked), {0x40, 0}, 2, 1);
  EXPECT_EQ(up, (std::vector<float>{0.5f, 0.5f}));
  const auto down = ToFloat(Pcm(48000, 2, 16, kSigned | kBig | kPacked), {0x40, 0, 0, 0}, 1, 1);
  EXPECT_FLOAT_EQ(down[0], 0.25f);
}

TEST(AudioConverterTest, IntegerRoundTripsAreExactAndClipped) {
  const auto f32 = Pcm(44100, 1, 32, kFloat | kPacked);
  const auto s24 = Pcm(44100, 1, 24, kSigned | kPacked);
  AudioConverterRef c = nullptr;
  ASSERT_EQ(AudioConverterNew(&f32, &s24, &c), 0);
  std::vector<float> in = {1.5f, -2.0f, static_cast<float>(4660.0 / 8388608.0)};
  Source s{std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(in.data()),
                                     reinterpret_cast<std::uint8_t*>(in.data()) + 12), 4};
  std::uint8_t out[9] = {};
  AudioBufferList list{1, {{1, 9, out}}};
  std::uint32_t n = 3;
  ASSERT_EQ(AudioConverterFillComplexBuffer(c, &Supply, &s, &n, &list, nullptr), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 9),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0x7F, 0, 0, 0x80, 0x34, 0x12, 0}));
  AudioConverterDispose(c);
}

TEST(AudioConverterTest, RatesConvertAndUnknownFormatsAreRefused) {
  const auto in = Pcm(24000, 1, 32, kFloat | kPacked);
  const auto out = Pcm(48000, 1, 32, kFloat | kPacked);
  AudioConverterRef c = nullptr;
  ASSERT_EQ(AudioConverterNew(&in, &out, &c), 0);
  std::vector<float> sine(2400);
  for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(0.5 * std::sin(i * 0.05));
  Source s{std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(sine.data()),
                                     reinterpret_cast<std::uint8_t*>(sine.data() + sine.size())), 4};
  std::vector<float> result(6000);
  AudioBufferList list{1, {{1, 6000 * 4, result.data()}}};
  std::uint32_t n = 6000;
  ASSERT_EQ(AudioConverterFillComplexBuffer(c, &Supply, &s, &n, &list, nullptr), 0);
  EXPECT_NEAR(static_cast<double>(n), 4800.0, 4.0);
  AudioConverterDispose(c);

  AudioStreamBasicDescription aac{};
  aac.mFormatID = 0x61616320;
  aac.mChannelsPerFrame = 2;
  EXPECT_EQ(AudioConverterNew(&aac, &out, &c), static_cast<OSStatus>(0x666D743F));
}

TEST(AudioConverterTest, G711RoundTripsEveryCode) {
  for (int v = 0; v < 256; ++v) {
    const auto b = static_cast<std::uint8_t>(v);
    EXPECT_EQ(LinearToULaw(ULawToLinear(b)) == b || ULawToLinear(b) == 0, true) << v;
    EXPECT_EQ(LinearToALaw(ALawToLinear(b)), b) << v;
  }
  EXPECT_EQ(ULawToLinear(0xFF), 0);
  EXPECT_EQ(ULawToLinear(0x80), 32124);
}

TEST(AudioFormatTest, FramingAndCompletion) {
  auto d = Pcm(44100, 2, 16, kSigned | kPacked);
  std::uint32_t framed = 9, size = 4;
  ASSERT_EQ(AudioFormatGetProperty(0x66657866, 40, &d, &size, &framed), 0);
  EXPECT_EQ(framed, 0u);
  AudioStreamBasicDescription ulaw{};
  ulaw.mFormatID = 0x756C6177;
  ulaw.mChannelsPerFrame = 2;
  size = 40;
  ASSERT_EQ(AudioFormatGetProperty(0x666D7469, 0, nullptr, &size, &ulaw), 0);
  EXPECT_EQ(ulaw.mBytesPerFrame, 2u);
  EXPECT_EQ(ulaw.mBitsPerChannel, 8u);
}

}  // namespace
}  // namespace pdx
