// Files written by common audio tools read through the handle, and files
// we write read by the tools. Each case is skipped when its tool is not
// installed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/compat/audio_converter.h"
#include "audiofiles/audio_file_interface.h"
#include "audiofiles/audio_file_object.h"
#include "audiofiles_test_support.h"

namespace pdx {
namespace {

using testing::Pcm;
using testing::ScratchFolder;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string RunTool(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
  pclose(p);
  return out;
}

// The tool's own decode to native float32.
std::vector<float> ToolDecode(const std::string& path) {
  // sox has no CAF reader of its own: ffmpeg decodes those.
  const bool caf = path.size() > 4 && path.compare(path.size() - 4, 4, ".caf") == 0;
  const std::string raw = caf ? RunTool("ffmpeg -nostdin -loglevel error -i '" + path + "' -f f32le -")
                              : RunTool("sox -D '" + path + "' -t f32 -e floating-point -");
  std::vector<float> f(raw.size() / 4);
  std::memcpy(f.data(), raw.data(), f.size() * 4);
  return f;
}

std::vector<float> OurDecode(const std::string& path, std::uint32_t channels, OSStatus* status) {
  const auto client = testing::Float32(0, channels);
  AudioFileRef* ref = nullptr;
  *status = AudioFileRefOpenAtPath(path.c_str(), 0, 1, 0, &client, nullptr, &ref);
  if (*status != 0) return {};
  std::vector<float> all;
  std::vector<float> block(4096 * channels);
  for (std::int64_t at = 0;;) {
    AudioFileRequest r;
    r.position = at;
    r.requestCount = 4096;
    r.buffer = block.data();
    const OSStatus st = AudioFileRefRead(ref, &r);
    all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(r.actualCount * channels));
    at += r.actualCount;
    if (st != 0 || r.actualCount == 0) break;
  }
  AudioFileRefClose(ref);
  return all;
}

struct ToolCase {
  const char* name;
  const char* tool;
  std::string command;  // %s = output path
  const char* extension;
  std::uint32_t channels;
  int bits;
};

std::string Fill(std::string command, const std::string& path) {
  const auto at = command.find("%s");
  return command.replace(at, 2, "'" + path + "'");
}

TEST(InteropTest, FilesOfTheToolsReadLikeTheirOwnDecode) {
  const std::string sine2 = "-n -r 44100 -c 2 %s synth 0.2 sine 440 sine 661 gain -3";
  const ToolCase cases[] = {
      {"wav u8", "sox", "sox " + std::string("-n -r 8000 -c 1 -b 8 -e unsigned %s synth 0.2 sine 300"), "wav", 1, 8},
      {"wav 16", "sox", "sox -n -r 44100 -c 2 -b 16 %s synth 0.2 sine 440 sine 661 gain -3", "wav", 2, 16},
      {"wav 24", "sox", "sox -n -r 48000 -c 2 -b 24 %s synth 0.2 sine 440 sine 661 gain -3", "wav", 2, 24},
      {"wav 32", "sox", "sox -n -r 48000 -c 1 -b 32 %s synth 0.2 sine 440 gain -3", "wav", 1, 32},
      {"wav float", "sox", "sox -n -r 48000 -c 2 -e floating-point -b 32 %s synth 0.2 sine 440 sine 661 gain -3", "wav", 2, 24},
      {"wav 6ch extensible", "sox", "sox -n -r 48000 -c 6 -b 16 %s synth 0.1 sine 100 sine 200 sine 300 sine 400 sine 500 sine 600 gain -3", "wav", 6, 16},
      {"aiff 16", "sox", "sox -n -r 44100 -c 2 -b 16 %s synth 0.2 sine 440 sine 661 gain -3", "aiff", 2, 16},
      {"aiff 24", "sox", "sox -n -r 96000 -c 1 -b 24 %s synth 0.2 sine 440 gain -3", "aiff", 1, 24},
      {"aifc sowt", "ffmpeg", "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:d=0.2:r=44100 -ac 2 -c:a pcm_s16le -f aiff %s", "aifc", 2, 16},
      {"aifc fl32", "ffmpeg", "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:d=0.2:r=44100 -c:a pcm_f32be -f aiff %s", "aifc", 1, 24},
      {"au 16", "sox", "sox -n -r 22050 -c 2 -b 16 %s synth 0.2 sine 440 sine 661 gain -3", "au", 2, 16},
      {"au ulaw", "sox", "sox -n -r 8000 -c 1 -e mu-law %s synth 0.2 sine 440 gain -3", "au", 1, 14},
      {"caf 16", "ffmpeg", "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:d=0.2:r=44100 -ac 2 -c:a pcm_s16le -f caf %s", "caf", 2, 16},
      {"caf float", "ffmpeg", "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:d=0.2:r=48000 -c:a pcm_f32be -f caf %s", "caf", 1, 24},
      {"wav 24 ffmpeg", "ffmpeg", "ffmpeg -nostdin -loglevel error -f lavfi -i sine=f=440:d=0.2:r=48000 -c:a pcm_s24le %s", "wav", 1, 24},
  };
  if (!Have("sox")) GTEST_SKIP() << "sox is not installed";
  ScratchFolder folder;
  for (const auto& c : cases) {
    if (!Have(c.tool)) continue;
    const std::string path = folder.File(std::string("t.") + c.extension);
    std::remove(path.c_str());
    ASSERT_EQ(std::system(Fill(c.command, path).c_str()), 0) << c.name;
    const auto theirs = ToolDecode(path);
    OSStatus st = 0;
    const auto ours = OurDecode(path, c.channels, &st);
    ASSERT_EQ(st, 0) << c.name;
    ASSERT_EQ(ours.size(), theirs.size()) << c.name;
    ASSERT_FALSE(ours.empty()) << c.name;
    // One step of the source width, but never finer than float32 can hold.
    const double step = std::ldexp(1.0, -(std::min(c.bits, 24) - 1));
    double worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::fabs(double(ours[i]) - theirs[i]));
    EXPECT_LE(worst, step) << c.name << " " << path;
  }
}

