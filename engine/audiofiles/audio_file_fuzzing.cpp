#include "audiofiles/audio_file_fuzzing.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "audiofiles/audio_file_converter.h"
#include "audiofiles/audio_file_interface.h"
#include "audiofiles/audio_file_object.h"
#include "audiofiles/data_source.h"
#include "audiofiles/id3_tags.h"

namespace pdx {
namespace {

// A data source over bytes in memory (the ID3 reader's input).
class MemorySource final : public DataSourceBase {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size)
      : DataSourceBase(false), data_(data), size_(size) {}
  OSStatus GetSize(std::int64_t* out) override {
    *out = static_cast<std::int64_t>(size_);
    return 0;
  }
  OSStatus SetSize(std::int64_t) override { return afstatus::kParam; }
  OSStatus GetPosition(std::int64_t* out) override {
    *out = 0;
    return 0;
  }
  OSStatus Read(std::uint16_t, std::uint16_t mode, std::uint16_t, std::int64_t position,
                std::uint32_t count, void* buffer, std::uint32_t* out) override {
    if (!buffer || !out) return afstatus::kParam;
    if (mode == kPositionFromEnd) position += static_cast<std::int64_t>(size_);
    if (position < 0 || static_cast<std::uint64_t>(position) > size_) return afstatus::kParam;
    const std::size_t n = std::min<std::size_t>(count, size_ - static_cast<std::size_t>(position));
    if (n) std::memcpy(buffer, data_ + position, n);
    *out = static_cast<std::uint32_t>(n);
    return n == count ? 0 : afstatus::kEndOfFile;
  }
  OSStatus Write(std::uint16_t, std::uint16_t, std::uint16_t, std::int64_t, std::uint32_t,
                 const void*, std::uint32_t*) override {
    return afstatus::kParam;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

void Exercise(AudioFileRef* ref) {
  AudioFileFormatBase* file = ref->converters[0]->file();
  AudioStreamBasicDescription f{};
  std::uint32_t size = sizeof f;
  AudioFileRefGetProperty(ref, Fcc("dfmt"), &size, &f);
  // Every frame, as float in the file's own channel count, in blocks.
  if (f.mChannelsPerFrame > 0 && f.mChannelsPerFrame <= 64) {
    AudioStreamBasicDescription client{};
    client.mSampleRate = f.mSampleRate;
    client.mFormatID = kFormatLinearPCM;
    client.mFormatFlags = fmtflag::kFloat | fmtflag::kPacked;
    client.mChannelsPerFrame = f.mChannelsPerFrame;
    client.mBitsPerChannel = 32;
    client.mFramesPerPacket = 1;
    client.mBytesPerFrame = client.mBytesPerPacket = 4 * f.mChannelsPerFrame;
    if (AudioFileRefSetProperty(ref, Fcc("cfmt"), sizeof client, &client) == 0) {
      std::vector<float> block(512 * f.mChannelsPerFrame);
      for (std::int64_t at = 0, rounds = 0; rounds < 64; ++rounds) {
        AudioFileRequest r;
        r.position = at;
        r.requestCount = 512;
        r.buffer = block.data();
        const OSStatus st = AudioFileRefRead(ref, &r);
        if (st != 0 || r.actualCount == 0) break;
        at += r.actualCount;
      }
    }
  }
  std::uint32_t info = 0, writable = 0;
  if (FileObjectGetPropertyInfo(file, Fcc("mkls"), &info, &writable) == 0 && info > 0 && info < (1u << 20)) {
    std::vector<std::uint8_t> list(info);
    size = info;
    if (FileObjectGetProperty(file, Fcc("mkls"), &size, list.data()) == 0 && size >= kMarkerListHeader) {
      auto* markers = reinterpret_cast<AudioFileMarkerList*>(list.data());
      for (std::uint32_t i = 0; i < markers->count && MarkerListSize(i + 1) <= size; ++i) {
        delete static_cast<std::string*>(markers->markers[i].name);
      }
    }
  }
  for (std::uint32_t code : {Fcc("cmap"), Fcc("mgic")}) {
    if (FileObjectGetPropertyInfo(file, code, &info, &writable) == 0 && info > 0 && info < (1u << 20)) {
      std::vector<std::uint8_t> bytes(info);
      size = info;
      FileObjectGetProperty(file, code, &size, bytes.data());
    }
  }
  foundation::Dictionary* dictionary = nullptr;
  size = sizeof dictionary;
  if (FileObjectGetProperty(file, Fcc("info"), &size, &dictionary) == 0) delete dictionary;
}

}  // namespace

std::int32_t ParseAudioFileForFuzzing(AudioFileParser parser, const std::uint8_t* data,
                                      std::size_t size) {
  if (parser == AudioFileParser::kId3) {
    MemorySource source(data, size);
    auto dictionary = PropertyDictionary::NewMutable();
    GaplessRecord gapless;
    ReadId3Tag(&source, 0, &dictionary, &gapless);
    ReadId3v1Block(&dictionary, &source);
    return 0;
  }
  // The bytes as a file in memory, opened by its path.
  const int fd = memfd_create("audiofile", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const std::uint32_t hint = parser == AudioFileParser::kAiff   ? Fcc("AIFF")
                             : parser == AudioFileParser::kWave ? Fcc("WAVE")
                             : parser == AudioFileParser::kCaf  ? Fcc("caff")
                                                                : Fcc("NeXT");
  AudioFileRef* ref = nullptr;
  const OSStatus st = AudioFileRefOpenAtPath(path.c_str(), 0, 1, hint, nullptr, nullptr, &ref);
  if (st == 0 && ref) {
    Exercise(ref);
    AudioFileRefClose(ref);
  }
  ::close(fd);
  return st;
}

}  // namespace pdx
