#include "audiofiles/audio_file_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "audiofiles/audio_file_interface.h"
#include "audiofiles/bit_reader.h"
#include "audiofiles/stream_manager.h"

namespace pdx {

AudioFileFormatBase::AudioFileFormatBase(std::uint32_t file_type) : file_type_(file_type) {}

AudioFileFormatBase::~AudioFileFormatBase() {
  delete data_source_;
  data_source_ = nullptr;
}

OSStatus AudioFileFormatBase::StorePathAndOpen(const char* path, int flags, int* out_descriptor) {
  if (!path) return afstatus::kParam;
  // Paths that do not fit the path field are refused, not cut.
  if (std::strlen(path) >= path_.size()) return ENAMETOOLONG;
  const int fd = ::open(path, flags | O_CLOEXEC, 0700);
  if (fd < 0) return ErrnoStatus(errno);
  std::snprintf(path_.data(), path_.size(), "%s", path);
  descriptor_ = fd;
  *out_descriptor = fd;
  return 0;
}

OSStatus AudioFileFormatBase::AttachAndReadHeader(int descriptor, std::uint8_t permissions,
                                                 bool creating) {
  OSStatus st = AttachDescriptor(descriptor, permissions);
  if (st != 0) return st;
  data_source_->SetBufferSize(data_format_.mBytesPerFrame != 0
                                  ? data_format_.mBytesPerFrame * 32768u
                                  : 131072u);
  // A file just created is empty: there is no header to read yet (the
  // format writes its new header next).
  st = creating ? 0 : ReadHeader(permissions);
  if (st != 0) CloseFile();
  return st;
}

OSStatus AudioFileFormatBase::CreateAtPath(const char* path,
                                           const AudioStreamBasicDescription* format,
                                           std::uint32_t, std::uint8_t permissions) {
  int fd = -1;
  OSStatus st = StorePathAndOpen(path, O_RDWR | O_CREAT | O_TRUNC, &fd);
  if (st != 0) return st;
  if (format) SetDataFormat(format);
  return AttachAndReadHeader(fd, permissions, true);
}

OSStatus AudioFileFormatBase::OpenAtPath(const char* path, std::uint32_t,
                                         std::uint8_t permissions) {
  int fd = -1;
  // Writing needs a descriptor that may write; reads stay read-only.
  const int flags = (permissions & kAudioFileWritePermission) ? O_RDWR : O_RDONLY;
  OSStatus st = StorePathAndOpen(path, flags, &fd);
  if (st != 0) return st;
  return AttachAndReadHeader(fd, permissions, false);
}

OSStatus AudioFileFormatBase::InitializeAtPath(const char* path,
                                               const AudioStreamBasicDescription* format,
                                               std::uint32_t, std::uint8_t permissions) {
  int fd = -1;
  OSStatus st = StorePathAndOpen(path, O_RDWR, &fd);
  if (st != 0) return st;
  st = AttachDescriptor(fd, permissions);
  if (st != 0) return st;
  data_source_->SetSize(0);
  st = SetDataFormat(format);
  if (st != 0) return st;
  return WriteNewHeader(format, 0);
}

OSStatus AudioFileFormatBase::ReadHeader(std::uint8_t) { return 0; }
OSStatus AudioFileFormatBase::WriteNewHeader(const AudioStreamBasicDescription*, std::uint32_t) {
  return 0;
}

OSStatus AudioFileFormatBase::CloseFile() {
  delete data_source_;
  data_source_ = nullptr;
  descriptor_ = 0;
  return 0;
}

OSStatus AudioFileFormatBase::Optimize() {
  optimized_ = 1;
  return 0;
}

OSStatus AudioFileFormatBase::AttachDescriptor(int descriptor, std::uint8_t permissions) {
  std::uint32_t read_ahead = 0, feeder = 0;
  std::uint32_t size = 4;
  AudioFileGlobalInfo(Fcc("xspr"), 0, nullptr, &size, &read_ahead);
  size = 4;
  AudioFileGlobalInfo(Fcc("xsfe"), 0, nullptr, &size, &feeder);
  auto* inner = new DescriptorDataSource(descriptor, permissions, true);
  inner->AdviseRandom();
  inner->AdviseNoReadAhead();
  auto* buffered = new BufferedDataSource(inner, feeder, BufferedDataSource::kPageSize, true);
  if (data_source_ != buffered) delete data_source_;
  data_source_ = buffered;
  permissions_ = permissions;
  descriptor_ = descriptor;
  return 0;
}

void AudioFileFormatBase::ReplaceDataSource(DataSourceBase* source) {
  if (data_source_ != source) delete data_source_;
  data_source_ = source;
}

OSStatus AudioFileFormatBase::ReadAt(std::int64_t position, std::uint32_t count, void* buffer,
                                     std::uint32_t* out_actual) {
  if (!data_source_) return afstatus::kFileNotOpen;
  std::uint32_t got = 0;
  const OSStatus st =
      data_source_->Read(0, kPositionFromStart, 0, position, count, buffer, &got);
  if (out_actual) *out_actual = got;
  if (st != 0) return st;
  return got == count ? 0 : afstatus::kEndOfFile;
}

OSStatus AudioFileFormatBase::WriteAt(std::int64_t position, std::uint32_t count,
                                      const void* buffer) {
  if (!data_source_) return afstatus::kFileNotOpen;
  std::uint32_t done = 0;
  return data_source_->Write(0, kPositionFromStart, 0, position, count, buffer, &done);
}

OSStatus AudioFileFormatBase::FileSize(std::int64_t* out) {
  if (!data_source_) return afstatus::kFileNotOpen;
  return data_source_->GetSize(out);
}

OSStatus AudioFileFormatBase::ReadBytes(AudioFileTags tags, std::int64_t offset,
                                        std::uint32_t* io_count,
                                        const AudioFileCompletion* completion, void* buffer) {
  if (!io_count || !buffer) return afstatus::kParam;
  if (!data_source_) return afstatus::kFileNotOpen;
  const std::int64_t bytes = GetByteCount();
  if (offset < 0) return afstatus::kParam;
  if (offset >= bytes) {
    *io_count = 0;
    CallCompletion(completion);
    return afstatus::kEndOfFile;
  }
  const std::int64_t start = data_offset_ + offset;
  bool short_read = false;
  if (start + *io_count > data_offset_ + bytes) {
    *io_count = static_cast<std::uint32_t>(data_offset_ + bytes - start);
    short_read = true;
  }
  std::uint32_t got = 0;
  const OSStatus st = data_source_->ReadWithCompletion(tags.tag0, kPositionFromStart, tags.tag2,
                                                       start, *io_count, completion, buffer, &got);
  if (st == 0 && got < *io_count) short_read = true;
  *io_count = got;
  if (short_read && st == 0) return afstatus::kEndOfFile;
  return st;
}

OSStatus AudioFileFormatBase::WriteBytes(AudioFileTags tags, std::int64_t offset,
                                         std::uint32_t* io_count,
                                         const AudioFileCompletion* completion,
                                         const void* buffer) {
  if (!writable()) return afstatus::kPermissions;
  if (!io_count || !buffer) return afstatus::kUnspecified;
  if (!data_source_) return afstatus::kFileNotOpen;
  if (offset < 0) return afstatus::kParam;
  OSStatus st = ReserveSpaceTo(offset + *io_count);
  if (st != 0) return st;
  const bool growing = offset + static_cast<std::int64_t>(*io_count) > GetByteCount();
  if (growing && optimized_ == 0) return afstatus::kNotOptimized;
  std::uint32_t done = 0;
  st = data_source_->WriteWithCompletion(tags.tag0, kPositionFromStart, tags.tag2,
                                         data_offset_ + offset, *io_count, completion, buffer,
                                         &done);
  if (st != 0) return st;
  *io_count = done;
  if (offset + static_cast<std::int64_t>(done) > GetByteCount()) {
    std::int64_t size = 0;
    st = data_source_->GetSize(&size);
    if (st != 0) return st;
    if (growing) return SetByteCountInternal(size - data_offset_);
  }
  return 0;
}

OSStatus AudioFileFormatBase::ReadPackets(AudioFileTags tags, std::uint32_t* out_bytes,
                                          AudioStreamPacketDescription*, std::int64_t start_packet,
                                          std::uint32_t* io_packets,
                                          const AudioFileCompletion* completion, void* buffer) {
  if (!buffer || !io_packets || *io_packets == 0) return afstatus::kParam;
  const std::uint32_t b = data_format_.mBytesPerPacket;
  if (b == 0) return afstatus::kUnsupportedDataFormat;
  const std::uint64_t want = static_cast<std::uint64_t>(*io_packets) * b;
  if (want > 0xFFFFFFFFull || start_packet < 0) return afstatus::kParam;
  std::uint32_t bytes = static_cast<std::uint32_t>(want);
  const OSStatus st = ReadBytes(tags, start_packet * b, &bytes, completion, buffer);
  if (st != 0 && st != afstatus::kEndOfFile) return st;
  if (bytes != want) {
    *io_packets = bytes / b;
    bytes = *io_packets * b;
  }
  if (out_bytes) *out_bytes = bytes;
  return st;
}

OSStatus AudioFileFormatBase::WritePackets(AudioFileTags tags, std::uint32_t,
                                           const AudioStreamPacketDescription*,
                                           std::int64_t start_packet, std::uint32_t* io_packets,
                                           const AudioFileCompletion* completion,
                                           const void* buffer) {
  if (!io_packets || !buffer) return afstatus::kUnspecified;
  const std::uint32_t b = data_format_.mBytesPerPacket;
  if (b == 0) return afstatus::kUnsupportedDataFormat;
  const std::uint64_t want = static_cast<std::uint64_t>(*io_packets) * b;
  if (want > 0xFFFFFFFFull || start_packet < 0) return afstatus::kParam;
  std::uint32_t bytes = static_cast<std::uint32_t>(want);
  const OSStatus st = WriteBytes(tags, start_packet * b, &bytes, completion, buffer);
  if (st != 0) return st;
  if (bytes != want) *io_packets = bytes / b;
  return 0;
}

namespace {

template <typename T>
OSStatus PutValue(std::uint32_t* io_size, void* out, T value) {
  if (!io_size || !out) return afstatus::kParam;
  if (*io_size != sizeof(T)) return afstatus::kBadPropertySize;
  std::memcpy(out, &value, sizeof(T));
  return 0;
}

void Info(std::uint32_t* out_size, std::uint32_t* out_writable, std::uint32_t size,
          std::uint32_t writable) {
  if (out_size) *out_size = size;
  if (out_writable) *out_writable = writable;
}

}  // namespace

OSStatus AudioFileFormatBase::GetPropertyInfo(std::uint32_t code, std::uint32_t* out_size,
                                              std::uint32_t* out_writable) {
  std::uint32_t writable = 0;
  OSStatus st = 0;
  switch (code) {
    case Fcc("dfmt"): Info(out_size, out_writable, 40, 1); return 0;
    case Fcc("ffmt"): Info(out_size, out_writable, 4, 0); return 0;
    case Fcc("doff"): Info(out_size, out_writable, 8, 0); return 0;
    case Fcc("bcnt"):
    case Fcc("pcnt"): Info(out_size, out_writable, 8, 1); return 0;
    case Fcc("pkub"):
    case Fcc("psze"):
    case Fcc("optm"): Info(out_size, out_writable, 4, 0); return 0;
    case Fcc("dszu"): Info(out_size, out_writable, 4, 1); return 0;
    case Fcc("pkfr"):
    case Fcc("frpk"): Info(out_size, out_writable, 24, 0); return 0;
    case Fcc("mgic"): st = GetMagicCookieInfo(out_size, &writable); break;
    case Fcc("mkls"): st = GetMarkerListInfo(out_size, &writable); break;
    case Fcc("rgls"): st = GetRegionListInfo(out_size, &writable); break;
    case Fcc("cmap"): st = GetChannelLayoutInfo(out_size, &writable); break;
    case Fcc("info"): st = GetInfoDictionaryInfo(out_size, &writable); break;
    default:
      if (out_writable) *out_writable = 0;
      return afstatus::kUnsupportedProperty;
  }
  if (out_writable) *out_writable = writable;
  return st;
}

OSStatus AudioFileFormatBase::GetProperty(std::uint32_t code, std::uint32_t* io_size, void* out) {
  if (!io_size) return afstatus::kParam;
  switch (code) {
    case Fcc("dfmt"): return PutValue(io_size, out, data_format_);
    case Fcc("ffmt"): return PutValue(io_size, out, file_type_);
    case Fcc("#fmt"): {
      std::uint32_t t = file_type_;
      if (t == Fcc("m4af")) t = Fcc("M4A ");
      else if (t == Fcc("mp4f")) t = Fcc("mpg4");
      else if (t == Fcc("AIFC")) t = Fcc("AIFF");
      return PutValue(io_size, out, t);
    }
    case Fcc("doff"): return PutValue(io_size, out, data_offset_);
    case Fcc("bcnt"): return PutValue(io_size, out, GetByteCount());
    case Fcc("pcnt"): return PutValue(io_size, out, GetPacketCount());
    case Fcc("pkub"):
    case Fcc("psze"): return PutValue(io_size, out, max_packet_size_);
    case Fcc("optm"): return PutValue(io_size, out, optimized_);
    case Fcc("dszu"): return PutValue(io_size, out, defer_size_updates_);
    case Fcc("pkfr"):
    case Fcc("frpk"): {
      if (!out) return afstatus::kParam;
      if (*io_size != sizeof(AudioFramePacketTranslation)) return afstatus::kBadPropertySize;
      AudioFramePacketTranslation t;
      std::memcpy(&t, out, sizeof t);
      OSStatus st = code == Fcc("pkfr")
                        ? PacketToFrame(t.packet, &t.frame)
                        : FrameToPacket(t.frame, &t.packet, &t.frame_offset_in_packet);
      if (st != 0) return st;
      std::memcpy(out, &t, sizeof t);
      return 0;
    }
    case Fcc("mgic"): return GetMagicCookie(io_size, out);
    case Fcc("mkls"): return GetMarkerList(io_size, out);
    case Fcc("rgls"): return GetRegionList(io_size, out);
    case Fcc("cmap"): {
      std::uint32_t size = 0, writable = 0;
      OSStatus st = GetChannelLayoutInfo(&size, &writable);
      if (st != 0) return st;
      if (*io_size != size) return afstatus::kBadPropertySize;
      return GetChannelLayout(io_size, out);
    }
    case Fcc("info"): {
      if (!out) return afstatus::kParam;
      if (*io_size != sizeof(void*)) return afstatus::kBadPropertySize;
      PropertyDictionary holder = PropertyDictionary::NewMutable();
      OSStatus st = GetInfoDictionary(&holder);
      if (st != 0) return st;
      foundation::Dictionary* dict = holder.Detach();
      std::memcpy(out, &dict, sizeof dict);
      return 0;
    }
    case Fcc("iord"):
    case Fcc("tgrp"):
    case Fcc("tsgp"):
    case Fcc("tcnt"): {
      if (!data_source_) return afstatus::kFileNotOpen;
      std::uint32_t v = code == Fcc("iord")   ? data_source_->GetReadAhead()
                        : code == Fcc("tgrp") ? data_source_->GetGroup()
                        : code == Fcc("tsgp") ? data_source_->GetSubGroup()
                                              : data_source_->GetCount();
      return PutValue(io_size, out, v);
    }
    case Fcc("#adr"): {
      if (!data_source_) return afstatus::kFileNotOpen;
      std::int64_t v = 0;
      data_source_->GetPhysicalPosition(&v);
      return PutValue(io_size, out, v);
    }
    case Fcc("#dir"):
      if (!data_source_) return afstatus::kFileNotOpen;
      return PutValue(io_size, out, data_source_->GetDirection());
    case Fcc("iost"): {
      if (*io_size != sizeof(void*)) return afstatus::kBadPropertySize;
      if (!out) return 0;
      StreamStatisticsRecord* record = nullptr;
      std::memcpy(&record, out, sizeof record);
      StreamStatisticsRecord* answer = nullptr;
      if (record) {
        StreamManager* manager = StreamManagerInstance();
        const std::uint16_t index = record->index;
        if (manager && index < StreamStatisticsTable::kRecords) {
          answer = &manager->statistics().records[index];
        }
      }
      std::memcpy(out, &answer, sizeof answer);
      return 0;
    }
    default: return afstatus::kUnsupportedProperty;
  }
}

OSStatus AudioFileFormatBase::SetProperty(std::uint32_t code, std::uint32_t size,
                                          const void* data) {
  auto need = [&](std::uint32_t n) { return size == n && data != nullptr; };
  switch (code) {
    case Fcc("dfmt"): {
      if (!need(40)) return afstatus::kBadPropertySize;
      AudioStreamBasicDescription f;
      std::memcpy(&f, data, sizeof f);
      return SetDataFormatFromProperty(&f);
    }
    case Fcc("bcnt"): {
      if (!need(8)) return afstatus::kBadPropertySize;
      std::int64_t n;
      std::memcpy(&n, data, 8);
      if (n > GetByteCount()) return afstatus::kOperationNotSupported;
      if (n < 0) return afstatus::kParam;
      const std::uint32_t saved = defer_size_updates_;
      defer_size_updates_ = 0;
      const OSStatus st = SetByteCountInternal(n);
      defer_size_updates_ = saved;
      return st;
    }
    case Fcc("pcnt"): {
      if (!need(8)) return afstatus::kBadPropertySize;
      std::int64_t n;
      std::memcpy(&n, data, 8);
      if (n > GetPacketCount()) return afstatus::kOperationNotSupported;
      if (n < 0) return afstatus::kParam;
      return SetPacketCountInternal(n);
    }
    case Fcc("dszu"):
      if (!need(4)) return afstatus::kBadPropertySize;
      std::memcpy(&defer_size_updates_, data, 4);
      return 0;
    case Fcc("mgic"): return SetMagicCookie(size, data);
    case Fcc("mkls"): return SetMarkerList(size, data);
    case Fcc("rgls"): return SetRegionList(size, data);
    case Fcc("cmap"): return SetChannelLayout(size, data);
    case Fcc("info"): {
      if (!need(sizeof(void*))) return afstatus::kBadPropertySize;
      foundation::Dictionary* dict = nullptr;
      std::memcpy(&dict, data, sizeof dict);
      PropertyDictionary holder(dict, false, false);
      return SetInfoDictionary(&holder);
    }
    case Fcc("iost"): {
      if (!need(sizeof(void*))) return afstatus::kBadPropertySize;
      const StreamStatisticsRecord* record = nullptr;
      std::memcpy(&record, data, sizeof record);
      StreamManager* manager = StreamManagerInstance();
      if (record && manager && record->index < StreamStatisticsTable::kRecords) {
        manager->statistics().records[record->index] = *record;
      }
      return 0;
    }
    default: return afstatus::kUnsupportedProperty;
  }
}

OSStatus AudioFileFormatBase::SetDataFormat(const AudioStreamBasicDescription* format) {
  if (!format || !IsDataFormatSupported(format)) return afstatus::kUnsupportedDataFormat;
  const std::uint32_t old_bpp = data_format_.mBytesPerPacket;
  data_format_ = *format;
  if (!no_format_yet_ && format->mBytesPerPacket != 0 && format->mBytesPerPacket != old_bpp) {
    packet_count_ = GetByteCount() / format->mBytesPerPacket;
    max_packet_size_ = format->mBytesPerPacket;
    UpdateSizes();
  }
  no_format_yet_ = 0;
  return 0;
}

OSStatus AudioFileFormatBase::SetDataFormatFromProperty(const AudioStreamBasicDescription* format) {
  if (!format || !IsDataFormatSupported(format)) return afstatus::kUnsupportedDataFormat;
  if (data_source_) {
    std::uint32_t feeder = 0, size = 4;
    AudioFileGlobalInfo(Fcc("xsfe"), 0, nullptr, &size, &feeder);
    std::uint64_t bytes = format->mBytesPerFrame != 0 ? format->mBytesPerFrame : 4;
    const std::uint32_t factor = data_source_->GetReadAhead();
    if (factor != 0) bytes *= factor;
    bytes *= feeder;
    data_source_->SetBufferSize(static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 1u << 26)));
  }
  return SetDataFormat(format);
}

