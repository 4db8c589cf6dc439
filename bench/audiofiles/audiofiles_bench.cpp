// The audio-file services against the common tools and against memcpy:
// - a 10-minute 48 kHz 24-bit stereo WAVE read into float32 through
//   AudioFileRefRead, with sox converting the same file to raw float as a
//   child process in the same run (counter "ratio_to_sox", target <= 1.0);
// - the copy path: a float CAF read as float, against memcpy of the same
//   bytes (counter "ratio_to_memcpy");
// - 32 files streamed at once through the feeder threads.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audiofiles/audio_file_interface.h"

namespace pdx {
namespace {

constexpr std::uint32_t kBlock = 4096;

AudioStreamBasicDescription Pcm(double rate, std::uint32_t channels, std::uint32_t bits,
                                std::uint32_t flags) {
  AudioStreamBasicDescription d{};
  d.mSampleRate = rate;
  d.mFormatID = kFormatLinearPCM;
  d.mFormatFlags = flags;
  d.mChannelsPerFrame = channels;
  d.mBitsPerChannel = bits;
  d.mFramesPerPacket = 1;
  d.mBytesPerFrame = d.mBytesPerPacket = (bits / 8) * channels;
  return d;
}
const AudioStreamBasicDescription kFloatStereo =
    Pcm(48000, 2, 32, fmtflag::kFloat | fmtflag::kPacked);

std::string Scratch() {
  static const std::string dir = [] {
    auto p = std::filesystem::temp_directory_path() / ("pdx-af-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                      ("pdx-af-bench-" + std::to_string(getpid())),
                                  ec);
    });
    return p.string();
  }();
  return dir;
}

// Writes `seconds` of a stereo sine in the given file format.
std::string MakeFile(const char* name, std::uint32_t type, const AudioStreamBasicDescription& f,
                     double seconds) {
  const std::string path = Scratch() + "/" + name;
  if (std::filesystem::exists(path)) return path;
  AudioFileRef* ref = nullptr;
  if (AudioFileRefCreateAtPath(path.c_str(), 0, 3, type, &f, nullptr, &ref) != 0) std::abort();
  AudioFileRefSetProperty(ref, Fcc("cfmt"), sizeof kFloatStereo, &kFloatStereo);
  std::vector<float> block(kBlock * 2);
  const auto total = static_cast<std::int64_t>(seconds * 48000);
  for (std::int64_t at = 0; at < total; at += kBlock) {
    for (std::uint32_t i = 0; i < kBlock; ++i) {
      block[2 * i] = static_cast<float>(0.5 * std::sin((at + i) * 0.0575));
      block[2 * i + 1] = static_cast<float>(0.5 * std::sin((at + i) * 0.0311));
    }
    AudioFileRequest w;
    w.requestCount = kBlock;
    w.byteCount = kBlock * 8;
    w.buffer = block.data();
    AudioFileRefWrite(ref, &w);
  }
  AudioFileRefClose(ref);
  return path;
}

std::int64_t ReadAllAsFloat(const std::string& path) {
  AudioFileRef* ref = nullptr;
  if (AudioFileRefOpenAtPath(path.c_str(), 0, 1, 0, &kFloatStereo, nullptr, &ref) != 0) std::abort();
  std::vector<float> block(kBlock * 2);
  std::int64_t frames = 0;
  for (;;) {
    AudioFileRequest r;
    r.position = frames;
    r.requestCount = kBlock;
    r.buffer = block.data();
    const OSStatus st = AudioFileRefRead(ref, &r);
    frames += r.actualCount;
    if (st != 0 || r.actualCount == 0) break;
  }
  AudioFileRefClose(ref);
  return frames;
}

double Seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Wave24ToFloatAgainstSox(benchmark::State& state) {
  const std::string path =
      MakeFile("long24.wav", Fcc("WAVE"), Pcm(48000, 2, 24, fmtflag::kSignedInteger | fmtflag::kPacked), 600);
  double ours = 0, sox = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    frames = ReadAllAsFloat(path);
    ours += Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    const std::string command = "sox -D '" + path + "' -t f32 -e floating-point /dev/null";
    if (std::system(command.c_str()) != 0) state.SkipWithError("sox failed");
    sox += Seconds(t0);
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["sox_s"] = sox / static_cast<double>(state.iterations());
  state.counters["ratio_to_sox"] = ours / sox;
}
BENCHMARK(BM_Wave24ToFloatAgainstSox)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FloatCafCopyAgainstMemcpy(benchmark::State& state) {
  const std::string path = MakeFile("float.caf", Fcc("caff"), Pcm(48000, 2, 32, fmtflag::kFloat | fmtflag::kBigEndian | fmtflag::kPacked), 120);
  // The float CAF in the host's order, so the copy path has nothing to convert.
  const std::string native = MakeFile("native.caf", Fcc("caff"), kFloatStereo, 120);
  (void)path;
  const std::size_t bytes = static_cast<std::size_t>(120 * 48000) * 8;
  std::vector<std::uint8_t> a(bytes, 1), b(bytes);
  double ours = 0, copy = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadAllAsFloat(native));
    ours += Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < bytes; at += kBlock * 8) {
      std::memcpy(b.data() + at, a.data() + at, std::min<std::size_t>(kBlock * 8, bytes - at));
    }
    benchmark::ClobberMemory();
    copy += Seconds(t0);
  }
  state.counters["ratio_to_memcpy"] = ours / copy;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_FloatCafCopyAgainstMemcpy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ThirtyTwoFilesStreamed(benchmark::State& state) {
  std::vector<std::string> paths;
  for (int i = 0; i < 32; ++i) {
    paths.push_back(MakeFile(("stream" + std::to_string(i) + ".wav").c_str(), Fcc("WAVE"),
                             Pcm(48000, 2, 24, fmtflag::kSignedInteger | fmtflag::kPacked), 10));
  }
  AudioFileStreamingStart();
  std::vector<AudioFileRef*> refs(32);
  for (int i = 0; i < 32; ++i) {
    AudioFileRefOpenAtPath(paths[i].c_str(), 0, 1, 0, &kFloatStereo, nullptr, &refs[i]);
  }
  std::vector<std::vector<float>> buffers(32, std::vector<float>(1024 * 2));
  std::atomic<int> done{0};
  std::int64_t frames = 0;
  for (auto _ : state) {
    // Every file read whole in 1024-frame requests, all files interleaved.
    for (std::int64_t at = 0; at < 480000; at += 1024) {
      done = 0;
      for (int i = 0; i < 32; ++i) {
        AudioFileRequest r;
        r.position = at;
        r.requestCount = 1024;
        r.buffer = buffers[i].data();
        r.completion = [](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); };
        r.completionRefcon = &done;
        AudioFileRefRead(refs[i], &r);
      }
      while (done.load() < 32) std::this_thread::yield();
      frames += 32 * 1024;
    }
  }
  for (auto* ref : refs) AudioFileRefClose(ref);
  AudioFileStreamingStop();
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThirtyTwoFilesStreamed)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace pdx

BENCHMARK_MAIN();
