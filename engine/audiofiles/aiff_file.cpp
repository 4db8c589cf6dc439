#include "audiofiles/aiff_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "audio/compat/audio_converter.h"
#include "audiofiles/format_registry.h"
#include "audiofiles/id3_tags.h"
#include "base/endian.h"

namespace pdx {

namespace {
constexpr std::uint32_t kAIFF = Fcc("AIFF");
constexpr std::uint32_t kAIFC = Fcc("AIFC");
constexpr std::uint32_t kFORM = Fcc("FORM");
constexpr std::uint32_t kSSND = Fcc("SSND");
constexpr std::uint32_t kCOMM = Fcc("COMM");

std::uint64_t Even(std::uint64_t n) { return (n + 1) & ~std::uint64_t{1}; }

bool Ascii(const std::uint8_t* p, std::size_t n, std::string* out) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == 0) break;
    if (p[i] > 0x7F) return false;
    s.push_back(static_cast<char>(p[i]));
  }
  if (s.empty()) return false;
  *out = std::move(s);
  return true;
}
}  // namespace

double X80ToDouble(const std::uint8_t* b) {
  const int exponent = ((b[0] & 0x7F) << 8) | b[1];
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa = (mantissa << 8) | b[2 + i];
  if (exponent == 0 && mantissa == 0) return 0.0;
  if (exponent == 0x7FFF) return 0.0;  // infinities and NaNs are no rate
  double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return (b[0] & 0x80) ? -v : v;
}

void DoubleToX80(double value, std::uint8_t* b) {
  std::memset(b, 0, 10);
  if (!(value != 0.0) || !std::isfinite(value)) return;
  const bool negative = value < 0;
  if (negative) value = -value;
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  const int biased = exponent - 1 + 16383;
  b[0] = static_cast<std::uint8_t>(((biased >> 8) & 0x7F) | (negative ? 0x80 : 0));
  b[1] = static_cast<std::uint8_t>(biased);
  for (int i = 0; i < 8; ++i) b[2 + i] = static_cast<std::uint8_t>(mantissa >> (56 - 8 * i));
}

std::uint32_t AiffCompressionType(const AudioStreamBasicDescription& f) {
  if (f.mFormatID != kFormatLinearPCM) return f.mFormatID;
  if (f.mBitsPerChannel == 8) return (f.mFormatFlags & fmtflag::kSignedInteger) ? Fcc("NONE") : Fcc("raw ");
  const std::uint32_t flags = f.mFormatFlags & 0xF;
  if ((flags & 0xE) == 0xE && !(flags & fmtflag::kFloat)) {
    switch (f.mBitsPerChannel) {
      case 24: return Fcc("in24");
      case 32: return Fcc("in32");
      case 16: return Fcc("twos");
      default: return kFormatLinearPCM;
    }
  }
  if ((flags & 0xB) == 0xB) {
    if (f.mBitsPerChannel == 32) return Fcc("fl32");
    if (f.mBitsPerChannel == 64) return Fcc("fl64");
  }
  return kFormatLinearPCM;
}

namespace {
// The compression name: the format's name as a counted string.
std::vector<std::uint8_t> CompressionName(const AudioStreamBasicDescription& f) {
  AudioStreamBasicDescription d = f;
  d.mSampleRate = 0;
  d.mChannelsPerFrame = 0;
  std::string* name = nullptr;
  std::uint32_t size = sizeof name;
  std::string text = "unknown";
  if (AudioFormatGetProperty(Fcc("fnam"), sizeof d, &d, &size, &name) == 0 && name) {
    text = *name;
    delete name;
  }
  if (text.size() > 255) text.resize(255);
  std::vector<std::uint8_t> counted;
  counted.push_back(static_cast<std::uint8_t>(text.size()));
  counted.insert(counted.end(), text.begin(), text.end());
  if (counted.size() & 1) counted.push_back(0);
  return counted;
}
}  // namespace

AiffFileObject::AiffFileObject(std::uint32_t file_type)
    : ChunkFileObject(file_type, kFORM, kSSND, 12, 16, true) {}
AiffFileObject::~AiffFileObject() = default;