OSStatus AudioFileFormatBase::UpdateSizesInHeader() { return 0; }

OSStatus AudioFileFormatBase::PacketToFrame(std::int64_t packet, std::int64_t* out_frame) {
  if (!out_frame) return afstatus::kParam;
  const std::uint32_t f = data_format_.mFramesPerPacket;
  if (f != 0) {
    if (__builtin_mul_overflow(packet, static_cast<std::int64_t>(f), out_frame)) return afstatus::kInvalidPacket;
    return 0;
  }
  if (!packet_table_ || packet < 0 || packet >= static_cast<std::int64_t>(packet_table_->size())) {
    return afstatus::kInvalidPacket;
  }
  *out_frame = packet == 0 ? 0 : packet_table_->entries[packet - 1].cumulative_frames;
  return 0;
}

OSStatus AudioFileFormatBase::FrameToPacket(std::int64_t frame, std::int64_t* out_packet,
                                            std::uint32_t* out_offset_in_packet) {
  if (!out_packet) return afstatus::kParam;
  const std::uint32_t f = data_format_.mFramesPerPacket;
  if (f != 0) {
    *out_packet = frame / f;
    if (out_offset_in_packet) *out_offset_in_packet = static_cast<std::uint32_t>(frame % f);
    return 0;
  }
  if (!packet_table_ || frame < 0) return afstatus::kInvalidPacket;
  const auto& e = packet_table_->entries;
  auto it = std::upper_bound(e.begin(), e.end(), frame,
                             [](std::int64_t v, const PacketEntry& p) {
                               return v < p.cumulative_frames;
                             });
  if (it == e.end()) return afstatus::kInvalidPacket;
  const std::int64_t packet = it - e.begin();
  std::int64_t first = 0;
  PacketToFrame(packet, &first);
  *out_packet = packet;
  if (out_offset_in_packet) *out_offset_in_packet = static_cast<std::uint32_t>(frame - first);
  return 0;
}

