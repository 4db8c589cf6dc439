// Offline rendering to WAV files, and the WAV writer under it. The files
// are checked byte by byte and, where the tools are installed, read back
// with soxi and Python's wave module.
#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/offline_device.h"
#include "audio/sample_convert.h"
#include "audio/system.h"
#include "audio/wav_writer.h"
#include "audio_test_support.h"
#include "base/endian.h"

namespace pdx::audio {
namespace {

namespace fs = std::filesystem;
using testing::ListenerRecorder;

fs::path TempDir() {
  const char* home = std::getenv("PDX_TEST_HOME");
  fs::path dir = fs::path(home ? home : fs::temp_directory_path().string()) / "audio";
  fs::create_directories(dir);
  return dir;
}

std::vector<std::uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// Runs a command and answers its standard output (trimmed).
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The RIFF fields a reader relies on.
struct WavInfo {
  std::uint32_t riff_size = 0, fmt_size = 0, data_size = 0, fact_frames = 0, rate = 0;
  std::uint16_t tag = 0, channels = 0, block = 0, bits = 0;
  std::size_t data_offset = 0;
  bool ok = false;
};

WavInfo ParseWav(const std::vector<std::uint8_t>& b) {
  WavInfo w;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
    return w;
  w.riff_size = base::LoadLE<std::uint32_t>(b.data() + 4);
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint32_t size = base::LoadLE<std::uint32_t>(b.data() + at + 4);
    const std::uint8_t* body = b.data() + at + 8;
    if (!std::memcmp(b.data() + at, "fmt ", 4)) {
      w.fmt_size = size;
      w.tag = base::LoadLE<std::uint16_t>(body);
      w.channels = base::LoadLE<std::uint16_t>(body + 2);
      w.rate = base::LoadLE<std::uint32_t>(body + 4);
      w.block = base::LoadLE<std::uint16_t>(body + 12);
      w.bits = base::LoadLE<std::uint16_t>(body + 14);
    } else if (!std::memcmp(b.data() + at, "fact", 4)) {
      w.fact_frames = base::LoadLE<std::uint32_t>(body);
    } else if (!std::memcmp(b.data() + at, "data", 4)) {
      w.data_size = size;
      w.data_offset = at + 8;
      w.ok = true;
      return w;
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

// Output channel c, frame f: a small, exactly representable ramp.
float Ramp(std::uint32_t c, std::int64_t frame) {
  return static_cast<float>((frame % 200) - 100) / 256.0f * (c == 0 ? 1.0f : -1.0f);
}

struct RampWriter {
  static Status Proc(DeviceID, const AudioTimeStamp* now, const AudioBufferList*,
                     const AudioTimeStamp*, AudioBufferList* out, const AudioTimeStamp*, void*) {
    const auto s = static_cast<std::int64_t>(now->mSampleTime);
    std::uint32_t first = 0;
    for (std::uint32_t b = 0; b < out->mNumberBuffers; ++b) {
      AudioBuffer& buf = out->mBuffers[b];
      auto* p = static_cast<float*>(buf.mData);
      const std::uint32_t n = buf.mNumberChannels;
      for (std::uint32_t f = 0; f < buf.mDataByteSize / 4 / n; ++f)
        for (std::uint32_t c = 0; c < n; ++c) p[f * n + c] = Ramp(first + c, s + f);
      first += n;
    }
    return kNoError;
  }
};

struct FormatCase {
  const char* name;
  WavFormat format;
  std::uint32_t channels;
  std::uint64_t frames;
  std::uint16_t tag, bits;
  const char* encoding;  // as soxi names it
};
// Test names stay readable in the test listing.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class OfflineRenderThreads : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OfflineRenderThreads, WritesAFileThatReadersAgreeOn) {
  const FormatCase& c = GetParam();
  const fs::path path = TempDir() / (std::string(c.name) + ".wav");
  System system([] {
    SystemConfig s;
    s.null.clocking = NullClocking::kManual;
    return s;
  }());
  OfflineDeviceConfig config;
  config.path = path;
  config.format = c.format;
  config.output_channels = c.channels;
  config.sample_rate = 48000;
  config.frames = 512;
  config.frame_limit = c.frames;  // not a whole number of cycles
  auto device = std::make_shared<OfflineDevice>(config);
  const DeviceID id = system.AddDevice(device);
  ListenerRecorder running;
  ASSERT_EQ(
      system.notifier().AddDeviceListener(id, kWildcardChannel, kWildcardSection, prop::kIsRunning,
                                          &ListenerRecorder::Device, &running),
      kNoError);
  ASSERT_EQ(device->AddIOProc(&RampWriter::Proc, nullptr), kNoError);
  ASSERT_EQ(device->Start(&RampWriter::Proc), kNoError);
  ASSERT_TRUE(device->WaitUntilFinished(std::chrono::seconds(10)));
  system.WaitForNotifications();
  EXPECT_EQ(running.Calls().size(), 2u);  // started, finished by itself
  EXPECT_FALSE(device->IsRunning());
  EXPECT_EQ(device->LastStatus(), kNoError);
  EXPECT_EQ(device->FramesRendered(), c.frames);
  ASSERT_EQ(device->Stop(&RampWriter::Proc), kNoError);

  const auto bytes = ReadFile(path);
  const WavInfo w = ParseWav(bytes);
  ASSERT_TRUE(w.ok);
  const std::uint32_t block = c.channels * c.bits / 8;
  const std::uint64_t data = c.frames * block;
  EXPECT_EQ(w.tag, c.tag);
  EXPECT_EQ(w.channels, c.channels);
  EXPECT_EQ(w.rate, 48000u);
  EXPECT_EQ(w.bits, c.bits);
  EXPECT_EQ(w.block, block);
  EXPECT_EQ(w.data_size, data);
  EXPECT_EQ(bytes.size(), w.data_offset + data + (data & 1));
  EXPECT_EQ(w.riff_size, bytes.size() - 8);
  if (c.format == WavFormat::kFloat32) {
    EXPECT_EQ(w.fact_frames, c.frames);
  }

  // Samples where the cycles meet (frame 511/512) and at the end.
  for (std::uint64_t f : {std::uint64_t{0}, std::uint64_t{511}, std::uint64_t{512}, c.frames - 1}) {
    for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
      const std::uint8_t* p = bytes.data() + w.data_offset + f * block + ch * (c.bits / 8);
      const float want = Ramp(ch, static_cast<std::int64_t>(f));
      float got = 0;
      switch (c.format) {
        case WavFormat::kPCM16:
          got = LoadS16LE(p);
          break;
        case WavFormat::kPCM24:
          got = LoadS24LE3(p);
          break;
        case WavFormat::kFloat32:
          got = LoadF32LE(p);
          break;
      }
      EXPECT_EQ(got, want) << "frame " << f << " channel " << ch;
    }
  }

  if (HaveTool("soxi")) {
    const std::string q = " '" + path.string() + "' 2>/dev/null";
    EXPECT_EQ(RunCommand("soxi -r" + q), "48000");
    EXPECT_EQ(RunCommand("soxi -c" + q), std::to_string(c.channels));
    EXPECT_EQ(RunCommand("soxi -s" + q), std::to_string(c.frames));
    EXPECT_EQ(RunCommand("soxi -b" + q), std::to_string(c.bits));
    EXPECT_EQ(RunCommand("soxi -e" + q), c.encoding);
  }
  // Python's wave module reads integer PCM only.
  if (c.format != WavFormat::kFloat32 && HaveTool("python3")) {
    const std::string got = RunCommand(
        "python3 -c \"import sys, wave; w = wave.open(sys.argv[1]); "
        "print(w.getnchannels(), w.getframerate(), w.getnframes(), w.getsampwidth())\" '" +
        path.string() + "' 2>&1");
    EXPECT_EQ(got, std::to_string(c.channels) + " 48000 " + std::to_string(c.frames) + " " +
                       std::to_string(c.bits / 8));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OfflineRenderThreads,
    ::testing::Values(
        FormatCase{"pcm16_stereo", WavFormat::kPCM16, 2, 48000 + 37, 1, 16, "Signed Integer PCM"},
        FormatCase{"pcm24_stereo", WavFormat::kPCM24, 2, 48000 + 37, 1, 24, "Signed Integer PCM"},
        // Odd data size: the chunk takes a pad byte.
        FormatCase{"pcm24_mono_odd", WavFormat::kPCM24, 1, 1025, 1, 24, "Signed Integer PCM"},
        FormatCase{"float_six", WavFormat::kFloat32, 6, 3000, 3, 32, "Floating Point PCM"}),
    [](const auto& info) { return info.param.name; });

TEST(OfflineDeviceThreads, RendersOnlyWhileAProcIsStartedAndCompletesTheFileOnStop) {
  const fs::path path = TempDir() / "stopped.wav";
  OfflineDeviceConfig config;
  config.path = path;
  config.format = WavFormat::kPCM16;
  config.frames = 256;
  OfflineDevice device(config);
  ASSERT_EQ(device.AddIOProc(&RampWriter::Proc, nullptr), kNoError);
  // The hardware alone renders nothing.
  ASSERT_EQ(device.Start(nullptr), kNoError);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(device.FramesRendered(), 0u);
  ASSERT_EQ(device.Start(&RampWriter::Proc), kNoError);
  while (device.FramesRendered() < 256 * 40) std::this_thread::yield();
  // The rate is in the header of the file being written; the buffer size
  // may change.
  EXPECT_EQ(device.Set(prop::kNominalSampleRate, false, 48000.0), kIllegalOperationError);
  EXPECT_EQ(device.Set<std::uint32_t>(prop::kBufferFrameSize, false, 512), kNoError);
  ASSERT_EQ(device.Stop(&RampWriter::Proc), kNoError);
  ASSERT_EQ(device.Stop(nullptr), kNoError);
  ASSERT_TRUE(device.WaitUntilFinished(std::chrono::seconds(1)));
  EXPECT_FALSE(device.IsRunning());
  EXPECT_EQ(device.LastStatus(), kNoError);
  const std::uint64_t frames = device.FramesRendered();
  EXPECT_EQ(frames % 256, 0u);
  EXPECT_EQ(device.Set(prop::kNominalSampleRate, false, 48000.0), kNoError);
  const auto bytes = ReadFile(path);
  const WavInfo w = ParseWav(bytes);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.data_size, frames * 4);
  EXPECT_EQ(w.riff_size, bytes.size() - 8);
}

TEST(OfflineDevice, AFileThatCannotBeCreatedKeepsTheDeviceStopped) {
  OfflineDeviceConfig config;
  config.path = TempDir() / "no-such-folder" / "x.wav";
  OfflineDevice device(config);
  ASSERT_EQ(device.AddIOProc(&RampWriter::Proc, nullptr), kNoError);
  EXPECT_EQ(device.Start(&RampWriter::Proc), kFileNotFoundError);
  EXPECT_FALSE(device.IsRunning());
  EXPECT_EQ(device.LastStatus(), kFileNotFoundError);
  OfflineDeviceConfig nowhere;
  OfflineDevice unnamed(nowhere);
  ASSERT_EQ(unnamed.AddIOProc(&RampWriter::Proc, nullptr), kNoError);
  EXPECT_EQ(unnamed.Start(&RampWriter::Proc), kIllegalOperationError);
}

TEST(WavWriter, WritesAcrossItsBufferAndStopsAtTheSizeLimit) {
  const fs::path path = TempDir() / "limit.wav";
  WavWriter w;
  // A 10-byte buffer holds 2 stereo 16-bit frames; the limit is 7 frames.
  ASSERT_EQ(w.Open(path, 8000, 2, WavFormat::kPCM16, 10, 7 * 4 + 3), kNoError);
  float left[5], right[5];
  for (int i = 0; i < 5; ++i) {
    left[i] = static_cast<float>(i) / 8.0f;
    right[i] = -static_cast<float>(i) / 8.0f;
  }
  const float* ch[2] = {left, right};
  w.Write(ch, 2, 5);
  EXPECT_EQ(w.error(), kNoError);
  const float* mono[1] = {left};
  w.Write(mono, 1, 5);  // the missing channel is silence; only 2 frames fit
  EXPECT_TRUE(w.truncated());
  EXPECT_EQ(w.Close(), kDiskFullError);
  EXPECT_EQ(w.frames_written(), 7u);

  const auto bytes = ReadFile(path);
  const WavInfo info = ParseWav(bytes);
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.data_size, 28u);
  EXPECT_EQ(bytes.size(), 44u + 28u);
  EXPECT_EQ(info.riff_size, 36u + 28u);
  const std::int16_t want[14] = {0,      0,     4096,   -4096, 8192, -8192, 12288,
                                 -12288, 16384, -16384, 0,     0,    4096,  0};
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(base::LoadLE<std::int16_t>(bytes.data() + 44 + 2 * i), want[i]) << i;
}

TEST(SampleConversion, ClipsRoundsAndSilencesNaN) {
  struct Case {
    float in;
    std::int32_t s16, s24;
  };
  for (const Case& c :
       {Case{0.0f, 0, 0}, Case{1.0f, 32767, 8388607}, Case{-1.0f, -32768, -8388608},
        Case{2.5f, 32767, 8388607}, Case{-7.0f, -32768, -8388608}, Case{0.5f, 16384, 4194304},
        Case{1.0f / 65536.0f, 0, 128},  // half a 16-bit step rounds to even
        Case{3.0f / 65536.0f, 2, 384}, Case{std::nanf(""), 0, 0}}) {
    EXPECT_EQ(FloatToInt(c.in, 16), c.s16) << c.in;
    EXPECT_EQ(FloatToInt(c.in, 24), c.s24) << c.in;
  }
  // Every encoding takes a value and gives it back.
  const float values[3] = {0.25f, -0.5f, 0.0f};
  const float* in[1] = {values};
  for (SampleEncoding e : {SampleEncoding::kS16LE, SampleEncoding::kS24LE3, SampleEncoding::kS24LE4,
                           SampleEncoding::kS32LE, SampleEncoding::kF32LE}) {
    std::uint8_t raw[3 * 2 * 4] = {};
    EncodeInterleaved(e, in, 1, 3, 2, raw);  // the second channel is silence
    float a[3], b[3];
    float* out[2] = {a, b};
    DecodeInterleaved(e, raw, 2, 3, out, 2);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a[i], values[i]) << static_cast<int>(e);
      EXPECT_EQ(b[i], 0.0f);
    }
  }
  // Negative 24-bit values in both containers keep their sign.
  std::uint8_t three[3] = {0x00, 0x00, 0x80};
  EXPECT_EQ(LoadS24LE3(three), -1.0f);
  std::uint8_t four[4] = {0x00, 0x00, 0xC0, 0x00};
  EXPECT_EQ(LoadS24LE4(four), -0.5f);
}

}  // namespace
}  // namespace pdx::audio
