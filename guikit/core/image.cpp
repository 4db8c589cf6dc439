#include "core/image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/exceptions.h"
#include "core/image_cache.h"
#include "core/image_transfer.h"
#include "core/memory_stream.h"
#include "core/port.h"
#include "core/stream.h"

namespace pdx::guikit {
namespace {

std::array<std::uint8_t, 256> g_channel_table{};
bool g_live = false;

// The largest buffer an image takes: its byte count is a signed 32-bit word.
constexpr std::int64_t kMaxImageBytes = 0x7FFFFFFF;

}  // namespace

std::array<std::uint8_t, 256>& ImageChannelTable() {
  return g_channel_table;
}

void InitImageChannelTable() {
  for (int i = 0; i < 256; ++i)
    g_channel_table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  g_live = true;
}

bool ImageFrameworkLive() {
  return g_live;
}

void SetImageFrameworkLive(bool live) {
  g_live = live;
}

GImage::GImage() : blitter(CreateImageTransfer()) {
  flags |= 1;
}

GImage::GImage(const GImage& o) : GDrawable(), GTimedRefCounted(), blitter(CreateImageTransfer()) {
  flags |= 1;
  AssignFrom(&o);
}

void GImage::SetPositionHook(GGeoPoint<GFloat32> p) {
  localBounds = {p.x, p.y, p.x + static_cast<GFloat32>(width), p.y + static_cast<GFloat32>(height)};
}

void GImage::DrawBody(GPort* port) {
  if (port && mode != kHidden) port->DrawDrawable(this);
}

void GImage::DrawInto(const GRP<GImage>& target) {
  if (!blitter || !target) return;
  const GGeoPoint<GFloat32> pos = GetPosition();
  const auto x = static_cast<SInt32>(pos.x);
  const auto y = static_cast<SInt32>(pos.y);
  if (mode == kFrameStrip) {
    const GGeoRect<SInt32> cell = FrameCell(frameColumn, frameRow);
    blitter->TransferBlock(target.get(), this, x, y, cell.left, cell.top, frameWidth, frameHeight);
  } else if (mode == kNormal || mode == kMask) {
    blitter->TransferBlock(target.get(), this, x, y, 0, 0, width, height);
  }
}

void GImage::DrawPartInto(const GRP<GImage>& target, SInt32 x, SInt32 y, SInt32 sourceX,
                          SInt32 sourceY, SInt32 w, SInt32 h) {
  if (mode == kHidden || !blitter || !target) return;
  blitter->TransferBlock(target.get(), this, x, y, sourceX, sourceY, w, h);
}

GImage::~GImage() {
  ReleaseStorage();
}

bool GImage::SetGeometry(std::int32_t w, std::int32_t h, std::int32_t bits) {
  if (w < 0 || h < 0) return false;
  const std::int64_t bpp = bits / 8;
  const std::int64_t row = (std::int64_t{w} * bpp + 3) & ~std::int64_t{3};
  if (row * h > kMaxImageBytes || row > kMaxImageBytes) return false;
  width = w;
  height = h;
  bitsPerPixel = bits;
  bytesPerPixel = static_cast<std::int32_t>(bpp);
  rowBytes = static_cast<std::int32_t>(row);
  rowPadding = rowBytes - width * bytesPerPixel;
  byteSize = static_cast<UInt32>(row * h);
  sourceRect = {0, 0, w, h};
  clipRect = {0, 0, w, h};
  return true;
}

GRP<GImage> GImage::CreateFromDesc(const GImageDesc& d) {
  if (d.format != kGray && d.format != kARGB && d.format != kFloat) return {};
  GRP<GImage> img(new (std::nothrow) GImage);
  if (!img) return {};
  img->SetName(d.name);
  img->format = d.format;
  img->localBounds = {0, 0, static_cast<GFloat32>(std::abs(d.width)),
                      static_cast<GFloat32>(std::abs(d.height))};
  img->flags &= ~kBoundsDirty;
  if (d.format == kFloat) {
    if (d.width == INT32_MIN || d.height == INT32_MIN) return {};
    if (!img->SetGeometry(std::abs(d.width), std::abs(d.height), 32)) return {};
    return img->AllocatePixels() ? img : GRP<GImage>();
  }
  img->bottomUp_ = true;
  if (!img->SetGeometry(d.width, d.height, d.format == kGray ? 8 : 32)) return {};
  return img->AllocateStorage() ? img : GRP<GImage>();
}

GRP<GImage> GImage::CreateBlank(std::int32_t w, std::int32_t h, std::int32_t format) {
  char name[64];
  std::snprintf(name, sizeof name, "noname_%ld_%ld", static_cast<long>(w), static_cast<long>(h));
  return CreateFromDesc({w, h, format, name});
}

GRP<GImage> GImage::CreateSized(const GGeoRect<SInt32>& r, std::int32_t format) {
  const std::int64_t w = std::int64_t{r.right} - r.left;
  const std::int64_t h = std::int64_t{r.bottom} - r.top;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return {};
  return CreateBlank(static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), format);
}