OSStatus AudioFileFormatBase::GetMagicCookieInfo(std::uint32_t* out_size,
                                                 std::uint32_t* out_writable) {
  Info(out_size, out_writable, 0, 0);
  return afstatus::kUnsupportedProperty;
}
OSStatus AudioFileFormatBase::GetMagicCookie(std::uint32_t* io_size, void*) {
  if (io_size) *io_size = 0;
  return afstatus::kUnsupportedProperty;
}
OSStatus AudioFileFormatBase::SetMagicCookie(std::uint32_t, const void*) {
  return afstatus::kInvalidChunk;
}
OSStatus AudioFileFormatBase::GetMarkerListInfo(std::uint32_t* s, std::uint32_t* w) {
  return GetMagicCookieInfo(s, w);
}
OSStatus AudioFileFormatBase::GetMarkerList(std::uint32_t* io_size, void* out) {
  return AudioFileFormatBase::GetMagicCookie(io_size, out);
}
OSStatus AudioFileFormatBase::SetMarkerList(std::uint32_t, const void*) {
  return afstatus::kUnsupportedProperty;
}
OSStatus AudioFileFormatBase::GetRegionListInfo(std::uint32_t* s, std::uint32_t* w) {
  return AudioFileFormatBase::GetMagicCookieInfo(s, w);
}
OSStatus AudioFileFormatBase::GetRegionList(std::uint32_t* io_size, void* out) {
  return AudioFileFormatBase::GetMagicCookie(io_size, out);
}
OSStatus AudioFileFormatBase::SetRegionList(std::uint32_t, const void*) {
  return afstatus::kUnsupportedProperty;
}
OSStatus AudioFileFormatBase::GetChannelLayoutInfo(std::uint32_t* s, std::uint32_t* w) {
  return AudioFileFormatBase::GetMagicCookieInfo(s, w);
}
OSStatus AudioFileFormatBase::GetChannelLayout(std::uint32_t* io_size, void* out) {
  return AudioFileFormatBase::GetMagicCookie(io_size, out);
}
OSStatus AudioFileFormatBase::SetChannelLayout(std::uint32_t, const void*) {
  return afstatus::kUnsupportedProperty;
}

