#include "audiofiles/chunk_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "base/endian.h"

namespace pdx {

namespace {
std::uint64_t Even(std::uint64_t n) { return (n + 1) & ~std::uint64_t{1}; }
void Chars(std::uint32_t t, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(t >> (24 - 8 * i));
  out[4] = 0;
}
}  // namespace

ChunkFileObject::ChunkFileObject(std::uint32_t file_type, std::uint32_t container_type,
                                 std::uint32_t data_type, std::uint32_t container_header_size,
                                 std::uint32_t data_header_size, bool big_endian)
    : AudioFileFormatBase(file_type),
      container_type_(container_type),
      data_type_(data_type),
      container_header_size_(container_header_size),
      data_header_size_(data_header_size),
      big_endian_(big_endian ? 1 : 0) {}

ChunkFileObject::~ChunkFileObject() = default;

std::uint32_t ChunkFileObject::ToFile32(std::uint32_t v) const {
  return big_endian_ ? base::HostToBig(v) : base::HostToLittle(v);
}
std::uint32_t ChunkFileObject::FromFile32(const std::uint8_t* p) const {
  return big_endian_ ? base::LoadBE<std::uint32_t>(p) : base::LoadLE<std::uint32_t>(p);
}
void ChunkFileObject::StoreFile32(std::uint8_t* p, std::uint32_t v) const {
  if (big_endian_) base::StoreBE(p, v); else base::StoreLE(p, v);
}

ChunkRecord* ChunkFileObject::FindChunk(std::uint32_t type, std::uint32_t* out_position,
                                        std::uint32_t index) {
  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; i < chunks_.size(); ++i) {
    if (chunks_[i].type != type) continue;
    if (seen++ == index) {
      if (out_position) *out_position = i;
      return &chunks_[i];
    }
  }
  return nullptr;
}

ChunkRecord* ChunkFileObject::ChunkAt(std::uint32_t position) {
  return position < chunks_.size() ? &chunks_[position] : nullptr;
}

OSStatus ChunkFileObject::CountChunks(std::uint32_t type, std::uint32_t* out_count) {
  if (!out_count) return afstatus::kParam;
  if (type == container_type_) {
    *out_count = 0;
    return afstatus::kInvalidChunk;
  }
  *out_count = static_cast<std::uint32_t>(
      std::count_if(chunks_.begin(), chunks_.end(), [&](const ChunkRecord& r) { return r.type == type; }));
  return 0;
}

OSStatus ChunkFileObject::CountUserData(std::uint32_t id, std::uint32_t* out_count) {
  return CountChunks(id, out_count);
}

OSStatus ChunkFileObject::GetChunkSize(std::uint32_t type, std::uint32_t index,
                                       std::uint32_t* out_size) {
  ChunkRecord* r = FindChunk(type, nullptr, index);
  if (!r) return afstatus::kInvalidChunk;
  if (out_size) *out_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(r->size, 0xFFFFFFFFu));
  return 0;
}

OSStatus ChunkFileObject::ReadChunk(std::uint32_t type, std::uint32_t index, std::uint32_t* io_size,
                                    void* buffer) {
  if (!io_size || !buffer) return afstatus::kParam;
  ChunkRecord* r = FindChunk(type, nullptr, index);
  if (!r) return afstatus::kInvalidChunk;
  const std::uint64_t data = r->size - 8;
  if (data > *io_size) return afstatus::kBadPropertySize;
  std::uint32_t got = 0;
  const OSStatus st = ReadAt(static_cast<std::int64_t>(r->offset + 8), static_cast<std::uint32_t>(data),
                             buffer, &got);
  *io_size = got;
  return st;
}

OSStatus ChunkFileObject::GetUserDataSize(std::uint32_t id, std::uint32_t index,
                                          std::uint32_t* out_size) {
  if (id == container_type_) {
    if (out_size) *out_size = 0;
    return afstatus::kInvalidChunk;
  }
  return GetChunkSize(id, index, out_size);
}

