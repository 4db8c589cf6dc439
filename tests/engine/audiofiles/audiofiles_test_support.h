// Shared helpers of the audio-file tests: a scratch folder and small
// files written byte by byte.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "audiofiles/audio_file_types.h"

namespace pdx::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("pdx-af-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

inline void PutBE32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void PutBE16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void PutLE32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void PutLE16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A NeXT/Sun file: header words, optional info bytes, then the data.
inline std::vector<std::uint8_t> SndFile(std::uint32_t location, std::uint32_t size,
                                         std::uint32_t encoding, std::uint32_t rate,
                                         std::uint32_t channels,
                                         const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> b;
  PutBE32(b, Fcc(".snd"));
  PutBE32(b, location);
  PutBE32(b, size);
  PutBE32(b, encoding);
  PutBE32(b, rate);
  PutBE32(b, channels);
  while (b.size() < location) b.push_back(0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline AudioStreamBasicDescription Pcm(double rate, std::uint32_t channels, std::uint32_t bits,
                                       std::uint32_t flags, std::uint32_t bytes_per_sample = 0) {
  AudioStreamBasicDescription d{};
  d.mSampleRate = rate;
  d.mFormatID = kFormatLinearPCM;
  d.mFormatFlags = flags;
  d.mChannelsPerFrame = channels;
  d.mBitsPerChannel = bits;
  d.mFramesPerPacket = 1;
  const std::uint32_t container = bytes_per_sample ? bytes_per_sample : (bits + 7) / 8;
  const bool planar = (flags & fmtflag::kNonInterleaved) && channels > 1;
  d.mBytesPerFrame = container * (planar ? 1 : channels);
  d.mBytesPerPacket = d.mBytesPerFrame;
  return d;
}

inline AudioStreamBasicDescription Float32(double rate, std::uint32_t channels) {
  return Pcm(rate, channels, 32, fmtflag::kFloat | fmtflag::kPacked);
}

}  // namespace pdx::testing