OSStatus AudioFileFormatBase::GetInfoDictionaryInfo(std::uint32_t* out_size,
                                                    std::uint32_t* out_writable) {
  Info(out_size, out_writable, sizeof(void*), 0);
  return 0;
}

OSStatus AudioFileFormatBase::GetInfoDictionary(PropertyDictionary* holder) {
  if (holder && data_format_.mFramesPerPacket != 0 && data_format_.mSampleRate > 0) {
    const double seconds = static_cast<double>(GetPacketCount()) *
                           data_format_.mFramesPerPacket / data_format_.mSampleRate;
    // A decimal number with at most three fraction digits, in the
    // program's own notation (never the user's locale).
    char text[64];
    auto r = std::to_chars(text, text + sizeof text - 1, seconds, std::chars_format::fixed, 3);
    *r.ptr = 0;
    std::string s(text);
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    holder->SetValue("approximate duration in seconds", foundation::Value(s));
  }
  return 0;
}

OSStatus AudioFileFormatBase::SetInfoDictionary(PropertyDictionary*) {
  return afstatus::kUnsupportedProperty;
}
OSStatus AudioFileFormatBase::CountUserData(std::uint32_t, std::uint32_t*) {
  return afstatus::kOperationNotSupported;
}
OSStatus AudioFileFormatBase::ReservedUserDataOperation(std::uint32_t*) {
  return afstatus::kOperationNotSupported;
}
OSStatus AudioFileFormatBase::GetUserDataSize(std::uint32_t, std::uint32_t, std::uint32_t*) {
  return afstatus::kOperationNotSupported;
}
OSStatus AudioFileFormatBase::GetUserData(std::uint32_t, std::uint32_t, std::uint32_t*, void*) {
  return afstatus::kOperationNotSupported;
}
OSStatus AudioFileFormatBase::SetUserData(std::uint32_t, std::uint32_t, std::uint32_t,
                                          const void*) {
  return afstatus::kOperationNotSupported;
}

