#include "audiofiles/channel_layout.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace pdx {

std::uint32_t StandardLayoutTag(std::uint32_t channels, bool alternative) {
  switch (channels) {
    case 1: return 0x00640001;
    case 2: return alternative ? 0x006A0002 : 0x00650002;
    case 4: return alternative ? 0x006B0004 : 0x006C0004;
    case 5: return alternative ? 0x00760005 : 0x006D0005;
    case 6: return alternative ? 0x008B0006 : 0x006E0006;
    case 7: return 0x008C0007;
    case 8: return 0x006F0008;
    default: return 0;
  }
}

ChannelLayoutHolder::Block* ChannelLayoutHolder::NewBlock(std::uint32_t size) {
  auto* b = new Block;
  b->capacity = std::max<std::uint32_t>(size, 12);
  b->data = static_cast<std::uint8_t*>(std::calloc(b->capacity, 1));
  if (!b->data) {
    delete b;
    throw std::bad_alloc();
  }
  return b;
}

ChannelLayoutHolder::ChannelLayoutHolder() : block_(NewBlock(12)) {}

ChannelLayoutHolder::ChannelLayoutHolder(const AudioChannelLayout* layout) : block_(nullptr) {
  Assign(layout);
}

ChannelLayoutHolder::ChannelLayoutHolder(std::uint32_t channel_count, bool alternative) {
  block_ = NewBlock(ChannelLayoutSize(channel_count));
  auto* l = reinterpret_cast<AudioChannelLayout*>(block_->data);
  const std::uint32_t tag = StandardLayoutTag(channel_count, alternative);
  if (tag == 0) {
    FillUnknownLayout(l, channel_count);
  } else {
    l->mChannelLayoutTag = tag;
    l->mNumberChannelDescriptions = channel_count;
  }
}

ChannelLayoutHolder::ChannelLayoutHolder(const ChannelLayoutHolder& other) {
  block_ = other.block_;
  if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
}

ChannelLayoutHolder& ChannelLayoutHolder::operator=(const ChannelLayoutHolder& other) {
  AssignShared(other);
  return *this;
}

ChannelLayoutHolder::~ChannelLayoutHolder() { Release(); }

void ChannelLayoutHolder::Release() {
  if (block_ && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    std::free(block_->data);
    delete block_;
  }
  block_ = nullptr;
}

void ChannelLayoutHolder::Assign(const AudioChannelLayout* layout) {
  Release();
  const std::uint32_t size = layout ? ChannelLayoutSize(layout->mNumberChannelDescriptions) : 12;
  block_ = NewBlock(size);
  if (layout) std::memcpy(block_->data, layout, size);
}

void ChannelLayoutHolder::AssignShared(const ChannelLayoutHolder& other) {
  if (block_ == other.block_) return;
  Release();
  block_ = other.block_;
  if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
}

void ChannelLayoutHolder::SetTag(std::uint32_t tag) {
  Release();
  block_ = NewBlock(12);
  reinterpret_cast<AudioChannelLayout*>(block_->data)->mChannelLayoutTag = tag;
}

const AudioChannelLayout* ChannelLayoutHolder::layout() const {
  return block_ ? reinterpret_cast<const AudioChannelLayout*>(block_->data) : nullptr;
}

std::uint32_t ChannelLayoutHolder::size() const {
  const auto* l = layout();
  return l ? ChannelLayoutSize(l->mNumberChannelDescriptions) : 0;
}

std::uint32_t ChannelLayoutHolder::channel_count() const { return ChannelCount(layout()); }

bool ChannelLayoutHolder::operator==(const ChannelLayoutHolder& other) const {
  return block_ == other.block_ || LayoutsEqual(layout(), other.layout());
}

void ChannelLayoutHolder::Print(std::FILE* stream) const { PrintChannelLayout(stream, layout()); }

std::uint32_t ChannelCount(const AudioChannelLayout* layout) {
  return AudioChannelLayoutChannelCount(layout);
}

