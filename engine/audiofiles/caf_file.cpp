#include "audiofiles/caf_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "audio/compat/audio_converter.h"
#include "audiofiles/aiff_file.h"
#include "audiofiles/format_registry.h"
#include "base/endian.h"

namespace pdx {

namespace {
constexpr std::uint32_t kCaff = Fcc("caff");
constexpr std::uint32_t kDesc = Fcc("desc");
constexpr std::uint32_t kData = Fcc("data");
constexpr std::uint32_t kPakt = Fcc("pakt");
constexpr std::uint32_t kFree = Fcc("free");
constexpr std::int64_t kMaxChunkRead = std::int64_t{1} << 28;

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  std::uint8_t x[4];
  base::StoreBE(x, v);
  b.insert(b.end(), x, x + 4);
}
void Put64(std::vector<std::uint8_t>& b, std::uint64_t v) {
  std::uint8_t x[8];
  base::StoreBE(x, v);
  b.insert(b.end(), x, x + 8);
}

// Decodes one variable-length integer; false when it runs past `end` or
// takes more than 5 bytes.
bool DecodeVariableLength(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t* out) {
  std::uint64_t v = 0;
  for (int i = 0; i < 5; ++i) {
    if (p >= end) return false;
    const std::uint8_t b = *p++;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      if (v > 0xFFFFFFFFull) return false;
      *out = static_cast<std::uint32_t>(v);
      return true;
    }
  }
  return false;
}

std::string Duration(double seconds) {
  char text[64];
  auto r = std::to_chars(text, text + sizeof text - 1, seconds, std::chars_format::fixed, 3);
  *r.ptr = 0;
  std::string s(text);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// One marker of a "mark" or "regn" chunk (28 bytes) to and from the list form.
void MarkerFromCaf(const std::uint8_t* p, AudioFileMarker* m, const CafStringTable* table) {
  *m = AudioFileMarker{};
  m->type = base::LoadBE<std::uint32_t>(p);
  m->frame_position = std::bit_cast<double>(base::LoadBE<std::uint64_t>(p + 4));
  m->marker_id = static_cast<std::int32_t>(base::LoadBE<std::uint32_t>(p + 12));
  std::memcpy(m->time, p + 16, 4);
  const std::uint32_t sub = base::LoadBE<std::uint32_t>(p + 20);
  std::memcpy(m->time + 4, &sub, 4);
  m->channel = static_cast<std::uint16_t>(base::LoadBE<std::uint32_t>(p + 24));
  if (table) {
    for (const auto& [id, text] : *table) {
      if (id == static_cast<std::uint32_t>(m->marker_id)) {
        m->name = new std::string(text);
        break;
      }
    }
  }
}

void MarkerToCaf(const AudioFileMarker& m, std::vector<std::uint8_t>& b) {
  Put32(b, m.type);
  Put64(b, std::bit_cast<std::uint64_t>(m.frame_position));
  Put32(b, static_cast<std::uint32_t>(m.marker_id));
  b.insert(b.end(), m.time, m.time + 4);
  std::uint32_t sub;
  std::memcpy(&sub, m.time + 4, 4);
  Put32(b, sub);
  Put32(b, m.channel);
}

void SetString(CafStringTable* table, std::uint32_t id, const std::string& text) {
  for (auto& [k, v] : *table) {
    if (k == id) {
      v = text;
      return;
    }
  }
  table->emplace_back(id, text);
}
}  // namespace

OSStatus FormatFromCafDesc(const std::uint8_t* d, AudioStreamBasicDescription* out) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = std::bit_cast<double>(base::LoadBE<std::uint64_t>(d));
  f.mFormatID = base::LoadBE<std::uint32_t>(d + 8);
  const std::uint32_t flags = base::LoadBE<std::uint32_t>(d + 12);
  f.mBytesPerPacket = base::LoadBE<std::uint32_t>(d + 16);
  f.mFramesPerPacket = base::LoadBE<std::uint32_t>(d + 20);
  f.mChannelsPerFrame = base::LoadBE<std::uint32_t>(d + 24);
  f.mBitsPerChannel = base::LoadBE<std::uint32_t>(d + 28);
  if (f.mFormatID == kFormatLinearPCM) {
    f.mFormatFlags = ((flags & 2) ? 0 : fmtflag::kBigEndian) |
                     ((flags & 1) ? fmtflag::kFloat : fmtflag::kSignedInteger) |
                     ((f.mBitsPerChannel % 8) ? fmtflag::kAlignedHigh : fmtflag::kPacked);
    f.mBytesPerFrame = f.mBytesPerPacket;
  } else {
    f.mFormatFlags = flags;
  }
  if (!(f.mSampleRate >= 0) || f.mChannelsPerFrame == 0) return afstatus::kInvalidFile;
  *out = f;
  return 0;
}

void CafDescFromFormat(const AudioStreamBasicDescription& f, std::uint8_t* d) {
  base::StoreBE(d, std::bit_cast<std::uint64_t>(f.mSampleRate));
  base::StoreBE(d + 8, f.mFormatID);
  std::uint32_t flags = f.mFormatFlags;
  if (f.mFormatID == kFormatLinearPCM) {
    flags = ((f.mFormatFlags & fmtflag::kBigEndian) ? 0u : 2u) | ((f.mFormatFlags & fmtflag::kFloat) ? 1u : 0u);
  }
  base::StoreBE(d + 12, flags);
  base::StoreBE(d + 16, f.mBytesPerPacket);
  base::StoreBE(d + 20, f.mFramesPerPacket);
  base::StoreBE(d + 24, f.mChannelsPerFrame);
  base::StoreBE(d + 28, f.mBitsPerChannel);
}

std::uint32_t EncodeVariableLength(std::uint32_t value, std::uint8_t* out) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  for (int i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(groups[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
  }
  return static_cast<std::uint32_t>(n);
}

CafFileObject::CafFileObject() : AudioFileFormatBase(kCaff) {}
CafFileObject::~CafFileObject() = default;

CafChunkRecord* CafFileObject::FindChunk(std::uint32_t type, std::uint32_t* out_position,
                                         std::uint32_t index) {
  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; i < chunks_.size(); ++i) {
    if (chunks_[i].type == type && seen++ == index) {
      if (out_position) *out_position = i;
      return &chunks_[i];
    }
  }
  return nullptr;
}

CafChunkRecord* CafFileObject::ChunkAt(std::uint32_t position) {
  return position < chunks_.size() ? &chunks_[position] : nullptr;
}

OSStatus CafFileObject::CountChunks(std::uint32_t type, std::uint32_t* out_count) {
  if (!out_count) return afstatus::kParam;
  *out_count = static_cast<std::uint32_t>(std::count_if(
      chunks_.begin(), chunks_.end(), [&](const CafChunkRecord& r) { return r.type == type; }));
  return 0;
}

std::int64_t CafFileObject::ValidFrameCount() {
  if (valid_frames_ >= 0 || data_format_.mFramesPerPacket == 0) return valid_frames_;
  std::int64_t frames = 0;
  if (__builtin_mul_overflow(GetPacketCount(), static_cast<std::int64_t>(data_format_.mFramesPerPacket), &frames)) {
    return INT64_MAX;  // a damaged count: no real file holds that many frames
  }
  return frames - priming_frames_ - remainder_frames_;
}