bool AiffFileObject::IsDataFormatSupported(const AudioStreamBasicDescription* f) {
  if (!f) return false;
  if (file_type_ == kAIFF && (f->mFormatID != kFormatLinearPCM || (f->mFormatFlags & fmtflag::kFloat))) {
    return false;
  }
  return (f->mFormatFlags & fmtflag::kBigEndian) || f->mFormatID != kFormatLinearPCM ||
         f->mBitsPerChannel <= 8 || !(permissions_ & kAudioFileWritePermission);
}

std::vector<std::uint8_t> AiffFileObject::BuildComm(const AudioStreamBasicDescription& f,
                                                    std::uint32_t frames) {
  std::vector<std::uint8_t> comm(18);
  base::StoreBE(comm.data(), static_cast<std::uint16_t>(f.mChannelsPerFrame));
  base::StoreBE(comm.data() + 2, frames);
  base::StoreBE(comm.data() + 6, static_cast<std::uint16_t>(f.mBitsPerChannel));
  DoubleToX80(f.mSampleRate, comm.data() + 8);
  if (file_type_ == kAIFC) {
    std::uint8_t type[4];
    base::StoreBE(type, AiffCompressionType(f));
    comm.insert(comm.end(), type, type + 4);
    const auto name = CompressionName(f);
    comm.insert(comm.end(), name.begin(), name.end());
  }
  return comm;
}

OSStatus AiffFileObject::CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                                      std::uint32_t reserved, std::uint8_t permissions) {
  OSStatus st = AudioFileFormatBase::CreateAtPath(path, format, reserved, permissions);
  if (st != 0) return st;
  st = SetDataFormat(format);
  if (st != 0) return st;
  return WriteNewHeader(format, 0);
}

OSStatus AiffFileObject::ReadHeader(std::uint8_t permissions) {
  return (permissions & kAudioFileReadPermission) ? ParseHeader() : 0;
}

OSStatus AiffFileObject::WriteNewHeader(const AudioStreamBasicDescription* format, std::uint32_t) {
  if (!format) return afstatus::kParam;
  chunks_.clear();
  const auto comm = BuildComm(*format, 0);
  const bool aifc = file_type_ == kAIFC;
  const std::uint32_t comm_size = static_cast<std::uint32_t>(comm.size());
  const std::uint32_t filler = (aifc ? 4040u : 4052u) - comm_size;
  const std::uint32_t container = 4 + (8 + comm_size) + (8 + filler) + 16 + (aifc ? 12 : 0);
  std::vector<std::uint8_t> header;
  auto put32 = [&](std::uint32_t v) {
    std::uint8_t b[4];
    base::StoreBE(b, v);
    header.insert(header.end(), b, b + 4);
  };
  put32(kFORM);
  put32(container);
  put32(file_type_);
  chunks_.push_back({kFORM, container + 8ull, 0});
  if (aifc) {
    chunks_.push_back({Fcc("FVER"), 12, header.size()});
    put32(Fcc("FVER"));
    put32(4);
    put32(0xA2805140u);
  }
  chunks_.push_back({kCOMM, comm_size + 8ull, header.size()});
  put32(kCOMM);
  put32(comm_size);
  header.insert(header.end(), comm.begin(), comm.end());
  chunks_.push_back({kFillerChunk, filler + 8ull, header.size()});
  put32(kFillerChunk);
  put32(filler);
  OSStatus st = WriteAt(0, static_cast<std::uint32_t>(header.size()), header.data());
  if (st != 0) return st;
  st = data_source_->SetSize(4080);
  if (st != 0) return st;
  std::uint8_t ssnd[16] = {};
  base::StoreBE(ssnd, kSSND);
  base::StoreBE(ssnd + 4, 8u);
  st = WriteAt(4080, 16, ssnd);
  if (st != 0) return st;
  chunks_.push_back({kSSND, 16, 4080});
  sound_data_position_ = 4080;
  optimized_ = 1;
  data_offset_ = 4096;
  byte_count_ = 0;
  packet_count_ = 0;
  comm_frames_ = 0;
  max_packet_size_ = format->mBytesPerPacket;
  return 0;
}