bool AudioFileFormatBase::IsDataFormatValid(const AudioStreamBasicDescription* f) {
  if (!f) return false;
  if (f->mFormatID != kFormatLinearPCM) return true;
  if (f->mSampleRate < 0 || f->mFramesPerPacket != 1) return false;
  const std::uint64_t need =
      (static_cast<std::uint64_t>(f->mChannelsPerFrame) * f->mBitsPerChannel + 7) / 8;
  return f->mBytesPerFrame == f->mBytesPerPacket && f->mBytesPerFrame >= need;
}

OSStatus AudioFileFormatBase::ReserveSpaceTo(std::int64_t) { return 0; }

OSStatus AudioFileFormatBase::CheckedCreate(const char* path,
                                            const AudioStreamBasicDescription* format,
                                            std::uint32_t reserved, std::uint8_t permissions) {
  if (!IsDataFormatValid(format) || !IsDataFormatSupported(format)) {
    return afstatus::kUnsupportedDataFormat;
  }
  return CreateAtPath(path, format, reserved, permissions);
}

OSStatus AudioFileFormatBase::OpenWithFormat(const char* path,
                                             const AudioStreamBasicDescription* format,
                                             std::uint32_t reserved, std::uint8_t permissions) {
  if (format) SetDataFormat(format);
  return OpenAtPath(path, reserved, permissions);
}

