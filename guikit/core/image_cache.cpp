#include "core/image_cache.h"

#include <exception>
#include <memory>
#include <new>

#include "core/stream.h"

namespace pdx::guikit {
namespace {

GImageFileDecoder g_decoder = nullptr;

}  // namespace

void SetImageFileDecoder(GImageFileDecoder decoder) {
  g_decoder = decoder;
}

GImageCache* GImageCache::Instance() {
  static std::unique_ptr<GImageCache> instance(new (std::nothrow) GImageCache);
  return instance.get();
}

GImageCache::GImageCache() : GTimer(kPurgeInterval, 1) {}

GImageCache::~GImageCache() {
  // The cache going away gives back its pinning and age references too, so
  // no image it kept alive is left without an owner.
  try {
    Purge(true);
    for (auto& [name, ref] : loaded) {
      if (ref && (ref->cacheFlags & GTimedRefCounted::kReleaseByAge)) {
        ref->cacheFlags &= ~GTimedRefCounted::kReleaseByAge;
        ref->Release();
      }
    }
  } catch (...) {
  }
}

bool GImageCache::Add(const GRP<GImage>& image) {
  if (!image) return false;
  if (image->cacheFlags & (GTimedRefCounted::kPinned | GTimedRefCounted::kReleaseByAge)) {
    image->AddRef();
  }
  auto [it, inserted] = loaded.insert_or_assign(image->name, image);
  (void)it;
  return inserted;
}

bool GImageCache::Get(const std::string& name, GRP<GImage>& out) {
  if (auto it = loaded.find(name); it != loaded.end()) {
    out = it->second;
    return true;
  }
  auto file = files.find(name);
  if (file == files.end()) {
    out = GRP<GImage>();
    return false;
  }
  const GFileSpec spec = file->second;
  GFileStream stream(spec, GStream::kReadable);
  if (!g_decoder || !stream.Open()) {
    out = GRP<GImage>();
    return false;
  }
  GRP<GImage> image = g_decoder(stream);
  stream.Close();
  if (!image) {
    out = GRP<GImage>();
    return false;
  }
  image->SetName(name);
  image->cacheFlags |= GTimedRefCounted::kPinned;
  Add(image);
  out = image;
  return true;
}

bool GImageCache::RegisterFile(const std::string& name, const GFileSpec& file) {
  return files.insert_or_assign(name, file).second;
}

bool GImageCache::Unpin(const std::string& name) {
  auto it = loaded.find(name);
  if (it == loaded.end() || !it->second) return false;
  GImage* image = it->second.get();
  if (!(image->cacheFlags & GTimedRefCounted::kPinned)) return false;
  image->cacheFlags &= ~GTimedRefCounted::kPinned;
  image->Release();
  return true;
}

void GImageCache::Purge(bool releasePinned) {
  for (auto& [name, ref] : loaded) {
    GImage* image = ref.get();
    if (!image) continue;
    if (image->RefCount() == 1) {
      ref = GRP<GImage>();
    } else if (image->cacheFlags & GTimedRefCounted::kReleaseByAge) {
      if (image->GetTimeSinceRelease() > kReleaseAge) {
        image->Release();
        ref = GRP<GImage>();
      }
    } else if (releasePinned) {
      if (image->cacheFlags & GTimedRefCounted::kPinned) {
        image->cacheFlags &= ~GTimedRefCounted::kPinned;
        image->Release();
      }
      ref = GRP<GImage>();
    }
  }
  std::erase_if(loaded, [](const auto& entry) { return !entry.second; });
}

void GImageCache::PurgeNow() {
  try {
    if (GImageCache* cache = Instance()) cache->Purge(false);
  } catch (...) {
  }
}

void GImageCache::Fire(std::uint32_t) {
  try {
    Purge(false);
  } catch (...) {
  }
}

}  // namespace pdx::guikit