OSStatus AiffFileObject::SetDataFormatFromProperty(const AudioStreamBasicDescription* format) {
  OSStatus st = AudioFileFormatBase::SetDataFormatFromProperty(format);
  if (st != 0) return st;
  const std::uint32_t frames = format->mBytesPerPacket
                                   ? static_cast<std::uint32_t>(GetByteCount() / format->mBytesPerPacket)
                                   : 0;
  const auto comm = BuildComm(*format, frames);
  return SetChunk(kCOMM, static_cast<std::uint32_t>(comm.size()), comm.data());
}

OSStatus AiffFileObject::UpdateSizesInHeader() {
  std::uint32_t position = 0;
  ChunkRecord* ssnd = FindChunk(kSSND, &position, 0);
  if (!ssnd) return 0;
  const std::uint64_t d = static_cast<std::uint64_t>(GetByteCount());
  if (d + 16 > 0xFFFFFFFFull) return afstatus::kOffsetTooLarge;
  const std::uint64_t delta = (ssnd->size >= 16 && d < ssnd->size - 16) ? ssnd->size - d - 16 : 0;
  ssnd->size = d + 16;
  OSStatus st = WriteChunkHeader(ssnd, nullptr);
  if (st != 0) return st;
  if (delta != 0) {
    ShiftChunksDown(position, delta);
    std::int64_t size = 0;
    st = FileSize(&size);
    if (st != 0) return st;
    st = data_source_->SetSize(size - static_cast<std::int64_t>(delta));
    if (st != 0) return st;
  }
  ChunkRecord* comm = FindChunk(kCOMM, nullptr, 0);
  if (!comm) return 0;
  const std::uint32_t bpp = data_format_.mBytesPerPacket;
  const std::uint32_t frames = bpp ? static_cast<std::uint32_t>(d / bpp) : comm_frames_;
  std::uint8_t b[4];
  base::StoreBE(b, frames);
  st = WriteAt(static_cast<std::int64_t>(comm->offset + 10), 4, b);
  if (st != 0) return st;
  comm_frames_ = frames;
  return WriteContainerSize();
}

OSStatus AiffFileObject::ReadWaveByteOrder(bool* little_endian) {
  *little_endian = false;
  if (cookie_chunk_position_ == 0) return 0;
  std::uint8_t b[30] = {};
  std::uint32_t got = 0;
  const OSStatus st = ReadAt(cookie_chunk_position_, 30, b, &got);
  if (st != 0 && st != afstatus::kEndOfFile) return st;
  // The "enda" atom after the 12-byte "frma" atom: its flag at byte 28.
  if (got >= 30 && base::LoadBE<std::uint32_t>(b + 24) == Fcc("enda")) {
    *little_endian = base::LoadBE<std::uint16_t>(b + 28) != 0;
  }
  return 0;
}

