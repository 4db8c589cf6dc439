#include "audiofiles/snd_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audiofiles/format_registry.h"
#include "base/endian.h"

namespace pdx {

namespace {
constexpr std::uint32_t kSndMagic = Fcc(".snd");

void StoreHeader(const SndHeader& h, std::uint8_t* out) {
  const std::uint32_t words[7] = {h.magic,       h.data_location, h.data_size, h.encoding,
                                  h.sample_rate, h.channel_count, h.info};
  for (int i = 0; i < 7; ++i) base::StoreBE(out + 4 * i, words[i]);
}
}  // namespace

OSStatus SndEncodingForFormat(const AudioStreamBasicDescription* f, SndHeader* out) {
  if (!f) return afstatus::kUnsupportedDataFormat;
  std::uint32_t encoding = 0;
  if (f->mFormatID == kFormatULaw) {
    encoding = 1;
  } else if (f->mFormatID == kFormatLinearPCM) {
    if (f->mFormatFlags & fmtflag::kFloat) {
      if (f->mBitsPerChannel == 32) encoding = 6;
      else if (f->mBitsPerChannel == 64) encoding = 7;
    } else {
      switch (f->mBitsPerChannel) {
        case 8: encoding = 2; break;
        case 16: encoding = 3; break;
        case 24: encoding = 4; break;
        case 32: encoding = 5; break;
        default: break;
      }
    }
    if (encoding >= 3 && !(f->mFormatFlags & fmtflag::kBigEndian)) encoding = 0;
  }
  if (encoding == 0) return afstatus::kUnsupportedDataFormat;
  if (out) {
    out->magic = kSndMagic;
    out->data_location = 28;
    out->data_size = 0;
    out->encoding = encoding;
    out->sample_rate = f->mSampleRate > 0 && f->mSampleRate < 4294967296.0
                           ? static_cast<std::uint32_t>(f->mSampleRate)
                           : 0;
    out->channel_count = f->mChannelsPerFrame;
    out->info = 0;
  }
  return 0;
}

SndFileObject::SndFileObject() : AudioFileFormatBase(Fcc("NeXT")) {}
SndFileObject::~SndFileObject() = default;

bool SndFileObject::IsDataFormatSupported(const AudioStreamBasicDescription* format) {
  return SndEncodingForFormat(format, nullptr) == 0;
}

OSStatus SndFileObject::CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                                     std::uint32_t reserved, std::uint8_t permissions) {
  OSStatus st = SndEncodingForFormat(format, &header_);
  if (st != 0) return st;
  st = AudioFileFormatBase::CreateAtPath(path, format, reserved, permissions);
  if (st != 0) return st;
  max_packet_size_ = format->mBytesPerFrame;
  return WriteHeader();
}

OSStatus SndFileObject::ReadHeader(std::uint8_t permissions) {
  if (!(permissions & kAudioFileReadPermission)) return 0;
  std::uint8_t raw[28];
  std::uint32_t got = 0;
  OSStatus st = ReadAt(0, sizeof raw, raw, &got);
  if (st != 0) return st == afstatus::kEndOfFile ? afstatus::kInvalidFile : st;
  std::uint32_t* fields[7] = {&header_.magic,       &header_.data_location, &header_.data_size,
                              &header_.encoding,    &header_.sample_rate,
                              &header_.channel_count, &header_.info};
  for (int i = 0; i < 7; ++i) *fields[i] = base::LoadBE<std::uint32_t>(raw + 4 * i);
  if ((header_.sample_rate & 0xFFFF0000u) == 0xFFFF0000u) header_.sample_rate &= 0xFFFFu;
  return ParseHeader();
}

OSStatus SndFileObject::ParseHeader() {
  if (header_.magic != kSndMagic || header_.data_location < 24) return afstatus::kInvalidFile;
  if (header_.channel_count == 0 || header_.channel_count > 1024) return afstatus::kInvalidFile;
  data_offset_ = header_.data_location;
  AudioStreamBasicDescription f{};
  f.mSampleRate = header_.sample_rate;
  f.mFormatFlags = fmtflag::kBigEndian | fmtflag::kPacked;
  f.mFramesPerPacket = 1;
  f.mChannelsPerFrame = header_.channel_count;
  switch (header_.encoding) {
    case 1: f.mFormatID = kFormatULaw; f.mBitsPerChannel = 8; break;
    case 2: case 3: case 4: case 5:
      f.mFormatID = kFormatLinearPCM;
      f.mFormatFlags |= fmtflag::kSignedInteger;
      f.mBitsPerChannel = 8 * (header_.encoding - 1);
      break;
    case 6: case 7:
      f.mFormatID = kFormatLinearPCM;
      f.mFormatFlags |= fmtflag::kFloat;
      f.mBitsPerChannel = header_.encoding == 6 ? 32 : 64;
      break;
    default: return afstatus::kUnsupportedDataFormat;
  }
  f.mBytesPerFrame = f.mBitsPerChannel / 8 * f.mChannelsPerFrame;
  f.mBytesPerPacket = f.mBytesPerFrame;
  OSStatus st = SetDataFormat(&f);
  if (st != 0) return st;
  // A size of all ones means "not known": the data runs to the end of the
  // file. Either way the data ends where the file does.
  std::int64_t file_size = 0;
  std::int64_t bytes = header_.data_size;
  if (FileSize(&file_size) == 0) {
    bytes = file_size >= data_offset_ ? std::min<std::int64_t>(bytes, file_size - data_offset_) : 0;
  }
  byte_count_ = bytes;
  packet_count_ = bytes / f.mBytesPerPacket;
  max_packet_size_ = f.mBytesPerPacket;
  return 0;
}

