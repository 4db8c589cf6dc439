#include "audiofiles/wave_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "audio/compat/audio_converter.h"
#include "audiofiles/format_registry.h"
#include "audiofiles/stream_description.h"
#include "base/endian.h"

namespace pdx {

namespace {
constexpr std::uint32_t kRIFF = Fcc("RIFF");
constexpr std::uint32_t kWAVE = Fcc("WAVE");
constexpr std::uint32_t kFmt = Fcc("fmt ");
constexpr std::uint32_t kData = Fcc("data");
constexpr std::uint32_t kList = Fcc("LIST");
constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint32_t kMsAdpcm = 0x6D730002;
constexpr std::uint32_t kImaAdpcm = 0x6D730011;

std::uint64_t Even(std::uint64_t n) { return (n + 1) & ~std::uint64_t{1}; }

bool Ascii(const std::uint8_t* p, std::size_t n, std::string* out) {
  std::string s;
  for (std::size_t i = 0; i < n && p[i] != 0; ++i) {
    if (p[i] > 0x7F) return false;
    s.push_back(static_cast<char>(p[i]));
  }
  if (s.empty()) return false;
  *out = std::move(s);
  return true;
}
}  // namespace

OSStatus WaveFormatTag(const AudioStreamBasicDescription& f, std::uint16_t* out) {
  switch (f.mFormatID) {
    case kFormatLinearPCM: *out = (f.mFormatFlags & fmtflag::kFloat) ? 3 : 1; return 0;
    case kFormatALaw: *out = 6; return 0;
    case kFormatULaw: *out = 7; return 0;
    case kMsAdpcm: *out = 2; return 0;
    case kImaAdpcm: *out = 0x11; return 0;
    default: return afstatus::kUnsupportedDataFormat;
  }
}

WaveFileObject::WaveFileObject() : ChunkFileObject(kWAVE, kRIFF, kData, 12, 8, false) {}
WaveFileObject::~WaveFileObject() = default;

bool WaveFileObject::IsDataFormatSupported(const AudioStreamBasicDescription* f) {
  if (!f) return false;
  if (f->mFormatID == kFormatLinearPCM) {
    if (f->mBitsPerChannel == 8) return f->mFormatFlags == 0x8;
    return f->mFormatFlags == 0xC || f->mFormatFlags == 0x14 || f->mFormatFlags == 0x9;
  }
  return f->mFormatID == kFormatALaw || f->mFormatID == kFormatULaw || f->mFormatID == kMsAdpcm;
}

std::vector<std::uint8_t> WaveFileObject::BuildFmt(const AudioStreamBasicDescription& f, OSStatus* status) {
  std::uint16_t tag = 0;
  *status = WaveFormatTag(f, &tag);
  if (*status != 0) return {};
  std::vector<std::uint8_t> fmt(channel_mask_ ? 40 : 16, 0);
  const auto rate = f.mSampleRate > 0 && f.mSampleRate < 4294967296.0 ? static_cast<std::uint32_t>(f.mSampleRate) : 0u;
  const std::uint32_t fpp = f.mFramesPerPacket ? f.mFramesPerPacket : 1;
  base::StoreLE(fmt.data(), channel_mask_ ? std::uint16_t{0xFFFE} : tag);
  base::StoreLE(fmt.data() + 2, static_cast<std::uint16_t>(f.mChannelsPerFrame));
  base::StoreLE(fmt.data() + 4, rate);
  base::StoreLE(fmt.data() + 8, static_cast<std::uint32_t>(
                                    static_cast<std::uint64_t>(f.mBytesPerPacket) * rate / fpp));
  base::StoreLE(fmt.data() + 12, static_cast<std::uint16_t>(f.mBytesPerPacket));
  base::StoreLE(fmt.data() + 14, static_cast<std::uint16_t>(f.mBitsPerChannel));
  if (channel_mask_) {
    base::StoreLE(fmt.data() + 16, std::uint16_t{22});
    base::StoreLE(fmt.data() + 18, static_cast<std::uint16_t>(f.mBitsPerChannel));
    base::StoreLE(fmt.data() + 20, channel_mask_);
    base::StoreLE(fmt.data() + 24, tag);
    std::memcpy(fmt.data() + 26, kGuidTail, 14);
  }
  return fmt;
}

OSStatus WaveFileObject::WriteWaveHeader() {
  OSStatus st = 0;
  const auto fmt = BuildFmt(data_format_, &st);
  if (st != 0) return st;
  st = data_source_->SetSize(4096);
  if (st != 0) return st;
  std::vector<std::uint8_t> h;
  auto put = [&](std::uint32_t type, std::uint32_t size) {
    std::uint8_t b[8];
    base::StoreBE(b, type);
    base::StoreLE(b + 4, size);
    h.insert(h.end(), b, b + 8);
  };
  put(kRIFF, 4088);
  std::uint8_t wave[4];
  base::StoreBE(wave, kWAVE);
  h.insert(h.end(), wave, wave + 4);
  put(kFmt, static_cast<std::uint32_t>(fmt.size()));
  h.insert(h.end(), fmt.begin(), fmt.end());
  put(kFillerChunk, 4060 - static_cast<std::uint32_t>(fmt.size()));
  st = WriteAt(0, static_cast<std::uint32_t>(h.size()), h.data());
  if (st != 0) return st;
  st = data_source_->SetSize(4088);
  if (st != 0) return st;
  h.clear();
  put(kData, 0);
  st = WriteAt(4088, 8, h.data());
  if (st != 0) return st;
  optimized_ = 1;
  data_offset_ = 4096;
  return 0;
}

OSStatus WaveFileObject::CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                                      std::uint32_t reserved, std::uint8_t permissions) {
  OSStatus st = AudioFileFormatBase::CreateAtPath(path, format, reserved, permissions);
  if (st != 0) return st;
  st = WriteWaveHeader();
  if (st != 0) return st;
  return ParseHeader();
}

