// NeXT/Sun sound files (".snd", ".au"): a 28-byte big-endian header and the
// audio data; linear PCM of 8 to 32 bits, 32 and 64-bit float, and µ-law.
#pragma once

#include <cstdint>
#include <cstdio>

#include "audiofiles/audio_file_object.h"

namespace pdx {

struct SndHeader {
  std::uint32_t magic = 0;
  std::uint32_t data_location = 0;
  std::uint32_t data_size = 0;
  std::uint32_t encoding = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t channel_count = 0;
  std::uint32_t info = 0;
};

OSStatus SndEncodingForFormat(const AudioStreamBasicDescription* format, SndHeader* out);

class SndFileObject final : public AudioFileFormatBase {
 public:
  SndFileObject();
  ~SndFileObject() override;

  OSStatus CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                        std::uint32_t reserved, std::uint8_t permissions) override;
  OSStatus ReadHeader(std::uint8_t permissions) override;
  OSStatus WriteNewHeader(const AudioStreamBasicDescription* format, std::uint32_t flags) override;
  OSStatus SetDataFormatFromProperty(const AudioStreamBasicDescription* format) override;
  OSStatus UpdateSizesInHeader() override;
  bool IsDataFormatSupported(const AudioStreamBasicDescription* format) override;

  void PrintHeader(std::FILE* stream) const;
  const SndHeader& header() const { return header_; }

 private:
  OSStatus ParseHeader();
  OSStatus WriteHeader();

  SndHeader header_{};
};

}  // namespace pdx