OSStatus CafFileObject::GetChunkSize(std::uint32_t type, std::uint32_t index, std::uint32_t* out_size) {
  CafChunkRecord* r = FindChunk(type, nullptr, index);
  if (!r) return afstatus::kInvalidChunk;
  if (out_size) *out_size = static_cast<std::uint32_t>(r->size);
  return 0;
}

OSStatus CafFileObject::ReadChunk(std::uint32_t type, std::uint32_t index, std::uint32_t* io_size,
                                  void* buffer) {
  if (!io_size || !buffer) return afstatus::kParam;
  CafChunkRecord* r = FindChunk(type, nullptr, index);
  if (!r) return afstatus::kInvalidChunk;
  if (r->size < 12) return afstatus::kInvalidFile;
  const std::int64_t data = r->size - 12;
  if (data > static_cast<std::int64_t>(*io_size)) return afstatus::kBadPropertySize;
  std::uint32_t got = 0;
  const OSStatus st = ReadAt(r->offset + 12, static_cast<std::uint32_t>(data), buffer, &got);
  *io_size = got;
  return st;
}

OSStatus CafFileObject::ReadWholeChunk(CafChunkRecord* r, std::vector<std::uint8_t>* out) {
  if (r->size < 12 || r->size - 12 > kMaxChunkRead) return afstatus::kInvalidFile;
  // A chunk that claims more than the file holds is damaged.
  std::int64_t file_size = 0;
  const OSStatus size_status = FileSize(&file_size);
  if (size_status != 0) return size_status;
  if (r->offset + r->size > file_size) return afstatus::kInvalidFile;
  out->assign(static_cast<std::size_t>(r->size - 12), 0);
  std::uint32_t got = 0;
  const OSStatus st = ReadAt(r->offset + 12, static_cast<std::uint32_t>(out->size()), out->data(), &got);
  if (st == afstatus::kEndOfFile) return afstatus::kInvalidFile;
  return st;
}

OSStatus CafFileObject::CountUserData(std::uint32_t id, std::uint32_t* out_count) {
  return CountChunks(id, out_count);
}
OSStatus CafFileObject::GetUserDataSize(std::uint32_t id, std::uint32_t index, std::uint32_t* out_size) {
  return GetChunkSize(id, index, out_size);
}
OSStatus CafFileObject::GetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t* io_size,
                                    void* out) {
  return ReadChunk(id, index, io_size, out);
}
OSStatus CafFileObject::SetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t size,
                                    const void* data) {
  if (!data && size) return afstatus::kParam;
  const OSStatus st = ReplaceChunk(id, index, size, data);
  return st == -1 ? AddChunk(id, size, data) : st;
}

OSStatus CafFileObject::ReadHeader(std::uint8_t permissions) {
  return (permissions & kAudioFileReadPermission) ? ParseFile() : 0;
}

OSStatus CafFileObject::ParseFile() {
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
  if (base::LoadBE<std::uint32_t>(h) != kCaff || base::LoadBE<std::uint16_t>(h + 4) != 1) {
    return afstatus::kInvalidFile;
  }
  if (file_size <= 8) return afstatus::kInvalidFile;
  bool have_desc = false, have_data = false, have_pakt = false;
  std::uint32_t last_type = 0;
  std::int64_t offset = 8;
  OSStatus result = 0;
  while (offset < file_size) {
    st = ReadAt(offset, 12, h);
    if (st == afstatus::kEndOfFile) break;
    if (st != 0) {
      result = st;
      break;
    }
    const std::uint32_t type = base::LoadBE<std::uint32_t>(h);
    const auto size = static_cast<std::int64_t>(base::LoadBE<std::uint64_t>(h + 4));
    // A size past the end of the file is recorded as running to its end.
    chunks_.push_back({type, size >= 0 ? std::min(size, file_size) + 12 : size, offset});
    last_type = type;
    if (type == kDesc) {
      std::uint8_t d[32];
      if (size < 32) {
        result = afstatus::kInvalidFile;
        break;
      }
      st = ReadAt(offset + 12, 32, d);
      if (st != 0) {
        result = st == afstatus::kEndOfFile ? afstatus::kInvalidFile : st;
        break;
      }
      AudioStreamBasicDescription f;
      st = FormatFromCafDesc(d, &f);
      if (st == 0) st = SetDataFormat(&f);
      if (st != 0) {
        result = st;
        break;
      }
      have_desc = true;
    } else if (type == kPakt) {
      have_pakt = true;
    } else if (type == kData) {
      std::uint8_t e[4];
      st = ReadAt(offset + 12, 4, e);
      if (st == afstatus::kEndOfFile) break;
      if (st != 0) {
        result = st;
        break;
      }
      edit_count_ = base::LoadBE<std::uint32_t>(e);
      data_offset_ = offset + 16;
      have_data = true;
      if (size < 0) {
        byte_count_ = file_size - (offset + 16);
        break;
      }
      // The audio ends where the chunk or the file does.
      byte_count_ = std::max<std::int64_t>(0, std::min(size - 4, file_size - (offset + 16)));
    }
    if (size < 0) break;
    if (size > file_size) break;  // a chunk past the end of the file: the walk ends
    offset += 12 + size;
  }
  optimized_ = last_type == kData ? 1 : 0;
  if (result != 0) return result;
  if (!have_desc || !have_data) return afstatus::kInvalidFile;
  if ((data_format_.mBytesPerPacket == 0 || data_format_.mFramesPerPacket == 0) && !have_pakt) {
    return afstatus::kInvalidFile;
  }
  if (data_format_.mBytesPerPacket != 0) {
    max_packet_size_ = data_format_.mBytesPerPacket;
    packet_count_ = byte_count_ / data_format_.mBytesPerPacket;
  }
  if (have_pakt) ReadPacketTable();
  return 0;
}

OSStatus CafFileObject::ReadPacketTable() {
  CafChunkRecord* r = FindChunk(kPakt, nullptr, 0);
  if (!r) return 0;
  const std::int64_t bytes = GetByteCount();
  packet_table_ = std::make_unique<PacketTable>();
  std::vector<std::uint8_t> data;
  OSStatus st = ReadWholeChunk(r, &data);
  if (st != 0) return st;
  if (data.size() < 24) return afstatus::kInvalidFile;
  const auto packets = static_cast<std::int64_t>(base::LoadBE<std::uint64_t>(data.data()));
  // Never more packets than audio bytes (a packet holds at least one).
  packet_count_ = std::clamp<std::int64_t>(packets, 0, std::max<std::int64_t>(bytes, 0));
  valid_frames_ = static_cast<std::int64_t>(base::LoadBE<std::uint64_t>(data.data() + 8));
  priming_frames_ = static_cast<std::int32_t>(base::LoadBE<std::uint32_t>(data.data() + 16));
  remainder_frames_ = static_cast<std::int32_t>(base::LoadBE<std::uint32_t>(data.data() + 20));
  const std::uint8_t* p = data.data() + 24;
  const std::uint8_t* end = data.data() + data.size();
  std::int64_t running = 0;
  st = 0;
  while (running < bytes && p < end && static_cast<std::int64_t>(packet_table_->size()) < packet_count_) {
    std::uint32_t size = 0, frames = 0;
    if (!DecodeVariableLength(p, end, &size) ||
        (data_format_.mFramesPerPacket == 0 && !DecodeVariableLength(p, end, &frames))) {
      st = afstatus::kInvalidPacket;
      break;
    }
    AppendPacket({running, frames, size, 0});
    running += size;
  }
  return st;
}

