#include "korvath/data_compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/endian.h"

namespace pdx::korvath {

namespace {

// zlib counts in 32-bit units; larger buffers go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

}  // namespace

foundation::Data compressedData(std::span<const std::uint8_t> bytes) {
  foundation::Data out(kCompressedHeaderSize);
  std::memcpy(out.data(), kCompressedMagic, 4);
  base::StoreBE64(out.data() + 4, bytes.size());

  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::bad_alloc();
  std::size_t in_done = 0;
  int flush = Z_NO_FLUSH;
  int rc = Z_OK;
  do {
    if (z.avail_in == 0 && in_done < bytes.size()) {
      const std::size_t n = std::min(kChunk, bytes.size() - in_done);
      z.next_in = const_cast<Bytef*>(bytes.data() + in_done);
      z.avail_in = static_cast<uInt>(n);
      in_done += n;
    }
    flush = in_done == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    const std::size_t used = out.size();
    const std::size_t room = std::max<std::size_t>(4096, z.avail_in / 2 + 64);
    out.resize(used + room);
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(room);
    rc = deflate(&z, flush);
    out.resize(used + room - z.avail_out);
    if (rc == Z_STREAM_ERROR) {
      deflateEnd(&z);
      throw std::bad_alloc();
    }
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

std::optional<foundation::Data> decompressedData(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kCompressedHeaderSize) return std::nullopt;
  if (std::memcmp(bytes.data(), kCompressedMagic, 4) != 0) return std::nullopt;
  const std::uint64_t length = base::LoadBE64(bytes.data() + 4);
  if (length > kMaxDecompressedSize) return std::nullopt;

  foundation::Data out(static_cast<std::size_t>(length));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  const std::span<const std::uint8_t> stream = bytes.subspan(kCompressedHeaderSize);
  std::size_t in_done = 0;
  std::size_t out_done = 0;
  int rc = Z_OK;
  // One spare byte of output room shows a stream longer than it claims.
  std::uint8_t spare = 0;
  bool spare_used = false;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (in_done == stream.size()) break;  // truncated
      const std::size_t n = std::min(kChunk, stream.size() - in_done);
      z.next_in = const_cast<Bytef*>(stream.data() + in_done);
      z.avail_in = static_cast<uInt>(n);
      in_done += n;
    }
    if (z.avail_out == 0) {
      if (out_done < out.size()) {
        const std::size_t n = std::min(kChunk, out.size() - out_done);
        z.next_out = out.data() + out_done;
        z.avail_out = static_cast<uInt>(n);
        out_done += n;
      } else if (!spare_used) {
        z.next_out = &spare;
        z.avail_out = 1;
        spare_used = true;
      } else {
        break;
      }
    }
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
  }
  const bool complete =
      rc == Z_STREAM_END && z.total_out == length && z.avail_in == 0 && in_done == stream.size();
  inflateEnd(&z);
  if (!complete) return std::nullopt;
  return out;
}

}  // namespace pdx::korvath