OSStatus AudioFileFormatBase::UpdateSizes() {
  if (!writable()) return 0;
  if (defer_size_updates_) {
    sizes_dirty_ = 1;
    return 0;
  }
  return UpdateSizesInHeader();
}

OSStatus AudioFileFormatBase::FlushSizesIfDirty() {
  if (!sizes_dirty_) return 0;
  const OSStatus st = UpdateSizesInHeader();
  if (st == 0) sizes_dirty_ = 0;
  return st;
}

OSStatus AudioFileFormatBase::SetPacketCountInternal(std::int64_t n) {
  if (n != GetPacketCount()) {
    SetPacketCountField(n);
    SetByteCountField(n * data_format_.mBytesPerFrame);
    return UpdateSizes();
  }
  return 0;
}

OSStatus AudioFileFormatBase::SetByteCountInternal(std::int64_t n) {
  if (n != GetByteCount()) {
    SetByteCountField(n);
    // Without a constant packet size the packet count stays as the packet
    // table has it.
    if (data_format_.mBytesPerPacket != 0) SetPacketCountField(n / data_format_.mBytesPerPacket);
    return UpdateSizes();
  }
  return 0;
}

OSStatus AudioFileFormatBase::OptimizeIfWritable() {
  if (!writable()) return afstatus::kPermissions;
  const OSStatus st = FlushSizesIfDirty();
  if (st != 0 || optimized_) return st;
  return Optimize();
}

PacketTable* AudioFileFormatBase::GetPacketTable(bool create) {
  if (!packet_table_ && create) packet_table_ = std::make_unique<PacketTable>();
  return packet_table_.get();
}

void AudioFileFormatBase::AppendPacket(const PacketEntry& entry) {
  PacketTable* table = GetPacketTable(true);
  PacketEntry e = entry;
  const std::int64_t previous = table->entries.empty() ? 0 : table->entries.back().cumulative_frames;
  e.cumulative_frames = previous + (data_format_.mFramesPerPacket != 0
                                        ? data_format_.mFramesPerPacket
                                        : entry.frames);
  max_packet_size_ = std::max(max_packet_size_, e.byte_size);
  table->entries.push_back(e);
}

}  // namespace pdx