OSStatus WaveFileObject::ReadHeader(std::uint8_t permissions) {
  return (permissions & kAudioFileReadPermission) ? ParseHeader() : 0;
}

OSStatus WaveFileObject::WriteNewHeader(const AudioStreamBasicDescription*, std::uint32_t) {
  const OSStatus st = WriteWaveHeader();
  return st != 0 ? st : ParseHeader();
}

OSStatus WaveFileObject::ParseHeader() {
  data_offset_ = 0;
  byte_count_ = 0;
  chunks_.clear();
  std::int64_t file_size = 0;
  OSStatus st = FileSize(&file_size);
  if (st != 0) return st;
  std::uint8_t h[12];
  st = ReadAt(0, 8, h);
  if (st == afstatus::kEndOfFile) return afstatus::kInvalidFile;
  if (st != 0) return st;
  if (base::LoadBE<std::uint32_t>(h) != kRIFF) return afstatus::kInvalidFile;
  chunks_.push_back({kRIFF, base::LoadLE<std::uint32_t>(h + 4) + 8ull, 0});
  if (file_size <= 12) return afstatus::kInvalidFile;
  st = ReadAt(0, 12, h);
  if (st != 0) return st == afstatus::kEndOfFile ? afstatus::kInvalidFile : st;
  if (base::LoadBE<std::uint32_t>(h + 8) != kWAVE) return afstatus::kUnspecified;
  bool have_format = false, have_data = false;
  std::uint32_t last_type = 0;
  std::uint64_t position = 12;
  const auto limit = static_cast<std::uint64_t>(file_size);
  AudioStreamBasicDescription d{};
  while (position + 8 <= limit) {
    std::uint8_t ch[8];
    st = ReadAt(static_cast<std::int64_t>(position), 8, ch);
    if (st == afstatus::kEndOfFile) break;
    if (st != 0) return st;
    const std::uint32_t type = base::LoadBE<std::uint32_t>(ch);
    const std::uint64_t size = base::LoadLE<std::uint32_t>(ch + 4);
    chunks_.push_back({type, size + 8, position});
    last_type = type;
    if (type == kData) {
      // Audio before its format cannot be read.
      if (!have_format) return afstatus::kInvalidFile;
      data_offset_ = static_cast<std::int64_t>(position + 8);
      // The data end where the file does.
      byte_count_ = static_cast<std::int64_t>(std::min<std::uint64_t>(size, limit - position - 8));
      packet_count_ = d.mBytesPerPacket ? byte_count_ / d.mBytesPerPacket : 0;
      have_data = true;
    } else if (type == kFmt) {
      std::uint8_t fmt[40] = {};
      if (size < 16) return afstatus::kInvalidFile;
      st = ReadAt(static_cast<std::int64_t>(position + 8), 16, fmt);
      if (st == afstatus::kEndOfFile) break;
      if (st != 0) return st;
      std::uint16_t tag = base::LoadLE<std::uint16_t>(fmt);
      if (tag != 1 && size >= 18) {
        st = ReadAt(static_cast<std::int64_t>(position + 8 + 16), 4, fmt + 16, nullptr);
        if (st == afstatus::kEndOfFile) break;
        if (st != 0) return st;
      }
      bool known_guid = true;
      if (tag == 0xFFFE) {
        if (size < 40) return afstatus::kInvalidFile;
        st = ReadAt(static_cast<std::int64_t>(position + 8 + 20), 20, fmt + 20);
        if (st == afstatus::kEndOfFile) break;
        if (st != 0) return st;
        channel_mask_ = base::LoadLE<std::uint32_t>(fmt + 20);
        known_guid = std::memcmp(fmt + 26, kGuidTail, 14) == 0;
        if (known_guid) tag = base::LoadLE<std::uint16_t>(fmt + 24);
      }
      needs_cookie_ = (tag == 2 || (tag == 0x11 && size > 14)) ? 1 : 0;
      std::uint32_t rate = base::LoadLE<std::uint32_t>(fmt + 4);
      if ((rate & 0xFFFF0000u) == 0xFFFF0000u) rate &= 0xFFFF;
      const std::uint16_t channels = base::LoadLE<std::uint16_t>(fmt + 2);
      const std::uint16_t bits = base::LoadLE<std::uint16_t>(fmt + 14);
      d = AudioStreamBasicDescription{};
      std::uint32_t id = 0;
      switch (known_guid ? tag : 0) {
        case 1: case 3: id = kFormatLinearPCM; break;
        case 6: id = kFormatALaw; break;
        case 7: id = kFormatULaw; break;
        case 2: id = kMsAdpcm; break;
        case 0x11: id = kImaAdpcm; break;
        default: break;
      }
      if (id != 0 && channels > 0 && (id != kFormatLinearPCM || (bits > 0 && bits <= 64))) {
        d.mSampleRate = rate;
        d.mFormatID = id;
        d.mChannelsPerFrame = channels;
        d.mBitsPerChannel = bits;
        CompleteStreamDescription(&d, tag == 3);
        if (id == kFormatLinearPCM && tag == 3 && bits != 32 && bits != 64) d = AudioStreamBasicDescription{};
      }
      max_packet_size_ = d.mBytesPerPacket;
      st = SetDataFormat(&d);
      if (st != 0 && d.mFormatID != 0) return st;
      have_format = true;
    }
    position += 8 + Even(size);
  }
  optimized_ = last_type == kData ? 1 : 0;
  if (!have_data) return afstatus::kInvalidFile;
  return 0;
}