OSStatus CafFileObject::ReadPackets(AudioFileTags tags, std::uint32_t* out_bytes,
                                    AudioStreamPacketDescription* descriptions,
                                    std::int64_t start_packet, std::uint32_t* io_packets,
                                    const AudioFileCompletion* completion, void* buffer) {
  const OSStatus st = ReadPacketsWithTable(tags, out_bytes, descriptions, start_packet, io_packets, buffer);
  CallCompletion(completion);
  return st;
}

OSStatus CafFileObject::ReadPacketsWithTable(AudioFileTags tags, std::uint32_t* out_bytes,
                                             AudioStreamPacketDescription* descriptions,
                                             std::int64_t start_packet, std::uint32_t* io_packets,
                                             void* buffer) {
  if (data_format_.mBytesPerPacket != 0) {
    return AudioFileFormatBase::ReadPackets(tags, out_bytes, descriptions, start_packet, io_packets,
                                            nullptr, buffer);
  }
  if (!io_packets || *io_packets == 0) return afstatus::kUnspecified;
  if (!packet_table_) return afstatus::kInvalidFile;
  const auto& e = packet_table_->entries;
  if (start_packet < 0 || start_packet >= static_cast<std::int64_t>(e.size())) {
    if (out_bytes) *out_bytes = 0;
    *io_packets = 0;
    return afstatus::kEndOfFile;
  }
  const std::int64_t last = std::min<std::int64_t>(start_packet + *io_packets, static_cast<std::int64_t>(e.size())) - 1;
  const std::int64_t first_offset = e[start_packet].offset;
  const std::int64_t span = e[last].offset + e[last].byte_size - first_offset;
  if (span < 0 || span > 0xFFFFFFFFll) return afstatus::kParam;
  std::uint32_t bytes = static_cast<std::uint32_t>(span);
  OSStatus st = 0;
  if (buffer) {
    st = ReadBytes(tags, first_offset, &bytes, nullptr, buffer);
    if (st != 0 && st != afstatus::kEndOfFile) {
      if (out_bytes) *out_bytes = 0;
      *io_packets = 0;
      return st;
    }
  }
  if (out_bytes) *out_bytes = bytes;
  std::uint32_t described = 0;
  std::int64_t running = 0;
  for (std::int64_t i = start_packet; i <= last; ++i) {
    if (e[i].offset + e[i].byte_size > first_offset + bytes) break;
    if (descriptions) {
      descriptions[described] = {buffer ? running : e[i].offset, e[i].frames, e[i].byte_size};
    }
    running += e[i].byte_size;
    ++described;
  }
  *io_packets = described;
  return st;
}

OSStatus CafFileObject::GetPropertyInfo(std::uint32_t code, std::uint32_t* out_size,
                                        std::uint32_t* out_writable) {
  switch (code) {
    case Fcc("chid"): {
      std::set<std::uint32_t> types;
      for (const auto& r : chunks_) types.insert(r.type);
      if (out_size) *out_size = static_cast<std::uint32_t>(4 * types.size());
      if (out_writable) *out_writable = 0;
      return 0;
    }
    case Fcc("pnfo"):
      if (out_size) *out_size = 16;
      if (out_writable) *out_writable = 1;
      return 0;
    case Fcc("#frm"):
      if (out_size) *out_size = 8;
      if (out_writable) *out_writable = 1;
      return 0;
    default: return AudioFileFormatBase::GetPropertyInfo(code, out_size, out_writable);
  }
}

OSStatus CafFileObject::GetProperty(std::uint32_t code, std::uint32_t* io_size, void* out) {
  if (!io_size) return afstatus::kParam;
  switch (code) {
    case Fcc("chid"): {
      if (!out) return afstatus::kParam;
      std::set<std::uint32_t> types;
      for (const auto& r : chunks_) types.insert(r.type);
      std::uint32_t i = 0;
      for (std::uint32_t t : types) {
        if (i >= *io_size / 4) break;
        std::memcpy(static_cast<std::uint8_t*>(out) + 4 * i++, &t, 4);
      }
      return 0;
    }
    case Fcc("pnfo"): {
      if (!out || *io_size < 16) return afstatus::kBadPropertySize;
      const std::int64_t valid = ValidFrameCount();
      std::memcpy(out, &valid, 8);
      std::memcpy(static_cast<std::uint8_t*>(out) + 8, &priming_frames_, 4);
      std::memcpy(static_cast<std::uint8_t*>(out) + 12, &remainder_frames_, 4);
      *io_size = 16;
      return 0;
    }
    case Fcc("#frm"): {
      if (!out) return afstatus::kParam;
      *io_size = 8;
      const std::int64_t valid = ValidFrameCount();
      std::memcpy(out, &valid, 8);
      return 0;
    }
    default: return AudioFileFormatBase::GetProperty(code, io_size, out);
  }
}

OSStatus CafFileObject::SetProperty(std::uint32_t code, std::uint32_t size, const void* data) {
  if (code != Fcc("pnfo")) return AudioFileFormatBase::SetProperty(code, size, data);
  if (!data || size < 16) return afstatus::kBadPropertySize;
  std::int64_t valid;
  std::int32_t priming, remainder;
  std::memcpy(&valid, data, 8);
  std::memcpy(&priming, static_cast<const std::uint8_t*>(data) + 8, 4);
  std::memcpy(&remainder, static_cast<const std::uint8_t*>(data) + 12, 4);
  if (valid + priming + remainder != ValidFrameCount() + priming_frames_ + remainder_frames_) {
    return afstatus::kParam;
  }
  valid_frames_ = valid;
  priming_frames_ = priming;
  remainder_frames_ = remainder;
  return 0;
}

// --- writing ---

OSStatus CafFileObject::CreateAtPath(const char* path, const AudioStreamBasicDescription* format,
                                     std::uint32_t reserved, std::uint8_t permissions) {
  OSStatus st = AudioFileFormatBase::CreateAtPath(path, format, reserved, permissions);
  if (st != 0) return st;
  st = SetDataFormat(format);
  if (st != 0) return st;
  return WriteNewHeader(format, 0);
}

OSStatus CafFileObject::WriteChunkHeader(CafChunkRecord* r, std::uint32_t*) {
  std::uint8_t h[12];
  base::StoreBE(h, r->type);
  base::StoreBE(h + 4, static_cast<std::uint64_t>(r->size >= 12 ? r->size - 12 : r->size));
  return WriteAt(r->offset, 12, h);
}

OSStatus CafFileObject::WriteChunkData(CafChunkRecord* r, const void* data, std::uint32_t* out_written) {
  const std::int64_t n = r->size - 12;
  if (n < 0 || n > 0xFFFFFFFFll) return afstatus::kParam;
  const OSStatus st = n ? WriteAt(r->offset + 12, static_cast<std::uint32_t>(n), data) : 0;
  if (out_written) *out_written = st == 0 ? static_cast<std::uint32_t>(n) : 0;
  return st;
}

