// Channel-layout and stream-description utilities: a shared,
// reference-counted channel layout, the channel count of a layout, a
// tolerant comparison of stream descriptions, string copies for the format
// classes, and descriptive names and printed dumps for diagnostics.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/compat/audio_converter.h"
#include "audiofiles/audio_file_types.h"

namespace pdx {

class ChannelLayoutHolder {
 public:
  ChannelLayoutHolder();
  explicit ChannelLayoutHolder(const AudioChannelLayout* layout);
  ChannelLayoutHolder(std::uint32_t channel_count, bool alternative);
  ChannelLayoutHolder(const ChannelLayoutHolder& other);
  ChannelLayoutHolder& operator=(const ChannelLayoutHolder& other);
  ~ChannelLayoutHolder();

  void Assign(const AudioChannelLayout* layout);
  void AssignShared(const ChannelLayoutHolder& other);
  void SetTag(std::uint32_t tag);

  const AudioChannelLayout* layout() const;
  std::uint32_t size() const;
  std::uint32_t channel_count() const;
  bool empty() const { return channel_count() == 0; }
  bool operator==(const ChannelLayoutHolder& other) const;
  void Print(std::FILE* stream) const;

 private:
  struct Block {
    std::atomic<std::int32_t> references{1};
    std::uint8_t* data = nullptr;
    std::uint32_t capacity = 0;
  };
  static Block* NewBlock(std::uint32_t size);
  void Release();

  Block* block_ = nullptr;
};

std::uint32_t ChannelCount(const AudioChannelLayout* layout);
bool FormatsEquivalent(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b);
void CopyStringToCString(const std::string* string, char* out_bytes, std::uint32_t* io_size);
std::uint32_t StringByteLength(const std::string* string);
void CopyStringToUniChars(const std::u16string* string, char16_t* out_chars,
                          std::uint32_t* io_length);
void FillUnknownLayout(AudioChannelLayout* layout, std::uint32_t n);
AudioChannelLayout* NewUnknownLayout(std::uint32_t n);  // free with std::free
bool LayoutsEqual(const AudioChannelLayout* a, const AudioChannelLayout* b);
void PrintChannelLayout(std::FILE* stream, const AudioChannelLayout* layout);
bool SampleWordHasPadding(const AudioStreamBasicDescription& d);
// The caller's buffer holds at least 128 bytes.
void FormatDescriptionName(const AudioStreamBasicDescription& d, char* out_text, bool abbreviated);
void PrintStreamDescription(const AudioStreamBasicDescription& d, std::FILE* stream,
                            const char* prefix1, const char* prefix2);

// The published layout tag for a channel count (0 when none).
std::uint32_t StandardLayoutTag(std::uint32_t channels, bool alternative);

}  // namespace pdx