OSStatus WaveFileObject::SetDataFormatFromProperty(const AudioStreamBasicDescription* format) {
  OSStatus st = AudioFileFormatBase::SetDataFormatFromProperty(format);
  if (st != 0) return st;
  const auto fmt = BuildFmt(*format, &st);
  if (st != 0) return st;
  if (!FindChunk(kFmt, nullptr, 0)) return afstatus::kInvalidFile;
  st = ReplaceChunk(kFmt, 0, static_cast<std::uint32_t>(fmt.size()), fmt.data());
  if (st != 0) return st;
  if (channel_mask_ && !optimized_) return Optimize();
  return 0;
}

OSStatus WaveFileObject::UpdateSizesInHeader() {
  std::uint32_t position = 0;
  ChunkRecord* data = FindChunk(kData, &position, 0);
  if (!data) return 0;
  const std::uint64_t d = static_cast<std::uint64_t>(GetByteCount());
  if (d + 8 > 0xFFFFFFFFull) return afstatus::kOffsetTooLarge;
  const std::uint64_t delta = d < data->size - 8 ? data->size - d - 8 : 0;
  data->size = d + 8;
  OSStatus st = WriteChunkHeader(data, nullptr);
  if (st != 0) return st;
  if (delta != 0) {
    ShiftChunksDown(position, delta);
    std::int64_t size = 0;
    st = FileSize(&size);
    if (st != 0) return st;
    st = data_source_->SetSize(size - static_cast<std::int64_t>(delta));
    if (st != 0) return st;
  }
  return WriteContainerSize();
}

OSStatus WaveFileObject::GetChannelLayoutInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_writable) *out_writable = 1;
  if (out_size) *out_size = channel_mask_ ? 32 : 0;
  return channel_mask_ ? 0 : afstatus::kInvalidChunk;
}