GRP<GImage> GImage::CreateCompatible(const GRP<GImage>& source) {
  if (!source) return {};
  if (source->IsBottomUp() && source->format != kGray && source->format != kARGB) return {};
  return CreateFromDesc({source->width, source->height, source->format, "Copy of " + source->name});
}

GRP<GImage> GImage::CreateMask(std::int32_t w, std::int32_t h, std::int32_t format) {
  if (format != kGray) return {};
  char name[64];
  std::snprintf(name, sizeof name, "noname_mask_%ld_%ld", static_cast<long>(w),
                static_cast<long>(h));
  GRP<GImage> img = CreateFromDesc({w, h, format, name});
  if (img) img->mode = kMask;
  return img;
}

int GImage::AllocatePixels() {
  owned_.reset();
  ownedSize_ = 0;
  pixels = nullptr;
  owned_.reset(new (std::nothrow) std::uint8_t[std::max<UInt32>(byteSize, 1)]());
  if (!owned_) return 0;
  ownedSize_ = byteSize;
  pixels = owned_.get();
  return 1;
}

int GImage::AllocateStorage() {
  if (bottomUp_) {
    // Images over platform pixels start cleared (transparent black).
    if (format != kGray && format != kARGB) return 0;
    return AllocatePixels();
  }
  if (format == kGray || format == kARGB) return 0;
  if (!AllocatePixels()) return 0;
  std::memset(pixels, 0xFF, byteSize);
  return 1;
}

void GImage::ReleaseStorage() {
  if (pixels) {
    owned_.reset();
    ownedSize_ = 0;
    pixels = nullptr;
  }
}

void GImage::Reset() {
  ReleaseStorage();
  format = mode = 0;
  byteSize = 0;
  width = height = bytesPerPixel = bitsPerPixel = rowPadding = rowBytes = 0;
  sourceRect = clipRect = {};
  frameColumn = frameRow = frameWidth = frameHeight = 0;
  frameCountX = frameCountY = 1;
  keyColour = kDefaultKeyColour;
  flags = 0;
  if (g_live) {
    // The cache gives back its pinning reference, when the entry is this image.
    if (GImageCache* cache = GImageCache::Instance()) {
      auto it = cache->loaded.find(name);
      if (it != cache->loaded.end() && it->second.get() == this && RefCount() > 1) {
        cache->Unpin(name);
      }
    }
    SetDefaultStyle();
    flags |= kBoundsDirty;
  }
}

void GImage::SetSourceRect(const GGeoRect<SInt32>& r) {
  GGeoRect<SInt32> out;
  GGeoRect<SInt32>::GetIntersection(r, {0, 0, width, height}, out);
  sourceRect = out;
}

GGeoRect<SInt32> GImage::FrameCell(std::int32_t c, std::int32_t r) const {
  const std::int32_t left = (frameWidth + 1) * c + 1;
  const std::int32_t top = (frameHeight + 1) * r + 1;
  return {left, top, left + frameWidth, top + frameHeight};
}

int GImage::SetFrame(std::int32_t column, std::int32_t row) {
  if (mode != kFrameStrip) return 0;
  if (column >= frameCountX) column = frameCountX - 1;
  if (row >= frameCountY) row = frameCountY - 1;
  // A negative cell would address pixels before the strip.
  column = std::max(column, 0);
  row = std::max(row, 0);
  frameColumn = column;
  frameRow = row;
  SetSourceRect(FrameCell(column, row));
  return 1;
}

std::uint8_t* GImage::GetPixelAddress(std::int32_t x, std::int32_t y) const {
  if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
  const std::int64_t row = bottomUp_ ? std::int64_t{height} - 1 - y : y;
  return pixels + row * rowBytes + std::int64_t{x} * bytesPerPixel;
}

int GImage::GetPixel(std::int32_t x, std::int32_t y, GColor& out) const {
  const std::uint8_t* p = GetPixelAddress(x, y);
  if (!p) return 0;
  if (format == kARGB) {
    out = GColor(p[0], p[1], p[2], p[3]);
    return 1;
  }
  if (format == kGray) {
    out.red = out.green = out.blue = p[0];
    return 1;
  }
  return 0;
}