bool FormatsEquivalent(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
  auto differ = [](auto x, auto y) { return x != 0 && y != 0 && x != y; };
  if (differ(a.mSampleRate, b.mSampleRate)) return false;
  if (differ(a.mFormatID, b.mFormatID)) return false;
  if (a.mFormatID != 0 && b.mFormatID != 0 && a.mFormatFlags != 0 && b.mFormatFlags != 0) {
    std::uint32_t fa = a.mFormatFlags, fb = b.mFormatFlags;
    if (a.mFormatID == kFormatLinearPCM) {
      fa &= 0x7FFFFFFFu;
      fb &= 0x7FFFFFFFu;
      if ((fa & fmtflag::kPacked) && (fb & fmtflag::kPacked)) {
        fa &= ~fmtflag::kAlignedHigh;
        fb &= ~fmtflag::kAlignedHigh;
      }
      if ((fa & fmtflag::kFloat) && (fb & fmtflag::kFloat)) {
        fa &= ~fmtflag::kSignedInteger;
        fb &= ~fmtflag::kSignedInteger;
      }
      if (a.mBitsPerChannel < 9 && (fa & fmtflag::kPacked)) fa &= ~fmtflag::kBigEndian;
      if (b.mBitsPerChannel < 9 && (fb & fmtflag::kPacked)) fb &= ~fmtflag::kBigEndian;
      if (a.mChannelsPerFrame < 2 && b.mChannelsPerFrame < 2) {
        fa &= ~fmtflag::kNonInterleaved;
        fb &= ~fmtflag::kNonInterleaved;
      }
    }
    if (fa != fb) return false;
  }
  return !(differ(a.mBytesPerPacket, b.mBytesPerPacket) ||
           differ(a.mFramesPerPacket, b.mFramesPerPacket) ||
           differ(a.mBytesPerFrame, b.mBytesPerFrame) ||
           differ(a.mChannelsPerFrame, b.mChannelsPerFrame) ||
           differ(a.mBitsPerChannel, b.mBitsPerChannel));
}

void CopyStringToCString(const std::string* string, char* out, std::uint32_t* io_size) {
  if (!io_size || *io_size == 0 || !out) return;
  if (!string) {
    out[0] = 0;
    *io_size = 1;
    return;
  }
  // Whole UTF-8 characters only: a cut never splits one.
  std::size_t n = std::min<std::size_t>(string->size(), *io_size - 1);
  while (n > 0 && n < string->size() &&
         (static_cast<unsigned char>((*string)[n]) & 0xC0) == 0x80) {
    --n;
  }
  std::memcpy(out, string->data(), n);
  out[n] = 0;
  *io_size = static_cast<std::uint32_t>(n + 1);
}

std::uint32_t StringByteLength(const std::string* string) {
  return string ? static_cast<std::uint32_t>(string->size()) : 0;
}

void CopyStringToUniChars(const std::u16string* string, char16_t* out, std::uint32_t* io_length) {
  if (!io_length || *io_length == 0 || !out) return;
  if (!string) {
    out[0] = 0;
    *io_length = 0;
    return;
  }
  const auto n = std::min<std::size_t>(string->size(), *io_length);
  std::memcpy(out, string->data(), n * sizeof(char16_t));
  *io_length = static_cast<std::uint32_t>(n);
}

void FillUnknownLayout(AudioChannelLayout* layout, std::uint32_t n) {
  layout->mChannelLayoutTag = 0;
  layout->mChannelBitmap = 0;
  layout->mNumberChannelDescriptions = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    layout->mChannelDescriptions[i] = AudioChannelDescription{};
    layout->mChannelDescriptions[i].mChannelLabel = kChannelLabelUnknown;
  }
}

AudioChannelLayout* NewUnknownLayout(std::uint32_t n) {
  auto* l = static_cast<AudioChannelLayout*>(std::calloc(ChannelLayoutSize(n), 1));
  if (l) FillUnknownLayout(l, n);
  return l;
}