OSStatus CafFileObject::WriteNewHeader(const AudioStreamBasicDescription* format, std::uint32_t) {
  if (!format) return afstatus::kParam;
  chunks_.clear();
  std::uint8_t header[8] = {};
  base::StoreBE(header, kCaff);
  base::StoreBE(header + 4, std::uint16_t{1});
  OSStatus st = WriteAt(0, 8, header);
  if (st != 0) return st;
  chunks_.push_back({kDesc, 44, 8});
  st = WriteChunkHeader(&chunks_.back(), nullptr);
  if (st != 0) return st;
  std::uint8_t desc[32];
  CafDescFromFormat(*format, desc);
  st = WriteAt(20, 32, desc);
  if (st != 0) return st;
  chunks_.push_back({kFree, 4028, 52});
  st = WriteChunkHeader(&chunks_.back(), nullptr);
  if (st != 0) return st;
  chunks_.push_back({kData, 12, 4080});
  st = WriteChunkHeader(&chunks_.back(), nullptr);
  if (st != 0) return st;
  edit_count_ = 0;
  std::uint8_t e[4] = {};
  st = WriteAt(4092, 4, e);
  if (st != 0) return st;
  optimized_ = 1;
  data_offset_ = 4096;
  byte_count_ = packet_count_ = 0;
  max_packet_size_ = format->mBytesPerPacket;
  // The data chunk's size field counts its edit count: written at the
  // next size update, at the latest when the file is closed.
  sizes_dirty_ = 1;
  return 0;
}

OSStatus CafFileObject::SetDataFormatFromProperty(const AudioStreamBasicDescription* format) {
  OSStatus st = AudioFileFormatBase::SetDataFormatFromProperty(format);
  if (st != 0) return st;
  CafChunkRecord* d = FindChunk(kDesc, nullptr, 0);
  if (!d) return afstatus::kInvalidFile;
  std::uint8_t desc[32];
  CafDescFromFormat(*format, desc);
  return WriteAt(d->offset + 12, 32, desc);
}

OSStatus CafFileObject::UpdateSizesInHeader() {
  std::uint32_t position = 0;
  CafChunkRecord* d = FindChunk(kData, &position, 0);
  if (!d) return 0;
  const std::int64_t b = GetByteCount();
  const std::int64_t surplus = d->size > b + 16 ? d->size - (b + 16) : 0;
  d->size = b + 16;
  OSStatus st = WriteChunkHeader(d, nullptr);
  if (st != 0) return st;
  if (surplus != 0) {
    ShiftChunksDown(position, surplus);
    std::int64_t size = 0;
    st = FileSize(&size);
    if (st != 0) return st;
    st = data_source_->SetSize(size - surplus);
    if (st != 0) return st;
  }
  WriteEditCount();
  WritePacketTable();
  return 0;
}

OSStatus CafFileObject::WriteEditCount() {
  if (!edit_count_dirty_) return 0;
  CafChunkRecord* d = FindChunk(kData, nullptr, 0);
  if (!d) return afstatus::kInvalidFile;
  std::uint8_t e[4];
  base::StoreBE(e, edit_count_ + 1);
  return WriteAt(d->offset + 12, 4, e);
}

OSStatus CafFileObject::WritePacketTable() {
  if (data_format_.mBytesPerPacket != 0 && priming_frames_ == 0 && remainder_frames_ == 0) return 0;
  PacketTable* table = GetPacketTable(data_format_.mBytesPerPacket == 0 || data_format_.mFramesPerPacket == 0);
  std::vector<std::uint8_t> data;
  Put64(data, static_cast<std::uint64_t>(GetPacketCount()));
  Put64(data, static_cast<std::uint64_t>(ValidFrameCount()));
  Put32(data, static_cast<std::uint32_t>(priming_frames_));
  Put32(data, static_cast<std::uint32_t>(remainder_frames_));
  if (table && (data_format_.mBytesPerPacket == 0 || data_format_.mFramesPerPacket == 0)) {
    for (const auto& e : table->entries) {
      std::uint8_t v[5];
      data.insert(data.end(), v, v + EncodeVariableLength(e.byte_size, v));
      if (data_format_.mFramesPerPacket == 0) data.insert(data.end(), v, v + EncodeVariableLength(e.frames, v));
      max_packet_size_ = std::max(max_packet_size_, e.byte_size);
    }
  }
  return SetChunk(kPakt, static_cast<std::int64_t>(data.size()), data.data());
}

CafChunkRecord* CafFileObject::FindBestFreeChunk(std::int64_t total, std::uint32_t* out_position) {
  CafChunkRecord* best = nullptr;
  std::uint32_t best_surplus = 0;
  for (std::uint32_t i = 0; i < chunks_.size(); ++i) {
    CafChunkRecord& r = chunks_[i];
    if (r.type != kFree || r.size < total) continue;
    const std::int64_t s = r.size - total;
    if (s != 0 && s <= 12) continue;
    if (s > 0x7FFFFFFF) continue;
    const auto surplus = static_cast<std::uint32_t>(s);
    if (!best || surplus < best_surplus) {
      best = &r;
      best_surplus = surplus;
      if (out_position) *out_position = i;
    }
  }
  return best;
}

OSStatus CafFileObject::AddChunk(std::uint32_t type, std::uint32_t data_size, const void* data) {
  const std::int64_t total = static_cast<std::int64_t>(data_size) + 12;
  std::uint32_t position = 0;
  CafChunkRecord* free_chunk = FindBestFreeChunk(total, &position);
  if (free_chunk && free_chunk->size == total) {
    free_chunk->type = type;
    OSStatus st = WriteChunkHeader(free_chunk, nullptr);
    return st == 0 ? WriteChunkData(free_chunk, data, nullptr) : st;
  }
  if (free_chunk) {
    CafChunkRecord added{type, total, free_chunk->offset};
    free_chunk->size -= total;
    free_chunk->offset += total;
    OSStatus st = WriteChunkHeader(free_chunk, nullptr);
    if (st == 0) st = WriteChunkHeader(&added, nullptr);
    if (st == 0) st = WriteChunkData(&added, data, nullptr);
    if (st != 0) return st;
    chunks_.insert(chunks_.begin() + position, added);
    return 0;
  }
  std::int64_t file_size = 0;
  OSStatus st = FileSize(&file_size);
  if (st != 0) return st;
  chunks_.push_back({type, total, file_size});
  CafChunkRecord added = chunks_.back();
  st = WriteChunkHeader(&added, nullptr);
  if (st == 0) st = WriteChunkData(&added, data, nullptr);
  if (st != 0) return st;
  optimized_ = 0;
  return 0;
}

OSStatus CafFileObject::SetChunk(std::uint32_t type, std::int64_t data_size, const void* data) {
  if (data_size < 0 || data_size > 0xFFFFFFFFll) return afstatus::kParam;
  const OSStatus st = ReplaceChunk(type, 0, data_size, data);
  return st == -1 ? AddChunk(type, static_cast<std::uint32_t>(data_size), data) : st;
}