OSStatus WaveFileObject::GetChannelLayout(std::uint32_t* io_size, void* out) {
  if (!io_size || !out) return afstatus::kParam;
  if (!channel_mask_) {
    *io_size = 0;
    return afstatus::kInvalidChunk;
  }
  std::uint8_t layout[32] = {};
  const std::uint32_t tag = kChannelLayoutTagUseBitmap;
  std::memcpy(layout, &tag, 4);
  std::memcpy(layout + 4, &channel_mask_, 4);
  const std::uint32_t n = std::min<std::uint32_t>(*io_size, 32);
  std::memcpy(out, layout, n);
  *io_size = n;
  return 0;
}

OSStatus WaveFileObject::SetChannelLayout(std::uint32_t size, const void* data) {
  if (!data || size < 12) return afstatus::kParam;
  const auto* l = static_cast<const AudioChannelLayout*>(data);
  std::uint32_t bitmap = 0;
  if (l->mChannelLayoutTag == kChannelLayoutTagUseBitmap) {
    bitmap = l->mChannelBitmap;
  } else {
    // Standard layouts by channel count: the first channels of the
    // speaker order.
    const std::uint32_t n = AudioChannelLayoutChannelCount(l);
    bitmap = n == 1 ? 0x4 : n == 2 ? 0x3 : n >= 32 ? 0 : ((1u << n) - 1);
    if (l->mChannelLayoutTag == 0) return afstatus::kUnsupportedProperty;
  }
  if (static_cast<std::uint32_t>(std::popcount(bitmap)) != data_format_.mChannelsPerFrame) {
    return afstatus::kParam;
  }
  channel_mask_ = bitmap;
  const AudioStreamBasicDescription current = data_format_;
  return SetDataFormatFromProperty(&current);
}

OSStatus WaveFileObject::GetMagicCookieInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (!out_size) return afstatus::kUnspecified;
  if (!needs_cookie_) return afstatus::kUnsupportedProperty;
  if (out_writable) *out_writable = 0;
  *out_size = 0;
  if (ChunkRecord* fmt = FindChunk(kFmt, nullptr, 0)) *out_size = static_cast<std::uint32_t>(fmt->size - 8 + 28);
  return 0;
}

OSStatus WaveFileObject::GetMagicCookie(std::uint32_t* io_size, void* out) {
  if (!io_size || !needs_cookie_) return afstatus::kBadPropertySize;
  ChunkRecord* fmt = FindChunk(kFmt, nullptr, 0);
  if (!fmt) return 0;
  const std::uint32_t data_size = static_cast<std::uint32_t>(fmt->size - 8);
  const std::uint32_t total = data_size + 28;
  if (*io_size < total || !out) return afstatus::kBadPropertySize;
  std::vector<std::uint8_t> fmt_data(data_size);
  std::uint32_t got = data_size;
  const OSStatus st = ReadChunk(kFmt, 0, &got, fmt_data.data());
  if (st != 0) return st;
  const std::uint16_t tag = fmt_data.size() >= 2 ? base::LoadLE<std::uint16_t>(fmt_data.data()) : 0;
  const std::uint32_t code = 0x6D730000u | tag;
  auto* p = static_cast<std::uint8_t*>(out);
  base::StoreBE(p, 12u);
  base::StoreBE(p + 4, Fcc("frma"));
  base::StoreBE(p + 8, code);
  base::StoreBE(p + 12, data_size + 8);
  base::StoreBE(p + 16, code);
  std::memcpy(p + 20, fmt_data.data(), data_size);
  base::StoreBE(p + 20 + data_size, 8u);
  base::StoreBE(p + 24 + data_size, 0u);
  *io_size = total;
  return 0;
}

OSStatus WaveFileObject::GetRegionListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_size) *out_size = 0;
  if (out_writable) *out_writable = 0;
  return afstatus::kUnsupportedProperty;
}
OSStatus WaveFileObject::GetRegionList(std::uint32_t* io_size, void*) {
  if (io_size) *io_size = 0;
  return afstatus::kUnsupportedProperty;
}
OSStatus WaveFileObject::SetRegionList(std::uint32_t, const void*) {
  return afstatus::kUnsupportedProperty;
}

// --- lists, markers and text ---

