#include "audiofiles/audio_file_converter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "audiofiles/audio_file_object.h"

namespace pdx {
namespace {

std::atomic<AudioFileWarningHook> g_warning_hook{nullptr};

constexpr OSStatus kNoDataNow = FccStatus("nein");
constexpr std::int64_t kMp3DecoderDelay = 1743;

[[noreturn]] void Throw(const char* message, OSStatus status) { throw CAXException(message, status); }
void Check(OSStatus status, const char* message) {
  if (status != 0) Throw(message, status);
}

template <typename T>
OSStatus FileGet(AudioFileFormatBase* file, std::uint32_t code, T* out) {
  std::uint32_t size = sizeof(T);
  return FileObjectGetProperty(file, code, &size, out);
}

}  // namespace

void SetAudioFileWarningHook(AudioFileWarningHook hook) { g_warning_hook = hook; }

AudioFileConverter::AudioFileConverter() {
  pthread_mutex_init(&read_mutex_, nullptr);
  pthread_cond_init(&read_cond_, nullptr);
  pthread_mutex_init(&sync_mutex_, nullptr);
  pthread_cond_init(&sync_cond_, nullptr);
}

AudioFileConverter::~AudioFileConverter() {
  if (state_ != kUnbound) {
    try {
      Release();
    } catch (...) {
    }
  }
  if (mutexes_alive_) {
    pthread_mutex_destroy(&read_mutex_);
    pthread_cond_destroy(&read_cond_);
    pthread_mutex_destroy(&sync_mutex_);
    pthread_cond_destroy(&sync_cond_);
  }
}

void AudioFileConverter::BindFile(AudioFileFormatBase* file, bool for_writing, FeederPool* pool) {
  if (state_ != kUnbound) Throw("file already open", afstatus::kOperationOrder);
  if (!mutexes_alive_) {
    pthread_mutex_init(&read_mutex_, nullptr);
    pthread_cond_init(&read_cond_, nullptr);
    pthread_mutex_init(&sync_mutex_, nullptr);
    pthread_cond_init(&sync_cond_, nullptr);
    mutexes_alive_ = true;
  }
  file_ = file;
  pool_ = pool;
  state_ = for_writing ? kPreparedForWriting : kReading;
  ReadFileInfo();
  if (for_writing) PrepareForWriting();
}

void AudioFileConverter::ReadFileInfo() {
  Check(FileGet(file_, Fcc("dfmt"), &file_format_), "get audio file's data format");
  // Layouts and cookies larger than this are damaged data.
  constexpr std::uint32_t kLargestMetadata = 1u << 24;
  std::uint32_t size = 0, writable = 0;
  if (FileObjectGetPropertyInfo(file_, Fcc("cmap"), &size, &writable) == 0 && size >= 12) {
    if (size > kLargestMetadata) Throw("get audio file's channel layout", afstatus::kInvalidFile);
    std::vector<std::uint8_t> bytes(size);
    Check(FileObjectGetProperty(file_, Fcc("cmap"), &size, bytes.data()),
          "get audio file's channel layout");
    const auto* l = reinterpret_cast<const AudioChannelLayout*>(bytes.data());
    if (size >= ChannelLayoutSize(l->mNumberChannelDescriptions)) file_layout_.Assign(l);
  }
  if (state_ == kReading) {
    size = 0;
    if (FileObjectGetPropertyInfo(file_, Fcc("mgic"), &size, &writable) == 0 && size > 0) {
      if (size > kLargestMetadata) Throw("get audio file's magic cookie", afstatus::kInvalidFile);
      magic_cookie_.resize(size);
      Check(FileObjectGetProperty(file_, Fcc("mgic"), &size, magic_cookie_.data()),
            "get audio file's magic cookie");
      magic_cookie_.resize(size);
    }
  }
  DetermineMaxPacketSize();
  packet_position_ = 0;
  frame_position_ = 0;
  UpdatePrimingInfo();
}

void AudioFileConverter::DetermineMaxPacketSize() {
  const OSStatus st = FileGet(file_, Fcc("pkub"), &max_packet_size_);
  if (st != 0 || max_packet_size_ == 0) {
    if (file_format_.mFormatID == kFormatLinearPCM) {
      max_packet_size_ = file_format_.mBytesPerFrame;
    } else {
      if (st != 0) Throw("get audio file's maximum packet size", st);
      max_packet_size_ = file_format_.mFramesPerPacket;
    }
  }
  AllocateIOBuffers(true);
}

void AudioFileConverter::AllocateIOBuffers(bool after_size_known) {
  if (max_packet_size_ == 0) {
    if (file_format_.mFormatID == kFormatLinearPCM && !after_size_known) {
      max_packet_size_ = file_format_.mBytesPerFrame;
    }
    if (max_packet_size_ == 0 && FileGet(file_, Fcc("psze"), &max_packet_size_) != 0) return;
    if (max_packet_size_ == 0) return;
  }
  // A packet larger than this cannot be real audio: the file is damaged.
  constexpr std::uint32_t kLargestPacket = 1u << 26;
  if (max_packet_size_ > kLargestPacket) Throw("audio file's packet size is not plausible", afstatus::kInvalidFile);
  const std::uint32_t size = std::max(io_buffer_size_, max_packet_size_);
  packets_per_io_buffer_ = size / max_packet_size_;
  if (size != io_buffer_bytes_) {
    io_buffer_channels_ = file_format_.mChannelsPerFrame;
    if (!external_io_buffer_) io_buffer_.assign(size, 0);
    io_buffer_bytes_ = size;
  }
  std::uint32_t framed = 0, fsize = 4;
  Check(AudioFormatGetProperty(Fcc("fexf"), sizeof file_format_, &file_format_, &fsize, &framed),
        "is format externally framed");
  if (framed) {
    packet_descriptions_.resize(packets_per_io_buffer_);
  } else {
    packet_descriptions_.clear();
  }
}

void AudioFileConverter::SetClientFormat(const AudioStreamBasicDescription& format,
                                         const AudioChannelLayout* layout) {
  if (format.mFormatID != kFormatLinearPCM) {
    Throw("non-PCM client format on audio file", afstatus::kNonPCMClientFormat);
  }
  if (!client_format_set_ || !FormatsEquivalent(format, client_format_)) {
    DisposeConverter();
    client_buffer_list_.clear();
    client_format_ = format;
    client_format_set_ = true;
  }
  if (layout && ChannelCount(layout) != 0) {
    if (ChannelCount(layout) != client_format_.mChannelsPerFrame) {
      Throw("inappropriate channel map", afstatus::kInvalidChannelMap);
    }
    client_layout_.Assign(layout);
  }
  const bool layouts_differ =
      !client_layout_.empty() && !file_layout_.empty() &&
      client_layout_.layout()->mChannelLayoutTag != file_layout_.layout()->mChannelLayoutTag;
  if (FormatsEquivalent(client_format_, file_format_) && !layouts_differ &&
      client_format_.mChannelsPerFrame == file_format_.mChannelsPerFrame) {
    UpdatePrimingInfo();
    return;
  }
  if (state_ == kReading) {
    if (!converter_) {
      Check(AudioConverterNew(&file_format_, &client_format_, &converter_), "create audio converter");
    }
    if (!magic_cookie_.empty()) {
      const OSStatus st = AudioConverterSetProperty(
          converter_, Fcc("dmgc"), static_cast<std::uint32_t>(magic_cookie_.size()),
          magic_cookie_.data());
      if (st != 0 && file_format_.mFormatID != kFormatLinearPCM) {
        Throw("set audio converter property", st);
      }
    }
    SetConverterChannelLayout(false, file_layout_);
    SetConverterChannelLayout(true, client_layout_);
    if (file_format_.mBitsPerChannel == 0) {
      std::uint8_t info[16];
      if (FileGet(file_, Fcc("pnfo"), &info) == 0) {
        std::int32_t prime[2];
        std::memcpy(&prime[0], info + 8, 4);
        std::memcpy(&prime[1], info + 12, 4);
        if (prime[0] > 0 || prime[1] > 0) {
          AudioConverterSetProperty(converter_, Fcc("prim"), 8, prime);
        }
      }
    }
  } else if (state_ == kPreparedForWriting) {
    if (!converter_) {
      Check(AudioConverterNew(&client_format_, &file_format_, &converter_), "create audio converter");
    }
    SetConverterChannelLayout(false, client_layout_);
    SetConverterChannelLayout(true, file_layout_);
    PrepareForWriting();
  } else {
    Throw("audio file format not yet known", afstatus::kOperationOrder);
  }
  UpdatePrimingInfo();
}

OSStatus AudioFileConverter::SetConverterChannelLayout(bool is_output,
                                                       const ChannelLayoutHolder& layout) {
  if (layout.empty() || !converter_) return 0;
  const OSStatus st = AudioConverterSetProperty(converter_, is_output ? Fcc("ocl ") : Fcc("icl "),
                                                layout.size(), layout.layout());
  if (st == 0 || st == afstatus::kOperationNotSupported) {
    if (state_ == kPreparedForWriting) PrepareForWriting();
    return st;
  }
  Throw(is_output ? "couldn't set converter's output channel layout"
                  : "couldn't set converter's input channel layout",
        st);
}

OSStatus AudioFileConverter::SetConverterProperty(std::uint32_t code, std::uint32_t size,
                                                  const void* data, bool ignore_errors) {
  OSStatus st = converter_ ? AudioConverterSetProperty(converter_, code, size, data)
                           : afstatus::kUnsupportedProperty;
  if (st != 0 && !ignore_errors) Throw("set audio converter property", st);
  UpdatePrimingInfo();
  if (state_ == kPreparedForWriting) PrepareForWriting();
  return st;
}

void AudioFileConverter::SetFileChannelLayout(const ChannelLayoutHolder& layout) {
  file_layout_.AssignShared(layout);
  if (state_ != kReading) PrepareForWriting();
}

void AudioFileConverter::PrepareForWriting() {
  if (state_ != kPreparedForWriting) Throw("new file not prepared", afstatus::kOperationOrder);
  AudioStreamBasicDescription format = file_format_;
  if (converter_) {
    std::uint32_t size = sizeof format;
    Check(AudioConverterGetProperty(converter_, Fcc("acod"), &size, &format),
          "get audio converter's output stream description");
    if (format.mSampleRate == 0) format.mSampleRate = file_format_.mSampleRate;
    std::uint32_t lsize = 0;
    unsigned char writable = 0;
    if (AudioConverterGetPropertyInfo(converter_, Fcc("ocl "), &lsize, &writable) == 0 && lsize >= 12) {
      std::vector<std::uint8_t> bytes(lsize);
      Check(AudioConverterGetProperty(converter_, Fcc("ocl "), &lsize, bytes.data()),
            "couldn't get audio converter's output channel layout");
      const auto* l = reinterpret_cast<const AudioChannelLayout*>(bytes.data());
      if (ChannelCount(l) != 0) file_layout_.Assign(l);
    }
  }
  if (std::memcmp(&format, &file_format_, sizeof format) != 0) {
    if (format.mSampleRate == 0) format.mSampleRate = client_format_.mSampleRate;
    if (format.mSampleRate == 0) Throw("file's sample rate is 0", afstatus::kUnsupportedDataFormat);
    Check(FileObjectSetProperty(file_, Fcc("dfmt"), sizeof format, &format),
          "couldn't update file's data format");
    file_format_ = format;
  }
  const std::uint32_t one = 1;
  FileObjectSetProperty(file_, Fcc("dszu"), 4, &one);
  if (converter_) {
    std::uint32_t size = 0;
    unsigned char w = 0;
    if (AudioConverterGetPropertyInfo(converter_, Fcc("cmgc"), &size, &w) == 0 && size > 0) {
      std::vector<std::uint8_t> cookie(size);
      Check(AudioConverterGetProperty(converter_, Fcc("cmgc"), &size, cookie.data()),
            "get audio converter's magic cookie");
      std::uint32_t fsize = 0, fwritable = 0;
      if (FileObjectGetPropertyInfo(file_, Fcc("mgic"), &fsize, &fwritable) == 0 && fwritable) {
        Check(FileObjectSetProperty(file_, Fcc("mgic"), size, cookie.data()),
              "set audio file's magic cookie");
      }
    }
    std::uint32_t xops = 0, xsize = 4;
    Check(AudioConverterGetProperty(converter_, Fcc("xops"), &xsize, &xops),
          "get audio converter's maximum output packet size");
    max_packet_size_ = xops;
    AllocateIOBuffers(true);
  } else {
    DetermineMaxPacketSize();
  }
  if (file_layout_.channel_count() > 2) {
    std::uint32_t size = 0, writable = 0;
    if (FileObjectGetPropertyInfo(file_, Fcc("cmap"), &size, &writable) != 0 || !writable) {
      file_layout_ = ChannelLayoutHolder();
    } else {
      const OSStatus st =
          FileObjectSetProperty(file_, Fcc("cmap"), file_layout_.size(), file_layout_.layout());
      if (st != 0) {
        if (auto hook = g_warning_hook.load()) hook("could not set the file's channel layout", st);
      }
    }
  }
  UpdatePrimingInfo();
  packet_position_ = 0;
  frame_position_ = 0;
}

OSStatus AudioFileConverter::UpdatePrimingInfo() {
  priming_frames_ = decoder_delay_ = remainder_frames_ = 0;
  total_frames_ = 0;
  if (!converter_) {
    max_packet_size_in_use_ = max_packet_size_;
    return 0;
  }
  std::uint32_t v = 0, size = 4;
  const bool ok = AudioConverterGetProperty(converter_, state_ == kReading ? Fcc("xops") : Fcc("xips"),
                                            &size, &v) == 0;
  max_packet_size_in_use_ = ok ? v : max_packet_size_;
  if (file_format_.mBitsPerChannel != 0) return 0;
  if (file_format_.mFormatID == Fcc(".mp3")) {
    decoder_delay_ = static_cast<std::uint32_t>(kMp3DecoderDelay);
    FileGet(file_, Fcc("#frm"), &total_frames_);
    std::uint32_t leading = 0;
    FileGet(file_, Fcc("xsey"), &leading);
    const std::uint32_t prime[2] = {leading, 0};
    AudioConverterSetProperty(converter_, Fcc("prim"), 8, prime);
    const std::uint32_t method = 2;
    return AudioConverterSetProperty(converter_, Fcc("prmm"), 4, &method);
  }
  if (file_format_.mFormatID == Fcc("aac ")) return FileGet(file_, Fcc("#frm"), &total_frames_);
  std::uint32_t prime[2] = {0, 0};
  size = 8;
  const OSStatus st = AudioConverterGetProperty(converter_, Fcc("prim"), &size, prime);
  if (st == 0) {
    priming_frames_ = prime[0];
    remainder_frames_ = prime[1];
  }
  return st;
}

OSStatus AudioFileConverter::ReadPacketsInto(void* destination, std::uint32_t capacity_bytes,
                                             std::uint32_t packets, std::uint32_t* out_packets,
                                             std::uint32_t* out_bytes) {
  AudioFileRequest r;
  r.tag0 = tags_[0];
  r.positionMode = tags_[1];
  r.tag2 = tags_[2];
  r.position = packet_position_;
  r.requestCount = packets;
  r.completion = read_wake_;
  r.completionRefcon = read_wake_refcon_;
  r.buffer = destination;
  r.byteCount = capacity_bytes;
  pthread_mutex_lock(&read_mutex_);
  read_done_ = 0;
  reader_thread_ = pthread_self();
  OSStatus st = FileObjectReadPackets(
      file_, &r, packet_descriptions_.empty() ? nullptr : packet_descriptions_.data());
  last_status_ = static_cast<std::uint32_t>(st);
  if (st != 0 && st != afstatus::kEndOfFile) {
    pthread_mutex_unlock(&read_mutex_);
    ResetConverter();
    *out_packets = 0;
    *out_bytes = 0;
    return st;
  }
  // Every data source of this system completes before it returns; a
  // completion that comes from elsewhere is waited for.
  if (!read_done_ && r.actualCount == 0) read_done_ = 1;
  while (!read_done_) pthread_cond_wait(&read_cond_, &read_mutex_);
  pthread_mutex_unlock(&read_mutex_);
  *out_packets = r.actualCount;
  *out_bytes = r.actualCount > 0 ? r.byteCount : 0;
  return st;
}

OSStatus AudioFileConverter::ReadInputPackets(AudioConverterRef, std::uint32_t* io_packets,
                                              AudioBufferList* io_data,
                                              AudioStreamPacketDescription** out_descriptions,
                                              void* self) {
  auto* c = static_cast<AudioFileConverter*>(self);
  std::uint32_t wanted = 0;
  void* destination = nullptr;
  std::uint32_t capacity = 0;
  if (c->converter_) {
    wanted = c->packets_per_io_buffer_;
    destination = c->external_io_buffer_ ? c->external_io_buffer_ : c->io_buffer_.data();
    capacity = c->io_buffer_bytes_;
  } else {
    if (c->max_packet_size_ == 0) {
      c->last_status_ = static_cast<std::uint32_t>(afstatus::kUnknownPacketSize);
      *io_packets = 0;
      return 0;
    }
    destination = io_data->mBuffers[0].mData;
    capacity = io_data->mBuffers[0].mDataByteSize;
    wanted = std::min(capacity / c->max_packet_size_, *io_packets);
  }
  wanted = std::min(wanted, c->packet_limit_);
  if (wanted == 0 || !destination) {
    *io_packets = 0;
    io_data->mBuffers[0].mDataByteSize = 0;
    return 0;
  }
  std::uint32_t packets = 0, bytes = 0;
  c->ReadPacketsInto(destination, capacity, wanted, &packets, &bytes);
  if (packets > 0) {
    if (out_descriptions) *out_descriptions = c->packet_descriptions_.empty() ? nullptr : c->packet_descriptions_.data();
    io_data->mBuffers[0].mData = destination;
    io_data->mBuffers[0].mDataByteSize = bytes;
    io_data->mBuffers[0].mNumberChannels = c->file_format_.mChannelsPerFrame;
    c->packet_position_ += packets;
    if (c->client_format_.mFramesPerPacket > 1) {
      const std::uint32_t f = c->file_format_.mFramesPerPacket;
      if (f != 0) {
        c->frame_position_ += static_cast<std::int64_t>(packets) * f;
      } else {
        for (std::uint32_t i = 0; i < packets && i < c->packet_descriptions_.size(); ++i) {
          c->frame_position_ += c->packet_descriptions_[i].mVariableFramesInPacket;
        }
      }
    }
  } else {
    io_data->mBuffers[0].mDataByteSize = 0;
  }
  *io_packets = packets;
  return 0;
}

std::uint32_t AudioFileConverter::ProduceFrames(void* buffer, std::uint32_t frames) {
  const std::uint32_t client_bpf = client_format_set_ ? client_format_.mBytesPerFrame
                                                      : file_format_.mBytesPerFrame;
  const AudioStreamBasicDescription& out = client_format_set_ ? client_format_ : file_format_;
  const bool planar = (out.mFormatFlags & fmtflag::kNonInterleaved) && out.mChannelsPerFrame > 1;
  const std::uint32_t buffers = planar ? out.mChannelsPerFrame : 1;
  std::vector<std::uint8_t> storage(audio::BufferListSize(buffers));
  auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
  list->mNumberBuffers = buffers;
  for (std::uint32_t b = 0; b < buffers; ++b) {
    list->mBuffers[b].mNumberChannels = planar ? 1 : out.mChannelsPerFrame;
    list->mBuffers[b].mDataByteSize = frames * client_bpf;
    list->mBuffers[b].mData = static_cast<std::uint8_t*>(buffer) +
                              static_cast<std::size_t>(b) * frames * client_bpf;
  }
  std::uint32_t produced = frames;
  if (converter_) {
    const OSStatus st = AudioConverterFillComplexBuffer(converter_, &ReadInputPackets, this,
                                                        &produced, list, nullptr);
    if (st != 0) last_status_ = static_cast<std::uint32_t>(st);
  } else {
    std::uint32_t packets = frames;
    ReadInputPackets(nullptr, &packets, list, nullptr, this);
    produced = packets * std::max<std::uint32_t>(file_format_.mFramesPerPacket, 1);
    if (list->mBuffers[0].mData != buffer && packets > 0) {
      std::memmove(buffer, list->mBuffers[0].mData, list->mBuffers[0].mDataByteSize);
    }
  }
  return produced;
}

void AudioFileConverter::ReadFrames(AudioFileRequest* request) {
  if (!request) return;
  tags_[0] = request->tag0;
  tags_[1] = request->positionMode == 0 ? 1 : request->positionMode;
  tags_[2] = request->tag2;
  frames_done_ = 0;
  last_status_ = 0;
  std::uint32_t frames = request->requestCount;
  const AudioStreamBasicDescription& out = client_format_set_ ? client_format_ : file_format_;
  const std::uint32_t bpf = out.mBytesPerFrame;
  if (!request->buffer || bpf == 0) {
    last_status_ = static_cast<std::uint32_t>(afstatus::kParam);
    if (request->completion) request->completion(request->completionRefcon);
    return;
  }
  if (max_packet_size_in_use_ != 0) {
    if (io_buffer_bytes_ == 0) AllocateIOBuffers(true);
  }
  const std::uint32_t f = file_format_.mFramesPerPacket;
  if (out.mFramesPerPacket == 1) {
    while (skip_frames_ > 0) {
      const std::uint32_t n = std::min(skip_frames_, std::max<std::uint32_t>(frames, 1));
      packet_limit_ = f != 0 ? (n + f - 1) / f : 0xFFFFFFFFu;
      const std::uint32_t got = ProduceFrames(request->buffer, n);
      if (got == 0) {
        skip_frames_ = 0;
        if (request->completion) request->completion(request->completionRefcon);
        return;
      }
      skip_frames_ -= std::min(got, skip_frames_);
    }
  }
  packet_limit_ = f != 0 ? frames / f + 1 : 0xFFFFFFFFu;
  const std::uint32_t got = frames == 0 ? 0 : ProduceFrames(request->buffer, frames);
  if (out.mFramesPerPacket == 1) frame_position_ += got;
  frames_done_ = got;
  if (got == 0 && last_status_ == 0) last_status_ = static_cast<std::uint32_t>(afstatus::kEndOfFile);
  if (request->completion) request->completion(request->completionRefcon);
}

OSStatus AudioFileConverter::SupplyClientFrames(AudioConverterRef, std::uint32_t* io_packets,
                                                AudioBufferList* io_data,
                                                AudioStreamPacketDescription** out_descriptions,
                                                void* self) {
  auto* c = static_cast<AudioFileConverter*>(self);
  if (out_descriptions) *out_descriptions = nullptr;
  if (c->flushing_) {
    *io_packets = 0;
    for (std::uint32_t b = 0; b < io_data->mNumberBuffers; ++b) io_data->mBuffers[b].mDataByteSize = 0;
    return 0;
  }
  if (c->pending_client_frames_ == 0) {
    *io_packets = 0;
    return kNoDataNow;
  }
  const std::uint32_t bpf = c->client_format_.mBytesPerFrame;
  const bool planar = (c->client_format_.mFormatFlags & fmtflag::kNonInterleaved) &&
                      c->client_format_.mChannelsPerFrame > 1;
  const std::uint32_t frames = c->pending_client_frames_;
  const std::uint32_t plane = frames * bpf;
  for (std::uint32_t b = 0; b < io_data->mNumberBuffers; ++b) {
    io_data->mBuffers[b].mData = const_cast<std::uint8_t*>(c->write_data_) + (planar ? b * plane : 0);
    io_data->mBuffers[b].mDataByteSize = plane;
    io_data->mBuffers[b].mNumberChannels = planar ? 1 : c->client_format_.mChannelsPerFrame;
  }
  c->write_data_ += planar ? plane * c->client_format_.mChannelsPerFrame : plane;
  *io_packets = frames;
  c->pending_client_frames_ = 0;
  return 0;
}

void AudioFileConverter::EncodeAndWrite() {
  for (;;) {
    std::uint8_t* io = external_io_buffer_ ? static_cast<std::uint8_t*>(external_io_buffer_)
                                           : io_buffer_.data();
    std::vector<std::uint8_t> storage(audio::BufferListSize(1));
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = 1;
    list->mBuffers[0] = AudioBuffer{file_format_.mChannelsPerFrame, io_buffer_bytes_, io};
    std::uint32_t packets = packets_per_io_buffer_;
    const OSStatus st = AudioConverterFillComplexBuffer(
        converter_, &SupplyClientFrames, this, &packets, list,
        packet_descriptions_.empty() ? nullptr : packet_descriptions_.data());
    if (st != 0 && st != kNoDataNow) Throw("convert audio packets (write)", st);
    if (packets > 0) {
      AudioFileRequest r;
      r.position = packet_position_;
      r.requestCount = packets;
      r.byteCount = list->mBuffers[0].mDataByteSize;
      r.buffer = io;
      Check(FileObjectWritePackets(file_, &r,
                                   packet_descriptions_.empty() ? nullptr : packet_descriptions_.data()),
            "write audio file");
      packet_position_ += r.actualCount;
      const std::uint32_t f = std::max<std::uint32_t>(file_format_.mFramesPerPacket, 1);
      frame_position_ += static_cast<std::int64_t>(r.actualCount) * f;
      frames_done_ += r.actualCount * f;
    }
    if (packets == 0 || st == kNoDataNow) break;
  }
}

void AudioFileConverter::WriteFrames(AudioFileRequest* request) {
  if (!request) Throw("can't write to this file", afstatus::kParam);
  if (state_ == kPreparedForWriting) {
    state_ = kWriting;
  } else if (state_ != kWriting) {
    Throw("can't write to this file", afstatus::kOperationOrder);
  }
  if (io_buffer_bytes_ == 0) AllocateIOBuffers(true);
  frames_done_ = 0;
  if (converter_) {
    write_data_ = static_cast<const std::uint8_t*>(request->buffer);
    write_bytes_ = request->byteCount;
    pending_client_frames_ = request->requestCount;
    EncodeAndWrite();
    return;
  }
  AudioFileRequest r = *request;
  r.position = packet_position_;
  r.completion = nullptr;
  r.byteCount = request->requestCount * file_format_.mBytesPerPacket;
  Check(FileObjectWritePackets(file_, &r, nullptr), "write audio file");
  const std::int64_t before = frame_position_;
  packet_position_ += r.actualCount;
  frame_position_ += static_cast<std::int64_t>(r.actualCount) *
                     std::max<std::uint32_t>(file_format_.mFramesPerPacket, 1);
  frames_done_ = static_cast<std::uint32_t>(frame_position_ - before);
}

void AudioFileConverter::FinishWriting() {
  if (!converter_) return;
  flushing_ = 1;
  try {
    EncodeAndWrite();
  } catch (...) {
    flushing_ = 0;
    throw;
  }
  flushing_ = 0;
  std::uint32_t prime[2] = {0, 0}, size = 8;
  std::uint8_t info[16];
  if (AudioConverterGetProperty(converter_, Fcc("prim"), &size, prime) == 0 &&
      FileGet(file_, Fcc("pnfo"), &info) == 0) {
    std::int64_t valid;
    std::int32_t old_prime, old_remainder;
    std::memcpy(&valid, info, 8);
    std::memcpy(&old_prime, info + 8, 4);
    std::memcpy(&old_remainder, info + 12, 4);
    valid = valid + old_prime + old_remainder - prime[0] - prime[1];
    std::memcpy(info, &valid, 8);
    std::memcpy(info + 8, &prime[0], 4);
    std::memcpy(info + 12, &prime[1], 4);
    FileObjectSetProperty(file_, Fcc("pnfo"), 16, info);
  }
}

void AudioFileConverter::ResetConverter() {
  if (converter_) {
    AudioConverterReset(converter_);
    ++reset_count_;
  }
}

void AudioFileConverter::SeekToFrame(std::int64_t frame) {
  if (frame == frame_position_ || state_ != kReading || frame < 0) return;
  if (client_format_set_ && client_format_.mFormatID != kFormatLinearPCM) return;
  std::int64_t target = frame;
  if (file_format_.mFormatID == Fcc(".mp3")) target = std::max<std::int64_t>(0, frame - kMp3DecoderDelay);
  std::int64_t packet = 0;
  const std::uint32_t f = file_format_.mFramesPerPacket;
  if (f == 1) {
    packet = target;
  } else if (f != 0) {
    packet = target / f;
  } else {
    AudioFramePacketTranslation t;
    t.frame = target;
    std::uint32_t size = sizeof t;
    packet = FileObjectGetProperty(file_, Fcc("frpk"), &size, &t) == 0 ? t.packet : 0;
  }
  packet = std::max<std::int64_t>(packet, 0);
  SeekToPacket(packet);
  const std::int64_t reached = frame_position_;
  frame_position_ = frame;
  skip_frames_ = frame > reached ? static_cast<std::uint32_t>(std::min<std::int64_t>(frame - reached, 0xFFFFFFFF)) : 0;
}

void AudioFileConverter::SeekToPacket(std::int64_t packet) {
  if (state_ != kReading || packet < 0 || packet == packet_position_) return;
  packet_position_ = packet;
  const std::int64_t first = PacketToFirstFrame(packet);
  frame_position_ = std::max<std::int64_t>(0, first - priming_frames_);
  skip_frames_ = 0;
  ResetConverter();
}

void AudioFileConverter::Release() {
  if (state_ == kUnbound) return;
  try {
    if (state_ == kWriting) FinishWriting();
  } catch (...) {
    DisposeConverter();
    state_ = kUnbound;
    throw;
  }
  DisposeConverter();
  if (!external_io_buffer_) io_buffer_.clear();
  io_buffer_bytes_ = 0;
  packet_descriptions_.clear();
  magic_cookie_.clear();
  client_buffer_list_.clear();
  state_ = kUnbound;
}

void AudioFileConverter::WakeAfterFileRead(void* refcon) {
  auto* c = static_cast<AudioFileConverter*>(refcon);
  if (pthread_equal(c->reader_thread_, pthread_self())) {
    c->read_done_ = 1;
    return;
  }
  pthread_mutex_lock(&c->read_mutex_);
  c->read_done_ = 1;
  pthread_cond_signal(&c->read_cond_);
  pthread_mutex_unlock(&c->read_mutex_);
}

void AudioFileConverter::WakeSyncReader(void* refcon) {
  auto* c = static_cast<AudioFileConverter*>(refcon);
  pthread_mutex_lock(&c->sync_mutex_);
  c->sync_done_ = 1;
  pthread_cond_broadcast(&c->sync_cond_);
  pthread_mutex_unlock(&c->sync_mutex_);
}

void AudioFileConverter::PrepareSyncWait() {
  pthread_mutex_lock(&sync_mutex_);
  sync_done_ = 0;
  pthread_mutex_unlock(&sync_mutex_);
}

void AudioFileConverter::WaitSync() {
  pthread_mutex_lock(&sync_mutex_);
  while (!sync_done_ || in_flight_ != 0) pthread_cond_wait(&sync_cond_, &sync_mutex_);
  pthread_mutex_unlock(&sync_mutex_);
}

void AudioFileConverter::BeginRequest() {
  pthread_mutex_lock(&sync_mutex_);
  ++in_flight_;
  pthread_mutex_unlock(&sync_mutex_);
}

void AudioFileConverter::EndRequest() {
  pthread_mutex_lock(&sync_mutex_);
  if (in_flight_ > 0) --in_flight_;
  pthread_cond_broadcast(&sync_cond_);
  pthread_mutex_unlock(&sync_mutex_);
}

void AudioFileConverter::WaitIdle() {
  pthread_mutex_lock(&sync_mutex_);
  while (in_flight_ != 0) pthread_cond_wait(&sync_cond_, &sync_mutex_);
  pthread_mutex_unlock(&sync_mutex_);
}

void AudioFileConverter::FailRequest(AudioFileRequest* request, OSStatus status) {
  frames_done_ = 0;
  last_status_ = static_cast<std::uint32_t>(status);
  if (request && request->completion) request->completion(request->completionRefcon);
}

OSStatus AudioFileConverter::DisposeConverter() {
  if (!converter_) return 0;
  const OSStatus st = AudioConverterDispose(converter_);
  converter_ = nullptr;
  return st;
}

std::int64_t AudioFileConverter::GetFileLengthFrames() {
  std::uint8_t info[16];
  if (FileGet(file_, Fcc("pnfo"), &info) == 0) {
    std::int64_t valid;
    std::memcpy(&valid, info, 8);
    return valid;
  }
  std::int64_t packets = 0;
  Check(FileGet(file_, Fcc("pcnt"), &packets), "get audio file's packet count");
  return packets * file_format_.mFramesPerPacket - priming_frames_;
}

std::int64_t AudioFileConverter::GetDataOffset() {
  if (data_offset_ >= 0) return data_offset_;
  std::int64_t offset = 0;
  Check(FileGet(file_, Fcc("doff"), &offset), "couldn't get file's data offset");
  data_offset_ = offset;
  return offset;
}

void AudioFileConverter::SetNumberFrames(std::int64_t frames) {
  if (file_format_.mFramesPerPacket != 1) {
    Throw("SetNumberFrames only supported for PCM", afstatus::kUnsupportedDataFormat);
  }
  Check(FileObjectSetProperty(file_, Fcc("pcnt"), 8, &frames),
        "Couldn't set number of packets on audio file");
}

std::uint32_t AudioFileConverter::GetConverterPropertySettings() {
  std::uint32_t v = 0, size = 4;
  Check(converter_ ? AudioConverterGetProperty(converter_, Fcc("acps"), &size, &v)
                   : afstatus::kUnsupportedProperty,
        "get converter property settings");
  return v;
}

std::int64_t AudioFileConverter::PacketToFirstFrame(std::int64_t packet) {
  const std::uint32_t f = file_format_.mFramesPerPacket;
  if (f == 1) return packet;
  if (f > 1) return packet * f;
  AudioFramePacketTranslation t;
  t.packet = packet;
  std::uint32_t size = sizeof t;
  return FileObjectGetProperty(file_, Fcc("pkfr"), &size, &t) == 0 ? t.frame : 0;
}

std::uint32_t AudioFileConverter::AlignPacketCountToPage(std::uint32_t count) {
  const std::uint32_t b = file_format_.mBytesPerPacket;
  if (b == 0) return count;
  if (static_cast<std::uint64_t>(count) * b < static_cast<std::uint64_t>(io_buffer_size_) * 3 / 4) {
    return count;
  }
  const std::int64_t offset = GetDataOffset();
  const std::int64_t end = offset + (packet_position_ + count) * static_cast<std::int64_t>(b);
  if (end % 4096 == 0) return count;
  const std::int64_t m = std::max<std::int64_t>(1, static_cast<std::int64_t>(count) * 7 / 8);
  const std::int64_t lower = offset + (packet_position_ + m) * static_cast<std::int64_t>(b);
  for (std::int64_t candidate = end / 4096 * 4096; candidate > lower; candidate -= 4096) {
    if ((candidate - offset) % b == 0) {
      return static_cast<std::uint32_t>((candidate - offset) / b - packet_position_);
    }
  }
  return count;
}

void AudioFileConverter::SetIOBuffer(void* buffer) {
  if (!external_io_buffer_) io_buffer_.clear();
  external_io_buffer_ = buffer;
  io_buffer_bytes_ = 0;
  if (buffer) AllocateIOBuffers(false);
}

}  // namespace pdx