void GImage::Fill(UInt32 colour, std::int32_t mask) {
  if (!pixels) return;
  const GColor c = GColor::FromWord(colour);
  if (format == kFloat) {
    std::memset(pixels, 0, byteSize);
    return;
  }
  if (format == kGray) {
    if (mask != 15 && mask != 16) return;
    for (std::int32_t y = 0; y < height; ++y)
      std::memset(pixels + std::int64_t{y} * rowBytes, c.red, static_cast<std::size_t>(width));
    return;
  }
  if (format != kARGB) return;
  int channel;
  switch (mask) {
    case 15:
      channel = -1;
      break;
    case 1:
      channel = 1;
      break;
    case 2:
      channel = 2;
      break;
    case 4:
      channel = 3;
      break;
    case 8:
      channel = 0;
      break;
    default:
      return;
  }
  const std::uint8_t bytes[4] = {c.alpha, c.red, c.green, c.blue};
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* p = pixels + std::int64_t{y} * rowBytes;
    for (std::int32_t x = 0; x < width; ++x, p += 4) {
      if (channel < 0) {
        std::memcpy(p, bytes, 4);
      } else {
        p[channel] = bytes[channel];
      }
    }
  }
}

void GImage::AssignFrom(const GImage* src) {
  if (!src || !src->pixels || src == this) return;
  GDrawStyle::Assign(static_cast<const GDrawStyle&>(*src));
  flags = src->flags;
  localBounds = src->localBounds;
  deviceBounds = src->deviceBounds;
  transform = src->transform;
  inverse = src->inverse;
  if (width != src->width || height != src->height || bytesPerPixel != src->bytesPerPixel ||
      byteSize != src->byteSize || format != src->format || rowPadding != src->rowPadding ||
      rowBytes != src->rowBytes) {
    ReleaseStorage();
    format = src->format;
    byteSize = src->byteSize;
    width = src->width;
    height = src->height;
    bytesPerPixel = src->bytesPerPixel;
    bitsPerPixel = src->bitsPerPixel;
    rowPadding = src->rowPadding;
    rowBytes = src->rowBytes;
    // A plain image given a platform image's format keeps no pixels.
    AllocateStorage();
  }
  if (pixels && src->pixels) std::memcpy(pixels, src->pixels, byteSize);
  mode = src->mode;
  sourceRect = src->sourceRect;
  clipRect = src->clipRect;
  keyColour = src->keyColour;
  blitter = src->blitter;
  frameColumn = src->frameColumn;
  frameRow = src->frameRow;
  frameCountX = src->frameCountX;
  frameCountY = src->frameCountY;
  frameWidth = src->frameWidth;
  frameHeight = src->frameHeight;
}

void GImage::Write(GStream& s) const {
  GDrawable::Write(s);
  WriteRecordHeader(s, kTag, kVersion);
  WriteInt32(s, reserved);
  WriteInt32(s, format);
  WriteInt32(s, mode);
  WriteIntRect(s, sourceRect);
  WriteColor(s, GColor::FromWord(keyColour));
  for (std::int32_t v : {frameColumn, frameRow, frameCountX, frameCountY, frameWidth, frameHeight,
                         width, height, bytesPerPixel, bitsPerPixel}) {
    WriteInt32(s, v);
  }
  WriteUInt32(s, byteSize);
  std::uint32_t done = 0;
  if (byteSize && pixels) s.Write(pixels, byteSize, done);
}

void GImage::Read(GStream& s) {
  GDrawable::Read(s);
  GThrowIf(ReadRecordHeader(s, kTag) != kVersion);
  Reset();
  reserved = ReadInt32(s);
  const std::int32_t fmt = ReadInt32(s);
  mode = ReadInt32(s);
  GGeoRect<SInt32> src;
  ReadIntRect(s, src);
  GColor key;
  ReadColor(s, key);
  keyColour = key.Word();
  frameColumn = ReadInt32(s);
  frameRow = ReadInt32(s);
  frameCountX = ReadInt32(s);
  frameCountY = ReadInt32(s);
  frameWidth = ReadInt32(s);
  frameHeight = ReadInt32(s);
  const std::int32_t w = ReadInt32(s);
  const std::int32_t h = ReadInt32(s);
  const std::int32_t bpp = ReadInt32(s);
  const std::int32_t bits = ReadInt32(s);
  const UInt32 stored = ReadUInt32(s);
  auto fail = [this]() {
    Reset();
    GThrowIf(1);
  };
  if (s.Failed()) fail();
  // Widths are taken as absolute values; the geometry is recomputed from
  // them and must give the stored byte count.
  if (w == INT32_MIN || h == INT32_MIN || bpp < 1 || bpp > 4 || bits != bpp * 8) fail();
  format = fmt;
  bottomUp_ = fmt == kGray || fmt == kARGB;
  if (!SetGeometry(std::abs(w), std::abs(h), bits) || byteSize != stored) fail();
  if (stored > s.GetSize() - std::min(s.GetSize(), s.GetPosition())) fail();
  if (!AllocatePixels()) fail();
  sourceRect = src;
  std::uint32_t done = 0;
  if (byteSize && (!s.Read(pixels, byteSize, done) || done != byteSize)) fail();
}

}  // namespace pdx::guikit