void CafFileObject::MergeFreeChunks() {
  std::vector<CafChunkRecord> merged;
  for (const auto& r : chunks_) {
    if (r.type == kFree && !merged.empty() && merged.back().type == kFree) {
      merged.back().size += r.size;
    } else {
      merged.push_back(r);
    }
  }
  chunks_ = std::move(merged);
}

OSStatus CafFileObject::ReplaceChunk(std::uint32_t type, std::uint32_t index, std::int64_t data_size,
                                     const void* data) {
  CafChunkRecord* r = FindChunk(type, nullptr, index);
  if (!r) return -1;
  if (r->size == data_size + 12) {
    OSStatus st = WriteChunkHeader(r, nullptr);
    return st == 0 ? WriteChunkData(r, data, nullptr) : st;
  }
  r->type = kFree;
  const OSStatus st = WriteChunkHeader(r, nullptr);
  if (st != 0) return st;
  MergeFreeChunks();
  return AddChunk(type, static_cast<std::uint32_t>(data_size), data);
}

std::int64_t CafFileObject::HeaderImageSize() {
  std::int64_t h = 8;
  for (const auto& r : chunks_) {
    if (r.type != kFree && r.type != kData) h += r.size;
  }
  return h;
}

void CafFileObject::MoveFileBytes(std::int64_t from, std::int64_t to, std::int64_t count) {
  constexpr std::int64_t kBlock = 1 << 20;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.assign(kBlock, 0);
  } catch (const std::bad_alloc&) {
    ThrowStatus(afstatus::kUnspecified);
  }
  auto move_block = [&](std::int64_t at, std::int64_t n) {
    OSStatus st = ReadAt(from + at, static_cast<std::uint32_t>(n), buffer.data());
    if (st != 0) ThrowStatus(st);
    st = WriteAt(to + at, static_cast<std::uint32_t>(n), buffer.data());
    if (st != 0) ThrowStatus(st);
  };
  if (to > from) {
    for (std::int64_t left = count; left > 0;) {
      const std::int64_t n = std::min(left, kBlock);
      left -= n;
      move_block(left, n);
    }
  } else {
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t n = std::min(count - done, kBlock);
      move_block(done, n);
      done += n;
    }
  }
}

void CafFileObject::ShiftChunksDown(std::uint32_t position, std::int64_t delta) {
  for (std::uint32_t i = position + 1; i < chunks_.size(); ++i) {
    CafChunkRecord& r = chunks_[i];
    if (r.size < 0 || r.size >= (std::int64_t{1} << 32)) ThrowStatus(afstatus::kUnspecified);
    std::vector<std::uint8_t> buffer;
    try {
      buffer.assign(static_cast<std::size_t>(r.size), 0);
    } catch (const std::bad_alloc&) {
      ThrowStatus(afstatus::kUnspecified);
    }
    std::uint32_t got = 0;
    OSStatus st = ReadAt(r.offset, static_cast<std::uint32_t>(r.size), buffer.data(), &got);
    if (st == afstatus::kEndOfFile) ThrowStatus(afstatus::kUnspecified);
    if (st != 0) ThrowStatus(st);
    r.offset -= delta;
    st = WriteAt(r.offset, static_cast<std::uint32_t>(r.size), buffer.data());
    if (st != 0) ThrowStatus(st);
  }
}

OSStatus CafFileObject::Optimize() {
  try {
    const std::int64_t h = HeaderImageSize();
    std::int64_t file_size = 0;
    OSStatus size_status = FileSize(&file_size);
    if (size_status != 0) return size_status;
    if (h > kMaxChunkRead || h > file_size) return afstatus::kInvalidFile;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(h), 0);
    OSStatus st = ReadAt(0, 8, image.data());
    if (st != 0) ThrowStatus(st);
    std::vector<CafChunkRecord> list;
    std::int64_t at = 8;
    for (const auto& r : chunks_) {
      if (r.type == kFree || r.type == kData) continue;
      st = ReadAt(r.offset, static_cast<std::uint32_t>(r.size), image.data() + at);
      if (st != 0) ThrowStatus(st);
      list.push_back({r.type, r.size, at});
      at += r.size;
    }
    CafChunkRecord* data = FindChunk(kData, nullptr, 0);
    if (!data) return 0;
    if (data->size < 12) return afstatus::kInvalidFile;
    std::int64_t p = 4080;
    while (p < h) p += 4096;
    if (p - h < 12) p += 4096;
    st = data_source_->SetSize(p + data->size);
    if (st != 0) return st;
    if (data->offset != p) MoveFileBytes(data->offset, p, data->size);
    st = WriteAt(0, static_cast<std::uint32_t>(h), image.data());
    if (st != 0) return st;
    if (p - h >= 12) {
      CafChunkRecord free_chunk{kFree, p - h, h};
      st = WriteChunkHeader(&free_chunk, nullptr);
      if (st != 0) ThrowStatus(st);
      list.push_back(free_chunk);
    }
    list.push_back({kData, data->size, p});
    chunks_ = std::move(list);
    data_offset_ = p + 16;
    optimized_ = 1;
    return 0;
  } catch (const AudioFileStatusError& e) {
    return e.status;
  }
}

OSStatus CafFileObject::WritePacketsWithTable(AudioFileTags tags, std::uint32_t bytes,
                                              const AudioStreamPacketDescription* descriptions,
                                              std::int64_t start_packet, std::uint32_t* io_packets,
                                              const AudioFileCompletion* completion, const void* buffer) {
  edit_count_dirty_ = 1;
  if (data_format_.mBytesPerPacket != 0) {
    return AudioFileFormatBase::WritePackets(tags, bytes, descriptions, start_packet, io_packets,
                                             completion, buffer);
  }
  if (!io_packets || !buffer) return afstatus::kUnspecified;
  PacketTable* table = GetPacketTable(false);
  const std::int64_t entries = table ? static_cast<std::int64_t>(table->size()) : 0;
  if (!descriptions || start_packet != entries) return afstatus::kInvalidPacket;
  table = GetPacketTable(true);
  std::int64_t position = table->entries.empty()
                              ? descriptions[0].mStartOffset
                              : table->entries.back().offset + table->entries.back().byte_size +
                                    descriptions[0].mStartOffset;
  const auto* src = static_cast<const std::uint8_t*>(buffer);
  std::int64_t frames = 0, written = 0;
  std::uint32_t largest = 0, used = 0;
  OSStatus st = 0;
  for (std::uint32_t i = 0; i < *io_packets; ++i) {
    const std::uint32_t size = descriptions[i].mDataByteSize;
    if (static_cast<std::uint64_t>(used) + size > bytes) break;
    const std::uint32_t f = data_format_.mFramesPerPacket ? data_format_.mFramesPerPacket
                                                          : descriptions[i].mVariableFramesInPacket;
    st = WriteAt(data_offset_ + position, size, src + used);
    AppendPacket({position, f, size, 0});
    position += size;
    used += size;
    frames += f;
    written += size;
    largest = std::max(largest, size);
  }
  const auto count = static_cast<std::uint32_t>(table->size() - static_cast<std::size_t>(entries));
  packet_count_ = start_packet + count;
  max_packet_size_ = std::max(max_packet_size_, largest);
  valid_frames_ = valid_frames_ < 0 ? frames : valid_frames_ + frames;
  sizes_dirty_ = 1;
  *io_packets = count;
  byte_count_ += written;
  CallCompletion(completion);
  return st;
}

