// WAVE files: a little-endian "RIFF" container of form "WAVE" with a "fmt "
// chunk (also in the extensible form with channel mask and sub-format)
// and a "data" chunk; markers as cue points with "labl" names in a "LIST"
// of type "adtl", title and copyright from a "LIST" of type "INFO".
#pragma once

#include <cstdint>
#include <vector>

#include "audiofiles/chunk_file.h"

namespace pdx {

OSStatus WaveFormatTag(const AudioStreamBasicDescription& format, std::uint16_t* out);

class WaveFileObject final : public ChunkFileObject {
 public:
  WaveFileObject();
  ~WaveFileObject() override;

  std::uint32_t ContainerType() override { return Fcc("RIFF"); }
  OSStatus CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                        std::uint32_t reserved, std::uint8_t permissions) override;
  OSStatus ReadHeader(std::uint8_t permissions) override;
  OSStatus WriteNewHeader(const AudioStreamBasicDescription* format, std::uint32_t flags) override;
  OSStatus SetDataFormatFromProperty(const AudioStreamBasicDescription* format) override;
  OSStatus UpdateSizesInHeader() override;
  bool IsDataFormatSupported(const AudioStreamBasicDescription* format) override;
  OSStatus ParseHeader() override;

  OSStatus GetChannelLayoutInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetChannelLayout(std::uint32_t* io_size, void* out) override;
  OSStatus SetChannelLayout(std::uint32_t size, const void* data) override;
  OSStatus GetMagicCookieInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetMagicCookie(std::uint32_t* io_size, void* out) override;
  OSStatus GetRegionListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetRegionList(std::uint32_t* io_size, void* out) override;
  OSStatus SetRegionList(std::uint32_t size, const void* data) override;

  // Markers and text.
  OSStatus GetMarkerListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) override;
  OSStatus GetMarkerList(std::uint32_t* io_size, void* out) override;
  OSStatus SetMarkerList(std::uint32_t size, const void* data) override;
  OSStatus ReadMarkers(std::uint32_t* io_size, void* out, bool with_names) override;
  OSStatus GetInfoDictionary(PropertyDictionary* holder) override;

  // "LIST" chunks by list type.
  ChunkRecord* FindList(std::uint32_t list_type);
  OSStatus ReadList(std::uint32_t* out_size, std::vector<std::uint8_t>* out, std::uint32_t list_type);
  OSStatus WriteList(std::uint32_t size, const void* data, std::uint32_t list_type);

  std::uint32_t channel_mask() const { return channel_mask_; }

 private:
  std::vector<std::uint8_t> BuildFmt(const AudioStreamBasicDescription& format, OSStatus* status);
  OSStatus WriteWaveHeader();

  std::uint32_t channel_mask_ = 0;
  std::uint32_t needs_cookie_ = 0;
};

// Cue texts of an "adtl" body.
bool FindCueText(const std::vector<std::uint8_t>& body, std::uint32_t cue_id, std::string* out);
void SetCueLabel(std::vector<std::uint8_t>* body, std::uint32_t cue_id, const std::string& text);
// An INFO item: its data, when it lies wholly inside the body.
bool FindInfoItem(const std::vector<std::uint8_t>& body, std::uint32_t type, std::string* out);

}  // namespace pdx
