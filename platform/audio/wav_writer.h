// A WAV file writer for offline renders: PCM 16 or 24 bits, or 32-bit
// float. Everything it needs is allocated by Open; Write converts into a
// fixed buffer and writes it out when full, so it never allocates. Close
// writes the final RIFF sizes. A file never grows past what the format's
// 32-bit sizes can describe: frames beyond that are dropped and reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "audio/records.h"
#include "audio/sample_convert.h"

namespace pdx::audio {

enum class WavFormat { kPCM16, kPCM24, kFloat32 };

// Status codes of file failures, in the platform's numbering.
constexpr Status kFileNotFoundError = -43;
constexpr Status kDiskFullError = -34;
constexpr Status kIOError = -36;
constexpr Status kWritePermissionError = -61;

class WavWriter {
 public:
  // Largest data chunk (whole frames are kept within it).
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 64;

  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates (or truncates) the file and writes a header with empty sizes.
  // `max_data_bytes` lowers the size limit (for tests).
  Status Open(const std::filesystem::path& path, std::uint32_t rate, std::uint16_t channels,
              WavFormat format, std::size_t buffer_bytes = 1 << 16,
              std::uint64_t max_data_bytes = kMaxDataBytes);
  // Appends frames from per-channel arrays; channels beyond `count` (or
  // null arrays) are silence.
  void Write(const float* const* channels, std::uint32_t count, std::uint32_t frames) noexcept;
  // Writes what is buffered and the final sizes, and closes. Answers the
  // first failure since Open (0 when none).
  Status Close();

  bool is_open() const { return fd_ >= 0; }
  std::uint64_t frames_written() const { return frames_; }
  // True once frames were dropped at the size limit (the error is then
  // kDiskFullError; what fitted is kept).
  bool truncated() const { return truncated_; }
  Status error() const { return error_; }
  std::uint32_t header_bytes() const { return header_bytes_; }

 private:
  void Flush() noexcept;
  bool WriteAll(const std::uint8_t* p, std::size_t n) noexcept;

  int fd_ = -1;
  WavFormat format_ = WavFormat::kPCM16;
  SampleEncoding encoding_ = SampleEncoding::kS16LE;
  std::uint16_t channels_ = 0;
  std::uint32_t block_ = 0;  // bytes per frame
  std::uint32_t header_bytes_ = 0;
  std::uint64_t max_frames_ = 0;
  std::uint64_t frames_ = 0;         // frames accepted (buffered or written)
  std::uint64_t bytes_on_disk_ = 0;  // data bytes written successfully
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  bool truncated_ = false;
  bool io_failed_ = false;
  Status error_ = kNoError;
};

}  // namespace pdx::audio