// --- metadata ---

OSStatus CafFileObject::GetMagicCookieInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  CafChunkRecord* r = FindChunk(Fcc("kuki"), nullptr, 0);
  if (out_size) *out_size = r ? static_cast<std::uint32_t>(r->size - 12) : 0;
  if (out_writable) *out_writable = 1;
  return 0;
}

OSStatus CafFileObject::GetMagicCookie(std::uint32_t* io_size, void* out) {
  if (!io_size) return afstatus::kParam;
  if (!FindChunk(Fcc("kuki"), nullptr, 0)) {
    *io_size = 0;
    return afstatus::kInvalidChunk;
  }
  return ReadChunk(Fcc("kuki"), 0, io_size, out);
}

OSStatus CafFileObject::SetMagicCookie(std::uint32_t size, const void* data) {
  if (!data && size) return afstatus::kParam;
  OSStatus st = SetChunk(Fcc("kuki"), size, data);
  if (st != 0) return st;
  AudioStreamBasicDescription d = data_format_;
  std::uint32_t dsize = sizeof d;
  st = AudioFormatGetProperty(Fcc("fmti"), size, data, &dsize, &d);
  if (st == 0) SetDataFormat(&d);
  return st;
}

OSStatus CafFileObject::GetChannelLayoutInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_writable) *out_writable = 1;
  CafChunkRecord* r = FindChunk(Fcc("chan"), nullptr, 0);
  if (out_size) *out_size = r ? static_cast<std::uint32_t>(r->size - 12) : 0;
  return r ? 0 : afstatus::kInvalidChunk;
}

OSStatus CafFileObject::GetChannelLayout(std::uint32_t* io_size, void* out) {
  if (!io_size) return afstatus::kParam;
  if (!FindChunk(Fcc("chan"), nullptr, 0)) {
    *io_size = 0;
    return afstatus::kInvalidChunk;
  }
  const OSStatus st = ReadChunk(Fcc("chan"), 0, io_size, out);
  if (st == 0) SwapChannelLayoutFromBig(out, *io_size & ~3u);
  return st;
}

OSStatus CafFileObject::SetChannelLayout(std::uint32_t size, const void* data) {
  if (!data || size < 12) return afstatus::kParam;
  std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(data),
                                 static_cast<const std::uint8_t*>(data) + size);
  SwapChannelLayoutToBig(copy.data(), size & ~3u);
  return SetChunk(Fcc("chan"), size, copy.data());
}

OSStatus CafFileObject::ReadStringsChunk(CafStringTable* table) {
  CafChunkRecord* r = FindChunk(Fcc("strg"), nullptr, 0);
  if (!r) return 0;
  std::vector<std::uint8_t> data;
  const OSStatus st = ReadWholeChunk(r, &data);
  if (st != 0) return st;
  table->clear();
  if (data.size() < 4) return afstatus::kInvalidFile;
  const std::uint64_t count = base::LoadBE<std::uint32_t>(data.data());
  if (4 + 12 * count > data.size()) return afstatus::kInvalidFile;
  const std::size_t strings = 4 + 12 * count;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint32_t id = base::LoadBE<std::uint32_t>(data.data() + 4 + 12 * i);
    const std::uint64_t start = base::LoadBE<std::uint64_t>(data.data() + 8 + 12 * i);
    if (start >= data.size() - strings) continue;
    const auto* text = reinterpret_cast<const char*>(data.data() + strings + start);
    const std::size_t max = data.size() - strings - start;
    table->emplace_back(id, std::string(text, strnlen(text, max)));
  }
  return 0;
}

OSStatus CafFileObject::WriteStringsChunk(const CafStringTable& table) {
  std::vector<std::uint8_t> data;
  Put32(data, static_cast<std::uint32_t>(table.size()));
  std::uint64_t start = 0;
  for (const auto& [id, text] : table) {
    Put32(data, id);
    Put64(data, start);
    start += text.size() + 1;
  }
  for (const auto& [id, text] : table) {
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
  }
  return SetChunk(Fcc("strg"), static_cast<std::int64_t>(data.size()), data.data());
}

OSStatus CafFileObject::GetMarkerListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_writable) *out_writable = 1;
  CafChunkRecord* r = FindChunk(Fcc("mark"), nullptr, 0);
  if (!out_size) return 0;
  if (!r) {
    *out_size = 0;
    return 0;
  }
  std::uint8_t count[4];
  const OSStatus st = ReadAt(r->offset + 16, 4, count);
  if (st != 0) return st;
  const std::uint64_t fit = r->size >= 20 ? static_cast<std::uint64_t>(r->size - 20) / 28 : 0;
  *out_size = MarkerListSize(static_cast<std::uint32_t>(std::min<std::uint64_t>(base::LoadBE<std::uint32_t>(count), fit)));
  return 0;
}

OSStatus CafFileObject::GetMarkerList(std::uint32_t* io_size, void* out) { return ReadMarkers(io_size, out, true); }

OSStatus CafFileObject::ReadMarkers(std::uint32_t* io_size, void* out, bool with_names) {
  if (!io_size || !out) return afstatus::kParam;
  const std::uint32_t capacity = *io_size;
  *io_size = 0;
  CafChunkRecord* r = FindChunk(Fcc("mark"), nullptr, 0);
  if (!r) return 0;
  std::vector<std::uint8_t> data;
  OSStatus st = ReadWholeChunk(r, &data);
  if (st != 0) return st;
  if (data.size() < 8) return afstatus::kInvalidFile;
  std::uint32_t count = std::min<std::uint32_t>(base::LoadBE<std::uint32_t>(data.data() + 4),
                                                static_cast<std::uint32_t>((data.size() - 8) / 28));
  count = std::min(count, capacity >= kMarkerListHeader ? (capacity - kMarkerListHeader) / kMarkerSize : 0u);
  auto* list = static_cast<AudioFileMarkerList*>(out);
  list->time_type = base::LoadBE<std::uint32_t>(data.data());
  list->count = count;
  CafStringTable table;
  const bool names = with_names && ReadStringsChunk(&table) == 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    MarkerFromCaf(data.data() + 8 + 28 * i, &list->markers[i], names ? &table : nullptr);
  }
  *io_size = MarkerListSize(count);
  return 0;
}

OSStatus CafFileObject::SetMarkerList(std::uint32_t size, const void* data) {
  if (!data || size < kMarkerListHeader) return afstatus::kParam;
  CafStringTable table;
  OSStatus st = ReadStringsChunk(&table);
  if (st != 0) return st;
  const auto* list = static_cast<const AudioFileMarkerList*>(data);
  const std::uint32_t count = std::min(list->count, (size - kMarkerListHeader) / kMarkerSize);
  bool named = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (list->markers[i].name) {
      SetString(&table, static_cast<std::uint32_t>(list->markers[i].marker_id),
                *static_cast<const std::string*>(list->markers[i].name));
      named = true;
    }
  }
  if (named || !table.empty()) {
    st = WriteStringsChunk(table);
    if (st != 0) return st;
  }
  std::vector<std::uint8_t> chunk;
  Put32(chunk, list->time_type);
  Put32(chunk, count);
  for (std::uint32_t i = 0; i < count; ++i) MarkerToCaf(list->markers[i], chunk);
  return SetChunk(Fcc("mark"), static_cast<std::int64_t>(chunk.size()), chunk.data());
}