bool LayoutsEqual(const AudioChannelLayout* a, const AudioChannelLayout* b) {
  if (!a || !b) return a == b;
  if (a->mNumberChannelDescriptions != b->mNumberChannelDescriptions) return false;
  return std::memcmp(a, b, ChannelLayoutSize(a->mNumberChannelDescriptions)) == 0;
}

void PrintChannelLayout(std::FILE* stream, const AudioChannelLayout* layout) {
  if (!stream || !layout) return;
  std::fprintf(stream, "\tTag=0x%lX, ", static_cast<unsigned long>(layout->mChannelLayoutTag));
  if (layout->mChannelLayoutTag == kChannelLayoutTagUseBitmap) {
    std::fprintf(stream, "Using Bitmap:0x%lX\n", static_cast<unsigned long>(layout->mChannelBitmap));
    return;
  }
  std::fprintf(stream, "Num Chan Descs=%ld\n", static_cast<long>(layout->mNumberChannelDescriptions));
  for (std::uint32_t i = 0; i < layout->mNumberChannelDescriptions; ++i) {
    const auto& d = layout->mChannelDescriptions[i];
    std::fprintf(stream, "\t\tLabel=%ld, Flags=0x%lX, ", static_cast<long>(d.mChannelLabel),
                 static_cast<unsigned long>(d.mChannelFlags));
    std::fprintf(stream, "[az=%f,el=%f,dist=%f]\n", static_cast<double>(d.mCoordinates[0]),
                 static_cast<double>(d.mCoordinates[1]), static_cast<double>(d.mCoordinates[2]));
  }
}

bool SampleWordHasPadding(const AudioStreamBasicDescription& d) {
  if (d.mBytesPerFrame == 0) return d.mBitsPerChannel > 0;
  const bool non_interleaved =
      d.mFormatID == kFormatLinearPCM && (d.mFormatFlags & fmtflag::kNonInterleaved);
  const std::uint32_t n = non_interleaved ? 1 : d.mChannelsPerFrame;
  if (n == 0) return false;
  return (d.mBytesPerFrame / n) * 8 != d.mBitsPerChannel;
}

namespace {
void FourChars(std::uint32_t code, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(code >> (24 - 8 * i));
  out[4] = 0;
}
}  // namespace

void FormatDescriptionName(const AudioStreamBasicDescription& d, char* out, bool abbreviated) {
  if (!out) return;
  constexpr std::size_t kMax = 128;
  if (d.mFormatID == Fcc("cac3")) {
    std::snprintf(out, kMax, "AC-3 for SPDIF");
    return;
  }
  if (d.mFormatID == Fcc("ac-3")) {
    std::snprintf(out, kMax, "AC-3");
    return;
  }
  if (d.mFormatID != kFormatLinearPCM) {
    FourChars(d.mFormatID, out);
    return;
  }
  const std::uint32_t f = d.mFormatFlags;
  const char* mix = (f & 64) ? "Unmixable" : "Mixable";
  const char* endian = (f & 2) ? nullptr : "Little Endian";
  const char* type = (f & 1)   ? (abbreviated ? "Float" : "Floating Point")
                     : (f & 4) ? (abbreviated ? "SInt" : "Signed Integer")
                               : (abbreviated ? "UInt" : "Unsigned Integer");
  const char* align = (f & 8) ? nullptr : ((f & 16) ? "High" : "Low");
  const int ch = static_cast<int>(d.mChannelsPerFrame);
  const int bits = static_cast<int>(d.mBitsPerChannel);
  const int container = d.mChannelsPerFrame ? static_cast<int>(d.mBytesPerFrame / d.mChannelsPerFrame * 8) : 0;
  if (!abbreviated) {
    if (endian && align) {
      std::snprintf(out, kMax, "%s %d Channel %d Bit %s %s Aligned %s in %d Bits", mix, ch, bits,
                    endian, type, align, container);
    } else if (endian) {
      std::snprintf(out, kMax, "%s %d Channel %d Bit %s %s", mix, ch, bits, endian, type);
    } else if (align) {
      std::snprintf(out, kMax, "%s %d Channel %d Bit %s Aligned %s in %d Bits", mix, ch, bits, type,
                    align, container);
    } else {
      std::snprintf(out, kMax, "%s %d Channel %d Bit %s", mix, ch, bits, type);
    }
  } else {
    if (endian && align) {
      std::snprintf(out, kMax, "%s %d Ch %s %s %s%d/%s%d", mix, ch, endian, align, type, bits, type,
                    container);
    } else if (endian) {
      std::snprintf(out, kMax, "%s %d Ch %s %s%d", mix, ch, endian, type, bits);
    } else if (align) {
      std::snprintf(out, kMax, "%s %d Ch %s %s%d/%s%d", mix, ch, align, type, bits, type, container);
    } else {
      std::snprintf(out, kMax, "%s %d Ch %s%d", mix, ch, type, bits);
    }
  }
}