OSStatus AiffFileObject::FormatFromComm(const std::uint8_t* comm, std::uint32_t compression,
                                        AudioStreamBasicDescription* out) {
  AudioStreamBasicDescription d{};
  d.mSampleRate = X80ToDouble(comm + 8);
  const auto channels = static_cast<std::int16_t>(base::LoadBE<std::uint16_t>(comm));
  const auto bits = static_cast<std::int16_t>(base::LoadBE<std::uint16_t>(comm + 6));
  if (channels <= 0 || bits < 0 || !(d.mSampleRate >= 0)) return afstatus::kInvalidFile;
  d.mChannelsPerFrame = static_cast<std::uint32_t>(channels);
  d.mBitsPerChannel = static_cast<std::uint32_t>(bits);
  if (compression == Fcc("GSM ")) compression = Fcc("agsm");
  const std::uint32_t b = (d.mBitsPerChannel + 7) / 8;
  bool pcm = true, big = true, wave_rule = false;
  std::uint32_t flags = 0, bytes = 0;
  switch (compression) {
    case Fcc("NONE"):
      flags = (d.mBitsPerChannel % 8) ? 0x14 : 0xC;
      bytes = b;
      wave_rule = true;
      break;
    case Fcc("twos"): flags = 0xE; bytes = b; break;
    case Fcc("sowt"): flags = 0xC; d.mBitsPerChannel = 16; bytes = 2; big = false; break;
    case Fcc("raw "): flags = 0xA; bytes = b; break;
    case Fcc("in24"): flags = 0xC; d.mBitsPerChannel = 24; bytes = 3; wave_rule = true; break;
    case Fcc("in32"): flags = 0xC; d.mBitsPerChannel = 32; bytes = 4; wave_rule = true; break;
    case Fcc("23ni"): flags = 0xC; d.mBitsPerChannel = 32; bytes = 4; big = false; break;
    case Fcc("fl32"):
    case Fcc("FL32"): flags = 0x9; d.mBitsPerChannel = 32; bytes = 4; wave_rule = true; break;
    case Fcc("fl64"):
    case Fcc("FL64"): flags = 0x9; d.mBitsPerChannel = 64; bytes = 8; break;
    default: pcm = false; break;
  }
  if (pcm) {
    if (bytes == 0 || bytes > 8) return afstatus::kInvalidFile;
    d.mFormatID = kFormatLinearPCM;
    d.mFramesPerPacket = 1;
    d.mBytesPerFrame = d.mBytesPerPacket = bytes * d.mChannelsPerFrame;
    if (wave_rule) {
      bool little = false;
      const OSStatus st = ReadWaveByteOrder(&little);
      if (st != 0) return st;
      big = !little;
    }
    d.mFormatFlags = flags | (big ? fmtflag::kBigEndian : 0);
    *out = d;
    return 0;
  }
  d.mFormatID = compression;
  *out = d;
  std::uint32_t size = sizeof *out;
  return AudioFormatGetProperty(Fcc("fmti"), 0, nullptr, &size, out);
}