OSStatus ChunkFileObject::GetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t* io_size,
                                      void* out) {
  if (id == container_type_) {
    if (io_size) *io_size = 0;
    return 0;
  }
  return ReadChunk(id, index, io_size, out);
}

OSStatus ChunkFileObject::SetUserData(std::uint32_t id, std::uint32_t index, std::uint32_t size,
                                      const void* data) {
  if (id == container_type_) return afstatus::kInvalidChunk;
  if (!data && size) return afstatus::kParam;
  const OSStatus st = ReplaceChunk(id, index, size, data);
  return st == -1 ? AddChunk(id, size, data) : st;
}

OSStatus ChunkFileObject::SetChunk(std::uint32_t type, std::uint32_t data_size, const void* data) {
  const OSStatus st = ReplaceChunk(type, 0, data_size, data);
  return st == -1 ? AddChunk(type, data_size, data) : st;
}

OSStatus ChunkFileObject::GetPropertyInfo(std::uint32_t code, std::uint32_t* out_size,
                                          std::uint32_t* out_writable) {
  if (code != Fcc("chid")) return AudioFileFormatBase::GetPropertyInfo(code, out_size, out_writable);
  std::set<std::uint32_t> types;
  for (const auto& r : chunks_) {
    if (r.type != container_type_) types.insert(r.type);
  }
  if (out_size) *out_size = static_cast<std::uint32_t>(4 * types.size());
  if (out_writable) *out_writable = 0;
  return 0;
}

OSStatus ChunkFileObject::GetProperty(std::uint32_t code, std::uint32_t* io_size, void* out) {
  if (code != Fcc("chid")) return AudioFileFormatBase::GetProperty(code, io_size, out);
  if (!io_size || !out) return afstatus::kParam;
  std::set<std::uint32_t> types;
  for (const auto& r : chunks_) {
    if (r.type != container_type_) types.insert(r.type);
  }
  std::uint32_t i = 0;
  for (std::uint32_t t : types) {
    if (i >= *io_size / 4) break;
    std::memcpy(static_cast<std::uint8_t*>(out) + 4 * i++, &t, 4);
  }
  return 0;
}

OSStatus ChunkFileObject::ReserveSpaceTo(std::int64_t end_offset) {
  return (end_offset >> 32) > 0 ? afstatus::kOffsetTooLarge : 0;
}

OSStatus ChunkFileObject::WriteChunkHeader(ChunkRecord* r, std::uint32_t* out_written) {
  if (r->offset >= (std::uint64_t{1} << 32) || r->size - 8 > 0xFFFFFFFFu) return afstatus::kOffsetTooLarge;
  std::uint8_t h[8];
  base::StoreBE(h, r->type);
  StoreFile32(h + 4, static_cast<std::uint32_t>(r->size - 8));
  const OSStatus st = WriteAt(static_cast<std::int64_t>(r->offset), 8, h);
  if (out_written) *out_written = st == 0 ? 8 : 0;
  return st;
}

OSStatus ChunkFileObject::WriteChunkData(ChunkRecord* r, const void* data, std::uint32_t* out_written) {
  const auto n = static_cast<std::uint32_t>(r->size - 8);
  OSStatus st = n ? WriteAt(static_cast<std::int64_t>(r->offset + 8), n, data) : 0;
  if (st == 0 && (n & 1)) {
    const std::uint8_t pad = 0;
    st = WriteAt(static_cast<std::int64_t>(r->offset + 8 + n), 1, &pad);
  }
  if (out_written) *out_written = st == 0 ? n : 0;
  return st;
}