ChunkRecord* WaveFileObject::FindList(std::uint32_t list_type) {
  for (std::uint32_t i = 0;; ++i) {
    ChunkRecord* r = FindChunk(kList, nullptr, i);
    if (!r) return nullptr;
    std::uint8_t h[12];
    if (r->size < 12 || ReadAt(static_cast<std::int64_t>(r->offset), 12, h) != 0) return nullptr;
    if (base::LoadBE<std::uint32_t>(h + 8) == list_type) return r;
  }
}

OSStatus WaveFileObject::ReadList(std::uint32_t* out_size, std::vector<std::uint8_t>* out,
                                  std::uint32_t list_type) {
  *out_size = 0;
  out->clear();
  ChunkRecord* r = FindList(list_type);
  if (!r) return 0;
  const std::uint64_t n = r->size - 12;
  if (n > (1u << 24)) return -1;
  out->assign(n, 0);
  std::uint32_t got = 0;
  const OSStatus st = ReadAt(static_cast<std::int64_t>(r->offset + 12), static_cast<std::uint32_t>(n),
                             out->data(), &got);
  if (st != 0 || got != n) return -1;
  *out_size = got;
  return 0;
}

OSStatus WaveFileObject::WriteList(std::uint32_t size, const void* data, std::uint32_t list_type) {
  if (ChunkRecord* old = FindList(list_type)) {
    old->type = kFillerChunk;
    const OSStatus st = WriteChunkHeader(old, nullptr);
    if (st != 0) return st;
    MergeFillers();
  }
  std::vector<std::uint8_t> chunk(4);
  base::StoreBE(chunk.data(), list_type);
  chunk.insert(chunk.end(), static_cast<const std::uint8_t*>(data),
               static_cast<const std::uint8_t*>(data) + size);
  return AddChunk(kList, static_cast<std::uint32_t>(chunk.size()), chunk.data());
}

bool FindCueText(const std::vector<std::uint8_t>& body, std::uint32_t cue_id, std::string* out) {
  std::size_t at = 0;
  while (at + 12 <= body.size()) {
    const std::uint32_t type = base::LoadBE<std::uint32_t>(body.data() + at);
    const std::uint32_t size = base::LoadLE<std::uint32_t>(body.data() + at + 4);
    const std::uint32_t id = base::LoadLE<std::uint32_t>(body.data() + at + 8);
    const std::size_t end = std::min<std::size_t>(body.size(), at + 8 + static_cast<std::size_t>(size));
    if ((type == Fcc("labl") || type == Fcc("note")) && id == cue_id) {
      std::string s;
      for (std::size_t i = at + 12; i < end && body[i] != 0; ++i) s.push_back(static_cast<char>(body[i]));
      *out = s;
      return true;
    }
    at += 8 + Even(size);
  }
  return false;
}

void SetCueLabel(std::vector<std::uint8_t>* body, std::uint32_t cue_id, const std::string& text) {
  std::vector<std::uint8_t> fresh;
  const std::uint32_t size = 4 + static_cast<std::uint32_t>(Even(text.size() + 1));
  std::uint8_t h[12];
  base::StoreBE(h, Fcc("labl"));
  base::StoreLE(h + 4, size);
  base::StoreLE(h + 8, cue_id);
  fresh.insert(fresh.end(), h, h + 12);
  fresh.insert(fresh.end(), text.begin(), text.end());
  fresh.push_back(0);
  if (fresh.size() & 1) fresh.push_back(0);
  std::size_t at = 0;
  while (at + 8 <= body->size()) {
    const std::uint32_t type = base::LoadBE<std::uint32_t>(body->data() + at);
    const std::uint32_t sub = base::LoadLE<std::uint32_t>(body->data() + at + 4);
    const std::size_t end = std::min<std::size_t>(body->size(), at + 8 + Even(sub));
    const bool ours = (type == Fcc("labl") || type == Fcc("note")) && at + 12 <= body->size() &&
                      base::LoadLE<std::uint32_t>(body->data() + at + 8) == cue_id;
    if (!ours) fresh.insert(fresh.end(), body->begin() + static_cast<std::ptrdiff_t>(at),
                            body->begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  *body = std::move(fresh);
}

bool FindInfoItem(const std::vector<std::uint8_t>& body, std::uint32_t type, std::string* out) {
  std::size_t at = 0;
  while (at + 8 <= body.size()) {
    const std::uint32_t t = base::LoadBE<std::uint32_t>(body.data() + at);
    const std::uint32_t size = base::LoadLE<std::uint32_t>(body.data() + at + 4);
    if (t == type) {
      if (at + 8 + static_cast<std::size_t>(size) > body.size()) return false;
      return Ascii(body.data() + at + 8, size, out);
    }
    at += 8 + static_cast<std::size_t>(size);
    if (at < body.size() && body[at] == 0) ++at;
  }
  return false;
}

OSStatus WaveFileObject::GetMarkerListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_writable) *out_writable = 1;
  if (!out_size) return 0;
  ChunkRecord* cue = FindChunk(Fcc("cue "), nullptr, 0);
  if (!cue) {
    *out_size = 0;
    return 0;
  }
  std::uint8_t count[4];
  const OSStatus st = ReadAt(static_cast<std::int64_t>(cue->offset + 8), 4, count);
  if (st != 0) return st;
  const std::uint64_t n = base::LoadLE<std::uint32_t>(count);
  // Never more cue points than the chunk holds.
  const std::uint64_t fit = cue->size >= 12 ? (cue->size - 12) / 24 : 0;
  *out_size = MarkerListSize(static_cast<std::uint32_t>(std::min(n, fit)));
  return 0;
}