OSStatus AiffFileObject::ParseHeader() {
  data_offset_ = 0;
  byte_count_ = 0;
  compression_name_.fill(0);
  chunks_.clear();
  id3_positions_.clear();
  sound_data_position_ = cookie_chunk_position_ = 0;
  std::int64_t file_size = 0;
  OSStatus st = FileSize(&file_size);
  if (st != 0) return st;
  std::uint64_t limit = static_cast<std::uint64_t>(file_size);
  std::uint8_t h[12];
  st = ReadAt(0, 12, h);
  if (st == afstatus::kEndOfFile) return afstatus::kInvalidFile;
  if (st != 0) return st;
  if (base::LoadBE<std::uint32_t>(h) != kFORM) return afstatus::kInvalidFile;
  const std::uint64_t container = base::LoadBE<std::uint32_t>(h + 4) + 8ull;
  chunks_.push_back({kFORM, container, 0});
  limit = std::min(limit, container);
  const std::uint32_t form = base::LoadBE<std::uint32_t>(h + 8);
  if (form != kAIFF && form != kAIFC) return afstatus::kParam;
  file_type_ = form;

  std::uint8_t comm[30] = {};
  bool have_comm = false, have_ssnd = false, truncated = false;
  std::uint32_t compression = Fcc("NONE");
  std::uint32_t last_type = 0;
  std::uint64_t previous_size = 0;
  bool stepped_back = false;
  std::uint64_t position = 12;
  while (position + 8 <= limit) {
    std::uint8_t ch[8];
    st = ReadAt(static_cast<std::int64_t>(position), 8, ch);
    if (st == afstatus::kEndOfFile) break;
    if (st != 0) return st;
    const std::uint32_t type = base::LoadBE<std::uint32_t>(ch);
    const std::uint64_t size = base::LoadBE<std::uint32_t>(ch + 4);
    const bool known = type == kCOMM || type == kSSND || type == Fcc("wave") || type == Fcc("ID3 ");
    if (!known && (previous_size & 1) && (type & 0xFF) <= 0x1F && !stepped_back) {
      // The previous odd chunk was stored without its pad byte.
      position -= 1;
      stepped_back = true;
      continue;
    }
    stepped_back = false;
    chunks_.push_back({type, size + 8, position});
    last_type = type;
    if (type == kCOMM) {
      const std::uint32_t want = form == kAIFC ? 30 : 26;
      if (size + 8 < want) return afstatus::kInvalidFile;
      st = ReadAt(static_cast<std::int64_t>(position), want, comm);
      if (st == afstatus::kEndOfFile) { truncated = true; break; }
      if (st != 0) return st;
      have_comm = true;
      comm_frames_ = base::LoadBE<std::uint32_t>(comm + 10);
      if (form == kAIFC) {
        compression = base::LoadBE<std::uint32_t>(comm + 26);
        const std::uint64_t name_bytes = std::min<std::uint64_t>(256, size >= 22 ? (size - 21) & ~1ull : 0);
        if (name_bytes > 0) {
          std::uint32_t got = 0;
          st = ReadAt(static_cast<std::int64_t>(position + 30), static_cast<std::uint32_t>(name_bytes),
                      compression_name_.data(), &got);
          if (st == afstatus::kEndOfFile) { truncated = true; break; }
          if (st != 0) return st;
        }
        if (compression_name_[0] == 0) {
          compression_name_[0] = 4;
          base::StoreBE(compression_name_.data() + 1, compression);
        }
      } else {
        compression = Fcc("NONE");
        const char none[] = "\x04None";
        std::memcpy(compression_name_.data(), none, 5);
      }
    } else if (type == kSSND) {
      sound_data_position_ = static_cast<std::int64_t>(position);
      std::uint8_t start[16];
      st = ReadAt(static_cast<std::int64_t>(position), 16, start);
      if (st == afstatus::kEndOfFile) { truncated = true; break; }
      if (st != 0) return st;
      if (size < 8) return afstatus::kInvalidFile;
      data_offset_ = static_cast<std::int64_t>(position + 16);
      // The data end where the container or the file does.
      const std::uint64_t end = std::min<std::uint64_t>(position + 8 + size, limit);
      byte_count_ = end > position + 16 ? static_cast<std::int64_t>(end - position - 16) : 0;
      have_ssnd = true;
    } else if (type == Fcc("wave")) {
      cookie_chunk_position_ = static_cast<std::int64_t>(position);
    } else if (type == Fcc("ID3 ")) {
      id3_positions_.push_back(static_cast<std::int64_t>(position + 8));
    }
    previous_size = size;
    position += 8 + Even(size);
  }
  if (truncated && !(have_comm && have_ssnd)) return afstatus::kInvalidFile;
  if (!have_comm || !have_ssnd) return afstatus::kInvalidFile;
  AudioStreamBasicDescription d{};
  st = FormatFromComm(comm + 8, compression, &d);
  if (st != 0) return st;
  st = SetDataFormat(&d);
  if (st != 0) return st == afstatus::kUnsupportedDataFormat ? st : st;
  max_packet_size_ = d.mBytesPerPacket;
  // The frame count of "COMM", never more than the data hold.
  std::int64_t packets = comm_frames_;
  if (d.mBytesPerPacket) packets = std::min<std::int64_t>(packets, byte_count_ / d.mBytesPerPacket);
  packet_count_ = packets;
  if (d.mBytesPerPacket) byte_count_ = std::min<std::int64_t>(byte_count_, packets * d.mBytesPerPacket);
  optimized_ = last_type == kSSND ? 1 : 0;
  return 0;
}

// --- markers, cookie, layout, text ---

OSStatus AiffFileObject::GetMarkerListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_writable) *out_writable = 1;
  if (!out_size) return 0;
  ChunkRecord* mark = FindChunk(Fcc("MARK"), nullptr, 0);
  if (!mark) {
    *out_size = 0;
    return 0;
  }
  std::uint8_t count[2];
  OSStatus st = ReadAt(static_cast<std::int64_t>(mark->offset + 8), 2, count);
  if (st != 0) return st;
  *out_size = MarkerListSize(base::LoadBE<std::uint16_t>(count));
  return 0;
}

OSStatus AiffFileObject::GetMarkerList(std::uint32_t* io_size, void* out) {
  return ReadMarkers(io_size, out, true);
}