void PrintStreamDescription(const AudioStreamBasicDescription& d, std::FILE* stream,
                            const char* p1, const char* p2) {
  if (!stream) return;
  char code[5];
  FourChars(d.mFormatID, code);
  std::fprintf(stream, "%s%s ", p1 ? p1 : "", p2 ? p2 : "");
  std::fprintf(stream, "%2ld ch, %6.0f Hz, '%-4.4s' (0x%08lX) ", static_cast<long>(d.mChannelsPerFrame),
               d.mSampleRate, code, static_cast<unsigned long>(d.mFormatFlags));
  const std::uint32_t f = d.mFormatFlags;
  if (d.mFormatID == kFormatLinearPCM) {
    const bool non_interleaved = (f & fmtflag::kNonInterleaved) != 0;
    const std::uint32_t per = non_interleaved ? 1 : d.mChannelsPerFrame;
    const std::uint32_t sample_bytes = (d.mBytesPerFrame == 0 || per == 0) ? 0 : d.mBytesPerFrame / per;
    const char* endian = sample_bytes > 1 ? ((f & 2) ? " big-endian" : " little-endian") : "";
    const char* sign = (f & 1) ? "" : ((f & 4) ? " signed" : " unsigned");
    const char* type = (f & 1) ? "float" : "integer";
    char packing[48] = "";
    const char* alignment = "";
    if (sample_bytes > 0 && SampleWordHasPadding(d)) {
      std::snprintf(packing, sizeof packing, (f & 8) ? "packed in %d bytes" : "unpacked in %d bytes",
                    static_cast<int>(sample_bytes));
    }
    if (sample_bytes > 0 && (SampleWordHasPadding(d) || d.mBitsPerChannel % 8 != 0)) {
      alignment = (f & 16) ? " high-aligned" : " low-aligned";
    }
    const char* deinterleaved = non_interleaved ? ", deinterleaved" : "";
    const char* separator = (packing[0] || alignment[0]) ? ", " : "";
    std::fprintf(stream, "%ld-bit%s%s %s%s%s%s%s\n", static_cast<long>(d.mBitsPerChannel), endian,
                 sign, type, separator, packing, alignment, deinterleaved);
  } else if (d.mFormatID == Fcc("vlac")) {
    const int bits = f == 1 ? 16 : f == 2 ? 20 : f == 3 ? 24 : f == 4 ? 32 : 0;
    if (bits) std::fprintf(stream, "from %d-bit source, ", bits);
    else std::fprintf(stream, "from UNKNOWN source bit depth, ");
    std::fprintf(stream, "%ld frames/packet\n", static_cast<long>(d.mFramesPerPacket));
  } else {
    std::fprintf(stream, "%ld bits/channel, %ld bytes/packet, %ld frames/packet, %ld bytes/frame\n",
                 static_cast<long>(d.mBitsPerChannel), static_cast<long>(d.mBytesPerPacket),
                 static_cast<long>(d.mFramesPerPacket), static_cast<long>(d.mBytesPerFrame));
  }
}

}  // namespace pdx