OSStatus SndFileObject::WriteHeader() {
  std::uint8_t raw[28];
  StoreHeader(header_, raw);
  const OSStatus st = WriteAt(0, sizeof raw, raw);
  if (st == 0) data_offset_ = 28;
  return st;
}

OSStatus SndFileObject::WriteNewHeader(const AudioStreamBasicDescription* format, std::uint32_t) {
  OSStatus st = SndEncodingForFormat(format, &header_);
  if (st != 0) return st;
  return WriteHeader();
}

OSStatus SndFileObject::SetDataFormatFromProperty(const AudioStreamBasicDescription* format) {
  SndHeader scratch;
  OSStatus st = SndEncodingForFormat(format, &scratch);
  if (st != 0) return st;
  st = SetDataFormat(format);
  if (st != 0) return st;
  header_.encoding = scratch.encoding;
  header_.sample_rate = scratch.sample_rate;
  header_.channel_count = scratch.channel_count;
  std::uint8_t raw[12];
  base::StoreBE(raw, header_.encoding);
  base::StoreBE(raw + 4, header_.sample_rate);
  base::StoreBE(raw + 8, header_.channel_count);
  return WriteAt(12, sizeof raw, raw);
}

OSStatus SndFileObject::UpdateSizesInHeader() {
  // Sizes that need more than 32 bits are written as "not known".
  const std::int64_t bytes = GetByteCount();
  header_.data_size = bytes > 0xFFFFFFFEll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
  std::uint8_t raw[4];
  base::StoreBE(raw, header_.data_size);
  OSStatus st = WriteAt(8, 4, raw);
  if (st == 0 && data_source_) {
    st = data_source_->SetSize(static_cast<std::int64_t>(header_.data_location) + bytes);
  }
  return st;
}

void SndFileObject::PrintHeader(std::FILE* stream) const {
  std::fprintf(stream, "magic %ld\n", static_cast<long>(header_.magic));
  std::fprintf(stream, "dataLocation %ld\n", static_cast<long>(header_.data_location));
  std::fprintf(stream, "dataSize %ld\n", static_cast<long>(header_.data_size));
  std::fprintf(stream, "dataFormat %ld\n", static_cast<long>(header_.encoding));
  std::fprintf(stream, "samplingRate %ld\n", static_cast<long>(header_.sample_rate));
  std::fprintf(stream, "channelCount %ld\n", static_cast<long>(header_.channel_count));
}

// --- descriptor ---

namespace {

class SndFormatDescriptor final : public AudioFileFormatDescriptor {
 public:
  SndFormatDescriptor() : AudioFileFormatDescriptor(Fcc("NeXT")) {}
  bool MatchesExtension(const std::string& e) override { return ExtensionIn(e, {"snd", "au"}); }
  OSStatus CopyExtensions(foundation::Array* out) override {
    if (!out) return afstatus::kParam;
    *out = {foundation::Value("snd"), foundation::Value("au")};
    return 0;
  }
  OSStatus CopyTypeName(std::string* out) override { return LocalizedTypeName("NeXT/Sun", out); }
  OSStatus GetCatalogTypes(std::uint32_t* io_size, void* out) override {
    static const std::uint32_t kTypes[] = {Fcc("NxTs"), Fcc("NeXT"), Fcc("NxTS")};
    return CopyList(kTypes, 3, io_size, out);
  }
  OSStatus GetFormatCodes(std::uint32_t* io_size, void* out) override {
    static const std::uint32_t kCodes[] = {kFormatLinearPCM, kFormatULaw};
    return CopyList(kCodes, 2, io_size, out);
  }
  OSStatus GetStreamDescriptions(std::uint32_t format, std::uint32_t* io_size, void* out) override {
    if (format == kFormatLinearPCM) {
      AudioStreamBasicDescription d[6]{};
      const std::uint32_t bits[6] = {8, 16, 24, 32, 32, 64};
      for (int i = 0; i < 6; ++i) {
        d[i].mFormatID = kFormatLinearPCM;
        d[i].mFormatFlags = i < 4 ? 0xEu : 0xBu;
        d[i].mBitsPerChannel = bits[i];
        d[i].mFramesPerPacket = 1;
      }
      return CopyDescriptions(d, 6, io_size, out);
    }
    if (format == kFormatULaw) {
      AudioStreamBasicDescription d{};
      d.mFormatID = kFormatULaw;
      d.mFramesPerPacket = 1;
      d.mBitsPerChannel = 8;
      return CopyDescriptions(&d, 1, io_size, out);
    }
    if (io_size) *io_size = 0;
    return afstatus::kUnsupportedDataFormat;
  }
  AudioFileFormatBase* NewFileObject() override { return new (std::nothrow) SndFileObject; }
  bool AcceptsDataSource(DataSourceBase* source) override {
    std::uint8_t magic[4];
    std::uint32_t got = 0;
    const OSStatus st = source->Read(0, kPositionFromStart, 0, 0, 4, magic, &got);
    return st == 0 && got == 4 && base::LoadBE<std::uint32_t>(magic) == kSndMagic;
  }
};

}  // namespace

AudioFileFormatDescriptor* NewSndFormatDescriptor() { return new SndFormatDescriptor; }

}  // namespace pdx