OSStatus AiffFileObject::ReadMarkers(std::uint32_t* io_size, void* out, bool with_names) {
  if (!io_size || !out) return afstatus::kParam;
  const std::uint32_t capacity = *io_size >= kMarkerListHeader ? (*io_size - kMarkerListHeader) / kMarkerSize : 0;
  *io_size = 0;
  ChunkRecord* mark = FindChunk(Fcc("MARK"), nullptr, 0);
  if (!mark) return 0;
  const std::uint64_t data_size = mark->size - 8;
  if (data_size > (1u << 24)) return afstatus::kInvalidFile;
  std::vector<std::uint8_t> data(data_size);
  std::uint32_t got = 0;
  OSStatus st = ReadAt(static_cast<std::int64_t>(mark->offset + 8), static_cast<std::uint32_t>(data_size),
                       data.data(), &got);
  if (st != 0) return st;
  if (data_size < 2) return afstatus::kInvalidFile;
  const std::uint32_t count = base::LoadBE<std::uint16_t>(data.data());
  const std::uint32_t n = std::min(capacity, count);
  auto* list = static_cast<AudioFileMarkerList*>(out);
  list->time_type = 0;
  std::size_t at = 2;
  std::uint32_t made = 0;
  // A damaged chunk gives no list: names made so far are freed.
  auto fail = [&]() {
    for (std::uint32_t i = 0; i < made; ++i) {
      delete static_cast<std::string*>(list->markers[i].name);
      list->markers[i].name = nullptr;
    }
    list->count = 0;
    return afstatus::kInvalidFile;
  };
  for (; made < n; ++made) {
    if (at + 7 > data.size()) return fail();
    const std::uint16_t id = base::LoadBE<std::uint16_t>(data.data() + at);
    const std::uint32_t frame = base::LoadBE<std::uint32_t>(data.data() + at + 2);
    const std::uint8_t length = data[at + 6];
    if (at + 7 + length > data.size()) return fail();
    AudioFileMarker& m = list->markers[made];
    m = AudioFileMarker{};
    m.frame_position = frame;
    m.marker_id = static_cast<std::int16_t>(id);
    if (with_names) {
      m.name = new std::string(reinterpret_cast<const char*>(data.data() + at + 7), length);
    }
    at += 7 + length;
    if (at & 1) ++at;
  }
  list->count = made;
  *io_size = MarkerListSize(made);
  return 0;
}

OSStatus AiffFileObject::SetMarkerList(std::uint32_t size, const void* data) {
  if (!data || size < 8) return afstatus::kParam;
  const auto* list = static_cast<const AudioFileMarkerList*>(data);
  if (list->count > (size - kMarkerListHeader) / kMarkerSize || list->count > 0xFFFF) return afstatus::kBadPropertySize;
  std::vector<std::uint8_t> mark(2);
  base::StoreBE(mark.data(), static_cast<std::uint16_t>(list->count));
  for (std::uint32_t i = 0; i < list->count; ++i) {
    const AudioFileMarker& m = list->markers[i];
    std::uint8_t fixed[6];
    base::StoreBE(fixed, static_cast<std::uint16_t>(m.marker_id));
    const double rounded = std::floor(m.frame_position + 0.5);
    const std::uint32_t frame =
        rounded <= 0 ? 0 : rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rounded);
    base::StoreBE(fixed + 2, frame);
    mark.insert(mark.end(), fixed, fixed + 6);
    std::string name = m.name ? *static_cast<const std::string*>(m.name) : std::string("?");
    if (name.size() > 255) name.resize(255);
    mark.push_back(static_cast<std::uint8_t>(name.size()));
    mark.insert(mark.end(), name.begin(), name.end());
    if (mark.size() & 1) mark.push_back(0);
  }
  return SetChunk(Fcc("MARK"), static_cast<std::uint32_t>(mark.size()), mark.data());
}

OSStatus AiffFileObject::GetMagicCookieInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  ChunkRecord* wave = FindChunk(Fcc("wave"), nullptr, 0);
  if (out_size) *out_size = wave ? static_cast<std::uint32_t>(wave->size - 8) : 0;
  if (out_writable) *out_writable = 1;
  return 0;
}

OSStatus AiffFileObject::GetMagicCookie(std::uint32_t* io_size, void* out) {
  if (!io_size) return afstatus::kParam;
  if (!FindChunk(Fcc("wave"), nullptr, 0)) {
    *io_size = 0;
    return afstatus::kInvalidChunk;
  }
  return ReadChunk(Fcc("wave"), 0, io_size, out);
}