OSStatus CafFileObject::GetRegionListInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_writable) *out_writable = 1;
  if (!out_size) return 0;
  *out_size = 0;
  CafChunkRecord* r = FindChunk(Fcc("regn"), nullptr, 0);
  if (!r) return 0;
  std::vector<std::uint8_t> data;
  const OSStatus st = ReadWholeChunk(r, &data);
  if (st != 0) return st;
  if (data.size() < 8) return afstatus::kInvalidFile;
  std::uint64_t total = kRegionListHeader;
  std::size_t at = 8;
  for (std::uint32_t i = 0, n = base::LoadBE<std::uint32_t>(data.data() + 4); i < n; ++i) {
    if (at + 12 > data.size()) break;
    const std::uint32_t markers = base::LoadBE<std::uint32_t>(data.data() + at + 8);
    if (at + 12 + 28ull * markers > data.size()) break;
    total += RegionSize(markers);
    at += 12 + 28ull * markers;
  }
  *out_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
  return 0;
}

OSStatus CafFileObject::GetRegionList(std::uint32_t* io_size, void* out) { return ReadRegions(io_size, out, true); }

OSStatus CafFileObject::ReadRegions(std::uint32_t* io_size, void* out, bool with_names) {
  if (!io_size || !out) return afstatus::kParam;
  const std::uint32_t capacity = *io_size;
  *io_size = 0;
  CafChunkRecord* r = FindChunk(Fcc("regn"), nullptr, 0);
  if (!r) return 0;
  if (capacity < kRegionListHeader) return afstatus::kBadPropertySize;
  std::vector<std::uint8_t> data;
  OSStatus st = ReadWholeChunk(r, &data);
  if (st != 0) return st;
  if (data.size() < 8) return afstatus::kInvalidFile;
  auto* list = static_cast<AudioFileRegionList*>(out);
  list->time_type = base::LoadBE<std::uint32_t>(data.data());
  const std::uint32_t n = base::LoadBE<std::uint32_t>(data.data() + 4);
  CafStringTable table;
  const bool names = with_names && ReadStringsChunk(&table) == 0;
  std::size_t at = 8;
  std::uint32_t used = kRegionListHeader, delivered = 0;
  for (; delivered < n; ++delivered) {
    if (at + 12 > data.size()) break;
    const std::uint32_t markers = base::LoadBE<std::uint32_t>(data.data() + at + 8);
    if (at + 12 + 28ull * markers > data.size()) break;
    if (static_cast<std::uint64_t>(used) + RegionSize(markers) > capacity) break;
    auto* region = reinterpret_cast<AudioFileRegion*>(static_cast<std::uint8_t*>(out) + used);
    region->region_id = base::LoadBE<std::uint32_t>(data.data() + at);
    region->name = nullptr;
    if (names) {
      for (const auto& [id, text] : table) {
        if (id == region->region_id) {
          region->name = new std::string(text);
          break;
        }
      }
    }
    region->flags = base::LoadBE<std::uint32_t>(data.data() + at + 4);
    region->count = markers;
    for (std::uint32_t m = 0; m < markers; ++m) {
      MarkerFromCaf(data.data() + at + 12 + 28 * m, &region->markers[m], names ? &table : nullptr);
    }
    used += RegionSize(markers);
    at += 12 + 28ull * markers;
  }
  list->count = delivered;
  *io_size = used;
  return 0;
}

OSStatus CafFileObject::SetRegionList(std::uint32_t size, const void* data) {
  if (!data || size < kRegionListHeader) return afstatus::kParam;
  CafStringTable table;
  OSStatus st = ReadStringsChunk(&table);
  if (st != 0) return st;
  const auto* list = static_cast<const AudioFileRegionList*>(data);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::vector<std::uint8_t> chunk;
  Put32(chunk, list->time_type);
  Put32(chunk, 0);
  std::uint32_t used = kRegionListHeader, count = 0;
  for (std::uint32_t i = 0; i < list->count; ++i) {
    if (used + kRegionHeader > size) break;
    const auto* region = reinterpret_cast<const AudioFileRegion*>(bytes + used);
    if (static_cast<std::uint64_t>(used) + RegionSize(region->count) > size) break;
    if (region->name) SetString(&table, region->region_id, *static_cast<const std::string*>(region->name));
    Put32(chunk, region->region_id);
    Put32(chunk, region->flags);
    Put32(chunk, region->count);
    for (std::uint32_t m = 0; m < region->count; ++m) {
      const AudioFileMarker& marker = region->markers[m];
      if (marker.name) SetString(&table, static_cast<std::uint32_t>(marker.marker_id), *static_cast<const std::string*>(marker.name));
      MarkerToCaf(marker, chunk);
    }
    used += RegionSize(region->count);
    ++count;
  }
  base::StoreBE(chunk.data() + 4, count);
  st = WriteStringsChunk(table);
  if (st != 0) return st;
  return SetChunk(Fcc("regn"), static_cast<std::int64_t>(chunk.size()), chunk.data());
}

OSStatus CafFileObject::GetInfoDictionaryInfo(std::uint32_t* out_size, std::uint32_t* out_writable) {
  if (out_size) *out_size = sizeof(void*);
  if (out_writable) *out_writable = 1;
  return 0;
}

OSStatus CafFileObject::GetInfoDictionary(PropertyDictionary* holder) {
  if (!holder) return 0;
  if (CafChunkRecord* r = FindChunk(Fcc("info"), nullptr, 0)) {
    std::vector<std::uint8_t> data;
    if (ReadWholeChunk(r, &data) == 0 && data.size() >= 4) {
      const std::uint32_t count = base::LoadBE<std::uint32_t>(data.data());
      std::size_t at = 4;
      auto next = [&](std::string* out) {
        if (at >= data.size()) return false;
        const auto* p = reinterpret_cast<const char*>(data.data() + at);
        const std::size_t n = strnlen(p, data.size() - at);
        *out = std::string(p, n);
        at += n + 1;
        return true;
      };
      for (std::uint32_t i = 0; i < count; ++i) {
        std::string key, value;
        if (!next(&key) || !next(&value)) break;
        if (!key.empty() && !value.empty()) holder->SetValue(key, foundation::Value(value));
      }
    }
  }
  double seconds = 0;
  bool have = false;
  if (data_format_.mSampleRate > 0) {
    if (CafChunkRecord* p = FindChunk(kPakt, nullptr, 0)) {
      std::uint8_t v[8];
      if (p->size >= 28 && ReadAt(p->offset + 12 + 8, 8, v) == 0) {
        seconds = static_cast<double>(static_cast<std::int64_t>(base::LoadBE<std::uint64_t>(v))) / data_format_.mSampleRate;
        have = true;
      }
    }
    if (!have) {
      seconds = static_cast<double>(GetPacketCount()) * data_format_.mFramesPerPacket / data_format_.mSampleRate;
    }
    holder->SetValue("approximate duration in seconds", foundation::Value(Duration(seconds)));
  }
  return 0;
}