ChunkRecord* ChunkFileObject::FindBestFiller(std::uint64_t needed, std::uint32_t* out_position) {
  ChunkRecord* best = nullptr;
  std::int64_t best_slack = 0;
  for (std::uint32_t i = 0; i < chunks_.size(); ++i) {
    ChunkRecord& r = chunks_[i];
    if (r.type != kFillerChunk) continue;
    const std::int64_t slack = 2 * (static_cast<std::int64_t>((r.size + 1) / 2) -
                                    static_cast<std::int64_t>((needed + 1) / 2));
    if (slack != 0 && slack <= 8) continue;
    if (!best || slack < best_slack) {
      best = &r;
      best_slack = slack;
      if (out_position) *out_position = i;
    }
  }
  return best;
}

OSStatus ChunkFileObject::AddChunk(std::uint32_t type, std::uint32_t data_size, const void* data) {
  const std::uint64_t padded = (static_cast<std::uint64_t>(data_size) + 9) & ~std::uint64_t{1};
  std::uint32_t position = 0;
  ChunkRecord* filler = FindBestFiller(static_cast<std::uint64_t>(data_size) + 8, &position);
  if (filler && Even(filler->size) != padded) {
    ChunkRecord added{type, static_cast<std::uint64_t>(data_size) + 8, filler->offset};
    filler->size = Even(filler->size) - padded;
    filler->offset += padded;
    OSStatus st = WriteChunkHeader(filler, nullptr);
    if (st == 0) st = WriteChunkHeader(&added, nullptr);
    if (st == 0) st = WriteChunkData(&added, data, nullptr);
    if (st != 0) return st;
    chunks_.insert(chunks_.begin() + position, added);
    return 0;
  }
  if (filler) {
    filler->type = type;
    filler->size = static_cast<std::uint64_t>(data_size) + 8;
    OSStatus st = WriteChunkHeader(filler, nullptr);
    return st == 0 ? WriteChunkData(filler, data, nullptr) : st;
  }
  std::int64_t file_size = 0;
  OSStatus st = FileSize(&file_size);
  if (st != 0) return st;
  chunks_.push_back({type, static_cast<std::uint64_t>(data_size) + 8,
                     Even(static_cast<std::uint64_t>(file_size))});
  ChunkRecord added = chunks_.back();
  st = WriteChunkHeader(&added, nullptr);
  if (st == 0) st = WriteChunkData(&added, data, nullptr);
  if (st != 0) return st;
  optimized_ = 0;
  return Optimize();
}

void ChunkFileObject::MergeFillers() {
  std::vector<ChunkRecord> merged;
  for (const auto& r : chunks_) {
    if (r.type == kFillerChunk && !merged.empty() && merged.back().type == kFillerChunk) {
      merged.back().size += Even(r.size) + (merged.back().size & 1);
    } else {
      merged.push_back(r);
    }
  }
  chunks_ = std::move(merged);
}

OSStatus ChunkFileObject::ReplaceChunk(std::uint32_t type, std::uint32_t index,
                                       std::uint32_t data_size, const void* data) {
  ChunkRecord* r = FindChunk(type, nullptr, index);
  if (!r) return -1;
  if (static_cast<std::uint64_t>(data_size) + 8 == r->size) {
    OSStatus st = WriteChunkHeader(r, nullptr);
    return st == 0 ? WriteChunkData(r, data, nullptr) : st;
  }
  r->type = kFillerChunk;
  const OSStatus st = WriteChunkHeader(r, nullptr);
  if (st != 0) return st;
  MergeFillers();
  return AddChunk(type, data_size, data);
}

std::uint64_t ChunkFileObject::HeaderImageSize() {
  std::uint64_t size = 0;
  for (const auto& r : chunks_) {
    if (r.type == container_type_ && r.offset == 0) {
      size += container_header_size_;
    } else if (r.type != kFillerChunk && r.type != data_type_) {
      size += Even(r.size);
    }
  }
  return size;
}