OSStatus AiffFileObject::SetMagicCookie(std::uint32_t size, const void* data) {
  if (!data && size) return afstatus::kParam;
  OSStatus st = SetChunk(Fcc("wave"), size, data);
  if (st != 0) return st;
  cookie_chunk_position_ = static_cast<std::int64_t>(FindChunk(Fcc("wave"), nullptr, 0)->offset);
  AudioStreamBasicDescription d = data_format_;
  std::uint32_t dsize = sizeof d;
  st = AudioFormatGetProperty(Fcc("fmti"), size, data, &dsize, &d);
  if (st == 0) SetDataFormat(&d);
  return st;
}

namespace {
void SwapLayout(std::uint8_t* bytes, std::uint32_t size) {
  for (std::uint32_t i = 0; i + 4 <= size; i += 4) {
    std::uint32_t v;
    std::memcpy(&v, bytes + i, 4);
    v = base::ByteSwap32(v);
    std::memcpy(bytes + i, &v, 4);
  }
}
}  // namespace

// Converts every 32-bit field of a stored channel layout between host
// order and big-endian.
void SwapChannelLayoutToBig(void* layout, std::uint32_t size) {
  if (!base::kHostIsBigEndian) SwapLayout(static_cast<std::uint8_t*>(layout), size);
}
void SwapChannelLayoutFromBig(void* layout, std::uint32_t size) {
  if (!base::kHostIsBigEndian) SwapLayout(static_cast<std::uint8_t*>(layout), size);
}

OSStatus AiffFileObject::GetChannelLayoutInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_writable) *out_writable = 1;
  if (!out_size) return 0;
  ChunkRecord* chan = FindChunk(Fcc("CHAN"), nullptr, 0);
  *out_size = chan ? static_cast<std::uint32_t>(chan->size - 8) : 0;
  return chan ? 0 : afstatus::kInvalidChunk;
}

OSStatus AiffFileObject::GetChannelLayout(std::uint32_t* io_size, void* out) {
  if (!io_size || !out) return afstatus::kParam;
  ChunkRecord* chan = FindChunk(Fcc("CHAN"), nullptr, 0);
  if (!chan) {
    *io_size = 0;
    return afstatus::kInvalidChunk;
  }
  const OSStatus st = ReadChunk(Fcc("CHAN"), 0, io_size, out);
  if (st == 0) SwapChannelLayoutFromBig(out, *io_size & ~3u);
  return st;
}

OSStatus AiffFileObject::SetChannelLayout(std::uint32_t size, const void* data) {
  if (!data || size < 12) return afstatus::kParam;
  const auto* l = static_cast<const AudioChannelLayout*>(data);
  if (size < ChannelLayoutSize(l->mNumberChannelDescriptions)) return afstatus::kBadPropertySize;
  std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(data),
                                 static_cast<const std::uint8_t*>(data) + size);
  SwapChannelLayoutToBig(copy.data(), size & ~3u);
  return SetChunk(Fcc("CHAN"), size, copy.data());
}

OSStatus AiffFileObject::GetInfoDictionary(PropertyDictionary* holder) {
  AudioFileFormatBase::GetInfoDictionary(holder);
  if (!holder) return 0;
  auto read_whole = [&](std::uint32_t type, std::vector<std::uint8_t>* out) {
    ChunkRecord* r = FindChunk(type, nullptr, 0);
    if (!r || r->size <= 8 || r->size - 8 > (1u << 20)) return false;
    out->resize(r->size - 8);
    std::uint32_t size = static_cast<std::uint32_t>(out->size());
    return ReadChunk(type, 0, &size, out->data()) == 0;
  };
  const std::pair<std::uint32_t, const char*> texts[] = {
      {Fcc("NAME"), "title"}, {Fcc("AUTH"), "artist"}, {Fcc("(c) "), "copyright"}};
  std::vector<std::uint8_t> bytes;
  std::string s;
  for (const auto& [type, key] : texts) {
    if (read_whole(type, &bytes) && Ascii(bytes.data(), bytes.size(), &s)) {
      holder->SetValue(key, foundation::Value(s));
    }
  }
  if (read_whole(Fcc("ANNO"), &bytes) && Ascii(bytes.data(), bytes.size(), &s)) AppendComment(holder, s);
  if (read_whole(Fcc("COMT"), &bytes) && bytes.size() >= 10) {
    const std::uint16_t count = base::LoadBE<std::uint16_t>(bytes.data());
    const auto marker = static_cast<std::int16_t>(base::LoadBE<std::uint16_t>(bytes.data() + 6));
    const std::size_t length = std::min<std::size_t>(base::LoadBE<std::uint16_t>(bytes.data() + 8),
                                                     bytes.size() - 10);
    if (count > 0 && marker == 0 && Ascii(bytes.data() + 10, length, &s)) AppendComment(holder, s);
  }
  for (std::int64_t at : id3_positions_) ReadId3Tag(data_source_, at, holder, nullptr);
  return 0;
}

