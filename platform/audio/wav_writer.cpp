#include "audio/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/endian.h"

namespace pdx::audio {

namespace {

Status StatusOfErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFoundError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFullError;
    case EACCES:
    case EPERM:
    case EROFS:
      return kWritePermissionError;
    default:
      return kIOError;
  }
}

void Tag(std::uint8_t* p, const char (&tag)[5]) {
  std::memcpy(p, tag, 4);
}

}  // namespace

Status WavWriter::Open(const std::filesystem::path& path, std::uint32_t rate,
                       std::uint16_t channels, WavFormat format, std::size_t buffer_bytes,
                       std::uint64_t max_data_bytes) {
  Close();
  if (channels == 0 || rate == 0) return kIllegalOperationError;
  format_ = format;
  channels_ = channels;
  switch (format) {
    case WavFormat::kPCM16:
      encoding_ = SampleEncoding::kS16LE;
      break;
    case WavFormat::kPCM24:
      encoding_ = SampleEncoding::kS24LE3;
      break;
    case WavFormat::kFloat32:
      encoding_ = SampleEncoding::kF32LE;
      break;
  }
  block_ = BytesPerSample(encoding_) * channels;
  const bool is_float = format == WavFormat::kFloat32;
  // RIFF header, fmt chunk (18 bytes for float, with its empty extension),
  // a fact chunk for float (required for non-PCM data), the data header.
  header_bytes_ = is_float ? 12 + 8 + 18 + 12 + 8 : 12 + 8 + 16 + 8;
  max_frames_ = std::min(max_data_bytes, kMaxDataBytes) / block_;
  frames_ = 0;
  bytes_on_disk_ = 0;
  used_ = 0;
  truncated_ = false;
  io_failed_ = false;
  error_ = kNoError;
  buffer_.assign(std::max<std::size_t>(buffer_bytes, block_), 0);

  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return StatusOfErrno(errno);

  std::uint8_t h[58] = {};
  std::uint8_t* p = h;
  Tag(p, "RIFF");
  base::StoreLE<std::uint32_t>(p + 4, header_bytes_ - 8);
  Tag(p + 8, "WAVE");
  p += 12;
  Tag(p, "fmt ");
  base::StoreLE<std::uint32_t>(p + 4, is_float ? 18 : 16);
  base::StoreLE<std::uint16_t>(p + 8, is_float ? 3 : 1);  // IEEE float or integer PCM
  base::StoreLE<std::uint16_t>(p + 10, channels);
  base::StoreLE<std::uint32_t>(p + 12, rate);
  base::StoreLE<std::uint32_t>(p + 16, rate * block_);
  base::StoreLE<std::uint16_t>(p + 20, static_cast<std::uint16_t>(block_));
  base::StoreLE<std::uint16_t>(p + 22, static_cast<std::uint16_t>(BytesPerSample(encoding_) * 8));
  p += is_float ? 8 + 18 : 8 + 16;  // the float extension size stays 0
  if (is_float) {
    Tag(p, "fact");
    base::StoreLE<std::uint32_t>(p + 4, 4);
    p += 12;  // frame count, written on close
  }
  Tag(p, "data");
  if (!WriteAll(h, header_bytes_)) {
    const Status st = error_;
    ::close(fd_);
    fd_ = -1;
    return st;
  }
  return kNoError;
}

bool WavWriter::WriteAll(const std::uint8_t* p, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (error_ == kNoError) error_ = StatusOfErrno(errno);
      io_failed_ = true;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void WavWriter::Flush() noexcept {
  if (used_ == 0) return;
  // A full format still writes what fitted; a failed write stops writing.
  if (!io_failed_ && WriteAll(buffer_.data(), used_)) bytes_on_disk_ += used_;
  used_ = 0;
}

void WavWriter::Write(const float* const* channels, std::uint32_t count,
                      std::uint32_t frames) noexcept {
  if (fd_ < 0 || io_failed_) return;
  if (frames_ + frames > max_frames_) {
    frames = static_cast<std::uint32_t>(max_frames_ - frames_);
    truncated_ = true;
  }
  const std::uint32_t per_flush = static_cast<std::uint32_t>(buffer_.size() / block_);
  std::uint32_t done = 0;
  while (done < frames) {
    std::uint32_t room = static_cast<std::uint32_t>((buffer_.size() - used_) / block_);
    if (room == 0) {
      Flush();
      room = per_flush;
    }
    const std::uint32_t n = std::min(room, frames - done);
    // Channel pointers advanced by `done` frames; at most a few channels,
    // so a small fixed array keeps this allocation-free.
    constexpr std::uint32_t kMaxChannels = 64;
    const float* offset[kMaxChannels];
    const std::uint32_t used_channels = std::min(count, kMaxChannels);
    for (std::uint32_t c = 0; c < used_channels; ++c)
      offset[c] = channels && channels[c] ? channels[c] + done : nullptr;
    EncodeInterleaved(encoding_, offset, used_channels, n, channels_, buffer_.data() + used_);
    used_ += std::size_t{n} * block_;
    done += n;
  }
  frames_ += frames;
  if (truncated_) error_ = kDiskFullError;  // the format is full
}

Status WavWriter::Close() {
  if (fd_ < 0) return error_;
  Flush();
  // Only whole frames that reached the disk count.
  std::uint64_t data = bytes_on_disk_ / block_ * block_;
  if (data != bytes_on_disk_) {
    if (::ftruncate(fd_, static_cast<off_t>(header_bytes_ + data)) != 0 && error_ == kNoError)
      error_ = StatusOfErrno(errno);
    bytes_on_disk_ = data;
  }
  if (io_failed_) frames_ = data / block_;
  std::uint64_t padded = data;
  if (data & 1) {
    // Chunks are word-aligned: an odd data chunk takes a pad byte.
    const std::uint8_t zero = 0;
    if (::pwrite(fd_, &zero, 1, static_cast<off_t>(header_bytes_ + data)) == 1) ++padded;
  }
  std::uint8_t word[4];
  auto put = [&](off_t at, std::uint32_t v) {
    base::StoreLE<std::uint32_t>(word, v);
    if (::pwrite(fd_, word, 4, at) != 4 && error_ == kNoError) error_ = StatusOfErrno(errno);
  };
  put(4, static_cast<std::uint32_t>(header_bytes_ - 8 + padded));
  put(static_cast<off_t>(header_bytes_ - 4), static_cast<std::uint32_t>(data));
  if (format_ == WavFormat::kFloat32)
    put(12 + 8 + 18 + 8, static_cast<std::uint32_t>(data / block_));
  if (::close(fd_) != 0 && error_ == kNoError) error_ = StatusOfErrno(errno);
  fd_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return error_;
}

}  // namespace pdx::audio