OSStatus CafFileObject::SetInfoDictionary(PropertyDictionary* holder) {
  if (!holder || !holder->dictionary()) return afstatus::kParam;
  std::vector<std::uint8_t> data;
  std::uint32_t count = 0;
  Put32(data, 0);
  for (const auto& [key, value] : *holder->dictionary()) {
    if (value.type() != foundation::Value::Type::kString) continue;
    data.insert(data.end(), key.begin(), key.end());
    data.push_back(0);
    const std::string& text = value.as_string();
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
    ++count;
  }
  base::StoreBE(data.data(), count);
  return SetChunk(Fcc("info"), static_cast<std::int64_t>(data.size()), data.data());
}

// --- dumps ---

OSStatus CafFileObject::DumpChunkList() {
  std::printf("chunks size %lu\n", static_cast<unsigned long>(chunks_.size()));
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    char t[5];
    for (int k = 0; k < 4; ++k) t[k] = static_cast<char>(chunks_[i].type >> (24 - 8 * k));
    t[4] = 0;
    std::printf("cki %2lu %08lX %4.4s %8lld %8lld\n", static_cast<unsigned long>(i),
                static_cast<unsigned long>(chunks_[i].type), t,
                static_cast<long long>(chunks_[i].size - 12), static_cast<long long>(chunks_[i].offset));
  }
  return 0;
}

OSStatus CafFileObject::DumpChunksOnDisk() {
  std::int64_t file_size = 0;
  OSStatus st = FileSize(&file_size);
  if (st != 0) return st;
  std::int64_t offset = 8;
  for (int n = 1; offset < file_size; ++n) {
    std::uint8_t h[12], first[4], last[4];
    std::memset(first, 0x99, 4);
    std::memset(last, 0x99, 4);
    if (ReadAt(offset, 12, h) != 0) break;
    const auto size = static_cast<std::int64_t>(base::LoadBE<std::uint64_t>(h + 4));
    ReadAt(offset + 12, 4, first);
    ReadAt(offset + size + 8, 4, last);
    char t[5];
    std::memcpy(t, h, 4);
    t[4] = 0;
    std::printf("dck %2d %08X %4.4s %8lld %8lld %8lld  %02X %02X %02X %02X   %02X %02X %02X %02X\n", n,
                base::LoadBE<std::uint32_t>(h), t, static_cast<long long>(size), static_cast<long long>(offset),
                static_cast<long long>(file_size), first[0], first[1], first[2], first[3], last[0], last[1],
                last[2], last[3]);
    if (size < 0) break;
    offset += 12 + size;
  }
  return 0;
}

void CafFileObject::DumpPacketTable() {
  if (!FindChunk(kPakt, nullptr, 0)) {
    std::printf("no packet table");
    return;
  }
  if (!packet_table_) {
    std::printf("packetTable NULL");
    return;
  }
  const auto& e = packet_table_->entries;
  std::printf("num packets: %lu\n", static_cast<unsigned long>(e.size()));
  if (e.empty()) return;
  std::printf("first packet  start %lld  end %lld  size %lu\n", static_cast<long long>(e[0].offset),
              static_cast<long long>(e[0].offset + e[0].byte_size), static_cast<unsigned long>(e[0].byte_size));
  const auto& l = e.back();
  std::printf("last packet  start %lld  end %lld  size %lu\n", static_cast<long long>(l.offset),
              static_cast<long long>(l.offset + l.byte_size), static_cast<unsigned long>(l.byte_size));
  std::vector<std::uint8_t> bytes(l.byte_size);
  std::uint32_t n = 1, got = 0;
  if (!bytes.empty() && ReadPacketsWithTable({}, &got, nullptr, static_cast<std::int64_t>(e.size() - 1), &n, bytes.data()) == 0) {
    std::printf("last packet data:");
    for (std::uint32_t i = 0; i < got; ++i) std::printf("%4lu %02X\n", static_cast<unsigned long>(i), bytes[i]);
  }
}

// --- descriptor ---

namespace {

class CafFormatDescriptor final : public AudioFileFormatDescriptor {
 public:
  CafFormatDescriptor() : AudioFileFormatDescriptor(kCaff) {}
  bool MatchesExtension(const std::string& e) override { return ExtensionIn(e, {"caf"}); }
  OSStatus CopyExtensions(foundation::Array* out) override {
    if (!out) return afstatus::kParam;
    *out = {foundation::Value("caf")};
    return 0;
  }
  OSStatus CopyTypeName(std::string* out) override { return LocalizedTypeName("Vaxel CAF File", out); }
  OSStatus GetCatalogTypes(std::uint32_t* io_size, void*) override {
    if (io_size) *io_size = 0;
    return 0;
  }
  // The formats the converters take as input.
  OSStatus GetFormatCodes(std::uint32_t* io_size, void* out) override {
    static const std::uint32_t kCodes[] = {kFormatLinearPCM, kFormatULaw, kFormatALaw};
    return CopyList(kCodes, 3, io_size, out);
  }
  OSStatus GetStreamDescriptions(std::uint32_t format, std::uint32_t* io_size, void* out) override {
    if (!io_size) return afstatus::kParam;
    std::vector<AudioStreamBasicDescription> list;
    if (format == kFormatLinearPCM) {
      const std::pair<std::uint32_t, std::uint32_t> rows[] = {{14, 8}, {14, 16}, {14, 24}, {14, 32}, {11, 32}, {11, 64},
                                                               {12, 16}, {12, 24}, {12, 32}, {9, 32},  {9, 64}};
      for (const auto& [flags, bits] : rows) {
        AudioStreamBasicDescription d{};
        d.mFormatID = kFormatLinearPCM;
        d.mFormatFlags = flags;
        d.mBitsPerChannel = bits;
        d.mFramesPerPacket = 1;
        list.push_back(d);
      }
    } else if (format == kFormatULaw || format == kFormatALaw) {
      AudioStreamBasicDescription d{};
      d.mFormatID = format;
      std::uint32_t size = sizeof d;
      AudioFormatGetProperty(Fcc("fmti"), 0, nullptr, &size, &d);
      list.push_back(d);
    } else {
      *io_size = 0;
      return afstatus::kUnsupportedDataFormat;
    }
    const std::size_t n = out ? std::min<std::size_t>(list.size(), *io_size / sizeof(AudioStreamBasicDescription)) : list.size();
    if (out) std::memcpy(out, list.data(), n * sizeof(AudioStreamBasicDescription));
    *io_size = static_cast<std::uint32_t>(n * sizeof(AudioStreamBasicDescription));
    return 0;
  }
  AudioFileFormatBase* NewFileObject() override { return new (std::nothrow) CafFileObject; }
  bool AcceptsDataSource(DataSourceBase* source) override {
    std::uint8_t h[4];
    std::uint32_t got = 0;
    return source->Read(0, kPositionFromStart, 0, 0, 4, h, &got) == 0 && got == 4 &&
           base::LoadBE<std::uint32_t>(h) == kCaff;
  }
};

}  // namespace

AudioFileFormatDescriptor* NewCafFormatDescriptor() { return new CafFormatDescriptor; }

}  // namespace pdx