OSStatus AiffFileObject::SetInfoDictionary(PropertyDictionary*) {
  return afstatus::kUnsupportedProperty;
}

// --- descriptors ---

namespace {

class AiffFormatDescriptor final : public AudioFileFormatDescriptor {
 public:
  explicit AiffFormatDescriptor(std::uint32_t type) : AudioFileFormatDescriptor(type) {}
  bool aifc() const { return type() == kAIFC; }
  bool MatchesExtension(const std::string& e) override {
    return aifc() ? ExtensionIn(e, {"aif", "aiff", "aifc"}) : ExtensionIn(e, {"aif", "aiff"});
  }
  OSStatus CopyExtensions(foundation::Array* out) override {
    if (!out) return afstatus::kParam;
    *out = {foundation::Value("aif"), foundation::Value("aiff")};
    if (aifc()) out->push_back(foundation::Value("aifc"));
    return 0;
  }
  OSStatus CopyTypeName(std::string* out) override { return LocalizedTypeName(aifc() ? "AIFC" : "AIFF", out); }
  OSStatus GetCatalogTypes(std::uint32_t* io_size, void* out) override {
    const std::uint32_t t = type();
    return CopyList(&t, 1, io_size, out);
  }
  OSStatus GetFormatCodes(std::uint32_t* io_size, void* out) override {
    static const std::uint32_t kCodes[] = {kFormatLinearPCM, kFormatULaw, kFormatALaw, Fcc("MAC3"),
                                           Fcc("MAC6"),      Fcc("ima4"), Fcc("QDMC"), Fcc("QDM2"),
                                           Fcc("Qclp"),      Fcc("agsm")};
    return CopyList(kCodes, aifc() ? 10 : 1, io_size, out);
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
      return CopyDescriptions(d, aifc() ? 6 : 4, io_size, out);
    }
    if (aifc()) {
      std::uint32_t size = 0;
      GetFormatCodes(&size, nullptr);
      std::uint32_t codes[10];
      GetFormatCodes(&size, codes);
      if (std::find(codes, codes + 10, format) != codes + 10) {
        AudioStreamBasicDescription d{};
        d.mFormatID = format;
        std::uint32_t dsize = sizeof d;
        AudioFormatGetProperty(Fcc("fmti"), 0, nullptr, &dsize, &d);
        return CopyDescriptions(&d, 1, io_size, out);
      }
    }
    if (io_size) *io_size = 0;
    return afstatus::kUnsupportedDataFormat;
  }
  AudioFileFormatBase* NewFileObject() override { return new (std::nothrow) AiffFileObject(type()); }
  bool AcceptsDataSource(DataSourceBase* source) override {
    std::uint8_t h[12];
    std::uint32_t got = 0;
    if (source->Read(0, kPositionFromStart, 0, 0, 12, h, &got) != 0 || got != 12) return false;
    return base::LoadBE<std::uint32_t>(h) == kFORM && base::LoadBE<std::uint32_t>(h + 8) == type();
  }
};

}  // namespace

AudioFileFormatDescriptor* NewAiffFormatDescriptor() { return new AiffFormatDescriptor(kAIFF); }
AudioFileFormatDescriptor* NewAifcFormatDescriptor() { return new AiffFormatDescriptor(kAIFC); }

}  // namespace pdx