std::vector<std::uint8_t> ChunkFileObject::ReadHeaderImage(std::uint64_t size,
                                                           std::vector<ChunkRecord>* list) {
  std::vector<std::uint8_t> image;
  try {
    image.assign(size, 0);
  } catch (const std::bad_alloc&) {
    ThrowStatus(afstatus::kUnspecified);
  }
  std::uint64_t at = 0;
  for (const auto& r : chunks_) {
    if (r.type == kFillerChunk || r.type == data_type_) continue;
    const bool container = r.type == container_type_ && r.offset == 0;
    const std::uint64_t n = container ? container_header_size_ : Even(r.size);
    std::uint32_t got = 0;
    const std::uint64_t want = std::min<std::uint64_t>(n, container ? n : r.size);
    OSStatus st = ReadAt(static_cast<std::int64_t>(r.offset), static_cast<std::uint32_t>(want),
                         image.data() + at, &got);
    if (st != 0) ThrowStatus(st);
    list->push_back({r.type, r.size, at});
    at += n;
  }
  return image;
}

void ChunkFileObject::AppendFiller(std::uint64_t* io_end, std::uint64_t target,
                                   std::vector<ChunkRecord>* list) {
  const std::uint64_t end = Even(*io_end);
  if (target >= end && target - end >= 8) {
    ChunkRecord filler{kFillerChunk, target - end, end};
    const OSStatus st = WriteChunkHeader(&filler, nullptr);
    if (st != 0) ThrowStatus(st);
    list->push_back(filler);
    *io_end = target;
  }
}

void ChunkFileObject::MoveFileBytes(std::uint64_t from, std::uint64_t to, std::uint64_t count) {
  constexpr std::uint64_t kBlock = 1u << 20;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.assign(kBlock, 0);
  } catch (const std::bad_alloc&) {
    ThrowStatus(afstatus::kUnspecified);
  }
  auto move_block = [&](std::uint64_t offset, std::uint64_t n) {
    std::uint32_t got = 0;
    OSStatus st = ReadAt(static_cast<std::int64_t>(from + offset), static_cast<std::uint32_t>(n),
                         buffer.data(), &got);
    if (st != 0) ThrowStatus(st);
    st = WriteAt(static_cast<std::int64_t>(to + offset), static_cast<std::uint32_t>(n), buffer.data());
    if (st != 0) ThrowStatus(st);
  };
  if (to > from) {
    std::uint64_t left = count;
    while (left > 0) {
      const std::uint64_t n = std::min(left, kBlock);
      left -= n;
      move_block(left, n);
    }
  } else {
    for (std::uint64_t done = 0; done < count;) {
      const std::uint64_t n = std::min(count - done, kBlock);
      move_block(done, n);
      done += n;
    }
  }
}

void ChunkFileObject::ShiftChunksDown(std::uint32_t position, std::uint64_t delta) {
  for (std::uint32_t i = position + 1; i < chunks_.size(); ++i) {
    ChunkRecord& r = chunks_[i];
    std::vector<std::uint8_t> buffer;
    try {
      buffer.assign(r.size, 0);
    } catch (const std::bad_alloc&) {
      ThrowStatus(afstatus::kUnspecified);
    }
    std::uint32_t got = 0;
    OSStatus st = ReadAt(static_cast<std::int64_t>(r.offset), static_cast<std::uint32_t>(r.size),
                         buffer.data(), &got);
    if (st == afstatus::kEndOfFile) ThrowStatus(afstatus::kUnspecified);
    if (st != 0) ThrowStatus(st);
    r.offset -= delta;
    st = WriteAt(static_cast<std::int64_t>(r.offset), static_cast<std::uint32_t>(r.size), buffer.data());
    if (st != 0) ThrowStatus(st);
  }
}

OSStatus ChunkFileObject::WriteContainerSize() {
  std::int64_t size = 0;
  OSStatus st = FileSize(&size);
  if (st != 0) return st;
  if (size - 8 > 0xFFFFFFFFll) return afstatus::kOffsetTooLarge;
  std::uint8_t field[4];
  StoreFile32(field, static_cast<std::uint32_t>(size - 8));
  st = WriteAt(4, 4, field);
  if (st == 0 && !chunks_.empty() && chunks_[0].offset == 0) chunks_[0].size = static_cast<std::uint64_t>(size);
  return st;
}