OSStatus WaveFileObject::GetMarkerList(std::uint32_t* io_size, void* out) {
  return ReadMarkers(io_size, out, true);
}

OSStatus WaveFileObject::ReadMarkers(std::uint32_t* io_size, void* out, bool) {
  if (!io_size || !out) return afstatus::kParam;
  ChunkRecord* cue = FindChunk(Fcc("cue "), nullptr, 0);
  if (!cue) {
    *io_size = 0;
    return 0;
  }
  std::memset(out, 0, *io_size);
  std::uint8_t count[4];
  OSStatus st = ReadAt(static_cast<std::int64_t>(cue->offset + 8), 4, count);
  if (st != 0) return st;
  const std::uint64_t fit = cue->size >= 12 ? (cue->size - 12) / 24 : 0;
  const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      {base::LoadLE<std::uint32_t>(count), fit, *io_size >= kMarkerListHeader ? (*io_size - kMarkerListHeader) / kMarkerSize : 0u}));
  auto* list = static_cast<AudioFileMarkerList*>(out);
  list->time_type = 0;
  list->count = n;
  std::uint32_t body_size = 0;
  std::vector<std::uint8_t> body;
  st = ReadList(&body_size, &body, Fcc("adtl"));
  if (st != 0) return st;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint8_t point[24];
    st = ReadAt(static_cast<std::int64_t>(cue->offset + 12 + 24ull * i), 24, point);
    if (st != 0) {
      // No list on a failed read: names made so far are freed.
      for (std::uint32_t k = 0; k < i; ++k) {
        delete static_cast<std::string*>(list->markers[k].name);
        list->markers[k].name = nullptr;
      }
      list->count = 0;
      return st;
    }
    AudioFileMarker& m = list->markers[i];
    m.marker_id = static_cast<std::int32_t>(base::LoadLE<std::uint32_t>(point));
    m.frame_position = static_cast<std::int32_t>(base::LoadLE<std::uint32_t>(point + 20));
    std::string text;
    if (FindCueText(body, base::LoadLE<std::uint32_t>(point), &text)) m.name = new std::string(text);
  }
  return 0;
}

OSStatus WaveFileObject::SetMarkerList(std::uint32_t size, const void* data) {
  if (!data || size < 8) return afstatus::kParam;
  const auto* list = static_cast<const AudioFileMarkerList*>(data);
  if (list->count > (size - kMarkerListHeader) / kMarkerSize) return afstatus::kBadPropertySize;
  std::uint32_t body_size = 0;
  std::vector<std::uint8_t> body;
  OSStatus st = ReadList(&body_size, &body, Fcc("adtl"));
  if (st != 0) return st;
  std::vector<std::uint8_t> cue(4);
  base::StoreLE(cue.data(), list->count);
  bool labelled = false;
  for (std::uint32_t i = 0; i < list->count; ++i) {
    const AudioFileMarker& m = list->markers[i];
    const double t = std::trunc(m.frame_position);
    const std::uint32_t position =
        t <= 0 || !std::isfinite(t) ? 0 : t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(t);
    std::uint8_t point[24];
    base::StoreLE(point, static_cast<std::uint32_t>(m.marker_id));
    base::StoreLE(point + 4, position);
    base::StoreBE(point + 8, kData);
    base::StoreLE(point + 12, 0u);
    base::StoreLE(point + 16, 0u);
    base::StoreLE(point + 20, position);
    cue.insert(cue.end(), point, point + 24);
    if (m.name) {
      const auto& name = *static_cast<const std::string*>(m.name);
      if (name.size() <= 1024) {
        SetCueLabel(&body, static_cast<std::uint32_t>(m.marker_id), name);
        labelled = true;
      }
    }
  }
  st = SetChunk(Fcc("cue "), static_cast<std::uint32_t>(cue.size()), cue.data());
  if (st == 0 && labelled) {
    const OSStatus lst = WriteList(static_cast<std::uint32_t>(body.size()), body.data(), Fcc("adtl"));
    if (lst != 0) return lst;
  }
  return st;
}

