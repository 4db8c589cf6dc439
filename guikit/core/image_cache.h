// GImageCache: the process-wide registry of interface images by name and of
// the image files that can produce them. Files load on first request and
// stay pinned; images entered without flags live only while someone else
// holds them; images marked for release by age go five minutes after their
// last Release. Housekeeping runs every 10 s from the framework pulse.
#pragma once

#include <map>
#include <string>

#include "core/file_spec.h"
#include "core/image.h"
#include "core/timers.h"

namespace pdx::guikit {

class GFileStream;

// Decodes an image file: installed by the platform image layer (its PNG
// reader). Without it, registered files cannot be loaded.
using GImageFileDecoder = GRP<GImage> (*)(GFileStream& stream);
void SetImageFileDecoder(GImageFileDecoder decoder);

class GImageCache : public GTimer {
 public:
  static constexpr std::uint32_t kPurgeInterval = 10000;
  static constexpr std::uint32_t kReleaseAge = 300000;

  static GImageCache* Instance();
  GImageCache();
  ~GImageCache() override;

  bool Add(const GRP<GImage>& image);
  bool Get(const std::string& name, GRP<GImage>& out);
  bool RegisterFile(const std::string& name, const GFileSpec& file);
  bool IsRegistered(const std::string& name) const { return files.count(name) != 0; }
  bool IsLoaded(const std::string& name) const { return loaded.count(name) != 0; }
  bool Unpin(const std::string& name);
  void Purge(bool releasePinned);
  static void PurgeNow();

  void Fire(std::uint32_t now) override;

  std::map<std::string, GRP<GImage>> loaded;
  std::map<std::string, GFileSpec> files;
};

}  // namespace pdx::guikit
