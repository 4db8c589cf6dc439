// Creating images by resource name: the cache first, then the resource
// lookup and the decoder; decoded pictures are toned through the channel
// table, searched for a frame strip, named and cached.
#include <string>

#include "core/exceptions.h"
#include "core/image.h"
#include "core/image_cache.h"
#include "core/image_filter.h"
#include "core/resources.h"

namespace pdx::guikit {
namespace {

GImageResourceLookup g_lookup = nullptr;
GImageDecoder g_decoder = nullptr;

bool SameRGB(const std::uint8_t* p, const GColor& key) {
  return p[1] == key.red && p[2] == key.green && p[3] == key.blue;
}

// Markers along a line: key-colour pixels whose neighbours both are not
// (outside the image a neighbour counts as opaque black). Answers the count
// and, when there are two, the distance between the first two minus one.
void ScanMarkers(const GImage& img, bool row, std::int32_t& count, std::int32_t& size) {
  const GColor key = GColor::FromWord(img.keyColour);
  const std::int32_t n = row ? img.width : img.height;
  auto isKey = [&](std::int32_t i) {
    if (i < 0 || i >= n) return SameRGB(reinterpret_cast<const std::uint8_t*>("\xFF\0\0\0"), key);
    const std::uint8_t* p = row ? img.GetPixelAddress(i, 1) : img.GetPixelAddress(1, i);
    return p != nullptr && SameRGB(p, key);
  };
  count = 0;
  size = 0;
  std::int32_t first = -1;
  for (std::int32_t i = 0; i < n; ++i) {
    if (!isKey(i) || isKey(i - 1) || isKey(i + 1)) continue;
    ++count;
    if (count == 1) first = i;
    if (count == 2) size = i - first - 1;
  }
}

}  // namespace

void SetImageResourceLookup(GImageResourceLookup lookup) {
  g_lookup = lookup;
}

void SetImageDecoder(GImageDecoder decoder) {
  g_decoder = decoder;
}

void GImage::InitChannelTable() {
  InitImageChannelTable();
}

void GImage::ShutdownCache() {
  if (GImageCache* cache = GImageCache::Instance()) {
    try {
      cache->Purge(true);
    } catch (...) {
    }
  }
  SetImageFrameworkLive(false);
}

void GImage::DetectFrameStrip() {
  if (format != kARGB || width < 2 || height < 2) return;
  const std::uint8_t* corner = GetPixelAddress(0, 0);
  if (!corner || !SameRGB(corner, GColor::FromWord(keyColour))) return;
  std::int32_t across, down;
  ScanMarkers(*this, true, across, frameWidth);
  ScanMarkers(*this, false, down, frameHeight);
  frameCountX = across - 1;
  frameCountY = down - 1;
  mode = kFrameStrip;
  SetFrame(0, 0);
}

GRP<GImage> GImage::Decode(const std::uint8_t* bytes, std::uint32_t size, std::int32_t) {
  if (!g_decoder || !bytes) return {};
  GRP<GImage> img = g_decoder(bytes, size);
  if (!img || img->format != kARGB) return {};
  img->DetectFrameStrip();
  return img;
}

std::int32_t GImage::FindCached(const std::string& name, GRP<GImage>& out) {
  GImageCache* cache = GImageCache::Instance();
  if (cache && cache->Get(name, out)) return 1;
  out = GRP<GImage>();
  return 0;
}

namespace {

GRP<GImage> FromResource(const GResFormat* res, std::int32_t flags) {
  GRP<GImage> img = GImage::Decode(res->GetData(), res->GetSize(), flags);
  if (!img) return {};
  GImage::ApplyToneTable(img.get(), ImageChannelTable().data());
  img->SetName(res->GetName());
  if (GImageCache* cache = GImageCache::Instance()) {
    img->cacheFlags |= GTimedRefCounted::kPinned;
    cache->Add(img);
  }
  return img;
}

}  // namespace

GRP<GImage> GImage::Create(const char* name, std::int32_t flags) {
  if (!name) throw GResException("GImage::Create inName was NULL.");
  GRP<GImage> img;
  if (FindCached(name, img)) return img;
  const GResFormat* res = g_lookup ? g_lookup(name) : nullptr;
  if (res) img = FromResource(res, flags);
  if (!img) throw GResException(name);
  return img;
}

GRP<GImage> GImage::CreateHueShifted(const GRP<GImage>& source, std::int32_t hue,
                                     const char* suffix) {
  if (!source) return {};
  std::string variant = source->name;
  if (suffix && *suffix) variant += std::string("_") + suffix;
  GRP<GImage> img;
  if (FindCached(variant, img)) return img;
  img = CreateFromDesc({source->width, source->height, source->format, variant});
  if (!img) return {};
  img->Assign(source);
  img->SetName(variant);
  GColorAdjustFilter filter(hue, 0, 0);
  filter.SetTarget(img);
  filter.Run();
  if (GImageCache* cache = GImageCache::Instance()) {
    img->cacheFlags |= GTimedRefCounted::kPinned;
    cache->Add(img);
  }
  return img;
}

GRP<GImage> GImage::CreateFromResource(const GResFormat* resource, std::int32_t flags) {
  if (!resource) return {};
  GRP<GImage> img;
  if (FindCached(resource->GetName(), img)) return img;
  return FromResource(resource, flags);
}

}  // namespace pdx::guikit
