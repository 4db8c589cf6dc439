// AIFF and AIFC files: a big-endian "FORM" container with "COMM" (channels,
// frames, bits, 80-bit sample rate, and for AIFC the compression type and
// name), "SSND" holding the audio, and the markers, cookie, channel layout
// and text chunks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "audiofiles/chunk_file.h"

namespace pdx {

// 80-bit extended float of an AIFF sample rate, big-endian bytes.
double X80ToDouble(const std::uint8_t* bytes);
void DoubleToX80(double value, std::uint8_t* bytes);

class AiffFileObject final : public ChunkFileObject {
 public:
  explicit AiffFileObject(std::uint32_t file_type);
  ~AiffFileObject() override;

  std::uint32_t ContainerType() override { return Fcc("FORM"); }
  OSStatus CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                        std::uint32_t reserved, std::uint8_t permissions) override;
  OSStatus ReadHeader(std::uint8_t permissions) override;
  OSStatus WriteNewHeader(const AudioStreamBasicDescription* format, std::uint32_t flags) override;
  OSStatus SetDataFormatFromProperty(const AudioStreamBasicDescription* format) override;
  OSStatus UpdateSizesInHeader() override;
  bool IsDataFormatSupported(const AudioStreamBasicDescription* format) override;
  OSStatus ParseHeader() override;

  // Markers, cookie, channel layout and text.
  OSStatus GetMarkerListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetMarkerList(std::uint32_t* io_size, void* out) override;
  OSStatus SetMarkerList(std::uint32_t size, const void* data) override;
  OSStatus ReadMarkers(std::uint32_t* io_size, void* out, bool with_names) override;
  OSStatus GetMagicCookieInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetMagicCookie(std::uint32_t* io_size, void* out) override;
  OSStatus SetMagicCookie(std::uint32_t size, const void* data) override;
  OSStatus GetChannelLayoutInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetChannelLayout(std::uint32_t* io_size, void* out) override;
  OSStatus SetChannelLayout(std::uint32_t size, const void* data) override;
  OSStatus GetInfoDictionary(PropertyDictionary* holder) override;
  OSStatus SetInfoDictionary(PropertyDictionary* holder) override;

  const std::array<std::uint8_t, 256>& compression_name() const { return compression_name_; }

 private:
  OSStatus FormatFromComm(const std::uint8_t* comm, std::uint32_t compression,
                          AudioStreamBasicDescription* out);
  std::vector<std::uint8_t> BuildComm(const AudioStreamBasicDescription& format,
                                      std::uint32_t frames);
  OSStatus ReadWaveByteOrder(bool* little_endian);

  std::array<std::uint8_t, 256> compression_name_{};
  std::int64_t sound_data_position_ = 0;
  std::int64_t cookie_chunk_position_ = 0;
  std::vector<std::int64_t> id3_positions_;
  std::uint32_t comm_frames_ = 0;
};

std::uint32_t AiffCompressionType(const AudioStreamBasicDescription& format);
// Converts every 32-bit field of a stored channel layout between host
// order and big-endian (nothing to do on a big-endian host).
void SwapChannelLayoutToBig(void* layout, std::uint32_t size);
void SwapChannelLayoutFromBig(void* layout, std::uint32_t size);

}  // namespace pdx