struct OurCase {
  const char* name;
  const char* extension;
  std::uint32_t type;
  AudioStreamBasicDescription format;
  const char* ffprobe_codec;
  const char* mediainfo_format;
  std::uint32_t mask;  // channel mask (extensible) or 0
};

TEST(InteropTest, ToolsReadWhatWeWrite) {
  if (!Have("soxi") || !Have("ffprobe") || !Have("mediainfo")) GTEST_SKIP() << "tools missing";
  constexpr std::uint32_t kBE = fmtflag::kSignedInteger | fmtflag::kBigEndian | fmtflag::kPacked;
  constexpr std::uint32_t kLE = fmtflag::kSignedInteger | fmtflag::kPacked;
  const OurCase cases[] = {
      {"aiff 16", "aiff", Fcc("AIFF"), Pcm(44100, 2, 16, kBE), "pcm_s16be", "AIFF", 0},
      {"aifc float", "aifc", Fcc("AIFC"), Pcm(44100, 2, 32, fmtflag::kFloat | fmtflag::kBigEndian | fmtflag::kPacked), "pcm_f32be", "AIFF", 0},
      {"wave 16", "wav", Fcc("WAVE"), Pcm(48000, 2, 16, kLE), "pcm_s16le", "Wave", 0},
      {"wave 24", "wav", Fcc("WAVE"), Pcm(48000, 2, 24, kLE), "pcm_s24le", "Wave", 0},
      {"wave 32", "wav", Fcc("WAVE"), Pcm(48000, 1, 32, kLE), "pcm_s32le", "Wave", 0},
      {"wave float", "wav", Fcc("WAVE"), Pcm(48000, 2, 32, fmtflag::kFloat | fmtflag::kPacked), "pcm_f32le", "Wave", 0},
      {"wave 6ch extensible", "wav", Fcc("WAVE"), Pcm(48000, 6, 24, kLE), "pcm_s24le", "Wave", 0x3F},
      {"au 16", "au", Fcc("NeXT"), Pcm(22050, 2, 16, kBE), "pcm_s16be", "AU", 0},
      {"caf 24", "caf", Fcc("caff"), Pcm(48000, 2, 24, kBE), "pcm_s24be", "CAF", 0},
  };
  ScratchFolder folder;
  for (const auto& c : cases) {
    const std::string path = folder.File(std::string("ours.") + c.extension);
    std::remove(path.c_str());
    AudioFileRef* ref = nullptr;
    ASSERT_EQ(AudioFileRefCreateAtPath(path.c_str(), 0, 3, c.type, &c.format, nullptr, &ref), 0) << c.name;
    if (c.mask) {
      std::uint8_t layout[32] = {};
      const std::uint32_t tag = kChannelLayoutTagUseBitmap;
      std::memcpy(layout, &tag, 4);
      std::memcpy(layout + 4, &c.mask, 4);
      ASSERT_EQ(AudioFileRefSetProperty(ref, Fcc("cmap"), 32, layout), 0) << c.name;
    }
    // A ramp in the file's own format, written as client frames of float.
    const std::uint32_t frames = 1000;
    std::vector<float> samples(frames * c.format.mChannelsPerFrame);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<float>(std::round(std::sin(i * 0.01) * 0.7 * 32767.0) / 32768.0);
    }
    const auto client = testing::Float32(c.format.mSampleRate, c.format.mChannelsPerFrame);
    ASSERT_EQ(AudioFileRefSetProperty(ref, Fcc("cfmt"), sizeof client, &client), 0) << c.name;
    AudioFileRequest w;
    w.requestCount = frames;
    w.byteCount = static_cast<std::uint32_t>(samples.size() * 4);
    w.buffer = samples.data();
    ASSERT_EQ(AudioFileRefWrite(ref, &w), 0) << c.name;
    if (c.type != Fcc("NeXT")) {
      // Markers added after the audio: the audio stays at 4096 and the
      // tools still read the file.
      std::string name = "cue";
      std::vector<std::uint8_t> list(MarkerListSize(1));
      auto* markers = reinterpret_cast<AudioFileMarkerList*>(list.data());
      markers->count = 1;
      markers->markers[0].frame_position = 100;
      markers->markers[0].marker_id = 1;
      markers->markers[0].name = &name;
      ASSERT_EQ(AudioFileRefSetProperty(ref, Fcc("mkls"), static_cast<std::uint32_t>(list.size()), list.data()), 0) << c.name;
      std::int64_t offset = 0;
      std::uint32_t size = 8;
      ASSERT_EQ(AudioFileRefGetProperty(ref, Fcc("doff"), &size, &offset), 0);
      EXPECT_EQ(offset, 4096) << c.name;
    }
    ASSERT_EQ(AudioFileRefClose(ref), 0) << c.name;

    const std::string quoted = "'" + path + "'";
    EXPECT_EQ(RunTool("soxi -r " + quoted), std::to_string(static_cast<int>(c.format.mSampleRate)) + "\n") << c.name;
    EXPECT_EQ(RunTool("soxi -c " + quoted), std::to_string(c.format.mChannelsPerFrame) + "\n") << c.name;
    EXPECT_EQ(RunTool("soxi -s " + quoted), std::to_string(frames) + "\n") << c.name;
    const std::string probe = RunTool("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts -of default=nw=1 " + quoted);
    EXPECT_NE(probe.find(std::string("codec_name=") + c.ffprobe_codec), std::string::npos) << c.name << probe;
    EXPECT_NE(probe.find("channels=" + std::to_string(c.format.mChannelsPerFrame)), std::string::npos) << c.name << probe;
    const std::string info = RunTool("mediainfo --Inform='General;%Format%' " + quoted);
    EXPECT_NE(info.find(c.mediainfo_format), std::string::npos) << c.name << info;
    const std::string rate = RunTool("mediainfo --Inform='Audio;%SamplingRate%' " + quoted);
    EXPECT_EQ(std::atof(rate.c_str()), c.format.mSampleRate) << c.name << rate;
    // The tool decodes our samples exactly.
    const auto theirs = ToolDecode(path);
    ASSERT_EQ(theirs.size(), samples.size()) << c.name;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(theirs[i], samples[i]) << c.name << " sample " << i;
    }
  }
}

}  // namespace
}  // namespace pdx