OSStatus ChunkFileObject::Optimize() {
  try {
    OSStatus st = FlushSizesIfDirty();
    if (st != 0) return st;
    const std::uint64_t h = HeaderImageSize();
    std::int64_t file_size = 0;
    st = FileSize(&file_size);
    if (st != 0) return st;
    // Header chunks that claim more than the file holds are damaged.
    if (h > static_cast<std::uint64_t>(file_size)) return afstatus::kInvalidFile;
    std::vector<ChunkRecord> list;
    std::vector<std::uint8_t> image = ReadHeaderImage(h, &list);
    ChunkRecord* data = FindChunk(data_type_, nullptr, 0);
    if (!data) return 0;
    std::uint64_t p = 4096 - data_header_size_;
    while (p < h) p += 4096;
    if (p - h < 8) p += 4096;
    if (p + data->size > 0xFFFFFFFFull) return afstatus::kOffsetTooLarge;
    st = data_source_->SetSize(static_cast<std::int64_t>(p + data->size));
    if (st != 0) return st;
    if (data->offset != p) MoveFileBytes(data->offset, p, data->size);
    st = WriteAt(0, static_cast<std::uint32_t>(h), image.data());
    if (st != 0) return st;
    std::uint64_t end = h;
    AppendFiller(&end, p, &list);
    ChunkRecord moved = *data;
    moved.offset = p;
    list.push_back(moved);
    chunks_ = std::move(list);
    data_offset_ = static_cast<std::int64_t>(p + data_header_size_);
    st = WriteContainerSize();
    if (st != 0) return st;
    optimized_ = 1;
    return 0;
  } catch (const AudioFileStatusError& e) {
    return e.status;
  }
}

OSStatus ChunkFileObject::DumpChunkList() {
  std::printf("chunks size %lu\n", static_cast<unsigned long>(chunks_.size()));
  char t[5];
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    Chars(chunks_[i].type, t);
    std::printf("cki %2lu %08lX %4.4s %5ld %8ld\n", static_cast<unsigned long>(i),
                static_cast<unsigned long>(chunks_[i].type), t, static_cast<long>(chunks_[i].size - 8),
                static_cast<long>(chunks_[i].offset));
  }
  return 0;
}

OSStatus ChunkFileObject::DumpChunksOnDisk() {
  std::int64_t file_size = 0;
  OSStatus st = FileSize(&file_size);
  if (st != 0) return st;
  std::uint8_t h[8];
  if (ReadAt(0, 8, h) != 0) return 0;
  char t[5];
  Chars(base::LoadBE<std::uint32_t>(h), t);
  std::printf("dck %2d %08lX %4.4s %5ld %8lld\n", 0, static_cast<unsigned long>(base::LoadBE<std::uint32_t>(h)),
              t, static_cast<long>(FromFile32(h + 4)), static_cast<long long>(file_size));
  std::int64_t at = container_header_size_;
  for (int n = 1; at + 8 <= file_size; ++n) {
    if (ReadAt(at, 8, h) != 0) break;
    const std::uint32_t size = FromFile32(h + 4);
    Chars(base::LoadBE<std::uint32_t>(h), t);
    std::printf("dck %2d %08lX %4.4s %5ld %8lld\n", n,
                static_cast<unsigned long>(base::LoadBE<std::uint32_t>(h)), t, static_cast<long>(size),
                static_cast<long long>(at));
    at += 8 + static_cast<std::int64_t>(Even(size));
  }
  return 0;
}

OSStatus ChunkFileObject::ReadMarkers(std::uint32_t* io_size, void*, bool) {
  if (io_size) *io_size = 0;
  return afstatus::kUnsupportedProperty;
}

}  // namespace pdx