OSStatus WaveFileObject::GetInfoDictionary(PropertyDictionary* holder) {
  AudioFileFormatBase::GetInfoDictionary(holder);
  if (!holder) return 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> body;
  if (ReadList(&size, &body, Fcc("INFO")) != 0) return 0;
  std::string s;
  if (FindInfoItem(body, Fcc("ICOP"), &s)) holder->SetValue("copyright", foundation::Value(s));
  if (FindInfoItem(body, Fcc("INAM"), &s)) holder->SetValue("title", foundation::Value(s));
  return 0;
}

// --- descriptor ---

namespace {

class WaveFormatDescriptor final : public AudioFileFormatDescriptor {
 public:
  WaveFormatDescriptor() : AudioFileFormatDescriptor(kWAVE) {}
  bool MatchesExtension(const std::string& e) override { return ExtensionIn(e, {"wav"}); }
  OSStatus CopyExtensions(foundation::Array* out) override {
    if (!out) return afstatus::kParam;
    *out = {foundation::Value("wav")};
    return 0;
  }
  OSStatus CopyTypeName(std::string* out) override { return LocalizedTypeName("WAVE", out); }
  OSStatus GetCatalogTypes(std::uint32_t* io_size, void* out) override {
    static const std::uint32_t kTypes[] = {kWAVE, Fcc(".WAV"), kRIFF};
    return CopyList(kTypes, 3, io_size, out);
  }
  OSStatus GetFormatCodes(std::uint32_t* io_size, void* out) override {
    static const std::uint32_t kCodes[] = {kFormatLinearPCM, kFormatULaw, kFormatALaw};
    return CopyList(kCodes, 3, io_size, out);
  }
  OSStatus GetStreamDescriptions(std::uint32_t format, std::uint32_t* io_size, void* out) override {
    if (format == kFormatLinearPCM) {
      AudioStreamBasicDescription d[6]{};
      const std::uint32_t bits[6] = {8, 16, 24, 32, 32, 64};
      const std::uint32_t flags[6] = {0x8, 0xC, 0xC, 0xC, 0x9, 0x9};
      for (int i = 0; i < 6; ++i) {
        d[i].mFormatID = kFormatLinearPCM;
        d[i].mFormatFlags = flags[i];
        d[i].mBitsPerChannel = bits[i];
        d[i].mFramesPerPacket = 1;
      }
      return CopyDescriptions(d, 6, io_size, out);
    }
    if (format == kFormatULaw || format == kFormatALaw) {
      AudioStreamBasicDescription d{};
      d.mFormatID = format;
      std::uint32_t size = sizeof d;
      AudioFormatGetProperty(Fcc("fmti"), 0, nullptr, &size, &d);
      return CopyDescriptions(&d, 1, io_size, out);
    }
    if (io_size) *io_size = 0;
    return afstatus::kUnsupportedDataFormat;
  }
  AudioFileFormatBase* NewFileObject() override { return new (std::nothrow) WaveFileObject; }
  bool AcceptsDataSource(DataSourceBase* source) override {
    std::uint8_t h[12];
    std::uint32_t got = 0;
    if (source->Read(0, kPositionFromStart, 0, 0, 12, h, &got) != 0 || got != 12) return false;
    return base::LoadBE<std::uint32_t>(h) == kRIFF && base::LoadBE<std::uint32_t>(h + 8) == kWAVE;
  }
};

}  // namespace

AudioFileFormatDescriptor* NewWaveFormatDescriptor() { return new WaveFormatDescriptor; }

}  // namespace pdx
